// The RAID library stand-in: adapters and replies from the description,
// replies bounded by their size, failures from the description and faults.
#include "megalib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "test_machine.h"
#include "win/fault.h"
#include "win/machine.h"

namespace {

// Each test writes its own hardware.json and calls the library with a buffer 16 bytes larger than
// the reply, prefilled with 0xEE, so any byte written past the reply size shows in TailUntouched.
class MegaLibTest : public ::testing::Test {
 protected:
  void Describe(const std::string& json) {
    // trunc replaces any earlier description; the library reads the file afresh at every call, so
    // the next command sees it at once.
    std::ofstream(win::MachinePath("hardware.json"), std::ios::trunc) << json;
  }
  // A reply of `size` bytes inside a larger buffer whose tail shows any
  // write beyond the reply.
  std::int32_t Command(std::int32_t command, std::int32_t adapter, std::int32_t size) {
    buffer.assign(static_cast<std::size_t>(size) + 16, 0xEE);
    return MegaLibCommand(command, adapter, 0, 0, size, buffer.data());
  }
  // Stops at a NUL or at the reply size, the bound a reader of a text that fills its room needs.
  std::string TextAt(std::size_t at, std::size_t size) const {
    std::size_t end = at;
    while (end < size && buffer[end] != 0) ++end;
    return std::string(buffer.begin() + static_cast<long>(at), buffer.begin() + static_cast<long>(end));
  }
  bool TailUntouched(std::size_t size) const {
    for (std::size_t i = size; i < buffer.size(); ++i)
      if (buffer[i] != 0xEE) return false;
    return true;
  }

  svtest::TestMachine machine;
  std::vector<unsigned char> buffer;
};

// The second adapter has no driver, so its driver reply is the zeroed reply read as "". Its
// firmware comes back as the single code page 1252 byte 0xE9.
TEST_F(MegaLibTest, AnswersEachAdapterInDescriptionOrder) {
  Describe(R"({"raid": {"adapters": [
      {"card": 1304, "firmware": "1L37", "driver": "6.45.2.32"},
      {"card": 13365, "firmware": "caf\u00e9"}]}})");
  EXPECT_EQ(MegaLibAdapterCount(), 2);

  ASSERT_EQ(Command(MEGALIB_GET_EXTENDED_ADAPTER_INFO, 0, MEGALIB_ADAPTER_INFO_SIZE), 0);
  std::uint32_t id = 0;
  std::memcpy(&id, buffer.data(), 4);
  EXPECT_EQ(id, 1304u);
  EXPECT_EQ(TextAt(MEGALIB_FIRMWARE_AT, MEGALIB_ADAPTER_INFO_SIZE), "1L37");
  EXPECT_TRUE(TailUntouched(MEGALIB_ADAPTER_INFO_SIZE));

  ASSERT_EQ(Command(MEGALIB_GET_DRIVER_VERSION_STRING, 0, MEGALIB_DRIVER_VERSION_SIZE), 0);
  EXPECT_EQ(TextAt(0, MEGALIB_DRIVER_VERSION_SIZE), "6.45.2.32");

  ASSERT_EQ(Command(MEGALIB_GET_EXTENDED_ADAPTER_INFO, 1, MEGALIB_ADAPTER_INFO_SIZE), 0);
  std::memcpy(&id, buffer.data(), 4);
  EXPECT_EQ(id, 13365u);
  EXPECT_EQ(TextAt(MEGALIB_FIRMWARE_AT, MEGALIB_ADAPTER_INFO_SIZE), "caf\xE9");  // 8-bit
  ASSERT_EQ(Command(MEGALIB_GET_DRIVER_VERSION_STRING, 1, MEGALIB_DRIVER_VERSION_SIZE), 0);
  EXPECT_EQ(TextAt(0, MEGALIB_DRIVER_VERSION_SIZE), "");
}

TEST_F(MegaLibTest, TextsThatFillTheirReplyHaveNoNulAndNothingIsWrittenBeyond) {
  // 121 = 125 − 4 firmware characters and 79 driver characters fill their replies exactly, with no
  // NUL, so only TextAt's size bound ends them.
  const std::string firmware(121, 'F');
  const std::string driver(79, 'D');
  Describe(R"({"raid": {"adapters": [{"card": 1171, "firmware": ")" + firmware +
           R"(", "driver": ")" + driver + R"("}]}})");
  ASSERT_EQ(Command(MEGALIB_GET_EXTENDED_ADAPTER_INFO, 0, MEGALIB_ADAPTER_INFO_SIZE), 0);
  EXPECT_EQ(TextAt(MEGALIB_FIRMWARE_AT, MEGALIB_ADAPTER_INFO_SIZE), firmware);
  EXPECT_TRUE(TailUntouched(MEGALIB_ADAPTER_INFO_SIZE));
  ASSERT_EQ(Command(MEGALIB_GET_DRIVER_VERSION_STRING, 0, MEGALIB_DRIVER_VERSION_SIZE), 0);
  EXPECT_EQ(TextAt(0, MEGALIB_DRIVER_VERSION_SIZE), driver);
  EXPECT_TRUE(TailUntouched(MEGALIB_DRIVER_VERSION_SIZE));

  // A caller's smaller reply gets the text cut at its end.
  ASSERT_EQ(Command(MEGALIB_GET_EXTENDED_ADAPTER_INFO, 0, 10), 0);
  // A 10-byte reply holds 10 − 4 = 6 firmware bytes.
  EXPECT_EQ(TextAt(MEGALIB_FIRMWARE_AT, 10), "FFFFFF");
  EXPECT_TRUE(TailUntouched(10));
}

