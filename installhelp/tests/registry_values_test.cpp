/*
 * Tests kitwright's registry value exports on the test machine: reading a value through the wide
 * and narrow calls, setting one with or without keeping an existing value, giving a new key its
 * class, copying a value between keys, and the Latin-1 text conversions. Each test compares the
 * install log line for line, built with Line under the fixed clock, so the order, severity and
 * wording of every logged line are part of what is checked. Faults injected through win::fault
 * make single registry calls fail on demand, and TearDown clears them so none reaches a later
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "kitwright/codes.h"
#include "kitwright/registry_values.h"
#include "kitwright_test_util.h"
#include "test_machine.h"
#include "win/fault.h"

namespace {

using kwtest::Line;
using win::BYTE;
using win::DWORD;

// The narrow and wide exports are given the same key in their own character width.
constexpr char kKey[] = "Software\\Orvane\\Test";
constexpr char16_t kKeyW[] = u"Software\\Orvane\\Test";

class RegistryValuesTest : public ::testing::Test {
 protected:
  // Fixing the clock to the time in kStamp makes Line's prefix match the real log lines. The
  // "Name" value is written through the helper, not through kitwright, so it adds no log line.
  void SetUp() override {
    machine.FixClock(2031, 3, 5, 17, 4);
    kwtest::SetString(kKey, "Name", "vorn");
  }
  void TearDown() override { win::fault::ClearFaults(); }
  std::vector<std::string> Log() const { return machine.InstallLogLines(); }
  svtest::TestMachine machine;
};

TEST_F(RegistryValuesTest, GetRegValueReadsTypeAndBytesWithoutLogging) {
  char16_t wide[8] = {};
  DWORD type = 0, size = sizeof wide;
  EXPECT_EQ(QMSI_GetRegValue(HKEY_LOCAL_MACHINE, kKeyW, u"Name", &type,
                             reinterpret_cast<BYTE*>(wide), &size),
            0);
  EXPECT_EQ(type, win::REG_SZ);
  // Four UTF-16 characters plus the terminator, two bytes each, give 10.
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(std::u16string(wide), u"vorn");

  char narrow[8] = {};
  type = 0, size = sizeof narrow;
  EXPECT_EQ(QMSI_GetRegValueA(HKEY_LOCAL_MACHINE, kKey, "Name", &type,
                              reinterpret_cast<BYTE*>(narrow), &size),
            0);
  EXPECT_EQ(type, win::REG_SZ);
  EXPECT_EQ(std::string(narrow), "vorn");
  // Successful reads log nothing at all, wide or narrow.
  EXPECT_TRUE(Log().empty());
}

TEST_F(RegistryValuesTest, GetRegValueFailuresAnswerTheirCodeWithAWarning) {
  struct Case {
    bool wide;
    const char* key;
    const char* value;
    DWORD room;
    int code;
    std::string line;
  };
  // A missing key or value gives code 2, and too small a room gives 234: 9 bytes is one short of
  // the 10 the wide value takes, and the narrow call fails the same way with 4. Wide and narrow
  // calls word their warnings differently.
  const Case cases[] = {
      {true, "Software\\Orvane\\Nope", "Name", 64, QMSI_ERR_REG_KEY_OPEN,
       "Setup is not able to open registry key \"Software\\Orvane\\Nope\" due to WinNT error code 2."},
      {true, kKey, "Nope", 64, QMSI_ERR_REG_VALUE_GET,
       "Setup is not able to get value \"Nope\" from registry key \"Software\\Orvane\\Test\" due "
       "to WinNT error code 2."},
      {true, kKey, "Name", 9, QMSI_ERR_REG_VALUE_GET,
       "Setup is not able to get value \"Name\" from registry key \"Software\\Orvane\\Test\" due "
       "to WinNT error code 234."},
      {false, "Software\\Orvane\\Nope", "Name", 64, QMSI_ERR_REG_KEY_OPEN,
       "Unable to open registry key \"Software\\Orvane\\Nope\" due to 2"},
      {false, kKey, "Nope", 64, QMSI_ERR_REG_VALUE_GET,
       "Unable to get value \"Nope\" from registry key \"Software\\Orvane\\Test\" due to 2"},
      {false, kKey, "Name", 4, QMSI_ERR_REG_VALUE_GET,
       "Unable to get value \"Name\" from registry key \"Software\\Orvane\\Test\" due to 234"},
  };
  // Each failure adds exactly one warning, so the expected log is one "W" line per case, in case
  // order.
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    BYTE data[64] = {};
    DWORD type = 0, size = c.room;
    int rc = c.wide ? QMSI_GetRegValue(HKEY_LOCAL_MACHINE, win::W(c.key).c_str(),
                                       win::W(c.value).c_str(), &type, data, &size)
                    : QMSI_GetRegValueA(HKEY_LOCAL_MACHINE, c.key, c.value, &type, data, &size);
    EXPECT_EQ(rc, c.code) << c.line;
    expected.push_back(Line("W", c.line));
  }
  EXPECT_EQ(Log(), expected);
}

TEST_F(RegistryValuesTest, SetRegKeyValueHonoursKeepExisting) {
  struct Case {
    bool wide;
    bool exists;
    int keepExisting;
    const char* stored;  // afterwards
    const char* outcome;
  };
  // Only keepExisting 1 on a value that already exists preserves "old"; a missing value or
  // keepExisting 0 writes "new". Both outcomes are logged as information under the same tag.
  const Case cases[] = {
      {true, true, 1, "old", " already exist. The value is preserved. No update."},
      {true, false, 1, "new", " has been successfully set."},
      {true, true, 0, "new", " has been successfully set."},
      {false, true, 1, "old", " already exist. The value is preserved. No update."},
      {false, false, 1, "new", " has been successfully set."},
      {false, true, 0, "new", " has been successfully set."},
  };
  // The counter gives each case a fresh key, so "exists" depends only on that case's own
  // SetString.
  int n = 0;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    std::string key = "Software\\Orvane\\Keep" + std::to_string(n++);
    if (c.exists) kwtest::SetString(key, "Log", "old");
    int rc;
    if (c.wide) {
      std::vector<BYTE> data = kwtest::SzBytes("new");
      rc = QMSI_SetRegKeyValue(HKEY_LOCAL_MACHINE, win::W(key).c_str(), u"Log", u"", win::REG_SZ,
                               data.data(), DWORD(data.size()), c.keepExisting);
    } else {
      // The narrow call is given four bytes, "new" and its terminator, yet the check below expects
      // the same UTF-16 bytes as for the wide call.
      rc = QMSI_SetRegKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), "Log", "", win::REG_SZ,
                                reinterpret_cast<const BYTE*>("new"), 4, c.keepExisting);
    }
    EXPECT_EQ(rc, 0);
    kwtest::StoredValue stored = kwtest::ReadValue(HKEY_LOCAL_MACHINE, key, "Log");
    EXPECT_EQ(stored.type, win::REG_SZ);
    EXPECT_EQ(stored.bytes, kwtest::SzBytes(c.stored)) << key;
    expected.push_back(Line("I", std::string("QMSI_SetRegKeyValue: registry value Log") + c.outcome));
  }
  EXPECT_EQ(Log(), expected);
}

TEST_F(RegistryValuesTest, SetRegKeyValueFailures) {
  // The single DWORD is passed as its 4 bytes.
  const DWORD one = 1;
  const BYTE* data = reinterpret_cast<const BYTE*>(&one);
  // No valid root: the key cannot be created.
  EXPECT_EQ(QMSI_SetRegKeyValue(nullptr, u"Software\\Orvane\\X", u"V", u"", win::REG_DWORD, data, 4, 0),
            QMSI_ERR_REG_KEY_CREATE);
  EXPECT_EQ(QMSI_SetRegKeyValueA(nullptr, "Software\\Orvane\\X", "V", "", win::REG_DWORD, data, 4, 0),
            QMSI_ERR_REG_KEY_CREATE);
  // With RegSetValueEx failing, key creation still succeeds and only the set step fails.
  win::fault::SetFault("RegSetValueEx", win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(QMSI_SetRegKeyValue(HKEY_LOCAL_MACHINE, kKeyW, u"V", u"", win::REG_DWORD, data, 4, 0),
            QMSI_ERR_REG_VALUE_SET);
  EXPECT_EQ(QMSI_SetRegKeyValueA(HKEY_LOCAL_MACHINE, kKey, "V", "", win::REG_DWORD, data, 4, 0),
            QMSI_ERR_REG_VALUE_SET);
  win::fault::ClearFaults();
  // No data for a nonzero size: the platform refuses it (nothing is stored).
  EXPECT_EQ(QMSI_SetRegKeyValue(HKEY_LOCAL_MACHINE, kKeyW, u"V", u"", win::REG_SZ, nullptr, 4, 0),
            QMSI_ERR_REG_VALUE_SET);
  EXPECT_EQ(QMSI_SetRegKeyValueA(HKEY_LOCAL_MACHINE, kKey, "V", "", win::REG_SZ, nullptr, 4, 0),
            QMSI_ERR_REG_VALUE_SET);
  // ERROR_FILE_NOT_FOUND shows that none of the refused writes left a value behind.
  EXPECT_EQ(kwtest::ReadValue(HKEY_LOCAL_MACHINE, kKey, "V").code, win::LONG(win::ERROR_FILE_NOT_FOUND));

  const std::string notCreated = "QMSI_SetRegKeyValue: Unable to create registry key Software\\Orvane\\X";
  const std::string notSet = "QMSI_SetRegKeyValue: registry value V cannot be set.";
  // Both creation failures and all four set failures are errors, logged in call order under the
  // same tag for wide and narrow.
  EXPECT_EQ(Log(), (std::vector<std::string>{Line("E", notCreated), Line("E", notCreated),
                                             Line("E", notSet), Line("E", notSet),
                                             Line("E", notSet), Line("E", notSet)}));
}

// The fourth argument becomes the class of the newly created key, read back with RegQueryInfoKeyW,
// whose length is counted in characters.
TEST_F(RegistryValuesTest, SetRegKeyValueGivesANewKeyItsClass) {
  const DWORD one = 1;
  ASSERT_EQ(QMSI_SetRegKeyValue(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Classy", u"V", u"Setup",
                                win::REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4, 0),
            0);
  win::HKEY key = nullptr;
  ASSERT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Classy", 0, win::KEY_READ, &key), 0);
  char16_t keyClass[16] = {};
  DWORD classLength = 16;
  EXPECT_EQ(win::RegQueryInfoKeyW(key, keyClass, &classLength, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  win::RegCloseKey(key);
  EXPECT_EQ(std::u16string(keyClass), u"Setup");
}

// The copy keeps the REG_DWORD type and its exact bytes; only the log renders them as text.
TEST_F(RegistryValuesTest, CopyRegValueKeepsTypeAndBytesAndShowsThemAsText) {
  // 0x00420041 is "AB" when its bytes are read as UTF-16 text.
  kwtest::SetValue(HKEY_LOCAL_MACHINE, kKey, "Number", win::REG_DWORD, {0x41, 0, 0x42, 0});
  EXPECT_EQ(QMSI_CopyRegValue(HKEY_LOCAL_MACHINE, kKeyW, u"Number", HKEY_CURRENT_USER,
                              u"Software\\Orvane\\Copy", u"Copied", u""),
            0);
  kwtest::StoredValue copy = kwtest::ReadValue(HKEY_CURRENT_USER, "Software\\Orvane\\Copy", "Copied");
  EXPECT_EQ(copy.code, 0);
  EXPECT_EQ(copy.type, win::REG_DWORD);
  EXPECT_EQ(copy.bytes, (std::vector<BYTE>{0x41, 0, 0x42, 0}));
  // The third line is the set call's own message, which shows that the copy writes through
  // QMSI_SetRegKeyValue.
  EXPECT_EQ(Log(),
            (std::vector<std::string>{
                Line("I", "Copying registry from key:Software\\Orvane\\Test, from value name:Number, "
                          "to key:Software\\Orvane\\Copy, to value name:Copied"),
                Line("I", "Registry value to be copied:AB"),
                Line("I", "QMSI_SetRegKeyValue: registry value Copied has been successfully set.")}));
}

// 256 UTF-16 'A's make exactly 512 bytes, which still fit; one more character, 514 bytes, makes
// the read fail and nothing is written.
TEST_F(RegistryValuesTest, CopyRegValueTakesUpTo512BytesWithoutATerminator) {
  std::vector<BYTE> full;
  for (int i = 0; i < 256; ++i) full.insert(full.end(), {'A', 0});
  kwtest::SetValue(HKEY_LOCAL_MACHINE, kKey, "Full", win::REG_BINARY, full);
  std::vector<BYTE> tooBig = full;
  tooBig.insert(tooBig.end(), {'B', 0});
  kwtest::SetValue(HKEY_LOCAL_MACHINE, kKey, "TooBig", win::REG_BINARY, tooBig);

  EXPECT_EQ(QMSI_CopyRegValue(HKEY_LOCAL_MACHINE, kKeyW, u"Full", HKEY_LOCAL_MACHINE, kKeyW,
                              u"FullCopy", nullptr),
            0);
  EXPECT_EQ(kwtest::ReadValue(HKEY_LOCAL_MACHINE, kKey, "FullCopy").bytes, full);
  EXPECT_EQ(Log().at(1), Line("I", "Registry value to be copied:" + std::string(256, 'A')));

  EXPECT_EQ(QMSI_CopyRegValue(HKEY_LOCAL_MACHINE, kKeyW, u"TooBig", HKEY_LOCAL_MACHINE, kKeyW,
                              u"TooBigCopy", nullptr),
            QMSI_ERR_REG_VALUE_GET);
  // The log line carries the same failure as a number.
  EXPECT_EQ(Log().back(), Line("E", "QMSI_CopyRegValue failed - could not get value. Return code:30104"));
  EXPECT_NE(kwtest::ReadValue(HKEY_LOCAL_MACHINE, kKey, "TooBigCopy").code, 0);
}

// A missing source key answers QMSI_ERR_REG_KEY_OPEN, yet its log line still names the get step.
TEST_F(RegistryValuesTest, CopyRegValueFailuresAnswerTheFailedCode) {
  EXPECT_EQ(QMSI_CopyRegValue(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Nope", u"Name",
                              HKEY_LOCAL_MACHINE, kKeyW, u"Copy", nullptr),
            QMSI_ERR_REG_KEY_OPEN);
  EXPECT_EQ(Log().back(), Line("E", "QMSI_CopyRegValue failed - could not get value. Return code:30105"));

  // A failing write answers QMSI_ERR_REG_VALUE_SET, and the log names the set step.
  win::fault::SetFault("RegSetValueEx", win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(QMSI_CopyRegValue(HKEY_LOCAL_MACHINE, kKeyW, u"Name", HKEY_LOCAL_MACHINE, kKeyW,
                              u"Copy", nullptr),
            QMSI_ERR_REG_VALUE_SET);
  EXPECT_EQ(Log().back(), Line("E", "QMSI_CopyRegValue failed - could not set value. Return code:30102"));
}

TEST(TextConversion, Latin1BothWays) {
  char16_t wide[8];
  std::fill(std::begin(wide), std::end(wide), u'#');
  // The answer is the number of characters converted, 4 here; é maps to U+00E9.
  EXPECT_EQ(QMSI_ConvertToUnicode(wide, "caf\xE9"), 4);
  EXPECT_EQ(std::u16string(wide), u"caf\u00e9");
  // A null source answers -1 and writes nothing, so the earlier result stays.
  EXPECT_EQ(QMSI_ConvertToUnicode(wide, nullptr), -1);
  EXPECT_EQ(wide[0], u'c');  // untouched

  char narrow[8];
  std::fill(std::begin(narrow), std::end(narrow), '#');
  EXPECT_EQ(QMSI_ConvertToASCII(narrow, u"caf\u00e9"), 4);
  EXPECT_EQ(std::string(narrow), "caf\xE9");
  // € has no Latin-1 form: the answer is -1, but the output is still written with '?' in its
  // place.
  EXPECT_EQ(QMSI_ConvertToASCII(narrow, u"5 \u20ac"), -1);
  EXPECT_EQ(std::string(narrow), "5 ?");  // still terminated where the source ends
  EXPECT_EQ(QMSI_ConvertToASCII(narrow, nullptr), -1);
}

}  // namespace
