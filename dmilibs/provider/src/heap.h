// The provider's process heap, from which every DMI structure it builds is
// allocated. A test fails an allocation through the "HeapAlloc" fault
// (fault_point.h).
#pragma once
#include <cstddef>

namespace mifcall {

// Zero-filled memory, or null when the heap cannot give it. Requests above
// 2 GiB are refused: every structure and list of the interface is counted in
// 32 bits and was sized for a 32-bit heap.
void* HeapZeroAlloc(std::size_t bytes);
// Same, for count elements of elementSize bytes (null on overflow).
void* HeapZeroAllocArray(std::size_t count, std::size_t elementSize);
void HeapRelease(void* block);

}  // namespace mifcall
