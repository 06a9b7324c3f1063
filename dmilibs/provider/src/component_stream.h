// The component stream: what one slot of DMI.dat holds. All integers are
// unsigned 32-bit little-endian, texts 8-bit and NUL-terminated:
//   id, reserved (0), generation, name, language, second language,
//   description, group count, then per group: group id, live row count, and
//   per live row: row number, value count, and per value: length word,
//   integer word, text.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dmi/types.h"
#include "records.h"

namespace mifcall {

constexpr std::size_t kMaxStreamLength = 10240;

// Writes the record into buffer (capacity bytes); rows marked deleted are
// left out. 512 when a field does not fit, else 0 with *length set.
DmiErrorStatus_t StreamComponent(const ComponentRecord& record, std::size_t capacity,
                                 std::uint8_t* buffer, std::size_t* length);

// Reads a stream of `length` bytes into a fresh record. 0; 260 for a group id
// the built-in table lacks; 268 for a stream that ends early or disagrees
// with the group table (it is never read past its end).
DmiErrorStatus_t UnstreamComponent(const std::uint8_t* stream, std::size_t length,
                                   ComponentRecord* record);

// Byte sum in a wrapping 32-bit accumulator.
std::uint32_t ByteSum(const std::uint8_t* bytes, std::size_t length);

}  // namespace mifcall
