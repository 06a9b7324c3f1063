// Starting the server's one operation: refused while another is in the
// worker's hands; otherwise the request is written to the operation file
// and the worker started as a detached process of the machine, which runs
// it to its end whatever becomes of the caller.
#pragma once
#include "operation_file.h"

namespace backupserver {

// Throws ServerFault: BR_E_BUSY, BR_E_WORKER.
void StartOperation(Operation request);

// The status a client reads: the file's, with a worker that is gone
// counting as failed and a cancel asked for as pending. No operation yet:
// status 0.
Operation CurrentOperation(const OperationReader& read = ReadOperation);

// Asks the running operation to stop (nothing when none runs).
void CancelCurrentOperation();

}  // namespace backupserver
