// The record as bytes: a platform check of a passing 7392qd compared with
// an image written independently at the record's documented offsets.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_machines.h"
#include "precheck_machine.h"

namespace {

using vettora_test::DescribePassingModel;
using vettora_test::PatternRecord;
using vettora_test::PrecheckMachine;

// Builds the expected record without relying on the struct's declaration: a 3680-byte buffer that
// starts as a fill byte and takes values little-endian at fixed offsets.
class Image {
 public:
  explicit Image(unsigned char fill) : bytes_(3680, fill) {}
  void Zero(std::size_t from, std::size_t to) {
    std::fill(bytes_.begin() + from, bytes_.begin() + to, 0);
  }
  // Least significant byte first, so 7392 (0x1CE0) lands as E0 1C 00 00.
  void U32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  void I16(std::size_t at, std::int16_t v) {
    bytes_[at] = static_cast<unsigned char>(v & 0xFF);
    bytes_[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
  }
  // Each ASCII character becomes a two-byte code unit with a zero high byte; no terminator is
  // written, so the bytes after the text must already be zero from Zero.
  void Text(std::size_t at, const std::string& ascii) {
    for (std::size_t i = 0; i < ascii.size(); ++i) {
      bytes_[at + 2 * i] = static_cast<unsigned char>(ascii[i]);
      bytes_[at + 2 * i + 1] = 0;
    }
  }
  const unsigned char* data() const { return bytes_.data(); }

 private:
  std::vector<unsigned char> bytes_;
};

// Empty when all 3680 bytes match, otherwise the first differing offset and both values in
// decimal, such as "byte 61: 171 vs 0", which gtest prints on failure.
std::string FirstDifference(const unsigned char* a, const unsigned char* b) {
  for (std::size_t i = 0; i < 3680; ++i)
    if (a[i] != b[i])
      return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " +
             std::to_string(b[i]);
  return "";
}

TEST(RecordLayoutTest, FilledRecordMatchesTheDocumentedBytes) {
  // The size check comes first because the comparison below reads 3680 raw bytes from the record.
  ASSERT_EQ(sizeof(PlatformCheckResult), 3680u);
  PrecheckMachine machine;
  DescribePassingModel(machine, 7392);
  PlatformCheckResult record = PatternRecord(0xAB);
  ASSERT_EQ(getPlatformValidationStatus(0, &record), 0);

  // Starting from the same 0xAB pattern as the record means every byte the check does not write,
  // from 1628 up, must still hold the caller's value.
  Image want(0xAB);
  want.Zero(0, 1628);  // the reset; the drive-letter texts keep the caller's bytes
  want.U32(0, 7392);
  want.Text(6, "03.03.06.00");   // swVersionRequired
  want.Text(54, "03.03.06.02");  // swVersionCurrent
  want.I16(102, 1);
  want.U32(104, 64000000);   // availMemRequired
  want.U32(108, 300000000);  // availMemCurrent
  want.I16(112, 1);
  want.I16(124, 1);  // cpuChecked
  want.U32(128, 2);
  want.U32(132, 2);
  want.I16(136, 1);
  want.U32(140, 866);
  want.U32(144, 933);
  want.I16(148, 1);
  want.Text(150, "Version 07.00");
  want.Text(278, "Version 07.00");
  want.I16(406, 1);
  want.U32(408, 512000000);
  want.U32(412, 536870912);
  want.I16(416, 1);
  want.I16(418, 1);  // raidPresent
  want.Text(420, "LSI 320-2");
  want.I16(548, 1);
  want.Text(550, "1L37");
  want.Text(678, "1L37");
  want.I16(806, 1);
  want.Text(808, "6.45.2.32");
  want.Text(936, "6.45.2.32");
  want.I16(1064, 1);
  want.Text(1066, "5.00i");
  want.Text(1194, "5.00i");
  want.I16(1322, 1);
  want.U32(1324, 3);
  want.U32(1328, 3);
  want.I16(1332, 1);
  // Three drive entries 12 bytes apart, each with two 32-bit sizes and a 16-bit flag at +8; the
  // two bytes after the flag stay zero.
  for (std::size_t drive : {1336u, 1348u, 1360u}) {
    want.U32(drive, 18000);
    want.U32(drive + 4, 18432);
    want.I16(drive + 8, 1);
  }
  want.Text(1498, "SV30306SU02S");  // suCurrent; suRequired stays empty on 3.x
  want.I16(1626, 1);
  want.I16(3676, 1);  // driveLettersOk
  want.I16(3678, 0);  // preventUpgrade

  const auto* got = reinterpret_cast<const unsigned char*>(&record);
  EXPECT_EQ(FirstDifference(got, want.data()), "");
}

}  // namespace
