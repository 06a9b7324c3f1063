// The records the install's custom actions write about the server: the
// service record's 16 bytes (VXServiceRecord.Data of service 1) and the
// system record stream (VXSystemRecord of service 1, in pieces of 255
// bytes): a 36-byte header, one entry a fixed drive, the language entries
// and the language names. Every record is little-endian, as the product's
// services read it; the layouts are checked at compile time.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace schemora {

static_assert(std::endian::native == std::endian::little, "the records are stored as they lie in memory");

// Results of the stream helpers besides 0.
enum SystemRecordCode : int {
  kStreamNoMemory = 300,   // AddByteStream
  kDriveDNoFreeSpace = 400,
  kDriveDNotSeen = 401,
};

struct ServiceRecordData {
  std::uint32_t sizeOfDKB;      // (total clusters / 1024) x sectors per cluster x bytes per sector
  std::uint32_t reserveOfDKB;   // 0
  std::uint32_t freeOfDKB;      // ((free clusters / 32) x sectors per cluster x bytes per sector) / 32
  std::uint32_t physicalMemoryKB;
};
static_assert(sizeof(ServiceRecordData) == 16);
static_assert(offsetof(ServiceRecordData, freeOfDKB) == 8);
static_assert(offsetof(ServiceRecordData, physicalMemoryKB) == 12);

struct SystemRecordHeader {
  std::uint16_t headerSize;  // 36
  std::uint16_t zero1, zero2, zero3;
  std::uint8_t driveCount;   // DriveInfoEntry records that follow
  std::uint8_t pad1[3];
  std::uint32_t zero4;
  std::uint32_t physicalMemory;  // bytes
  std::uint8_t one1;
  std::uint8_t pad2[3];
  std::uint32_t one2;
  std::uint8_t voiceEntries;  // voice languages + 1
  std::uint8_t textEntries;   // text languages + 1
  std::uint8_t voiceEntries2;
  std::uint8_t one3;
  std::uint8_t pad3[4];
};
static_assert(sizeof(SystemRecordHeader) == 36);
static_assert(offsetof(SystemRecordHeader, driveCount) == 8);
static_assert(offsetof(SystemRecordHeader, zero4) == 12);
static_assert(offsetof(SystemRecordHeader, physicalMemory) == 16);
static_assert(offsetof(SystemRecordHeader, one1) == 20);
static_assert(offsetof(SystemRecordHeader, one2) == 24);
static_assert(offsetof(SystemRecordHeader, voiceEntries) == 28);
static_assert(offsetof(SystemRecordHeader, one3) == 31);

struct DriveInfoEntry {
  char16_t root[4];  // "X:\" and its terminator
  std::uint32_t sectorsPerCluster;
  std::uint32_t bytesPerSector;
  std::uint32_t totalClusters;
  std::uint32_t freeClusters;
};
static_assert(sizeof(DriveInfoEntry) == 24);
static_assert(offsetof(DriveInfoEntry, sectorsPerCluster) == 8);
static_assert(offsetof(DriveInfoEntry, freeClusters) == 20);

struct LanguageEntry {
  std::uint32_t id;
  char16_t flags[13];  // "0100010000010", no terminator
  std::uint16_t nameLength;  // characters
};
static_assert(sizeof(LanguageEntry) == 32);
static_assert(offsetof(LanguageEntry, flags) == 4);
static_assert(offsetof(LanguageEntry, nameLength) == 30);

struct Language {
  std::uint32_t id;
  const char* code;  // part of the table, not of the stream
  const char16_t* name;
};
// The voice-prompt languages (200 to 234) and the text languages (300 to 306).
extern const Language kVoiceLanguages[35];
extern const Language kTextLanguages[7];
inline constexpr char16_t kLanguageFlags[] = u"0100010000010";
inline constexpr std::size_t kSystemRecordPiece = 255;

// The byte stream: appending what does not fit grows it by what is appended
// and 255 bytes more.
class ByteStream {
 public:
  // AddByteStream: 0, or kStreamNoMemory.
  int Add(const void* bytes, std::size_t count) noexcept;
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::uint8_t* Data() { return bytes_.data(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// "NULL" when count <= 0, else "0x" and two upper-case digits a byte, for at
// most the first 255 bytes.
std::u16string BytesToHexLiteral(const std::uint8_t* bytes, long count);

// The fixed drives A: to Z: whose free space can be read, counted into
// *driveCount: 0, kDriveDNoFreeSpace (D: has no free cluster), kDriveDNotSeen
// (no fixed drive D:), or the append's code. `upgrade`: the request is an
// UPGRADE (D:'s reserve is 0 for every request).
int GetDriveInfo(ByteStream& stream, std::uint8_t* driveCount, bool upgrade);
// The language entries, then the voice names and the first text language's
// name; fills header bytes 28 to 31. 0 or the append's code.
int GetLangInfo(ByteStream& stream, SystemRecordHeader& header);

// 64-bit figures stored in a 32-bit field: clamped, never wrapped.
constexpr std::uint32_t Clamp32(std::uint64_t value) {
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

}  // namespace schemora
