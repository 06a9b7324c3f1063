#include "operation_start.h"

#include <ctime>

#include "rescuvault/backup_server.h"
#include "server_config.h"
#include "server_fault.h"
#include "win/processes.h"

namespace backupserver {

void StartOperation(Operation request) {
  StartLock lock;
  if (!lock.Held()) Fail(BR_E_WORKER, u"The backup/restore server cannot reach its run state.");
  if (auto current = ReadOperation(); current && InProgress(*current))
    Fail(BR_E_BUSY, u"The operation " + current->name + u" is still running.");
  ClearCancel();
  request.status = rescuvault::OPERATION_RUNNING;
  request.completedKB = request.totalKB = 0;
  request.errors = 0;
  request.pid = 0;
  request.startedAt = std::time(nullptr);
  if (!WriteOperation(request)) Fail(BR_E_WORKER, u"The backup/restore server cannot write its run state.");
  const ServerConfig config = LoadConfig();
  win::DWORD pid = 0;
  const win::DWORD rc = win::StartDetachedProcess(u"\"" + config.worker + u"\" run", u"C:\\", {}, &pid);
  if (rc != win::ERROR_SUCCESS) {
    request.status = rescuvault::OPERATION_FAILED;
    request.errors = 1;
    WriteOperation(request);
    Fail(BR_E_WORKER, u"The backup worker " + config.worker + u" could not be started.");
  }
}

Operation CurrentOperation(const OperationReader& read) {
  std::optional<Operation> op = ReadSettledOperation(read);
  if (!op) return Operation{};
  if (op->status == rescuvault::OPERATION_RUNNING && CancelRequested())
    op->status = rescuvault::OPERATION_CANCEL_PENDING;
  return *op;
}

void CancelCurrentOperation() {
  if (auto op = ReadOperation(); op && InProgress(*op) && !RequestCancel())
    Fail(BR_E_WORKER, u"The backup/restore server cannot write its run state.");
}

}  // namespace backupserver
