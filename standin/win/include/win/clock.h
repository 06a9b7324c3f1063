// The local clock and sleeping, injectable so tests run at a fixed time and
// long polls run at once.
#pragma once
#include <functional>

#include "win/types.h"

namespace win {

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

void GetLocalTime(SYSTEMTIME* out);
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// Tests: a fixed local time; nullptr returns to the real clock.
void SetLocalTimeForTest(const SYSTEMTIME* fixed);
// Tests: Sleep calls this instead of sleeping (and GetTickCount advances by
// the requested time); nullptr returns to real sleeping.
void SetSleepForTest(std::function<void(DWORD)> sleeper);

}  // namespace win
