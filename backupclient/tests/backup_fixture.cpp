/*
 * Helpers for driving the client against the demo backup server from tests. BoundClient pairs COM
 * initialisation and QMAOSBR_INIT in its constructor with QMAOSBR_End, a live task-memory check
 * and CoUninitialize in its destructor, so every export a test calls falls between the two. Wait
 * reads the operation status in a loop until it leaves the polling states or a minute passes, and
 * Backups walks a device's backup list and frees it. The free functions write registry imports and
 * files into an svtest::TestMachine and read archives, files and logs back for assertions.
 */
#include "backup_fixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "rescuvault.h"
#include "win/com.h"
#include "win/com_memory.h"
#include "win/registry.h"
#include "win/text.h"

namespace rvtest {

BoundClient::BoundClient() {
  EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
  // Counted after COM is up and before INIT, so the destructor's comparison covers everything the
  // client allocated from INIT through End.
  baseline_ = win::CoTaskMemLiveBlocks();
  EXPECT_EQ(QMAOSBR_INIT(message_), 0) << win::ToUtf8(message_);
}

BoundClient::~BoundClient() {
  // End runs before the comparison because only it releases the lists and the server.
  EXPECT_EQ(QMAOSBR_End(message_), 0);
  EXPECT_EQ(win::CoTaskMemLiveBlocks(), baseline_) << "task memory left after QMAOSBR_End";
  // Pairs with the CoInitializeEx of the constructor on the same thread.
  win::CoUninitialize();
}

Polled BoundClient::Wait(const std::function<void(const Polled&)>& each) {
  Polled polled;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    char16_t name[82] = {};
    // Cleared before every poll because the export writes the buffer only on failure, so
    // polled.message holds only this poll's text.
    message_[0] = 0;
    // With no record the export leaves the outputs as they were: on the first poll status stays -1
    // and name stays empty, which ends the wait at once.
    if (QMAOSBR_GetOperationStatus(name, &polled.status, &polled.completed, &polled.total, &polled.errors,
                                   message_) != 0) {
      ADD_FAILURE() << "the status cannot be read: " << win::ToUtf8(message_);
      break;
    }
    polled.name = name;
    polled.message = message_;
    // Each poll adds a (completed, total) pair, the last one included.
    polled.progress.emplace_back(polled.completed, polled.total);
    if (each) each(polled);
    // Only 1 and 2 keep the loop polling; every other status, -1 included, is returned as the end.
    if (polled.status != 1 && polled.status != 2) return polled;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ADD_FAILURE() << "the operation did not end within a minute";
  return polled;
}

std::vector<BoundClient::Listed> BoundClient::Backups(const char16_t* device) {
  std::vector<Listed> listed;
  std::int32_t count = 0;
  // Each GetBackupInfo call reads the next entry of the list that GetNumOfBkps built, so the loop
  // runs exactly count times.
  EXPECT_EQ(QMAOSBR_GetNumOfBkps(device, &count, message_), 0) << win::ToUtf8(message_);
  for (std::int32_t i = 0; i < count; ++i) {
    char16_t id[243], date[339], version[192];
    std::int32_t result = 0;
    EXPECT_EQ(QMAOSBR_GetBackupInfo(id, date, &result, version, message_), 0);
    listed.push_back({id, date, version, result});
  }
  // Frees the list so the destructor's task-memory check can hold.
  QMAOSBR_CleanUpBackupList(0);
  return listed;
}

void AttachDemoDatabase(svtest::TestMachine& machine, const svtest::TestDatabase& database) {
  // Keeps the part after the last backslash, e.g. "a\\b\\c.db" gives "c.db"; with no backslash
  // rfind yields npos and npos + 1 wraps to 0, so the whole name is kept.
  const std::string file = std::filesystem::path(database.File().substr(database.File().rfind('\\') + 1)).string();
  // Writes two keys: the database file name and the engine name the backup configuration uses.
  machine.ImportReg(std::string("Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Database]\n\"DBFileName\"=\"") +
                    file +
                    "\"\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database]\n"
                    "\"EngineName\"=\"" + svtest::TestEngine::kEngineName + "\"\n");
}

void WriteNoise(svtest::TestMachine& machine, const std::string& windowsPath, std::size_t bytes) {
  std::string noise(bytes, '\0');
  // A fixed seed makes the noise the same on every run.
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (char& c : noise) {
    // One xorshift step with shifts 13, 7 and 17; each byte is the low byte of the new state.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x);
  }
  machine.WriteFile(windowsPath, noise);
}

void SetThrottle(svtest::TestMachine& machine, unsigned kbPerSecond) {
  char line[64];
  // A .reg DWORD takes eight hex digits, e.g. 512 KB/s is written dword:00000200.
  std::snprintf(line, sizeof line, "\"ThrottleKBps\"=dword:%08x\n", kbPerSecond);
  machine.ImportReg(std::string("Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Base\\Backup\\Configuration]\n") +
                    line);
}

void SetSpecification(svtest::TestMachine& machine, bool registry, bool database, const char* drives) {
  std::string reg = "Windows Registry Editor Version 5.00\n\n";
  // Both specifications get the same items, so either platform type backs up the same thing;
  // "0000000" plus "1" or "0" makes the eight digits.
  for (const char* spec : {"QRASystemBackup", "WLXSystemBackup"})
    reg += std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Base\\Backup\\Specifications\\") + spec +
           "]\n\"Drives\"=\"" + drives + "\"\n\"Registry\"=dword:0000000" + (registry ? "1" : "0") +
           "\n\"Database\"=dword:0000000" + (database ? "1" : "0") + "\n\n";
  machine.ImportReg(reg);
}

void InstallBackupServer(svtest::TestMachine& machine) {
  win::RegImportError error;
  const std::string fixture = svtest::SourceDir() + "/machines/demo";
  // The server's registration comes from the fixture's registry file; an import error is reported
  // with its message.
  EXPECT_TRUE(win::RegImportFile(fixture + "/registry/70-backup-server.reg", &error)) << error.message;
  // The worker's executable file is created in the machine beside the registration.
  machine.WriteFile("D:\\Orvane\\Bin\\brworker.exe", "#!sv @bin/brworker\n");
}

std::vector<std::string> ArchiveMembers(const std::string& hostPath, std::string* content) {
  std::vector<std::string> names;
  archive* a = archive_read_new();
  archive_read_support_format_tar(a);
  // Only tar, with or without zstd, can be opened here.
  archive_read_support_filter_zstd(a);
  EXPECT_EQ(archive_read_open_filename(a, hostPath.c_str(), 65536), ARCHIVE_OK) << hostPath;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
    names.push_back(archive_entry_pathname(entry));
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    // Each entry's data blocks are appended in order, so content ends up holding every member back
    // to back.
    while (archive_read_data_block(a, &block, &size, &offset) == ARCHIVE_OK)
      if (content) content->append(static_cast<const char*>(block), size);
  }
  // Freed even after a failed open, which the EXPECT above has already reported.
  archive_read_free(a);
  return names;
}

bool FileHasLine(const svtest::TestMachine& machine, const std::string& windowsPath, const std::string& text) {
  // A substring match: the line only has to contain the text.
  for (const auto& line : machine.ReadLines(windowsPath))
    if (line.find(text) != std::string::npos) return true;
  return false;
}

std::string Explain(const svtest::TestMachine& machine, const Polled& end) {
  std::string text = "status " + std::to_string(end.status) + ", " + std::to_string(end.errors) + " errors, message \"" +
                     win::ToUtf8(end.message) + "\"";
  // The detailed log is found by the operation name the last poll returned.
  const std::string log = kBackupLogs + win::ToUtf8(end.name) + ".log";
  // The log and the console are appended only when they exist or are non-empty.
  if (machine.Exists(log)) text += "\n--- " + log + ":\n" + machine.ReadFile(log);
  if (const std::string console = machine.ConsoleLog(); !console.empty()) text += "\n--- console:\n" + console;
  return text;
}

}  // namespace rvtest
