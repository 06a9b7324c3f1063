// The backup server's pieces below its methods: the archive's sparse files,
// the upgrade restore's renamed product keys, UNC shares, releases and the
// status of an operation whose worker ends while it is read (with a reader
// of our own, and with the real worker through the status query).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "archive_io.h"
#include "backup_catalog.h"
#include "devices.h"
#include "dump_contents.h"
#include "operation_file.h"
#include "operation_start.h"
#include "rescuvault/backup_server.h"
#include "server_config.h"
#include "software_release.h"
#include "system_backup.h"
#include "system_restore.h"
#include "test_machine.h"
#include "win/fault.h"
#include "win/processes.h"
#include "win/text.h"

using namespace backupserver;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes, so the comparison covers the zeros that holes read back as.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(BackupArchive, SparseFilesComeBackWithTheirHolesAndDenseOnesWhole) {
  svtest::TestMachine machine;
  const std::string dir = machine.Root() + "/work";
  fs::create_directories(dir);
  // Each file gets its data pwritten at the given offsets and is then ftruncated to size, so the
  // gaps and the tail are holes; "all-hole" is 16 MiB with no data at all.
  struct File {
    const char* name;
    std::vector<std::pair<off_t, std::string>> data;  // written at offsets
    off_t size;
  } files[] = {
      {"holes", {{0, std::string(5000, 'a')}, {8 << 20, std::string(4096, 'b')}}, 32 << 20},
      {"all-hole", {}, 16 << 20},
      {"empty", {}, 0},
      {"dense", {{0, std::string(3 << 20, 'd')}}, 3 << 20},
  };
  ArchiveWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(dir + "/a.tar.zst", &error)) << error;
  std::uint64_t stored = 0;
  for (const auto& f : files) {
    const std::string path = dir + "/" + f.name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    for (const auto& [offset, bytes] : f.data) ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::ftruncate(fd, f.size), 0);
    struct stat st{};
    ::fstat(fd, &st);
    // The callback adds up the byte counts the writer reports, which the check below uses to tell
    // data from holes.
    ASSERT_TRUE(writer.AddFile(std::string("drives/D/") + f.name, fd, st, [&](std::uint64_t n) { stored += n; }, &error))
        << error;
    ::close(fd);
  }
  ASSERT_TRUE(writer.Close(&error)) << error;
  // The real data is 5000 + 4096 + 3 MiB, about 3.01 MiB, against 48 MiB of holes, so a sum under
  // 4 MiB means no hole was read as data.
  EXPECT_LT(stored, 4u << 20) << "holes were read as data";
  // 48 MiB of holes and runs of one repeated byte compress into well under 1 MiB.
  EXPECT_LT(fs::file_size(dir + "/a.tar.zst"), 1u << 20);

  ArchiveReader reader;
  ASSERT_TRUE(reader.Open(dir + "/a.tar.zst", &error)) << error;
  ArchiveMember member;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    // Next returns 1 for each member and 0 past the last, so the members must come back in the
    // order they were added.
    ASSERT_EQ(reader.Next(&member, &error), 1) << error;
    EXPECT_EQ(member.name, std::string("drives/D/") + f.name);
    const std::string back = dir + "/back-" + f.name;
    ASSERT_TRUE(reader.Extract(member, back, 0644, [](std::uint64_t) {}, &error)) << error;
    EXPECT_EQ(Contents(back), Contents(dir + "/" + f.name));
    struct stat st{};
    ::stat(back.c_str(), &st);
    EXPECT_EQ(st.st_size, f.size);
    // A file larger than 3 MiB (the 32 MiB and 16 MiB ones) may take at most 1 MiB plus 64 KiB of
    // blocks, which proves its holes were recreated; "dense", at exactly 3 MiB, fails the > test
    // and may take its full size plus the 64 KiB slack.
    EXPECT_LE(st.st_blocks * 512, (f.size > (3 << 20) ? 1 << 20 : f.size) + 65536);
  }
  EXPECT_EQ(reader.Next(&member, &error), 0);
}

