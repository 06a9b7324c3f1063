// The demo server's real backup/restore server through rescuvault: a
// backup to the remote disk restored onto a fresh machine, progress and
// cancel, the statuses that real conditions give, the devices and the tape.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <map>
#include <sstream>

#include "backup_fixture.h"
#include "release_database.h"
#include "rescuvault.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/registry_key.h"
#include "win/secrets.h"
#include "win/text.h"

using namespace rvtest;
namespace fs = std::filesystem;

namespace {

// Shortens conversions of the client's and server's UTF-16 text for failure messages and
// comparisons.
std::string Utf8(const std::u16string& text) { return win::ToUtf8(text); }

// The host directory behind the remote disk device's folder on this machine.
std::string RemoteFolder(const svtest::TestMachine& machine) { return machine.HostPath(kRemoteFolder); }

// A missing key or value reads as "(missing)", so a failed comparison shows the absence instead of
// throwing.
std::u16string RegistryText(const char16_t* key, const char16_t* value) {
  return win::RegistryKey::Open(HKEY_LOCAL_MACHINE, key).Text(value).value_or(u"(missing)");
}

// Every file of the machine's drives with its bytes and whether it may be
// written.
std::map<std::string, std::string> DriveFiles(const svtest::TestMachine& machine) {
  // The relative path under the drives folder is the key, so two machines' maps compare file by
  // file.
  std::map<std::string, std::string> files;
  const fs::path drives = fs::path(machine.Root()) / "drives";
  for (const auto& item : fs::recursive_directory_iterator(drives)) {
    // is_regular_file follows links, so the is_symlink test is what keeps linked files out of the
    // comparison.
    if (!item.is_regular_file() || item.is_symlink()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Each value begins with "rw " or "ro ", so a restored file that lost or gained write
    // permission fails the byte comparison too.
    const bool writable = (fs::status(item.path()).permissions() & fs::perms::owner_write) != fs::perms::none;
    files[fs::relative(item.path(), drives).string()] = (writable ? "rw " : "ro ") + bytes.str();
  }
  return files;
}

// What the product database is beyond its rows: its settings, who may
// connect, who owns its tables.
std::string DatabaseShape(const std::string& database) {
  // Three query results, one per line: database-wide settings (setrole 0 means not tied to any
  // role), the access grants per role and privilege, and the owner of every non-system table. The
  // database name is spliced into the SQL text.
  svtest::TestEngine& engine = svtest::TestEngine::Get();
  return engine.Text("postgres",
                     "SELECT s.setconfig FROM pg_db_role_setting s JOIN pg_database d ON d.oid = s.setdatabase "
                     "WHERE d.datname = '" + database + "' AND s.setrole = 0") +
         "\n" +
         engine.Text("postgres",
                     "SELECT r.rolname, a.privilege_type FROM pg_database d, aclexplode(d.datacl) a "
                     "JOIN pg_roles r ON r.oid = a.grantee WHERE d.datname = '" + database + "' ORDER BY 1, 2") +
         "\n" +
         engine.Text(database, "SELECT schemaname, tablename, tableowner FROM pg_tables "
                               "WHERE schemaname NOT IN ('pg_catalog', 'information_schema') ORDER BY 1, 2");
}

// Everything checked later is captured inside the first scope, because the demo machine and its
// database no longer exist once the scope ends.
TEST(SystemBackup, ABackupToTheRemoteDiskRestoresOntoAFreshMachine) {
  std::string id, databaseName, sparseBlocksNote, shape, probe;
  std::map<std::string, std::string> files;
  // The process id keeps the share copy of parallel test runs apart; it outlives the demo machine
  // and carries the backup to the fresh one.
  const std::string sharedCopy = (fs::temp_directory_path() / ("svshare-" + std::to_string(::getpid()))).string();
  {
    svtest::TestMachine demo("demo");
    svtest::TestDatabase database(demo);
    AttachDemoDatabase(demo, database);
    databaseName = database.Name();
    // A table, a row and a login made after the install, to show the restore brings back what the
    // backup found, not a stock database.
    database.Exec("CREATE TABLE vorn.backup_probe (id int PRIMARY KEY, note varchar(40));"
                  "INSERT INTO vorn.backup_probe VALUES (1, 'kept by the backup');"
                  "CALL svcompat.sa_grant_connect('backup_probe_user', 'probe-pass')");
    demo.WriteFile("D:\\Orvane\\Data\\greeting.txt", "hello from SVDEMO01\r\n");
    {  // 1 MB of data, then a hole to 64 MB
      std::ofstream sparse(demo.HostPath("D:\\Orvane\\Data\\sparse.bin"), std::ios::binary);
      sparse << std::string(1 << 20, 'S');
    }
    fs::resize_file(demo.HostPath("D:\\Orvane\\Data\\sparse.bin"), 64u << 20);
    // A stored secret whose text must appear neither in the archive nor on the fresh machine.
    ASSERT_EQ(win::SetSecret("BackupProbeSecret", u"never-in-a-backup"), 0u);

    BoundClient client;
    ASSERT_EQ(QMAOSBR_StartSystemBackup(kRemoteDisk, 1, client.Message()), 0) << Utf8(client.Text());
    // Wait polls the operation to its end and keeps the final status, counts, name and progress.
    const Polled end = client.Wait();
    EXPECT_EQ(end.status, 4) << Explain(demo, end);
    EXPECT_EQ(end.errors, 0);
    EXPECT_GT(end.total, 0);
    EXPECT_EQ(end.completed, end.total);
    id = Utf8(end.name);
    EXPECT_EQ(id.rfind("QRASystemBackup_", 0), 0u) << id;  // the demo's platform type is 4
    EXPECT_TRUE(FileHasLine(demo, kBackupLogs + id + ".log", "Database successfully stored."));
    EXPECT_TRUE(demo.Exists(kBackupLogs + ("cust" + id + ".log")));

    const auto listed = client.Backups(kRemoteDisk);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(Utf8(listed[0].id), id);
    EXPECT_EQ(listed[0].result, 4);
    EXPECT_EQ(listed[0].version, u"03.03.06.02");
    // The date's twelfth character onward must equal the id's last four digits split as hh:mm; an
    // id ending 1423 needs a date ending "14:23".
    EXPECT_EQ(Utf8(listed[0].date).substr(11), id.substr(id.size() - 4, 2) + ":" + id.substr(id.size() - 2));

    // What the archive holds, and what it leaves out.
    std::string content;
    // content receives the archive's bytes as well, for the text searches below.
    const auto members = ArchiveMembers(RemoteFolder(demo) + "/" + id + ".tar.zst", &content);
    ASSERT_FALSE(members.empty());
    EXPECT_EQ(members.front(), "SVBACKUP.json");
    for (const auto& m : members)
      EXPECT_TRUE(m.rfind("drives/", 0) == 0 || m.rfind("REGISTRY/", 0) == 0 || m.rfind("DATABASE/", 0) == 0 ||
                  m.rfind("SVBACKUP.", 0) == 0)
          << m;
    EXPECT_EQ(std::count(members.begin(), members.end(), "DATABASE/" + databaseName + ".dump"), 1);
    EXPECT_EQ(content.find("never-in-a-backup"), std::string::npos);
    EXPECT_NE(content.find("Adaptive Server Anywhere - SVDEMO01_SQLANY"), std::string::npos);  // the registry
    files = DriveFiles(demo);
    shape = DatabaseShape(databaseName);
    probe = svtest::TableContents(databaseName, "vorn.backup_probe");
    // demo.Root() disappears with the machine, so the share's files are copied out first.
    fs::copy(demo.Root() + "/unc", sharedCopy, fs::copy_options::recursive);
    // Dropping the database means the restore must recreate it, not find it left over from the
    // demo.
    svtest::TestEngine::Get().DropDatabase(databaseName);  // the old server is gone
  }

  svtest::TestMachine fresh;
  svtest::TestEngine::Get().Attach(fresh);
  InstallBackupServer(fresh);
  // overwrite_existing, since the fresh machine's install may already have files under its share
  // folder.
  fs::copy(sharedCopy, fresh.Root() + "/unc", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove_all(sharedCopy);
  {
    BoundClient client;
    // The fresh machine's server must see the backup from the copied share alone before the
    // restore starts.
    ASSERT_EQ(client.Backups(kRemoteDisk).size(), 1u);
    ASSERT_EQ(QMAOSBR_StartSystemRestore(kRemoteDisk, win::FromUtf8(id).c_str(), client.Message()), 0)
        << Utf8(client.Text());
    const Polled end = client.Wait();
    EXPECT_EQ(end.status, 4) << Explain(fresh, end);
    EXPECT_EQ(end.errors, 0);
  }
  EXPECT_EQ(fresh.ReadFile("D:\\Orvane\\Data\\greeting.txt"), "hello from SVDEMO01\r\n");
  struct stat st{};
  ASSERT_EQ(::stat(fresh.HostPath("D:\\Orvane\\Data\\sparse.bin").c_str(), &st), 0);
  // 64 << 20 is the 67108864 bytes written on the demo machine.
  EXPECT_EQ(st.st_size, 64 << 20);
  // 512-byte blocks in use must stay under 8 MB; had the gap been written as zeros the file would
  // take about 64 MB.
  EXPECT_LT(st.st_blocks * 512, 8 << 20) << "the hole came back as data";
  // An upgrade restore: the product's keys land beside the new release's.
  EXPECT_EQ(RegistryText(u"SOFTWARE\\Orvane_upgraderestore\\ZELK", u"Version"), u"03.03.06.02");
  EXPECT_EQ(RegistryText(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName"),
            u"SVDEMO01");
  EXPECT_EQ(svtest::TestEngine::Get().Value(databaseName, "SELECT note FROM vorn.backup_probe WHERE id = 1"),
            "kept by the backup");
  // A secret must not travel with a restore either; GetSecret returns the given default when it is
  // absent.
  EXPECT_EQ(win::GetSecret("BackupProbeSecret", u"absent"), u"absent");
  // Byte for byte: every file of the drives, and the database whole.
  const auto restored = DriveFiles(fresh);
  for (const auto& [path, bytes] : files) {
    // What the backup takes (C: and D:), less the operation's own logs and
    // the client's log, which the fresh machine's client writes on.
    if ((path.rfind("C/", 0) != 0 && path.rfind("D/", 0) != 0) || path == "C/Sonavault/Sonavault.log" ||
        path.find("/BackupLogs/") != std::string::npos)
      continue;
    const auto found = restored.find(path);
    EXPECT_TRUE(found != restored.end() && found->second == bytes) << path;
  }
  // The settings, grants and owners must match what was captured before the drop, beyond the rows
  // checked just above.
  EXPECT_EQ(DatabaseShape(databaseName), shape);
  EXPECT_EQ(svtest::TableContents(databaseName, "vorn.backup_probe"), probe);
  // The restored database and the probe login outlive both machines in the shared engine, so they
  // are dropped by hand.
  svtest::TestEngine::Get().DropDatabase(databaseName);
  svtest::TestEngine::Get().Query("postgres", "DROP ROLE backup_probe_user");
}

// The product database as the install makes it, with its owners' schemas,
// logins and population, comes back from its backup whole in its place.
TEST(SystemBackup, AProductDatabaseAtItsReleaseRestoresWhole) {
  svtest::TestMachine demo("demo");
  SetSpecification(demo, false, true);
  svtest::ReleaseDatabase database(demo, "03.03.06.02", {20, {}});
  AttachDemoDatabase(demo, database);
  const std::string users = svtest::TableContents(database.Name(), "vorn.qmmboxuser");
  const std::string shape = DatabaseShape(database.Name());
  BoundClient client;
  ASSERT_EQ(QMAOSBR_StartSystemBackup(kRemoteDisk, 1, client.Message()), 0) << Utf8(client.Text());
  const Polled backup = client.Wait();
  ASSERT_EQ(backup.status, 4) << Explain(demo, backup);
  // Dropped after the backup, so SameCatalog can only pass if the restore replaced the whole
  // catalog.
  database.Exec("DROP TABLE vorn.qmmsgrule CASCADE");  // gone after the backup: the restore brings it back

  ASSERT_EQ(QMAOSBR_StartSystemRestore(kRemoteDisk, backup.name.c_str(), client.Message()), 0) << Utf8(client.Text());
  const Polled restore = client.Wait();
  EXPECT_EQ(restore.status, 4) << Explain(demo, restore);
  EXPECT_TRUE(FileHasLine(demo, kBackupLogs + ("Restore_" + Utf8(backup.name)) + ".log", "Database successfully restored."));
  // The catalog must equal a clean image of the same release, and the users and shape must match
  // what was captured before the backup.
  EXPECT_TRUE(svtest::SameCatalog(database.Name(), svtest::ReleaseImage("03.03.06.02", {20, {}})));
  EXPECT_EQ(svtest::TableContents(database.Name(), "vorn.qmmboxuser"), users);
  EXPECT_EQ(DatabaseShape(database.Name()), shape);
}

}  // namespace

namespace {

// The throttle slows the backup so polls can catch it part way; 3 << 20 bytes of noise give it
// enough to read.
TEST(SystemBackup, ProgressOnlyGrowsAndACancelKeepsNoPartialArchive) {
  svtest::TestMachine demo("demo");
  SetSpecification(demo, true, false);
  SetThrottle(demo, 1024);
  WriteNoise(demo, "D:\\Orvane\\Data\\messages.bin", 3 << 20);
  {
    // The wizard starts the backup and closes: the operation goes on.
    BoundClient first;
    // The first client goes out of scope right after starting, so the second client's polling
    // shows the operation continues without the one that began it.
    ASSERT_EQ(QMAOSBR_StartSystemBackup(kRemoteDisk, 1, first.Message()), 0) << Utf8(first.Text());
  }
  BoundClient client;
  bool canceled = false;
  const Polled end = client.Wait([&](const Polled& p) {
    // The cancel is sent only once, the first time a poll shows a running operation with some but
    // not all of its work done.
    if (!canceled && p.status == 1 && p.completed > 0 && p.completed < p.total) {
      EXPECT_EQ(QMAOSBR_CancelOperation(client.Message()), 0);
      canceled = true;
    }
  });
  EXPECT_TRUE(canceled) << "the backup never showed progress part way";
  EXPECT_EQ(end.status, 3) << Explain(demo, end);
  // Every recorded progress value must be at least the one polled before it.
  for (std::size_t i = 1; i < end.progress.size(); ++i)
    EXPECT_GE(end.progress[i].first, end.progress[i - 1].first) << "poll " << i;
  EXPECT_TRUE(client.Backups(kRemoteDisk).empty());
  // Any entry left in the device's folder after the cancel fails the test by name.
  for (const auto& file : fs::directory_iterator(RemoteFolder(demo)))
    ADD_FAILURE() << "left on the device: " << file.path().filename();

  // The same device takes the next backup whole, and its progress ends at its total.
  SetThrottle(demo, 0);
  ASSERT_EQ(QMAOSBR_StartSystemBackup(kRemoteDisk, 1, client.Message()), 0) << Utf8(client.Text());
  const Polled whole = client.Wait();
  EXPECT_EQ(whole.status, 4) << Explain(demo, whole);
  EXPECT_EQ(whole.completed, whole.total);
  // 3 << 20 bytes of noise is 3 × 1024 KiB, the least the total must reach.
  EXPECT_GE(whole.total, 3 * 1024);
  EXPECT_EQ(client.Backups(kRemoteDisk).size(), 1u);
}

TEST(SystemBackup, ASecondOperationWaitsForTheFirst) {
  svtest::TestMachine demo("demo");
  SetSpecification(demo, false, false);
  SetThrottle(demo, 512);
  WriteNoise(demo, "D:\\Orvane\\Data\\messages.bin", 2 << 20);
  BoundClient client;
  // The throttled backup is still running when the retension request comes, so the request must be
  // refused and the reason logged.
  ASSERT_EQ(QMAOSBR_StartSystemBackup(kRemoteDisk, 1, client.Message()), 0);
  EXPECT_EQ(QMAOSBR_TapeRetension(client.Message()), 400);
  EXPECT_EQ(client.Text(), u"The retension of the tape could not be started.");
  EXPECT_TRUE(FileHasLine(demo, "C:\\Sonavault\\Sonavault.log", "is still running. hr = 2147746312"));
  // The backup is cancelled so the machine does not outlive the test with an operation still
  // running.
  EXPECT_EQ(QMAOSBR_CancelOperation(client.Message()), 0);
  EXPECT_EQ(client.Wait().status, 3);
}

// Each status a backup or a restore can end with, from the condition that
// gives it on a real server.
TEST(SystemBackup, StatusesComeFromRealConditions) {
  // Each case arranges a fresh demo machine, runs one backup and names the status it must end
  // with, whether the backup is listed afterwards, and whether its log reports the database
  // stored.
  struct Case {
    const char* what;
    std::function<void(svtest::TestMachine&)> arrange;
    std::int32_t status;
    bool listed;  // the backup is on the device afterwards
    bool databaseStored;
  } cases[] = {
      {"all stored",
       [](svtest::TestMachine& m) { SetSpecification(m, true, false); }, 4, true, false},
      {"a destination that cannot be written",
       [](svtest::TestMachine& m) {
         SetSpecification(m, true, false);
         // A plain file where the device's folder belongs, so nothing can be written there.
         m.WriteFile(kRemoteFolder, "a file where the device's folder belongs");
       },
       5, false, false},
      {"one file that cannot be read",
       [](svtest::TestMachine& m) {
         SetSpecification(m, true, false);
         m.SetChildFaults("BackupReadItem:D:\\Orvane\\Bin\\brworker.exe=5\n");
       },
       6, true, false},
      {"no item that can be read",
       [](svtest::TestMachine& m) {
         SetSpecification(m, false, false);
         m.SetChildFaults("BackupReadItem=5\n");
       },
       7, false, false},
      {"a database engine that is not running",
       [](svtest::TestMachine& m) { SetSpecification(m, true, true); }, 6, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    svtest::TestMachine demo("demo");
    c.arrange(demo);
    BoundClient client;
    ASSERT_EQ(QMAOSBR_StartSystemBackup(kRemoteDisk, 1, client.Message()), 0) << Utf8(client.Text());
    const Polled end = client.Wait();
    EXPECT_EQ(end.status, c.status) << Explain(demo, end);
    // Errors are counted exactly when the status differs from the clean one, and only then is a
    // message given.
    EXPECT_EQ(end.errors > 0, c.status != 4);
    EXPECT_EQ(end.message.empty(), c.status == 4) << Utf8(end.message);
    // The listing is skipped for the unwritable destination, where the device's folder is a file.
    if (c.status != 5) {
      const auto listed = client.Backups(kRemoteDisk);
      EXPECT_EQ(listed.size(), c.listed ? 1u : 0u);
      if (!listed.empty()) {
        EXPECT_EQ(listed[0].result, c.status);
      }
    }
    const std::string log = kBackupLogs + Utf8(end.name) + ".log";
    // The operation's log is looked up by the name the final poll reports.
    EXPECT_EQ(FileHasLine(demo, log, "Database successfully stored."), c.databaseStored);
  }
}

TEST(SystemBackup, ARestoreOntoAnOlderReleaseEndsInAVersionMismatchAndChangesNothing) {
  svtest::TestMachine demo("demo");
  SetSpecification(demo, true, false);
  demo.WriteFile("D:\\Orvane\\Data\\greeting.txt", "before");
  BoundClient client;
  ASSERT_EQ(QMAOSBR_StartSystemBackup(kRemoteDisk, 1, client.Message()), 0);
  const Polled backup = client.Wait();
  ASSERT_EQ(backup.status, 4) << Explain(demo, backup);
  demo.WriteFile("D:\\Orvane\\Data\\greeting.txt", "after");
  demo.ImportReg("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\ZELK]\n"
                 "\"Version\"=\"03.03.06.01\"\n");
  ASSERT_EQ(QMAOSBR_StartSystemRestore(kRemoteDisk, backup.name.c_str(), client.Message()), 0);
  const Polled restore = client.Wait();
  EXPECT_EQ(restore.status, 8) << Explain(demo, restore);
  EXPECT_EQ(restore.name, u"Restore_" + backup.name);
  // The refused restore must leave the file as changed after the backup and create no
  // upgrade-restore key.
  EXPECT_EQ(demo.ReadFile("D:\\Orvane\\Data\\greeting.txt"), "after");
  EXPECT_FALSE(win::RegistryKey::Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane_upgraderestore").ok());

  // Onto the same or a newer release it restores.
  demo.ImportReg("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\ZELK]\n"
                 "\"Version\"=\"04.04.04.02\"\n");
  ASSERT_EQ(QMAOSBR_StartSystemRestore(kRemoteDisk, backup.name.c_str(), client.Message()), 0);
  const Polled again = client.Wait();
  EXPECT_EQ(again.status, 4) << Explain(demo, again);
  EXPECT_EQ(demo.ReadFile("D:\\Orvane\\Data\\greeting.txt"), "before");
  // After the restore onto the newer release, its own Version stays in the live key and the
  // backup's version lands under the upgrade-restore key.
  EXPECT_EQ(RegistryText(u"SOFTWARE\\Orvane\\ZELK", u"Version"), u"04.04.04.02");
  EXPECT_EQ(RegistryText(u"SOFTWARE\\Orvane_upgraderestore\\ZELK", u"Version"), u"03.03.06.02");
}

TEST(SystemBackup, DevicesAreListedAddedAndCheckedOnTheServer) {
  svtest::TestMachine demo("demo");
  BoundClient client;
  std::int32_t count = 0;
  // The server's two stock devices; each GetDeviceInfo call below fills the next one's name and
  // path.
  ASSERT_EQ(QMAOSBR_GetNumOfDevs(&count, client.Message()), 0);
  ASSERT_EQ(count, 2);
  std::vector<std::pair<std::u16string, std::u16string>> devices;
  for (int i = 0; i < count; ++i) {
    char16_t name[150], path[150];
    ASSERT_EQ(QMAOSBR_GetDeviceInfo(name, path, client.Message()), 0);
    devices.emplace_back(name, path);
  }
  // Called once the loop has read every device.
  EXPECT_EQ(QMAOSBR_CleanUpDeviceList(0), 0);
  EXPECT_EQ(devices, (std::vector<std::pair<std::u16string, std::u16string>>{
                         {u"PrimaryServerTape", u"\\\\.\\Tape0"}, {kRemoteDisk, u"\\\\SVBACKUP\\Backups\\SVDEMO01"}}));

  EXPECT_EQ(QMAOSBR_AddBackupDevice(u"Local Disk", u"D:\\Backups", u"operator", nullptr, client.Message()), 0);
  // The name differs from the one just added only by case, and the server still refuses it, with
  // the client's text below.
  EXPECT_EQ(QMAOSBR_AddBackupDevice(u"local disk", u"D:\\Other", nullptr, nullptr, client.Message()), 400);
  EXPECT_EQ(client.Text(), u"Could not add the backup device.");
  EXPECT_EQ(RegistryText(u"SOFTWARE\\Orvane\\Base\\Backup\\Devices\\Local Disk", u"Extra1"), u"operator");
  // A device on the server's own drive does not meet the requirements.
  EXPECT_EQ(QMAOSBR_CheckBackupDevices(client.Message()), 0);
  ASSERT_EQ(QMAOSBR_GetNumOfDevs(&count, client.Message()), 0);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(win::RegistryKey::Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Base\\Backup\\Devices\\Local Disk").ok());
}

TEST(SystemBackup, TheTapeIsRetensionedBackedUpToAndListed) {
  svtest::TestMachine demo("demo");
  SetSpecification(demo, true, false);
  BoundClient client;
  // Retension runs as an operation of its own, polled to the end like a backup under the name
  // TapeRetension.
  ASSERT_EQ(QMAOSBR_TapeRetension(client.Message()), 0) << Utf8(client.Text());
  Polled end = client.Wait();
  EXPECT_EQ(end.status, 4) << Explain(demo, end);
  EXPECT_EQ(end.name, u"TapeRetension");
  ASSERT_EQ(QMAOSBR_StartSystemBackup(kTapeDevice, 1, client.Message()), 0) << Utf8(client.Text());
  end = client.Wait();
  EXPECT_EQ(end.status, 4) << Explain(demo, end);
  // A tape that holds a backup is not overwritten unless asked to be.
  EXPECT_EQ(QMAOSBR_StartSystemBackup(kTapeDevice, 0, client.Message()), 400);
  // Listing the tape is also an operation, polled to its end under the name TapeDirectory, before
  // the backups can be read.
  ASSERT_EQ(QMAOSBR_ListTape(client.Message()), 0);
  end = client.Wait();
  EXPECT_EQ(end.status, 4) << Explain(demo, end);
  EXPECT_EQ(end.name, u"TapeDirectory");
  const auto listed = client.Backups(kTapeDevice);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].result, 4);

  // Without a cartridge the drive cannot be readied.
  std::ifstream in(demo.Root() + "/hardware.json");
  std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 14 is the length of "\"loaded\": true"; the text must be in the file, since replace given npos
  // throws std::out_of_range.
  json.replace(json.find("\"loaded\": true"), 14, "\"loaded\": false");
  std::ofstream(demo.Root() + "/hardware.json") << json;
  // With the cartridge marked unloaded, retension fails to start, and both the client text and the
  // log give the reason.
  EXPECT_EQ(QMAOSBR_TapeRetension(client.Message()), 400);
  EXPECT_EQ(client.Text(), u"Could not access the backup device.");
  EXPECT_TRUE(FileHasLine(demo, "C:\\Sonavault\\Sonavault.log", "There is no tape in the drive \\\\.\\Tape0."));
}

}  // namespace
