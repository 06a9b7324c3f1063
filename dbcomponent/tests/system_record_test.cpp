// The custom actions' parts that need no database: the hexadecimal literal,
// the serial-port names, the DOS device listing and the system record's
// drive and language entries, against hardware descriptions of a temporary
// machine.
#include "system_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "serial_ports.h"
#include "test_machine.h"
#include "win/fault.h"
#include "win/machine.h"
#include "win/text.h"
#include "win/types.h"

namespace {

using namespace schemora;

// Each call overwrites the whole description, so a test that writes twice sees only the second.
void WriteHardware(const std::string& json) { std::ofstream(win::MachinePath("hardware.json")) << json; }

// Reads a little-endian 32-bit value; the top byte is widened before its shift, so a byte of 0x80
// or more does not shift into the sign bit of int.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Matches the same error-line layout that the other logging checks look for.
bool LoggedError(const svtest::TestMachine& m, const std::string& text) {
  for (const auto& line : m.InstallLogLines())
    if (line.find(" | E || Database | " + text + " || DESIGNER") != std::string::npos) return true;
  return false;
}

TEST(BytesToHexLiteral, WritesUpperCaseDigitsForAtMostOnePiece) {
  const std::uint8_t two[] = {0x00, 0xAB};
  EXPECT_EQ(BytesToHexLiteral(two, 2), u"0x00AB");
  EXPECT_EQ(BytesToHexLiteral(two, 0), u"NULL");
  // A negative count also gives NULL.
  EXPECT_EQ(BytesToHexLiteral(two, -1), u"NULL");
  std::vector<std::uint8_t> many(300, 0x5c);
  std::u16string literal = BytesToHexLiteral(many.data(), 300);
  EXPECT_EQ(literal.size(), 2u + 2 * 255);
  EXPECT_EQ(literal.substr(0, 6), u"0x5C5C");
}

// Only upper-case "COM" followed by digits naming 1 to 9 counts: "COM09" is 9, while ports 0 and
// above 9, a missing or non-digit tail and lower case give no port.
TEST(SerialPorts, OnlyComOneToNineAreCandidates) {
  struct Case {
    const char16_t* name;
    int port;  // 0: none
  } cases[] = {{u"COM1", 1}, {u"COM9", 9}, {u"COM09", 9}, {u"COM12", 0}, {u"COM10", 0}, {u"COM0", 0},
               {u"COM", 0},  {u"com1", 0}, {u"COM1X", 0}, {u"LPT1", 0},  {u"COMX", 0}};
  for (const auto& c : cases) {
    std::optional<int> port = SerialPortNumber(c.name);
    EXPECT_EQ(port.value_or(0), c.port) << win::ToUtf8(c.name);
  }
  EXPECT_TRUE(IsSerialTarget(u"\\Device\\Serial0"));
  EXPECT_TRUE(IsSerialTarget(u"\\Device\\qxall3Line1Concentrator1Port7"));
  EXPECT_FALSE(IsSerialTarget(u"\\Device\\ModemDriver0"));
  // The lower-case path is refused, so the match on the device path is case-sensitive.
  EXPECT_FALSE(IsSerialTarget(u"\\device\\serial0"));
}

TEST(DosDeviceListing, GrowsItsBufferUntilALongListFits) {
  svtest::TestMachine machine;
  // 800 names of 20 characters and their terminators: 16,800 characters,
  // more than the first buffer of 10,240 holds.
  std::string devices;
  for (int i = 0; i < 800; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "SvDeviceNumber%06d", i);
    devices += std::string(i ? ", " : "") + "\"" + name + "\": [\"\\\\Device\\\\Null\"]";
  }
  WriteHardware(R"({"dosDevices": {)" + devices + "}}");
  std::vector<std::u16string> names;
  ASSERT_EQ(myQueryDosDevice(nullptr, names), 0);
  ASSERT_EQ(names.size(), 802u);  // C: and D: first
  EXPECT_EQ(names[0], u"C:");
  EXPECT_EQ(names.back(), u"SvDeviceNumber000799");

  std::vector<std::u16string> targets;
  ASSERT_EQ(myQueryDosDevice(u"SvDeviceNumber000005", targets), 0);
  EXPECT_EQ(targets, std::vector<std::u16string>{u"\\Device\\Null"});