TEST(UpgradeRestore, RenamesTheProductKeysOnly) {
  const std::string exported =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane]\n\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\ZELK]\n\"Version\"=\"03.03.06.02\"\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OrvaneTools]\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\vorn]\n\"Note\"=\"[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Orvane]\"\n";
  // Only keys whose path element is exactly the product key are renamed, under either spelling of
  // the SOFTWARE branch; a longer key name and the same text inside a value's data stay as they
  // were.
  EXPECT_EQ(RedirectProductKeys(exported),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane_upgraderestore]\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Orvane_upgraderestore\\ZELK]\n\"Version\"=\"03.03.06.02\"\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OrvaneTools]\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\vorn]\n\"Note\"=\"[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Orvane]\"\n");
}

// A dump's table of contents: what a restore into a new product database
// runs of it, and which databases it names.
TEST(DumpContents, TheProductsEntriesGoInAndTheEnginesStayOut) {
  const std::string listing =
      ";\n; Archive created at 2026-12-17 21:40:00 UTC\n;     dbname: vorndat1\n;     TOC Entries: 12\n;\n"
      "3400; 1262 16384 DATABASE - vorndat1 sqlany_engine\n"
      "3401; 0 0 DATABASE PROPERTIES - vorndat1 sqlany_engine\n"
      "6; 2615 16390 SCHEMA - vorn sqlany_engine\n"
      "2; 3079 16400 EXTENSION - citext \n"
      "3402; 0 0 COMMENT - EXTENSION citext \n"
      "300; 1247 16500 DOMAIN svcompat sa_varchar_40 sqlany_engine\n"
      "301; 1255 16510 FUNCTION svcompat sa_char_types(integer[]) sqlany_engine\n"
      "302; 1259 16520 TABLE svcompat sa_group sqlany_engine\n"
      "3403; 0 16520 TABLE DATA svcompat sa_group sqlany_engine\n"
      "303; 1259 16530 TABLE vorn mailbox dba\n"
      "3404; 0 16530 TABLE DATA vorn mailbox dba\n"
      "3405; 2606 16540 CONSTRAINT vorn mailbox mailbox_pkey dba\n"
      "3406; 0 0 ACL - SCHEMA vorn sqlany_engine\n"
      "305; 2605 16560 CAST - CAST (name AS svcompat.sa_name) \n"
      "306; 2605 16570 CAST - CAST (integer AS vorn.pair) \n"
      "304; 2615 16550 SCHEMA - operator operator\n";
  // Entries whose owner is the engine's are mostly left out, but its table data is kept, while its
  // table, domain, function, schema, ACL and the cast into its type are dropped.
  const DumpContents contents = ReadDumpContents(listing, "sqlany_engine");
  EXPECT_EQ(contents.productEntries, (std::vector<std::string>{
                                         "3403; 0 16520 TABLE DATA svcompat sa_group sqlany_engine",
                                         "303; 1259 16530 TABLE vorn mailbox dba",
                                         "3404; 0 16530 TABLE DATA vorn mailbox dba",
                                         "3405; 2606 16540 CONSTRAINT vorn mailbox mailbox_pkey dba",
                                         "306; 2605 16570 CAST - CAST (integer AS vorn.pair) ",
                                         "304; 2615 16550 SCHEMA - operator operator",
                                     }));
  ASSERT_EQ(contents.schemas.size(), 1u);
  EXPECT_EQ(contents.schemas[0].name, "operator");
  EXPECT_EQ(contents.schemas[0].owner, "operator");
  // 5 is the schema line's index in productEntries above, counted from 0.
  EXPECT_EQ(contents.schemas[0].entry, 5u);
  // The 40 comes from the domain whose name ends in _40.
  EXPECT_EQ(contents.characterLengths, std::vector<int>{40});
  // Each owner is listed once, in order of first appearance; the extension lines with no owner add
  // nothing.
  EXPECT_EQ(contents.owners, (std::vector<std::string>{"sqlany_engine", "dba", "operator"}));
  // Both the header's dbname and the DATABASE entry are recorded, while the DATABASE PROPERTIES
  // line adds none.
  EXPECT_EQ(contents.databases, (std::vector<std::string>{"vorndat1", "vorndat1"}));
  std::string why;
  EXPECT_TRUE(DumpIsOf(contents, "vorndat1", &why));
  EXPECT_FALSE(DumpIsOf(contents, "vorndat2", &why));
  // On a mismatch, why names the database the dump is of.
  EXPECT_EQ(why, "the dump is of the database \"vorndat1\"");

  // The header and the database entry must both name it; a dump that names
  // none is no dump of it either.
  struct Case {
    const char* what;
    std::string listing;
    std::string why;  // "" when it is a dump of vorndat1
  } cases[] = {
      {"an entry of another", ";     dbname: vorndat1\n3400; 1262 16384 DATABASE - evil sqlany_engine\n",
       "the dump is of the database \"evil\""},
      {"a header of another", ";     dbname: evil\n3400; 1262 16384 DATABASE - vorndat1 sqlany_engine\n",
       "the dump is of the database \"evil\""},
      {"no name at all", "303; 1259 16530 TABLE vorn mailbox dba\n", "the dump names no database"},
      {"a name with a blank", ";     dbname: vorndat1 x\n", "the dump is of the database \"vorndat1 x\""},
      {"the header alone", ";     dbname: vorndat1\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    // Only "the header alone" passes, and for it why must stay empty.
    EXPECT_EQ(DumpIsOf(ReadDumpContents(c.listing, "sqlany_engine"), "vorndat1", &why), c.why.empty());
    EXPECT_EQ(why, c.why);
  }
}

TEST(BackupDevices, ADiskDeviceLiesOnTheShareOfAnotherHost) {
  struct Case {
    const char16_t* path;
    const char16_t* share;
  } cases[] = {
      {u"\\\\SVBACKUP\\Backups\\SVDEMO01", u"\\\\SVBACKUP\\Backups"},
      {u"\\\\SVBACKUP\\Backups", u"\\\\SVBACKUP\\Backups"},
      {u"\\\\SVBACKUP", u""},
      {u"\\\\SVBACKUP\\", u""},
      {u"\\\\.\\Tape0", u""},
      {u"D:\\Backups", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShareOf(c.path), c.share) << win::ToUtf8(c.path);
}

TEST(SoftwareRelease, ComparesGroupByGroupAsNumbers) {
  EXPECT_EQ(CompareReleases(u"03.03.06.02", u"03.03.06.02"), 0);
  EXPECT_EQ(CompareReleases(u"03.03.06.01", u"03.03.06.02"), -1);
  // Groups compare as numbers, so 04 beats 03 whatever follows.
  EXPECT_EQ(CompareReleases(u"04.04.04.02", u"03.10.00"), 1);
  // Missing trailing groups count as zero.
  EXPECT_EQ(CompareReleases(u"03.03", u"03.03.00.00"), 0);
  // Comparing by number makes 10 beat 9, where comparing the text would not.
  EXPECT_EQ(CompareReleases(u"10.01", u"9.99"), 1);
}

// A poll reads the operation, then looks at its worker's process: a worker
// that wrote its end and exited in between must not read as failed.
TEST(OperationStatus, AWorkerThatEndsWhileItsStatusIsReadReportsItsEnd) {
  svtest::TestMachine machine;
  // Builds the operation as one read of the file would return it.
  auto op = [](std::int32_t status, win::DWORD pid, std::int64_t startedAt) {
    Operation o;
    o.name = u"QRASystemBackup_20261216_1657";
    o.status = status;
    o.pid = pid;
    o.startedAt = startedAt;
    return o;
  };
  const std::int64_t now = std::time(nullptr);
  const win::DWORD gone = 1;  // no process of the machine
  struct Case {
    const char* what;
    // Each call of the reader returns the next element, and nullopt once they run out.
    std::vector<Operation> reads;  // what each read of the file finds
    std::int32_t status;
    // A status that has already ended settles on the first read. A running status whose process is
    // gone is read a second time, so an end written in between is still seen. A worker with no pid
    // whose start was 60 s ago reads as failed, while one that started now still reads as running.
    std::size_t readsMade;
  } cases[] = {
      {"ended between the read and the look", {op(rescuvault::OPERATION_RUNNING, gone, now),
                                               op(rescuvault::OPERATION_SUCCEEDED, gone, now)},
       rescuvault::OPERATION_SUCCEEDED, 2},
      {"canceled in between", {op(rescuvault::OPERATION_CANCEL_PENDING, gone, now),
                               op(rescuvault::OPERATION_CANCELED, gone, now)},
       rescuvault::OPERATION_CANCELED, 2},
      {"died without an end", {op(rescuvault::OPERATION_RUNNING, gone, now),
                               op(rescuvault::OPERATION_RUNNING, gone, now)},
       rescuvault::OPERATION_FAILED, 2},
      {"never started", {op(rescuvault::OPERATION_RUNNING, 0, now - 60), op(rescuvault::OPERATION_RUNNING, 0, now - 60)},
       rescuvault::OPERATION_FAILED, 2},
      {"still starting", {op(rescuvault::OPERATION_RUNNING, 0, now)}, rescuvault::OPERATION_RUNNING, 1},
      {"already ended", {op(rescuvault::OPERATION_SOME_SKIPPED, gone, now)}, rescuvault::OPERATION_SOME_SKIPPED, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t reads = 0;
    const auto settled = ReadSettledOperation([&]() -> std::optional<Operation> {
      // reads counts the calls, so the check below shows no read was made beyond the expected
      // ones.
      return reads < c.reads.size() ? std::optional<Operation>(c.reads[reads++]) : std::nullopt;
    });
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->status, c.status);
    // Only a failed result carries errors; a cancel or a partial skip does not.
    EXPECT_EQ(settled->errors > 0, c.status == rescuvault::OPERATION_FAILED);
    EXPECT_EQ(reads, c.readsMade);
  }
}

// Whether `done` holds within a minute (a worker under the sanitizers
// starts slowly).
bool Within(const std::function<bool()>& done) {
  // Polls every 10 ms and gives up once a minute has passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A backup of D: to a disk device, run in this process so that the fault
// hook reaches it.
class DiskBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    // One backup spec covering D: alone, with registry and database off, and one disk device at
    // C:\Backups.
    machine_.ImportReg(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Base\\Backup\\Specifications\\QRASystemBackup]\n"
        "\"Drives\"=\"D:\"\n\"Registry\"=dword:00000000\n\"Database\"=dword:00000000\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Base\\Backup\\Devices\\Backup Disk]\n"
        "\"Type\"=dword:00000002\n\"Path\"=\"C:\\\\Backups\"\n");
    machine_.WriteFile("D:\\Orvane\\Data\\messages.bin", std::string(64 * 1024, 'm'));
    folder_ = machine_.HostPath("C:\\Backups");
    fs::create_directories(folder_);
  }
  // Clearing here keeps a fault set by one test from reaching the next test's backups.
  void TearDown() override { win::fault::ClearFaults(); }

  std::int32_t Backup(const std::u16string& id, bool overwrite) {
    Operation request;
    request.name = request.backupId = id;
    request.device = u"Backup Disk";
    request.specification = u"QRASystemBackup";
    request.overwrite = overwrite;
    // The run reads its configuration from the registry imported in SetUp.
    OperationRun run(request, LoadConfig());
    return RunSystemBackup(run);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(folder_)) names.push_back(f.path().filename().string());
    // Sorting makes the comparison independent of directory order.
    std::sort(names.begin(), names.end());
    return names;
  }

  svtest::TestMachine machine_;
  std::string folder_;
};

