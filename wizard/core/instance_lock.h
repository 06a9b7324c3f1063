// One readystep a machine: a named mutex of the machine, held for the life
// of the object and dropped by the system when the process ends.
#pragma once
#include <optional>
#include <string>

namespace readystep {

class InstanceLock {
 public:
  // nullopt when another holder has the mutex. A mutex that cannot be made
  // at all does not stop the program: the lock is then empty.
  static std::optional<InstanceLock> Acquire(const std::u16string& name);
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  ~InstanceLock();

 private:
  explicit InstanceLock(void* mutex) : mutex_(mutex) {}
  void* mutex_;  // a win::HANDLE, or null
};

// The wizard's own mutex name.
std::u16string DefaultInstanceMutexName();

}  // namespace readystep