  // While the fault is set, the call answers kDosDeviceQueryFailed and logs GetLastError 5, the
  // code of ERROR_ACCESS_DENIED; the fault is cleared at once so later calls in the process are
  // unaffected.
  win::fault::SetFault("QueryDosDevice", win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(myQueryDosDevice(nullptr, names), kDosDeviceQueryFailed);
  win::fault::ClearFaults();
  // The text ends in a line feed of its own, so the audience goes on the next line.
  bool logged = false;
  for (const auto& line : machine.InstallLogLines())
    logged = logged || line.find(" | E || Database | QueryDosDevice() failed: GetLastError returned 5") != std::string::npos;
  EXPECT_TRUE(logged);
}

// E: is a CD-ROM, G: is remote and F: reports error 21 for its space, so only C: and D: are
// written.
TEST(DriveInfo, ListsTheFixedDrivesWhoseSpaceCanBeRead) {
  svtest::TestMachine machine;
  WriteHardware(R"({"drives": {
    "C:": {"freeBytes": 40960, "totalBytes": 409600, "sectorsPerCluster": 8, "bytesPerSector": 512},
    "D:": {"freeBytes": 8192000, "totalBytes": 81920000, "sectorsPerCluster": 4, "bytesPerSector": 1024},
    "E:": {"type": "cdrom", "freeBytes": 0, "totalBytes": 600000000},
    "F:": {"freeBytes": 1, "totalBytes": 2, "error": 21},
    "G:": {"type": "remote", "freeBytes": 1, "totalBytes": 2}}})");
  ByteStream stream;
  std::uint8_t count = 0;
  ASSERT_EQ(GetDriveInfo(stream, &count, false), 0);
  EXPECT_EQ(count, 2);
  const std::vector<std::uint8_t>& b = stream.Bytes();
  // Each entry is 24 bytes: the root as three UTF-16 characters and a terminator (8 bytes), then
  // sectors per cluster, bytes per sector, total clusters and free clusters as 32-bit values.
  ASSERT_EQ(b.size(), 48u);
  const std::uint8_t rootC[] = {'C', 0, ':', 0, '\\', 0, 0, 0};
  EXPECT_EQ(std::memcmp(b.data(), rootC, 8), 0);
  EXPECT_EQ(U32(b, 8), 8u);
  EXPECT_EQ(U32(b, 12), 512u);
  // For C:, a cluster is 8 × 512 = 4096 bytes, so 409,600 / 4096 = 100 clusters in total and
  // 40,960 / 4096 = 10 free.
  EXPECT_EQ(U32(b, 16), 100u);  // total clusters
  EXPECT_EQ(U32(b, 20), 10u);   // free clusters
  EXPECT_EQ(b[24], 'D');
  EXPECT_EQ(U32(b, 24 + 8), 4u);
  EXPECT_EQ(U32(b, 24 + 12), 1024u);
  // For D:, a cluster is 4 × 1024 = 4096 bytes: 81,920,000 / 4096 = 20,000 in total and 8,192,000
  // / 4096 = 2,000 free.
  EXPECT_EQ(U32(b, 24 + 16), 20000u);
  EXPECT_EQ(U32(b, 24 + 20), 2000u);
}

TEST(DriveInfo, DriveDMustBeThereWithFreeClusters) {
  svtest::TestMachine machine;
  WriteHardware(R"({"drives": {"D:": {"freeBytes": 100, "totalBytes": 81920000}}})");
  ByteStream stream;
  std::uint8_t count = 0;
  // Only 100 free bytes on D: answers kDriveDNoFreeSpace and logs failure 1.
  EXPECT_EQ(GetDriveInfo(stream, &count, false), kDriveDNoFreeSpace);
  EXPECT_TRUE(LoggedError(machine, "_GetDriveInfo(..): Failed  1"));

  WriteHardware(R"({"drives": {"D:": {"type": "cdrom", "freeBytes": 0, "totalBytes": 1}}})");
  ByteStream other;
  // D: reported as a CD-ROM counts as not seen, answering kDriveDNotSeen and logging failure 3.
  EXPECT_EQ(GetDriveInfo(other, &count, true), kDriveDNotSeen);
  EXPECT_TRUE(LoggedError(machine, "_GetDriveInfo(..): Failed  3"));
}

TEST(LanguageInfo, EntriesThenVoiceNamesThenTheFirstTextName) {
  svtest::TestMachine machine;
  ByteStream stream;
  SystemRecordHeader header{};
  ASSERT_EQ(GetLangInfo(stream, header), 0);
  EXPECT_EQ(header.voiceEntries, 36);
  EXPECT_EQ(header.textEntries, 8);
  EXPECT_EQ(header.voiceEntries2, 36);
  EXPECT_EQ(header.one3, 1);
  const std::vector<std::uint8_t>& b = stream.Bytes();
  std::size_t names = 0;
  for (const Language& l : kVoiceLanguages) names += std::char_traits<char16_t>::length(l.name);
  names += std::char_traits<char16_t>::length(u"English Text");
  // The stream holds 42 fixed entries of 32 bytes, then the UTF-16 names of every voice language
  // and only the first text name, counted without terminators.
  ASSERT_EQ(b.size(), 42u * 32 + names * 2);
  // The first entry: 200, the flags, 35 characters of "North American English Voice Prompt".
  EXPECT_EQ(U32(b, 0), 200u);
  EXPECT_EQ(b[4], '0');
  EXPECT_EQ(b[6], '1');
  EXPECT_EQ(b[28], '0');
  // Bytes 30 and 31 hold the first name's length in characters, 35.
  EXPECT_EQ(b[30] | b[31] << 8, 35);
  // The 36th entry is the first text language.
  EXPECT_EQ(U32(b, 35 * 32), 300u);
  EXPECT_EQ(U32(b, 41 * 32), 306u);
  // The names follow the entries; the stream ends with "English Text".
  EXPECT_EQ(b[42 * 32], 'N');
  // The last 24 bytes are the 12 UTF-16 characters of "English Text", so nothing follows the last
  // name.
  std::u16string tail(reinterpret_cast<const char16_t*>(b.data() + b.size() - 24), 12);
  EXPECT_EQ(tail, u"English Text");
}

}  // namespace