TEST_F(DiskBackup, ABackupWhoseCatalogEntryDoesNotFitLeavesNothingOfItself) {
  ASSERT_EQ(Backup(u"QRASystemBackup_20261216_1657", false), rescuvault::OPERATION_SUCCEEDED);
  // Makes the catalog entry write fail with ERROR_DISK_FULL.
  win::fault::SetFault(kCatalogEntryFault, win::ERROR_DISK_FULL, 1);
  // With overwrite set and the entry failing, the failed backup must neither remain nor remove the
  // backup listed before it.
  EXPECT_EQ(Backup(u"QRASystemBackup_20261217_0900", true), rescuvault::OPERATION_FAILED);
  EXPECT_EQ(Files(), (std::vector<std::string>{"QRASystemBackup_20261216_1657.json",
                                               "QRASystemBackup_20261216_1657.tar.zst"}))
      << "the failed backup left something, or took the listed one with it";
  // The earlier backup must still be listed.
  ASSERT_EQ(DiskBackups(folder_, u"").size(), 1u);
}

// What a later backup with overwrite removes: its backup spec's listed backups and
// the archives of its naming that no entry names; nothing else.
TEST_F(DiskBackup, OverwriteSweepsTheUnlistedArchivesOfItsNamingOnly) {
  ASSERT_EQ(Backup(u"QRASystemBackup_20261215_0800", false), rescuvault::OPERATION_SUCCEEDED);
  ASSERT_EQ(Backup(u"OtherSpec_20261215_0800", false), rescuvault::OPERATION_SUCCEEDED);
  // Renaming the other spec's entry leaves its archive unlisted, yet it must survive because it is
  // of another naming.
  fs::rename(folder_ + "/OtherSpec_20261215_0800.json", folder_ + "/kept-aside.json");
  struct Left {
    const char* name;
    bool swept;
  } left[] = {
      {"QRASystemBackup_20261215_0900.tar.zst", true},           // failed after its rename
      {"QRASystemBackup_20261215_1000.tar.zst.partial", true},   // its worker was killed
      {"QRASystemBackup_20261215_1100.tar.zst", false},          // an entry file names it
      {"QRASystemBackup_20261215_1100.json", false},             //   (whatever it holds)
      {"OtherSpec_20261215_0800.tar.zst", false},                // another backup spec's unlisted archive
      {"QRASystemBackup_2026121_1200.tar.zst", false},           // not of the server's naming
      {"QRASystemBackup_20261215_1200.tar.zst.old", false},
      {"xQRASystemBackup_20261215_1200.tar.zst", false},
      {"QRASystemBackup_20261215_1300.tar", false},
      {"notes.txt", false},
  };
  for (const auto& l : left)
    if (!fs::exists(folder_ + "/" + l.name)) machine_.WriteFile("C:\\Backups\\" + std::string(l.name), "data");
  // A directory and a symlink carrying archive names must both be left alone.
  fs::create_directory(folder_ + "/QRASystemBackup_20261215_1400.tar.zst");  // a folder, not an archive
  fs::create_symlink("notes.txt", folder_ + "/QRASystemBackup_20261215_1500.tar.zst");  // nor a link

  // The third backup replaces the listed one, then sweeps the unlisted archives of its own naming.
  ASSERT_EQ(Backup(u"QRASystemBackup_20261217_0900", true), rescuvault::OPERATION_SUCCEEDED);
  for (const auto& l : left) EXPECT_EQ(fs::exists(folder_ + "/" + l.name), !l.swept) << l.name;
  EXPECT_TRUE(fs::is_directory(folder_ + "/QRASystemBackup_20261215_1400.tar.zst"));
  EXPECT_TRUE(fs::is_symlink(folder_ + "/QRASystemBackup_20261215_1500.tar.zst"));
  // The spec's listed backup is removed as well.
  EXPECT_FALSE(fs::exists(folder_ + "/QRASystemBackup_20261215_0800.tar.zst")) << "the listed backup was not replaced";
  EXPECT_TRUE(fs::exists(folder_ + "/kept-aside.json"));
  const auto listed = DiskBackups(folder_, u"");
  // After the sweep, only the new backup is listed.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, u"QRASystemBackup_20261217_0900");
}

