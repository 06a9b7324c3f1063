// The layout of a KORD record file as this stand-in keeps it, shared by the
// library and its writer:
//
//   header     16 bytes: "QMKORD01", the number of directory entries, 0
//   directory  one entry a record number from 0: offset and length of the
//              record's bytes in the file (offset 0: no such record)
//   records    the bytes of each record
//
// All numbers little-endian. And where a KORD name lives in the machine.
#pragma once
#include <cstdint>
#include <cstddef>
#include <string>

namespace qmkord {

inline constexpr char kMagic[8] = {'Q', 'M', 'K', 'O', 'R', 'D', '0', '1'};

struct FileHeader {
  char magic[8];
  std::uint32_t entryCount;
  std::uint32_t reserved;
};
static_assert(sizeof(FileHeader) == 16);
static_assert(offsetof(FileHeader, entryCount) == 8);

struct DirectoryEntry {
  std::uint32_t offset;  // 0: the record does not exist
  std::uint32_t length;
};
static_assert(sizeof(DirectoryEntry) == 8);

// The machine folder the KORD volumes ("_F1", ...) live in.
inline constexpr const char16_t* kKordRoot = u"D:\\Orvane\\KORD";

// The Windows path of a KORD name: under the root, unless it names a drive.
std::u16string KordWindowsPath(const std::u16string& name);

inline std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace qmkord
