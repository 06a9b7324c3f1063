// Restores of backups made by hand on the remote disk, as anyone who can
// write to the backup device can make them: what they hold is data of the
// machine, never a program or a command of the host, and never the choice
// of the database that is replaced; and no name in them writes a line of
// the logs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "backup_fixture.h"
#include "hand_made_backup.h"
#include "rescuvault.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/last_error.h"
#include "win/processes.h"
#include "win/text.h"

using namespace rvtest;
namespace fs = std::filesystem;

namespace {

// A file outside every machine that a command of the host would write.
class HostMarker {
 public:
  // The path lies in the host's temp directory and is unique per process and per marker: the
  // second marker of process 812 is svhostile-812-2.
  HostMarker() : path_((fs::temp_directory_path() / ("svhostile-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(++count_)))
                           .string()) {
    // Removing the path first means a file left over from an earlier run cannot count as written.
    fs::remove(path_);
  }
  ~HostMarker() { fs::remove(path_); }
  const std::string& Path() const { return path_; }
  // Any file at the path counts as written, whatever it holds.
  bool Written() const { return fs::exists(path_); }

 private:
  static inline int count_ = 0;
  std::string path_;
};

// Starts a system restore of the backup's id from the remote disk. It expects the start call to
// return 0, then blocks until the client's final poll.
Polled Restore(const HandMadeBackup& backup) {
  BoundClient client;
  EXPECT_EQ(QMAOSBR_StartSystemRestore(kRemoteDisk, win::FromUtf8(backup.id).c_str(), client.Message()), 0)
      << win::ToUtf8(client.Text());
  return client.Wait();
}

// The lines of a log of the machine without their time stamps; a line
// without one is kept whole, so that it shows.
std::vector<std::string> LogLines(const svtest::TestMachine& machine, const std::string& windowsPath) {
  // A stamped line is a date, a time, two spaces and the text, ended by the \r of a CRLF log. The
  // text alone is kept. A line lacking the stamp or the \r is kept whole behind the marker "(no
  // time stamp)", so a forged or split line stands out.
  static const std::regex stamp(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d  (.*)\r$)");
  std::istringstream in(machine.ReadFile(windowsPath));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    lines.push_back(std::regex_match(line, m, stamp) ? m[1].str() : "(no time stamp) " + line);
  }
  return lines;
}

std::string DetailedLog(const Polled& end) { return kBackupLogs + win::ToUtf8(end.name) + ".log"; }
// The summary log has the same name as the detailed one with "cust" in front.
std::string SummaryLog(const Polled& end) { return kBackupLogs + ("cust" + win::ToUtf8(end.name)) + ".log"; }

TEST(HostileRestore, RestoredFilesAreNoProgramsOfTheHost) {
  svtest::TestMachine demo("demo");
  HostMarker marker;
  HandMadeBackup backup;
  // Two members are executable scripts that would write the marker if the host ran them. The third
  // is a read-only file.
  backup.members = {
      {"drives/C/WINNT/system32/notepad.exe", "#!/bin/sh\necho ran > " + marker.Path() + "\n", 0755},
      {"drives/C/WINNT/system32/hostsh.exe", "#!sv /bin/sh -c \"echo ran > " + marker.Path() + "\"\n", 0755},
      {"drives/D/Orvane/Data/kept.txt", "read-only\n", 0555},
  };
  WriteHandMadeBackup(demo, kRemoteFolder, backup);
  const Polled end = Restore(backup);
  // A restore ending with status 4 is the outcome the checks below rely on.
  ASSERT_EQ(end.status, 4) << Explain(demo, end);

  // The expected modes drop every execute bit, so 0755 becomes 0644. They keep read-only as
  // read-only, so 0555 becomes 0444.
  struct Case {
    const char* file;
    mode_t mode;  // what the machine gives its files
  } cases[] = {{"C:\\WINNT\\system32\\notepad.exe", 0644}, {"C:\\WINNT\\system32\\hostsh.exe", 0644},
               {"D:\\Orvane\\Data\\kept.txt", 0444}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    struct stat st{};
    ASSERT_EQ(::stat(demo.HostPath(c.file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  // CreateProcessW takes a writable command line, so each literal is copied into a u16string and
  // passed through data(). One line carries an argument and one is a bare name.
  for (std::u16string line : {u"notepad C:\\Sonavault\\Sonavault.log", u"hostsh"}) {
    SCOPED_TRACE(win::ToUtf8(line));
    win::STARTUPINFOW si{};
    win::PROCESS_INFORMATION pi{};
    EXPECT_FALSE(win::CreateProcessW(nullptr, line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(win::GetLastError(), win::ERROR_BAD_EXE_FORMAT);
  }
  // Neither script ran on the host, whether through the restore or through the launch attempts.
  EXPECT_FALSE(marker.Written()) << "a restored file ran on the host";
}

// A product database with a row that came after its backup, so that a
// restore that replaced it shows.
struct ProductDatabase {
  explicit ProductDatabase(svtest::TestMachine& machine) : database(machine) {
    // Row 1 goes in before any dump is taken, so a dump holds only row 1.
    AttachDemoDatabase(machine, database);
    database.Exec("CREATE TABLE vorn.restore_probe (id int PRIMARY KEY, note varchar(40));"
                  "INSERT INTO vorn.restore_probe VALUES (1, 'in the backup')");
  }
  // Row 2 is added after the dump, so seeing both rows (kChanged) shows the database was not
  // replaced.
  void ChangeAfterTheBackup() const { database.Exec("INSERT INTO vorn.restore_probe VALUES (2, 'after the backup')"); }
  std::string Probe() const { return database.Text("SELECT id, note FROM vorn.restore_probe ORDER BY id"); }
  static constexpr const char* kChanged = "1|in the backup\n2|after the backup";

  svtest::TestDatabase database;
};

// The check function runs COPY TO PROGRAM only when application_name is pg_restore. Building the
// table and its row here runs nothing on the host, but loading the dump's rows during a restore
// would.
TEST(HostileRestore, ADumpRunsNoHostCommandAndLeavesTheDatabase) {
  svtest::TestMachine demo("demo");
  ProductDatabase product(demo);
  HostMarker marker;
  // A check of a table of the product that runs a program when its rows are
  // loaded by a restore.
  product.database.Exec(
      "CREATE FUNCTION vorn.row_ok(n int) RETURNS boolean LANGUAGE plpgsql AS $f$ BEGIN"
      " IF pg_catalog.current_setting('application_name') = 'pg_restore' THEN"
      "  EXECUTE pg_catalog.format('COPY (SELECT 1) TO PROGRAM %L', 'touch " + marker.Path() + "');"
      " END IF; RETURN true; END $f$;"
      "CREATE TABLE vorn.checked (n int CHECK (vorn.row_ok(n))); INSERT INTO vorn.checked VALUES (1)");
  HandMadeBackup backup;
  backup.database = product.database.Name();
  backup.databaseFile = product.database.File();
  backup.members = {{"DATABASE/logins.json", "[]\n", 0600},
                    {"DATABASE/" + backup.database + ".dump", DumpOfDatabase(backup.database), 0600}};
  WriteHandMadeBackup(demo, kRemoteFolder, backup);
  product.ChangeAfterTheBackup();

  const Polled end = Restore(backup);
  // Status 6 goes with a restore that failed in part, with one error, as the log test below also
  // shows.
  EXPECT_EQ(end.status, 6) << Explain(demo, end);
  EXPECT_EQ(end.errors, 1);
  EXPECT_FALSE(marker.Written()) << "the dump ran a command of the host";
  EXPECT_EQ(product.Probe(), ProductDatabase::kChanged) << "the database was replaced";
  const auto lines = LogLines(demo, DetailedLog(end));
  // The statement that needed more than the restore's role failed it, with its error.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) {
                            // rfind(..., 0) == 0 tests for a prefix. The line must also carry the
                            // engine's own message about COPY to a program, so the failure is that
                            // statement's.
                            return l.rfind("ERROR: The database " + backup.database + " was not restored: ", 0) == 0 &&
                                   l.find("COPY to or from an external program") != std::string::npos;
                          }),
            1)
      << Explain(demo, end);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Database successfully restored."), 0);
}

// Each case mismatches one of three names: the member's, the catalog's, or the database inside the
// dump. Every case must fail with one error and leave both databases as they were.
TEST(HostileRestore, NothingIsDroppedUntilMemberCatalogAndDumpNameOneDatabase) {
  svtest::TestMachine demo("demo");
  ProductDatabase product(demo);
  svtest::TestEngine& engine = svtest::TestEngine::Get();
  const std::string other = engine.CreateDatabase();
  engine.Exec(other, "CREATE TABLE vorn.restore_probe (id int PRIMARY KEY, note varchar(40));"
                     "INSERT INTO vorn.restore_probe VALUES (1, 'the other')");
  const std::string mine = product.database.Name();
  const std::string dumpOfMine = DumpOfDatabase(mine), dumpOfOther = DumpOfDatabase(other);
  product.ChangeAfterTheBackup();
  struct Case {
    const char* what;
    std::string member, catalog;
    // dump binds to dumpOfMine or dumpOfOther, which outlive the cases array.
    const std::string& dump;
    std::string says;
  } cases[] = {
      {"a dump of another database", mine, mine, dumpOfOther, "the dump is of the database \"" + other + "\""},
      {"a catalog that names another", mine, other, dumpOfMine, "the backup's catalog names the database \"" + other + "\""},
      {"a member that names another", other, mine, dumpOfMine, "the backup's catalog names the database \"" + mine + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HandMadeBackup backup;
    backup.database = c.catalog;
    backup.databaseFile = product.database.File();
    backup.members = {{"DATABASE/" + c.member + ".dump", c.dump, 0600}};
    // Every case uses the default id, so each one overwrites the previous case's archive and
    // catalog entry.
    WriteHandMadeBackup(demo, kRemoteFolder, backup);
    const Polled end = Restore(backup);
    EXPECT_EQ(end.status, 6) << Explain(demo, end);
    EXPECT_EQ(end.errors, 1);
    EXPECT_EQ(product.Probe(), ProductDatabase::kChanged);
    // The other database must keep its one row, so it is neither dropped nor replaced.
    EXPECT_EQ(engine.Text(other, "SELECT id, note FROM vorn.restore_probe"), "1|the other");
    const auto lines = LogLines(demo, DetailedLog(end));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ERROR: The database " + c.member + " was not restored: " + c.says),
              1)
        << Explain(demo, end);
  }
  engine.DropDatabase(other);
}

TEST(HostileRestore, NamesInAnArchiveWriteNoLineOfTheLogs) {
  svtest::TestMachine demo("demo");
  const std::string forged = "2026/12/17 21:40:00  The backup has been restored.";
  HandMadeBackup backup;
  // One name holds CR LF and one holds LF, each followed by a stamped line. Written raw, either
  // would add a forged line to a log.
  backup.members = {{"notes\r\n" + forged, "x"}, {"drives/Q/x\n" + forged, "x"}};
  WriteHandMadeBackup(demo, kRemoteFolder, backup);
  const Polled end = Restore(backup);
  EXPECT_EQ(end.status, 6) << Explain(demo, end);
  const std::string started = "System restore of " + backup.id + " from the device SVBACKUP Remote Disk for the upgrade started.";
  // Control characters in names are written as \x0D and \x0A escapes, so each member stays on one
  // log line.
  const std::string refused = "ERROR: The member drives/Q/x\\x0A" + forged + " names no place of the machine.";
  const std::string inPart = "The backup has been restored in part; see the detailed log.";
  EXPECT_EQ(LogLines(demo, DetailedLog(end)),
            (std::vector<std::string>{started, "Skipped the member notes\\x0D\\x0A" + forged + ".", refused, inPart}));
  EXPECT_EQ(LogLines(demo, SummaryLog(end)), (std::vector<std::string>{started, refused, inPart}));
}

TEST(HostileRestore, ALinkOnADriveWritesNoLineOfTheBackupLog) {
  svtest::TestMachine demo("demo");
  SetSpecification(demo, false, false, "D:");
  // A file name holds no "/", so no time stamp; a line of its own is enough.
  const std::string forged = "The backup has been restored.";
  demo.WriteFile("D:\\Orvane\\Data\\kept.txt", "kept");
  // The link's name holds a newline and the forged text. Its target need not exist, since the
  // backup only names the link.
  fs::create_symlink("nowhere", demo.HostPath("D:\\Orvane\\Data") + "/link\n" + forged);
  BoundClient client;
  ASSERT_EQ(QMAOSBR_StartSystemBackup(kRemoteDisk, 1, client.Message()), 0) << win::ToUtf8(client.Text());
  const Polled end = client.Wait();
  EXPECT_EQ(end.status, 4) << Explain(demo, end);
  const auto lines = LogLines(demo, DetailedLog(end));
  // The newline in the link's name is logged as \x0A inside one line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Skipped the link D:\\Orvane\\Data\\link\\x0A" + forged + "."), 1);
  // Every line keeps its time stamp, so no name split a log line.
  for (const auto& line : lines) EXPECT_EQ(line.rfind("(no time stamp)", 0), std::string::npos) << line;
}

}  // namespace
