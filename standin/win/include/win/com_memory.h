// The COM task allocator and BSTR strings.
//
// Task memory is what a server hands a client (lists, records) and what the
// client frees with CoTaskMemFree; one allocator serves every library of the
// process. It counts its live blocks, so a test can prove that nothing
// handed out is left once a client has ended.
//
// A BSTR is a UTF-16 text of counted length in task memory: a 32-bit byte
// count before the first character, a NUL after the last. It may hold NULs
// of its own; a null BSTR counts as empty.
#pragma once
#include <cstddef>

#include "win/com.h"

namespace win {

// Never null for a size that can be had (CoTaskMemAlloc(0) gives a block);
// null when memory is exhausted.
void* CoTaskMemAlloc(std::size_t bytes);
// Null block: as CoTaskMemAlloc; size 0: frees and answers null.
void* CoTaskMemRealloc(void* block, std::size_t bytes);
// Null is ignored. A block the allocator did not hand out ends the process:
// freeing it would corrupt the heap.
void CoTaskMemFree(void* block);
// Blocks handed out and not yet freed, BSTRs included.
std::size_t CoTaskMemLiveBlocks();

using BSTR = OLECHAR*;

// Null text answers null.
BSTR SysAllocString(LPCOLESTR text);
// `length` characters of `text` (null: zeros) and a NUL.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

}  // namespace win
