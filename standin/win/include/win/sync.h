// Named mutexes of the machine (CreateMutex), for a program that must run
// once a machine. A name is one object for every process of the machine:
// the first CreateMutexW of a name creates it, a later one while any handle
// to it is open gets a handle with the last error ERROR_ALREADY_EXISTS, and
// the object ends with its last handle (CloseHandle, processes.h) or the
// end of the processes holding them, as on Windows. "Local\" names the same
// object as the bare name; "Global\" is a namespace of its own. Names are
// compared with case.
//
// Nothing here waits on a mutex, so ownership is not kept: initialOwner
// must be FALSE (TRUE fails with ERROR_NOT_SUPPORTED). An unnamed mutex is
// a handle that no other CreateMutexW reaches.
#pragma once
#include "win/processes.h"  // HANDLE, CloseHandle
#include "win/types.h"

namespace win {

// Null with the last error on failure: a name longer than 260 characters
// ERROR_FILENAME_EXCED_RANGE, a backslash outside the namespace prefix
// ERROR_PATH_NOT_FOUND.
HANDLE CreateMutexW(const void* attributes, BOOL initialOwner, LPCWSTR name);

}  // namespace win
