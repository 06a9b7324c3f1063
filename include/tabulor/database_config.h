// The database configuration record: the values of HKLM
// "SOFTWARE\Orvane\Database", one field each. It crosses deliverables by
// pointer and by value, so its layout is part of the interface.
#pragma once
#include <cstddef>
#include <cstdint>

struct DatabaseConfigInfo {
  std::uint32_t DBFileSize;     // "DBFileSize": the database file size in bytes
  std::uint32_t DBPageSize;     // "DBPageSize"
  char16_t DBPath[255];         // "DBPath": the file's folder, with the terminator
  char16_t DBFileName[64];      // "DBFileName", with the terminator
  std::uint16_t padding;        // zero
  std::uint32_t DBSize88;       // "DBSize88": fill threshold of 88 %
  std::uint32_t DBSize92;       // "DBSize92"
  std::uint32_t DBSize95;       // "DBSize95"
  std::uint32_t DBSize98;       // "DBSize98"
};
static_assert(offsetof(DatabaseConfigInfo, DBFileSize) == 0);
static_assert(offsetof(DatabaseConfigInfo, DBPageSize) == 4);
static_assert(offsetof(DatabaseConfigInfo, DBPath) == 8);
static_assert(offsetof(DatabaseConfigInfo, DBFileName) == 518);
static_assert(offsetof(DatabaseConfigInfo, padding) == 646);
static_assert(offsetof(DatabaseConfigInfo, DBSize88) == 648);
static_assert(offsetof(DatabaseConfigInfo, DBSize92) == 652);
static_assert(offsetof(DatabaseConfigInfo, DBSize95) == 656);
static_assert(offsetof(DatabaseConfigInfo, DBSize98) == 660);
static_assert(sizeof(DatabaseConfigInfo) == 664);
