// The record file read back as the writer wrote it from a description; the
// reads that leave a record, the records found forward only, and the
// failures that carry the system's error.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "qmkord/record_file_writer.h"
#include "qmkordaccess.h"
#include "test_machine.h"

namespace {

constexpr unsigned long kFlags = QMKORD_OPEN_READ | QMKORD_SHARE_READ;  // 1026
constexpr const char16_t* kName = u"_F1\\cust\\cust1\\qmsys";

// Record 3 packs a u32, a u16, an i32 and a 6-byte text end to end into its 16 bytes. Record 4 is
// left absent, and base 4 puts record 5's four bytes at 4..7.
constexpr const char* kDescription = R"(# two records and a gap
record 3 16
0  u32  0x01020304
4  u16  65535
6  i32  -2          # a signed value
10 text 6 "J#"      # a '#' inside quotes is text
record 5 8
base 4
0  bytes a0b1c2d3
)";

// Answers the error code of the CQMkordException the call raised, or 0 when the call returned
// normally; other exceptions pass through.
long CodeOf(auto&& call) {
  try {
    call();
  } catch (const CQMkordException& e) {
    return e.GetErrorCode();
  }
  return 0;
}

TEST(RecordFile, ReadsBackWhatTheDescriptionSpellsOut) {
  svtest::TestMachine machine;
  std::string error;
  ASSERT_TRUE(qmkord::WriteRecordFile(kDescription, kName, &error)) << error;
  // A KORD name without a drive letter lands under kKordRoot in the test machine.
  EXPECT_TRUE(machine.Exists("D:\\Orvane\\KORD\\_F1\\cust\\cust1\\qmsys"));

  CQMkordRecordFile file(nullptr);
  ASSERT_TRUE(file.bOpen(kName, kFlags, nullptr));
  file.SeekToBegin();
  file.SeekRecord(3);
  EXPECT_EQ(file.ulRecordSize(), 16u);
  std::uint8_t record[16];
  EXPECT_EQ(file.ulRead(record, sizeof record), 16u);
  // 0x01020304 lowest byte first, 65535 as FF FF, -2 as FE FF FF FF, and then J and # in UTF-16
  // followed by a zero terminator.
  const std::uint8_t expected[16] = {4, 3, 2, 1, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'J', 0, '#', 0, 0, 0};
  EXPECT_EQ(std::memcmp(record, expected, sizeof record), 0);

  file.SeekRecord(5);
  // Record 5's first four bytes are zero filler; seeking past them reaches the bytes written at
  // base 4.
  EXPECT_EQ(file.ulSeek(4, QMKORD_SEEK_CURRENT), 4u);
  std::uint8_t tail[4];
  file.ulRead(tail, 4);
  EXPECT_EQ(tail[0], 0xA0);
  EXPECT_EQ(tail[3], 0xD3);
}

TEST(RecordFile, NoReadOrSeekLeavesItsRecordAndRecordsAreFoundForwardOnly) {
  svtest::TestMachine machine;
  std::string error;
  ASSERT_TRUE(qmkord::WriteRecordFile(kDescription, kName, &error)) << error;
  CQMkordRecordFile file(nullptr);
  file.bOpen(kName, kFlags);
  std::uint8_t buffer[32];
  // bOpen leaves current_ at -1, so Current() refuses a read before any SeekRecord.
  EXPECT_EQ(CodeOf([&] { file.ulRead(buffer, 1); }), QMKORD_E_NOT_OPEN) << "no record is current yet";
  file.SeekRecord(3);
  file.ulRead(buffer, 12);
  // After reading 12 of the 16 bytes, 5 more would leave the record.
  EXPECT_EQ(CodeOf([&] { file.ulRead(buffer, 5); }), QMKORD_E_PAST_END);
  EXPECT_EQ(file.ulRead(buffer, 4), 4u) << "a refused read moves nothing";
  EXPECT_EQ(CodeOf([&] { file.ulRead(buffer, 1); }), QMKORD_E_PAST_END);
  EXPECT_EQ(CodeOf([&] { file.ulSeek(17, QMKORD_SEEK_BEGIN); }), QMKORD_E_PAST_END);

  // Record 4's directory entry has offset 0, so it never enters records_.
  EXPECT_EQ(CodeOf([&] { file.SeekRecord(4); }), QMKORD_E_NO_RECORD) << "the gap";
  file.SeekRecord(5);
  EXPECT_EQ(CodeOf([&] { file.SeekRecord(3); }), QMKORD_E_NO_RECORD) << "already passed";
  file.SeekToBegin();
  // SeekToBegin resets current_ to -1, so the forward search reaches record 3 again.
  EXPECT_EQ(CodeOf([&] { file.SeekRecord(3); }), 0);
}

TEST(RecordFile, OpenFailuresCarryTheirCodes) {
  svtest::TestMachine machine;
  CQMkordRecordFile file(nullptr);
  try {
    file.bOpen(kName, kFlags);
    FAIL() << "a missing file opened";
  } catch (const CQMkordException& e) {
    EXPECT_EQ(e.GetErrorCode(), QMKORD_E_SYSTEM);
    // The test machine has no KORD folders yet, so the system reports path not found (3) rather
    // than file not found (2).
    EXPECT_EQ(e.GetSecondCode(), 3) << "the folder is missing: path not found";
  }
  CQMkordException filled;
  machine.WriteFile("D:\\Orvane\\KORD\\_F1\\cust\\cust1\\qmsys", "not a record file at all");
  // The 24-byte text passes the size check, but its first 8 bytes are not the magic.
  EXPECT_FALSE(file.bOpen(kName, kFlags, &filled));
  EXPECT_EQ(filled.GetErrorCode(), QMKORD_E_BAD_FILE);
  // 0x0001 lacks QMKORD_OPEN_READ, and because bOpen closes first, the file ends up closed.
  EXPECT_EQ(CodeOf([&] { file.bOpen(kName, 0x0001); }), QMKORD_E_BAD_ARGUMENT) << "writing is not supported";
  EXPECT_FALSE(file.IsOpen());
}

TEST(RecordFileWriter, RefusesDescriptionsThatDoNotFitTheirRecords) {
  struct Case {
    const char* description;
    const char* message;
  } cases[] = {
      {"record 3 4\n2 u32 1\n", "line 2: the field leaves its record"},
      {"record 3 8\n0 u32 1\n2 u16 1\n", "line 3: the field overlaps another at byte 2"},
      {"record 3 8\nrecord 3 8\n", "line 2: record 3 is given twice"},
      {"record 3 8\n0 u16 65536\n", "line 2: 65536 does not fit u16"},
      {"record 3 8\n0 text 6 \"abc\"\n", "line 2: the text and its terminator exceed the width"},
      {"0 u32 1\n", "line 1: a field before the first record"},
      {"record 3 8\n0 f64 1\n", "line 2: unknown kind f64"},
  };
  // Each case must fail with exactly its message, including the line number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    std::string bytes, error;
    EXPECT_FALSE(qmkord::BuildRecordFile(c.description, &bytes, &error));
    EXPECT_EQ(error, c.message);
  }
}

}  // namespace
