// A vettora with getDatabaseSize alone. Each call answers how often it has
// been called, so a test sees that the library stayed loaded between calls.
#include <cstdint>

#include "sv_export.h"

SV_API std::int32_t WINAPI getDatabaseSize(std::uint32_t* sizeBytes) {
  static std::uint32_t calls = 0;
  *sizeBytes = ++calls;
  return 0;
}
