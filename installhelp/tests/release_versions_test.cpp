/*
 * Checks the installer library's release-version exports against registry values written on a test
 * machine with a pinned clock. The precedence table seeds a layout per case, calls the 8-bit and
 * UTF-16 lookups on a fresh machine, and compares the text, the return value and the install log.
 * The other tests cover cutting the answer to a short buffer and the byte-counted reads of the
 * attempted install version. They also cover the server variant's argument and key errors, version
 * comparison over accepted and rejected texts, and the fixed software size.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kitwright/codes.h"
#include "kitwright/registry_values.h"
#include "kitwright_test_util.h"
#include "test_machine.h"

namespace {

using kwtest::Line;

constexpr char kSetup[] = "Software\\Orvane\\Setup";
constexpr char kServer[] = "Software\\Orvane\\Setup\\svserver";
// The table shows the order: with a readable "Complete", this key wins over kServer. When neither
// of the two holds a Version, no release is found, even with kZelk set.
constexpr char kRestore[] = "Software\\Orvane_upgraderestore\\Setup\\svserver";
constexpr char kZelk[] = "Software\\Orvane\\ZELK";

class ReleaseVersionsTest : public ::testing::Test {
 protected:
  // Pins the clock before each test, as the precedence test does for each of its fresh machines.
  void SetUp() override { machine.FixClock(2031, 3, 5, 17, 4); }
  std::vector<std::string> Log() const { return machine.InstallLogLines(); }
  svtest::TestMachine machine;
};

TEST(ReleaseVersions, InstalledReleasePrecedence) {
  const std::string plain = "GetVersionUpgradeFromA: The following Version of sw has been detected:";
  const std::string upgrade =
      "GetVersionUpgradeFromA: The following UPGRADE Version of sw has been detected:";
  // One registry layout and its outcome. A null key text means that key's Version value is never
  // written.
  struct Case {
    const char* name;
    std::optional<std::vector<win::BYTE>> complete;  // REG_BINARY bytes
    const char* restore;
    const char* server;
    const char* zelk;
    const char* release;        // nullptr: none found
    std::string last;           // the last log line
    std::string first;          // the first log line, when "Complete" could not be read
  };
  // The Windows error code follows this text: 2 (file not found) when the value is absent, and 234
  // (more data) when the value is longer than the read allows.
  const std::string missingComplete =
      "Unable to get value \"Complete\" from registry key \"Software\\Orvane\\Setup\" due to ";
  const std::vector<win::BYTE> four = {1, 0, 0, 0};
  // "Complete" reads only as exactly four bytes. The fifth byte here makes the read fail, so the
  // lookup falls back to kZelk as if the value were missing.
  const std::vector<win::BYTE> five = {1, 0, 0, 0, 0};
  // The restore key's version is logged with the plain text and the server key's with the UPGRADE
  // text. "neither server key" warns and answers nothing even though kZelk is set.
  const Case cases[] = {
      {"restore wins", four, "04.04.04.02", "04.02.05.00", "03.02.01.00", "04.04.04.02",
       Line("I", plain + "04.04.04.02"), ""},
      {"server next", four, nullptr, "04.02.05.00", "03.02.01.00", "04.02.05.00",
       Line("I", upgrade + "04.02.05.00"), ""},
      {"neither server key", four, nullptr, nullptr, "03.02.01.00", nullptr,
       Line("W", "An unknown version of Sonavault has been installed"), ""},
      {"not complete", std::nullopt, "04.04.04.02", "04.02.05.00", "03.02.01.00", "03.02.01.00",
       Line("I", plain + "03.02.01.00"), missingComplete + "2"},
      {"complete too long", five, "04.04.04.02", "04.02.05.00", "03.02.01.00", "03.02.01.00",
       Line("I", plain + "03.02.01.00"), missingComplete + "234"},
      {"nothing", std::nullopt, nullptr, nullptr, nullptr, nullptr,
       Line("I", "No installed version of Sonavault have been found"),
       "Unable to open registry key \"Software\\Orvane\\Setup\" due to 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own machine, so the first and last log lines checked below come from that
    // case alone.
    svtest::TestMachine fresh;
    fresh.FixClock(2031, 3, 5, 17, 4);
    if (c.complete) kwtest::SetValue(HKEY_LOCAL_MACHINE, kSetup, "Complete", win::REG_BINARY, *c.complete);
    if (c.restore) kwtest::SetString(kRestore, "Version", c.restore);
    if (c.server) kwtest::SetString(kServer, "Version", c.server);
    if (c.zelk) kwtest::SetString(kZelk, "Version", c.zelk);

    // Zero-filled, so a lookup that writes nothing still compares equal to the empty text below.
    char narrow[40] = {};
    // The lookup answers 1 when a release is found and 0 otherwise, not an error code.
    EXPECT_EQ(QMSI_GetVersionUpgradeFromA(narrow, sizeof narrow), c.release ? 1 : 0);
    EXPECT_EQ(std::string(narrow), c.release ? c.release : "");
    std::vector<std::string> log = fresh.InstallLogLines();
    // Stops the case before log.back() or log.front() would read an empty vector.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.last);
    if (!c.first.empty()) {
      EXPECT_EQ(log.front(), Line("W", c.first));
    }

    // The UTF-16 form is given its size in characters and must give the same answer as the 8-bit
    // form.
    char16_t wide[40] = {};
    EXPECT_EQ(QMSI_GetVersionUpgradeFrom(wide, 40), c.release ? 1 : 0);
    EXPECT_EQ(std::u16string(wide), win::W(c.release ? c.release : ""));
  }
}

TEST_F(ReleaseVersionsTest, InstalledReleaseIsCutToTheBuffer) {
  // Only kZelk is set and "Complete" is absent, so the fallback path supplies the text.
  kwtest::SetString(kZelk, "Version", "04.04.04.02");
  char narrow[8];
  // The '#' fill shows which bytes the call writes.
  std::fill(std::begin(narrow), std::end(narrow), '#');
  // A size of 6 gives five characters and a terminator: "04.04" with '\0' at index 5, while index
  // 6 stays '#'.
  EXPECT_EQ(QMSI_GetVersionUpgradeFromA(narrow, 6), 1);
  EXPECT_EQ(std::string(narrow), "04.04");
  EXPECT_EQ(narrow[6], '#');

  char16_t wide[8];
  std::fill(std::begin(wide), std::end(wide), u'#');
  EXPECT_EQ(QMSI_GetVersionUpgradeFrom(wide, 6), 1);
  EXPECT_EQ(std::u16string(wide), u"04.04");
  EXPECT_EQ(wide[6], u'#');
}

TEST_F(ReleaseVersionsTest, NewVersionGivesTheReadLengthBytes) {
  // "04.04.04.02" is 11 characters: 24 bytes as UTF-16 with its terminator.
  kwtest::SetString(kSetup, "AttemptInstVersion", "04.04.04.02");
  char16_t wide[30];
  std::fill(std::begin(wide), std::end(wide), u'#');
  // 24 bytes hold the eleven UTF-16 units plus the terminator exactly, so the read succeeds with
  // 0.
  EXPECT_EQ(QMSI_GetNewVersion(wide, 24), 0);
  EXPECT_EQ(std::u16string(wide), u"04.04.04.02");
  EXPECT_EQ(wide[24], u'\0');
  EXPECT_EQ(wide[25], u'#');
  // A successful read logs nothing.
  EXPECT_TRUE(Log().empty());

  // 22 bytes leave no room for the terminator. The read fails with 234, which is logged as a
  // warning followed by the function's own error.
  EXPECT_EQ(QMSI_GetNewVersion(wide, 22), QMSI_ERR_REG_VALUE_GET);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       Line("W", "Setup is not able to get value \"AttemptInstVersion\" from "
                                 "registry key \"Software\\Orvane\\Setup\" due to WinNT error code 234."),
                       Line("E", "QMSI_GetNewVersion cannot acquire new product version number")}));

  // The 8-bit read needs 12 bytes.
  char narrow[16];
  std::fill(std::begin(narrow), std::end(narrow), '#');
  // Eleven characters plus the terminator are 12 bytes, and 11 bytes are one short.
  EXPECT_EQ(QMSI_GetNewVersionA(narrow, 12), 0);
  EXPECT_EQ(std::string(narrow), "04.04.04.02");
  EXPECT_EQ(narrow[13], '#');
  EXPECT_EQ(QMSI_GetNewVersionA(narrow, 11), QMSI_ERR_REG_VALUE_GET);
  EXPECT_EQ(Log().back(), Line("E", "QMSI_GetNewVersionA cannot acquire new product version number"));
}

TEST_F(ReleaseVersionsTest, NewServerVersion) {
  // A null buffer is rejected first and logged as a wrong parameter.
  EXPECT_EQ(QMSI_GetNewServerVersion(nullptr, 24), QMSI_ERR_BAD_ARGUMENT);
  char16_t wide[30] = {};
  // With no server key yet, the call fails at opening the key and writes three log lines; the
  // middle one is not checked.
  EXPECT_EQ(QMSI_GetNewServerVersion(wide, 24), QMSI_ERR_REG_KEY_OPEN);
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], Line("E", "QMSI_GetNewServerVersion. Wrong parameter."));
  EXPECT_EQ(log[2], Line("E", "QMSI_GetNewServerVersion. Failed to get version of Sonavault "
                              "server form the registry, ret=7599."));

  // Once the server key's AttemptInstVersion exists, the same 24-byte buffer succeeds.
  kwtest::SetString(kServer, "AttemptInstVersion", "04.04.04.02");
  EXPECT_EQ(QMSI_GetNewServerVersion(wide, 24), 0);
  EXPECT_EQ(std::u16string(wide), u"04.04.04.02");
}

TEST(CompareVersions, Table) {
  struct Case {
    const char* first;
    const char* second;
    int expected;
  };
  const Case cases[] = {
      {"04.04.04.02", "4.04.04.02", 0},
      {"04.04.04.02", "04.04.04.01", 1},
      {"03.02.01.00", "04.04.04.02", -1},
      {"2.50.06.14", "03.02.01", 1},  // 2500614 against 30201
      {"04.04.04", "04.04.04.00", -1},
      {"04.04.04.00", "04.04.04", 1},
      {"x4.ab.cd", "0.00.00", 0},   // not malformed: reads as 0
      {"x4.ab.cd", "0.00.01", -1},
      {".04.04", "0.04.04", 0},     // an empty first group
      {" +1.00.00", "1.00.00", 0},  // leading blanks and a sign
      {"-1.00.00", "0.00.00", -1},
      {"2147.48.36.47", "2147.48.36.46", 1},   // the largest that fits
      {"-2147.48.36.48", "0.00.00", -1},       // the smallest that fits
      {"2147.48.36.48", "1.00.00", 30114},     // one past: does not fit
      {"1.00.00", "99999999999.00.00", 30114},
      {"99999999999999999999.00.00", "1.00.00", 30114},
      {"04.4.04.02", "04.04.04.02", 30114},
      {"04.04.04.002", "04.04.04.02", 30114},
      {"04.04.04.02.01", "04.04.04.02", 30114},
      {"04.04.04.", "04.04.04.02", 30114},
      {"04.04.04.02", "4", 30114},
      {"", "04.04.04.02", 30114},
      {nullptr, "04.04.04.02", 30114},
      {"04.04.04.02", nullptr, 30114},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first ? c.first : "(null)") + " vs " +
                 (c.second ? c.second : "(null)"));
    // A null case is passed on as a null pointer, not as an empty text, so the null and "" rows
    // test different inputs.
    std::u16string first = c.first ? win::W(c.first) : u"";
    std::u16string second = c.second ? win::W(c.second) : u"";
    EXPECT_EQ(QMSI_CompareVersions(c.first ? first.c_str() : nullptr,
                                   c.second ? second.c_str() : nullptr),
              c.expected);
    // The 8-bit form must agree with the UTF-16 form on every row.
    EXPECT_EQ(QMSI_CompareVersionsA(c.first, c.second), c.expected);
  }
}

TEST(CompareVersions, EightBitTextMustFit260Characters) {
  // Leading zeros do not change the value, so 259 characters still compare equal to "4.04.04".
  std::string fits = std::string(252, '0') + "4.04.04";  // 259 characters, reads 40404
  // One more character makes 260, which the 8-bit form rejects with 30114.
  std::string tooLong = "0" + fits;
  EXPECT_EQ(QMSI_CompareVersionsA(fits.c_str(), "4.04.04"), 0);
  EXPECT_EQ(QMSI_CompareVersionsA("4.04.04", tooLong.c_str()), 30114);
  EXPECT_EQ(QMSI_CompareVersions(win::W(tooLong).c_str(), u"4.04.04"), 0);  // no limit in UTF-16
}

TEST(SoftwareSize, IsFixed) {
  int size = 0;
  // The call answers 1 and always reports 60000, whatever the machine holds.
  EXPECT_EQ(QMSI_GetSoftwareSize(&size), 1);
  EXPECT_EQ(size, 60000);
}

}  // namespace
