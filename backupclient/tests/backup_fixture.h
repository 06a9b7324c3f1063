// The demo server with its real backup/restore server, driven through
// rescuvault as the wizard drives it: COM initialised on the test's thread,
// QMAOSBR_INIT at the start and QMAOSBR_End at the end (which must leave no
// task memory behind). Operations run in the server's worker processes;
// Wait polls their status as the wizard does, only faster.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_engine.h"
#include "test_machine.h"

namespace rvtest {

inline constexpr const char16_t* kRemoteDisk = u"SVBACKUP Remote Disk";
inline constexpr const char16_t* kTapeDevice = u"PrimaryServerTape";
// The remote disk's folder, on the share \\SVBACKUP\Backups.
inline constexpr const char* kRemoteFolder = "\\\\SVBACKUP\\Backups\\SVDEMO01";
// The server's logs of each operation: <name>.log and cust<name>.log.
inline constexpr const char* kBackupLogs = "D:\\Orvane\\Data\\Backup\\BackupLogs\\";

struct Polled {
  std::u16string name;
  std::int32_t status = -1, completed = 0, total = 0, errors = 0;
  std::u16string message;  // the buffer after the last poll
  std::vector<std::pair<std::int32_t, std::int32_t>> progress;  // (completed, total) of every poll
};

// The client bound to whatever server the current machine has registered.
class BoundClient {
 public:
  BoundClient();
  ~BoundClient();
  BoundClient(const BoundClient&) = delete;
  BoundClient& operator=(const BoundClient&) = delete;

  char16_t* Message() { return message_; }
  std::u16string Text() const { return message_; }
  // Polls until the status leaves running and cancel pending (at most a
  // minute); `each` runs after every poll.
  Polled Wait(const std::function<void(const Polled&)>& each = {});
  // The backups the client lists on a device (id, date text, result, version).
  struct Listed {
    std::u16string id, date, version;
    std::int32_t result;
  };
  std::vector<Listed> Backups(const char16_t* device);

 private:
  std::size_t baseline_;
  char16_t message_[200] = {};
};

// The demo's product database in the test engine, where the backup
// configuration and the database configuration of the demo look for it.
void AttachDemoDatabase(svtest::TestMachine& machine, const svtest::TestDatabase& database);
// A file that zstd cannot shrink, so the throttle paces its bytes.
void WriteNoise(svtest::TestMachine& machine, const std::string& windowsPath, std::size_t bytes);

// The server's settings of the current machine.
void SetThrottle(svtest::TestMachine& machine, unsigned kbPerSecond);
// Which items the system backup specifications take.
void SetSpecification(svtest::TestMachine& machine, bool registry, bool database, const char* drives = "C:;D:");
// Registers the demo's backup server (and its worker) in a machine made
// without the demo fixture.
void InstallBackupServer(svtest::TestMachine& machine);

// The members of an archive, and its whole decompressed content.
std::vector<std::string> ArchiveMembers(const std::string& hostPath, std::string* content = nullptr);

// A line of a text file of the machine that contains `text`.
bool FileHasLine(const svtest::TestMachine& machine, const std::string& windowsPath, const std::string& text);

// What an operation ended with, for a failed check: its status, errors and
// message, its detailed log and the machine's console (the worker's errors).
std::string Explain(const svtest::TestMachine& machine, const Polled& end);

}  // namespace rvtest
