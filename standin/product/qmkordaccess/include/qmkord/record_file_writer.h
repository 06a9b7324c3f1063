// The writer of KORD record files for fixtures and tests: a record file
// made from a text description that spells out each record's fields at
// their byte offsets, one a line:
//
//   # the customer profile
//   record 3 572           # record number, length in bytes (zero-filled)
//   0    u32  1            # CustID
//   8    u16  60           # MaxDeliveryDelay
//   32   text 62 "5551000" # UTF-16, NUL-terminated within its 62 bytes
//   168  bytes 000102030405060708090a0b0c0d0e0f
//   base 8                 # later offsets count from byte 8 of the record
//
// Kinds: u8, u16, u32, i32 (decimal or 0x hex; little-endian), text
// <width> "<UTF-8 text>" (\" and \\ escaped; the text and its terminator
// must fit the width), bytes <hex>. A field that leaves its record, or
// overlaps another, is refused with its line number; so is a record given
// twice.
#pragma once
#include <string>

namespace qmkord {

// The file's bytes of the description; false with a message naming the line.
bool BuildRecordFile(const std::string& description, std::string* bytes, std::string* error);

// Writes the record file of a KORD name (or a Windows path) in the machine
// of SV_MACHINE, making its folders.
bool WriteRecordFile(const std::string& description, const std::u16string& kordName, std::string* error);

}  // namespace qmkord
