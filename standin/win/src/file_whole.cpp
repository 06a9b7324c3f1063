// WriteFileWhole (machine.h): the stand-in's own atomic write, for others.
#include "internal.h"
#include "win/machine.h"

namespace win {

bool WriteFileWhole(const std::string& hostPath, const std::string& bytes) {
  return detail::WriteFileAtomic(hostPath, bytes);
}

}  // namespace win
