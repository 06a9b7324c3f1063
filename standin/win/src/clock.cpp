/*
 * Provides local time, tick count and sleep, each of which a test can replace through one
 * mutex-guarded state. That state holds an optional fixed local time, an optional sleeper
 * function, and the virtual milliseconds that sleeps have added. While a sleeper is installed,
 * Sleep adds the requested time to the tick count instead of waiting. Code that measures a timeout
 * in ticks therefore sees the time pass at once.
 */
#include "win/clock.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

namespace win {

namespace {

struct ClockState {
  std::mutex lock;
  std::optional<SYSTEMTIME> fixed;
  std::function<void(DWORD)> sleeper;
  // This only grows while a sleeper is installed; removing the sleeper does not take the offset
  // back.
  std::uint64_t sleptMs = 0;  // virtual time that test sleeps added to the tick count
};

ClockState& State() {
  static ClockState state;
  return state;
}

}  // namespace

void GetLocalTime(SYSTEMTIME* out) {
  {
    std::lock_guard<std::mutex> guard(State().lock);
    if (State().fixed) {
      *out = *State().fixed;
      return;
    }
  }
  // Reading the real clock happens outside the lock, so other clock calls are not held up.
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&secs, &tm);
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ms);
}

DWORD GetTickCount() {
  auto up = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  std::lock_guard<std::mutex> guard(State().lock);
  // The cast keeps the low 32 bits, so the count wraps to zero after 2^32 milliseconds, offset
  // included.
  return static_cast<DWORD>(static_cast<std::uint64_t>(up) + State().sleptMs);
}

void Sleep(DWORD milliseconds) {
  std::function<void(DWORD)> sleeper;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    sleeper = State().sleeper;
    // The offset is added under the lock, but the sleeper is called after the lock is released.
    // The sleeper may therefore call back into these functions without deadlocking.
    if (sleeper) State().sleptMs += milliseconds;
  }
  if (sleeper) {
    sleeper(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetLocalTimeForTest(const SYSTEMTIME* fixed) {
  std::lock_guard<std::mutex> guard(State().lock);
  if (fixed)
    State().fixed = *fixed;
  else
    State().fixed.reset();
}

void SetSleepForTest(std::function<void(DWORD)> sleeper) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().sleeper = std::move(sleeper);
}

}  // namespace win