// The same race through the status query, with the real worker and its
// operation file: the query's first read finds the worker running, and the
// worker ends (on its own, at a cancel, or killed) before the query looks
// at its process. Its end is told by its pid, not by any file.
TEST(OperationStatus, TheQueryReportsTheEndOfARealWorkerThatEndsBeforeItLooks) {
  struct Case {
    const char* what;
    // Runs inside the query's first read, after it has found the worker running.
    std::function<void(win::DWORD worker)> end;  // done after the first read
    std::int32_t status;
  } cases[] = {
      {"runs to its end", [](win::DWORD) {}, rescuvault::OPERATION_SUCCEEDED},
      {"stops at a cancel", [](win::DWORD) { ASSERT_TRUE(RequestCancel()); }, rescuvault::OPERATION_CANCELED},
      {"is killed",
       [](win::DWORD worker) {
         win::HANDLE h = win::OpenProcess(win::PROCESS_TERMINATE, win::FALSE, worker);
         ASSERT_NE(h, nullptr);
         EXPECT_TRUE(win::TerminateProcess(h, 1));
         win::CloseHandle(h);
       },
       rescuvault::OPERATION_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh machine for each case, so no operation file or worker carries over.
    svtest::TestMachine machine;
    // 256 KB of D: at 64 KB/s: the worker runs for four seconds, time
    // enough for the query's first read to find it running.
    machine.ImportReg(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Base\\Backup\\Configuration]\n\"ThrottleKBps\"=dword:00000040\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Base\\Backup\\Specifications\\QRASystemBackup]\n"
        "\"Drives\"=\"D:\"\n\"Registry\"=dword:00000000\n\"Database\"=dword:00000000\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Base\\Backup\\Devices\\Backup Disk]\n"
        "\"Type\"=dword:00000002\n\"Path\"=\"C:\\\\Backups\"\n");
    // The worker executable the started operation launches.
    machine.WriteFile("D:\\Orvane\\Bin\\brworker.exe", "#!sv @bin/brworker\n");
    machine.WriteFile("D:\\Orvane\\Data\\messages.bin", std::string(256 * 1024, 'm'));
    Operation request;
    request.name = request.backupId = u"QRASystemBackup_20261216_1657";
    request.device = u"Backup Disk";
    request.specification = u"QRASystemBackup";
    // Starts the real worker; the wait below lasts until it has written its pid into the operation
    // file.
    StartOperation(request);
    win::DWORD worker = 0;
    ASSERT_TRUE(Within([&] {
      const auto op = ReadOperation();
      worker = op ? op->pid : 0;
      return worker != 0;
    })) << "the worker never wrote its pid\n" << machine.ConsoleLog();

    std::size_t reads = 0;
    // The first read checks that the worker is running, ends it through the case's action, and
    // waits until its process is gone, so the query's later look at the process finds it ended.
    const Operation status = CurrentOperation([&] {
      std::optional<Operation> op = ReadOperation();
      if (reads++ == 0) {
        EXPECT_TRUE(op && op->status == rescuvault::OPERATION_RUNNING && op->pid == worker &&
                    win::IsMachineProcess(worker))
            << "the worker had ended before the query read its state";
        c.end(worker);
        EXPECT_TRUE(Within([&] { return !win::IsMachineProcess(worker); })) << "the worker did not end";
      }
      return op;
    });
    // Expected statuses: running to the end gives succeeded, a cancel gives canceled, and a kill
    // gives failed.
    EXPECT_EQ(status.status, c.status) << machine.ConsoleLog();
    EXPECT_EQ(status.errors > 0, c.status == rescuvault::OPERATION_FAILED);
    EXPECT_EQ(status.name, request.name);
    if (c.status == rescuvault::OPERATION_SUCCEEDED) {
      // The 256 KiB data file sets a floor for the total, and a success must report all of it as
      // completed.
      EXPECT_GE(status.totalKB, 256);
      EXPECT_EQ(status.completedKB, status.totalKB);
    }
  }
}

}  // namespace
