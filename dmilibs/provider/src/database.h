// The component database file DMI.dat and its in-memory image.
//
// Layout (S = the drive's sector size, R(n) = n rounded up to a multiple of
// S; integers unsigned 32-bit little-endian):
//   0                                   header, R(64)
//   R(64) + j * R(16384), j = 0..2      component table copy j: 512 entries
//   R(64) + 3 * R(16384) + k * R(10240) component slot k: one stream
// A change is written to a free slot and to the next table copy first and to
// the header last, so a write cut short before the header leaves the file
// describing the previous state. The file is opened, without sharing, only
// inside an open, an install and a commit.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dmi/types.h"
#include "records.h"
#include "win/types.h"

namespace mifcall {

static_assert(std::endian::native == std::endian::little, "DMI.dat is little-endian");

constexpr std::uint32_t kDatabaseMagic = 0x1A494D44;  // "DMI" 0x1A
constexpr std::uint32_t kCapacity = 512;              // table entries and slots
constexpr std::uint32_t kTableCopies = 3;
constexpr std::size_t kHeaderBytes = 64;
constexpr std::size_t kTableBytes = kCapacity * 32;  // 16384
constexpr std::size_t kSlotBytes = 10240;

struct Header {
  std::uint32_t magic;
  std::uint32_t nextComponentId;
  std::uint32_t capacity;
  std::uint32_t sectorSize;
  std::uint32_t currentCopy;
  std::uint32_t tableSums[kTableCopies];
  std::uint32_t searchStart;  // where the free-slot search begins
  std::uint32_t generation;
  std::uint32_t reserved[5];
  std::uint32_t headerSum;  // byte sum of the 64 bytes with this field 0
};
static_assert(sizeof(Header) == kHeaderBytes);
static_assert(offsetof(Header, nextComponentId) == 4 && offsetof(Header, capacity) == 8 &&
              offsetof(Header, sectorSize) == 12 && offsetof(Header, currentCopy) == 16 &&
              offsetof(Header, tableSums) == 20 && offsetof(Header, searchStart) == 32 &&
              offsetof(Header, generation) == 36 && offsetof(Header, reserved) == 40 &&
              offsetof(Header, headerSum) == 60);

// Entry k describes slot k.
struct TableEntry {
  std::uint32_t componentId;  // 0: the slot is free
  std::uint32_t offset;       // of the slot's stream
  std::uint32_t length;       // stream bytes
  std::uint32_t generation;   // at which the entry was written
  std::uint32_t reserved[3];
  std::uint32_t dataSum;  // byte sum of the stream
};
static_assert(sizeof(TableEntry) == 32);
static_assert(offsetof(TableEntry, offset) == 4 && offsetof(TableEntry, length) == 8 &&
              offsetof(TableEntry, generation) == 12 && offsetof(TableEntry, reserved) == 16 &&
              offsetof(TableEntry, dataSum) == 28);
static_assert(sizeof(TableEntry) * kCapacity == kTableBytes);

using ComponentTable = std::array<TableEntry, kCapacity>;

// The process-wide image: the header and the current table as last read or
// committed, and the component loaded from each used slot.
struct Database {
  bool open = false;
  Header header{};
  ComponentTable table{};
  std::array<std::unique_ptr<ComponentRecord>, kCapacity> components;  // by slot
  std::u16string datPath;
  std::u16string logPath;
  win::DWORD sectorSize = 512;

  // Offsets for this drive's sector size.
  std::uint64_t Round(std::uint64_t n) const {
    return (n + sectorSize - 1) / sectorSize * sectorSize;
  }
  std::uint64_t TableOffset(std::uint32_t copy) const {
    return Round(kHeaderBytes) + copy * Round(kTableBytes);
  }
  std::uint64_t SlotOffset(std::uint32_t slot) const {
    return Round(kHeaderBytes) + kTableCopies * Round(kTableBytes) + slot * Round(kSlotBytes);
  }
};

Database& Db();

// Discards the image, then opens, checks and loads the file, creating it
// (and its folders) when it does not exist.
DmiErrorStatus_t OpenDatabase();
// Frees every component and forgets the header and table (the file is not
// touched).
void CloseDatabase();
// Opens the database when it is closed.
DmiErrorStatus_t EnsureOpen();

// The table entry holding the component id, or -1.
int FindComponent(DmiId_t id);
// The first free entry from the header's search start, each visited once;
// -1 when the database is full.
int FindFreeSlot();

// Commits the component at table index `index`: a nonzero entry id rewrites
// it into a free slot; an entry id of 0 (the caller has just cleared it)
// commits its deletion. On failure the image is put back as it was.
DmiErrorStatus_t FlushComponent(int index);

// Commits a new component already placed at components[slot] (its entry still
// free): stream, table and header with the next component id advanced.
// `label` names it in the log (the MIF path). On failure the entry stays free.
DmiErrorStatus_t CommitNewComponent(int slot, const std::string& label);

// Builds the folders of a path "X:\...\name" (the last element is a file
// name and is not created). 161 for a path that is not 3 to 259 characters
// starting with a letter, a colon and a backslash; else 0 or the error of
// the folder that could not be made.
win::DWORD MakeParentFolders(const std::u16string& path);

// Byte sum of a header with its sum field taken as 0.
std::uint32_t HeaderSum(const Header& header);

}  // namespace mifcall
