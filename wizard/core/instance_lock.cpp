/*
 * Wraps a named mutex in a move-only owner: Acquire creates it and refuses when it already
 * existed, and moves null the source so only one object ever closes a given handle.
 */
#include "instance_lock.h"

#include "win/last_error.h"
#include "win/sync.h"

namespace readystep {

std::optional<InstanceLock> InstanceLock::Acquire(const std::u16string& name) {
  win::HANDLE mutex = win::CreateMutexW(nullptr, win::FALSE, name.c_str());
  // A failed create gives an empty lock, not nullopt, so the program runs unguarded.
  if (mutex == nullptr) return InstanceLock(nullptr);
  if (win::GetLastError() == win::ERROR_ALREADY_EXISTS) {
    // Closes this process's handle to the existing mutex before giving up.
    win::CloseHandle(mutex);
    return std::nullopt;
  }
  return InstanceLock(mutex);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : mutex_(other.mutex_) { other.mutex_ = nullptr; }

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (mutex_ != nullptr) win::CloseHandle(mutex_);
    mutex_ = other.mutex_;
    other.mutex_ = nullptr;
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (mutex_ != nullptr) win::CloseHandle(mutex_);
}

std::u16string DefaultInstanceMutexName() { return u"Local\\Sonavault readystep"; }

}  // namespace readystep
