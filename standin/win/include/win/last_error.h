// The calling thread's last system error, as GetLastError/SetLastError keep it.
#pragma once
#include "win/types.h"

namespace win {
DWORD GetLastError();
void SetLastError(DWORD code);
}  // namespace win
