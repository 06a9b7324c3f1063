// The one operation of the server at a time, in the machine's run state:
// the server writes the request when it starts the worker, the worker
// writes its progress and end into the same file, and every status query
// reads it, so an operation and its outcome outlive the process that
// started it.
//
//   run/backupserver/operation.json   request and status (written whole)
//   run/backupserver/cancel           present: a cancel was asked for
//   run/backupserver/lock             held while an operation is started
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "win/types.h"

namespace backupserver {

enum class OperationKind { Backup, Restore, Retension, Directory };

struct Operation {
  OperationKind kind = OperationKind::Backup;
  std::u16string name;  // the operation name the status reports
  std::int32_t status = 0;  // rescuvault::OperationStatus
  std::int64_t completedKB = 0;
  std::int64_t totalKB = 0;
  std::int32_t errors = 0;
  win::DWORD pid = 0;  // the worker, which writes its own pid first
  std::int64_t startedAt = 0;  // seconds since the epoch, when it was asked for
  // The request.
  std::u16string device;
  std::u16string specification;  // backup
  bool overwrite = false;        // backup
  std::u16string backupId;       // backup (the new id) and restore
  bool upgradeRestore = false;   // restore
  std::u16string date, time;     // backup: when it was started
};

std::optional<Operation> ReadOperation();
bool WriteOperation(const Operation& operation);
// What reads the operation file: ReadOperation but in tests.
using OperationReader = std::function<std::optional<Operation>()>;

// Whether the operation is still in the worker's hands: running or cancel
// pending, with its worker alive (or, before the worker has written its
// pid, asked for less than a start-up time ago).
bool InProgress(const Operation& operation);
// An open status whose worker is gone counts as failed.
Operation Settled(Operation operation);
// The operation as a status query reports it (Settled). An open status whose
// worker is gone is read once more first: the worker writes its end before
// it exits, so one that ended between the read and the look at its process
// has left its end in the file.
std::optional<Operation> ReadSettledOperation(const OperationReader& read = ReadOperation);

bool RequestCancel();
bool CancelRequested();
void ClearCancel();

// An exclusive hold on the right to start an operation (flock), released
// with the object.
class StartLock {
 public:
  StartLock();
  ~StartLock();
  StartLock(const StartLock&) = delete;
  StartLock& operator=(const StartLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace backupserver
