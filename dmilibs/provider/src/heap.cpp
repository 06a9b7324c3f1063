#include "heap.h"

#include <cstdlib>

#include "fault_point.h"

namespace mifcall {

namespace {
constexpr std::size_t kLargestRequest = std::size_t{1} << 31;
}

void* HeapZeroAlloc(std::size_t bytes) {
  if (InjectedFault("HeapAlloc")) return nullptr;
  if (bytes > kLargestRequest) return nullptr;
  return std::calloc(1, bytes == 0 ? 1 : bytes);
}

void* HeapZeroAllocArray(std::size_t count, std::size_t elementSize) {
  if (elementSize != 0 && count > kLargestRequest / elementSize) return nullptr;
  return HeapZeroAlloc(count * elementSize);
}

void HeapRelease(void* block) { std::free(block); }

}  // namespace mifcall
