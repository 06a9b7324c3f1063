/*
 * Per-thread last error code, starting at ERROR_SUCCESS in each thread.
 */
#include "win/last_error.h"

namespace win {

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

}  // namespace win
