// The task allocator: malloc with a header that marks the block as ours, so
// that a count of live blocks stays exact and a stray free is caught.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win/com_memory.h"

namespace win {
namespace {

constexpr std::uint64_t kLiveMark = 0x5441534B4D454D31ull;  // "TASKMEM1"
constexpr std::uint64_t kFreedMark = 0x5441534B46524545ull;  // "TASKFREE"

// 16 bytes, so the caller's block keeps malloc's alignment.
struct BlockHeader {
  std::uint64_t mark;
  std::uint64_t bytes;
};
static_assert(sizeof(BlockHeader) == 16);

std::atomic<std::size_t> liveBlocks{0};

BlockHeader* HeaderOf(void* block) {
  auto* header = static_cast<BlockHeader*>(block) - 1;
  if (header->mark != kLiveMark) {
    std::fprintf(stderr, "CoTaskMemFree/Realloc: %p is not a live block of the task allocator\n", block);
    std::abort();
  }
  return header;
}

}  // namespace

void* CoTaskMemAlloc(std::size_t bytes) {
  if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
  if (!header) return nullptr;
  header->mark = kLiveMark;
  header->bytes = bytes;
  ++liveBlocks;
  return header + 1;
}

void* CoTaskMemRealloc(void* block, std::size_t bytes) {
  if (!block) return CoTaskMemAlloc(bytes);
  if (bytes == 0) {
    CoTaskMemFree(block);
    return nullptr;
  }
  BlockHeader* header = HeaderOf(block);
  if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto* moved = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + bytes));
  if (!moved) return nullptr;  // the old block stays valid, as on Windows
  moved->bytes = bytes;
  return moved + 1;
}

void CoTaskMemFree(void* block) {
  if (!block) return;
  BlockHeader* header = HeaderOf(block);
  header->mark = kFreedMark;
  --liveBlocks;
  std::free(header);
}

std::size_t CoTaskMemLiveBlocks() { return liveBlocks.load(); }

namespace {

// The byte count sits in the 4 bytes before the first character.
std::uint32_t* LengthPrefix(BSTR text) { return reinterpret_cast<std::uint32_t*>(text) - 1; }

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
  if (bytes > 0xFFFFFFF0u) return nullptr;
  auto* base = static_cast<std::uint32_t*>(CoTaskMemAlloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
  if (!base) return nullptr;
  *base = static_cast<std::uint32_t>(bytes);
  auto* chars = reinterpret_cast<BSTR>(base + 1);
  if (text)
    std::memcpy(chars, text, bytes);
  else
    std::memset(chars, 0, bytes);
  chars[length] = 0;
  return chars;
}

BSTR SysAllocString(LPCOLESTR text) {
  if (!text) return nullptr;
  UINT length = 0;
  while (text[length]) ++length;
  return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
  if (text) CoTaskMemFree(LengthPrefix(text));
}

UINT SysStringByteLen(BSTR text) { return text ? *LengthPrefix(text) : 0; }

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

}  // namespace win