// Adapter 1 of one adapter and -1 are out of range, 105 is no known command, and sizes 3 and 0
// fall below the minimums 4 and 1.
TEST_F(MegaLibTest, FailuresOfTheCommand) {
  Describe(R"({"raid": {"adapters": [{"card": 1312, "firmware": "1L37"}]}})");
  struct Case {
    std::int32_t command, adapter, size;
    std::int32_t answer;
  } cases[] = {
      {MEGALIB_GET_EXTENDED_ADAPTER_INFO, 1, MEGALIB_ADAPTER_INFO_SIZE, MEGALIB_E_NO_ADAPTER},
      {MEGALIB_GET_DRIVER_VERSION_STRING, -1, MEGALIB_DRIVER_VERSION_SIZE, MEGALIB_E_NO_ADAPTER},
      {105, 0, MEGALIB_ADAPTER_INFO_SIZE, MEGALIB_E_BAD_COMMAND},
      {MEGALIB_GET_EXTENDED_ADAPTER_INFO, 0, 3, MEGALIB_E_BAD_REPLY},
      {MEGALIB_GET_DRIVER_VERSION_STRING, 0, 0, MEGALIB_E_BAD_REPLY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.adapter));
    EXPECT_EQ(Command(c.command, c.adapter, c.size), c.answer);
    // The whole buffer is still 0xEE because each failure returns before Run clears the reply.
    EXPECT_TRUE(TailUntouched(0));  // nothing written
  }
  // A null reply is refused once the command is known, even with a valid size.
  EXPECT_EQ(MegaLibCommand(MEGALIB_GET_EXTENDED_ADAPTER_INFO, 0, 0, 0, 125, nullptr),
            MEGALIB_E_BAD_REPLY);

  // The fault hooks, each for its own command only.
  win::fault::SetFault(kMegaLibFaultAdapterInfo, 7);
  EXPECT_EQ(Command(MEGALIB_GET_EXTENDED_ADAPTER_INFO, 0, MEGALIB_ADAPTER_INFO_SIZE), 7);
  EXPECT_EQ(Command(MEGALIB_GET_DRIVER_VERSION_STRING, 0, MEGALIB_DRIVER_VERSION_SIZE), 0);
  win::fault::ClearFaults();
  // A faults.ini line in the machine folder sets the same hook as SetFault; the other command
  // still answers 0.
  std::ofstream(win::MachinePath("faults.ini")) << kMegaLibFaultDriverVersion << "=9\n";
  EXPECT_EQ(Command(MEGALIB_GET_DRIVER_VERSION_STRING, 0, MEGALIB_DRIVER_VERSION_SIZE), 9);
  EXPECT_EQ(Command(MEGALIB_GET_EXTENDED_ADAPTER_INFO, 0, MEGALIB_ADAPTER_INFO_SIZE), 0);
}

TEST_F(MegaLibTest, AServerWithoutRaidOrWithABadDescription) {
  EXPECT_EQ(MegaLibAdapterCount(), 0);  // no hardware.json
  // A missing description reads as no adapters, so the command answers MEGALIB_E_NO_ADAPTER, not
  // MEGALIB_E_DESCRIPTION.
  EXPECT_EQ(Command(MEGALIB_GET_EXTENDED_ADAPTER_INFO, 0, MEGALIB_ADAPTER_INFO_SIZE),
            MEGALIB_E_NO_ADAPTER);
  // A card given as text makes the description malformed: the count falls to 0 and the command
  // answers MEGALIB_E_DESCRIPTION.
  Describe(R"({"raid": {"adapters": [{"card": "1304"}]}})");
  EXPECT_EQ(MegaLibAdapterCount(), 0);
  EXPECT_EQ(Command(MEGALIB_GET_EXTENDED_ADAPTER_INFO, 0, MEGALIB_ADAPTER_INFO_SIZE),
            MEGALIB_E_DESCRIPTION);
}

}  // namespace
