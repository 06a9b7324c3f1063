// One readystep a machine: an exclusive lock on a file of the machine's run
// folder, held for the life of the object and dropped by the system when the
// process ends.
#pragma once
#include <optional>
#include <string>

namespace readystep {

class InstanceLock {
 public:
  // nullopt when another holder has the lock. A lock file that cannot be
  // made at all does not stop the program: the lock is then empty.
  static std::optional<InstanceLock> Acquire(const std::string& path);
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

// run/readystep.lock in the machine of this process.
std::string DefaultInstanceLockPath();

}  // namespace readystep
