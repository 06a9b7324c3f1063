// brworker: runs the backup server's current operation (the request in the
// machine's operation file) to its end, as a process of its own that the
// server starts detached: "brworker run".
#include <iostream>
#include <string>

#include "operation_run.h"
#include "rescuvault/backup_server.h"
#include "system_backup.h"
#include "system_restore.h"
#include "tape_operations.h"
#include "win/machine.h"

using namespace backupserver;

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) != "run") {
    std::cerr << "usage: brworker run\n";
    return 2;
  }
  try {
    win::MachineRoot();
  } catch (const win::MachineError& e) {
    std::cerr << "brworker: " << e.what() << "\n";
    return 2;
  }
  const std::optional<Operation> request = ReadOperation();
  if (!request || request->status != rescuvault::OPERATION_RUNNING || request->pid != 0) {
    std::cerr << "brworker: no operation is waiting to be run\n";
    return 2;
  }
  OperationRun run(*request, LoadConfig());
  std::int32_t status = rescuvault::OPERATION_FAILED;
  try {
    switch (request->kind) {
      case OperationKind::Backup: status = RunSystemBackup(run); break;
      case OperationKind::Restore: status = RunSystemRestore(run); break;
      case OperationKind::Retension: status = RunRetension(run); break;
      case OperationKind::Directory: status = RunDirectory(run); break;
    }
  } catch (const Canceled&) {
    status = rescuvault::OPERATION_CANCELED;
  } catch (const std::exception& e) {
    run.Error(u"The operation ended unexpectedly.");
    std::cerr << "brworker: " << e.what() << "\n";
  }
  run.Finish(status);
  ClearCancel();
  return 0;
}
