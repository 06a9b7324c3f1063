// The registry reader every check of the library uses: one value under HKLM.
#pragma once
#include <cstdint>

#include "win/types.h"

namespace vettora {

// Reads value `valueName` of HKLM `keyPath` into `buffer`. `size` goes in as
// the buffer's byte size and comes back as the data's byte size. Answers 0,
// 10000 (key cannot be opened, not logged) or 10001 (value unreadable or
// larger than the buffer, logged). `winError`, when given, receives the
// Windows error of the failing call.
std::int32_t GetRegistryValue(const char16_t* keyPath, const char16_t* valueName,
                              win::DWORD* type, win::BYTE* buffer, win::DWORD* size,
                              win::LONG* winError = nullptr);

}  // namespace vettora
