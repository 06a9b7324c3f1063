/*
 * Tests of the INI reader against a fixture file: key lookup with trimming, quote stripping and
 * case-insensitive names, the truncation and return-value rules of the string and list calls,
 * integer parsing, a missing file, and files in UTF-16 and UTF-8 with byte-order marks. SetUp
 * writes kIni into a fresh machine before each test. Get wraps GetPrivateProfileStringA so that
 * each case reads as a single line.
 */
#include "win/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_machine.h"
#include "win/last_error.h"

namespace {

using win::DWORD;
using win::UINT;

// The lines use CRLF, and most of them test one lookup rule. "orphan" comes before any section,
// and "[MAIN]" repeats Main in other case.
const char* kIni =
    "orphan=ignored\r\n"
    "[Main]\r\n"
    "  Name =  Value with spaces \t\r\n"
    "; Name=commented out\r\n"
    "Quoted=\"inner text\"\r\n"
    "Single='one'\r\n"
    "Mismatch=\"open'\r\n"
    "Lonely\r\n"
    "Empty=\r\n"
    "name=second wins nothing\r\n"
    "Inline=a ; not a comment\r\n"
    "\r\n"
    "[ other ]\r\n"
    "k=v\r\n"
    "[MAIN]\r\n"
    "Later=from the repeated section\r\n";

class ProfileTest : public ::testing::Test {
 protected:
  // Written before every test, so each one reads the same file in its own machine.
  void SetUp() override { machine_.WriteFile("C:\\cfg\\test.ini", kIni); }

  std::string Get(const char* section, const char* key, const char* def = "dflt",
                  DWORD size = 100) {
    // The buffer has one spare byte and is filled with 'X'. The result is built from the returned
    // count n, not by looking for a terminator.
    std::vector<char> out(size + 1, 'X');
    DWORD n = win::GetPrivateProfileStringA(section, key, def, out.data(), size, kPath);
    return std::string(out.data(), n);
  }

  static constexpr const char* kPath = "C:\\cfg\\test.ini";
  svtest::TestMachine machine_;
};

// The "Lonely" case passes a default with trailing blanks, which are cut before it is returned.
TEST_F(ProfileTest, LooksUpValuesWithWindowsRules) {
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    std::string want;
  } cases[] = {
      {"Main", "Name", "d", "Value with spaces"},  // trimmed both sides
      {"mAiN", "NAME", "d", "Value with spaces"},  // case-insensitive, first key wins
      {"Main", "Quoted", "d", "inner text"},       // matching quotes stripped
      {"Main", "Single", "d", "one"},
      {"Main", "Mismatch", "d", "\"open'"},          // unmatched quotes kept
      {"Main", "Inline", "d", "a ; not a comment"},  // no inline comments
      {"Main", "Empty", "d", ""},                    // present but empty
      {"Main", "Lonely", "def  ", "def"},            // no '=': default, blanks cut
      {"Main", "Later", "d", "d"},                   // repeated section: first wins
      {"Main", "; Name", "d", "d"},                  // comments are not keys
      {"other", "k", "d", "v"},                      // "[ other ]" trimmed
      {"Missing", "k", nullptr, ""},                 // null default: empty
      {"Main", "orphan", "d", "d"},                  // lines before any section
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Get(c.section, c.key, c.def), c.want) << c.section << "/" << c.key;
  }
}

TEST_F(ProfileTest, TruncatesSilentlyWithWindowsReturnValues) {
  char out[8];
  // A value is cut to size - 1 characters and answers size - 1.
  EXPECT_EQ(win::GetPrivateProfileStringA("Main", "Name", "", out, 6, kPath), 5u);
  EXPECT_STREQ(out, "Value");
  // A list is cut to size - 2 and ends in two NULs.
  std::memset(out, 'X', sizeof out);
  // Size 8 leaves 6 characters, "Main", NUL and "o", followed by two NULs, so the call answers 6.
  EXPECT_EQ(win::GetPrivateProfileSectionNamesA(out, 8, kPath), 6u);
  EXPECT_EQ(std::string(out, 8), std::string("Main\0o\0\0", 8));
  // A default is cut the same way as a value.
  EXPECT_EQ(win::GetPrivateProfileStringA("No", "No", "abcdefgh", out, 4, kPath), 3u);
  EXPECT_STREQ(out, "abc");
  // A size of zero leaves nothing to write into, and the call answers 0.
  EXPECT_EQ(win::GetPrivateProfileStringA("Main", "Name", "", out, 0, kPath), 0u);
}

TEST_F(ProfileTest, ListsSectionsKeysAndSectionLines) {
  char out[200];
  DWORD n = win::GetPrivateProfileSectionNamesA(out, sizeof out, kPath);
  // Sections come in file order, with both "Main" and "MAIN", each ending in NUL, plus a final
  // NUL. n leaves out that last NUL: 4+1+5+1+4+1 = 16, so n+1 covers all 17 bytes.
  EXPECT_EQ(std::string(out, n + 1), std::string("Main\0other\0MAIN\0\0", 17));

  // A null key lists the section's key names in the same double-NUL form.
  n = win::GetPrivateProfileStringA("other", nullptr, "", out, sizeof out, kPath);
  EXPECT_EQ(std::string(out, n + 1), std::string("k\0\0", 3));

  // The section's lines come back trimmed around '=', with comments and blank lines dropped.
  // Quotes stay raw, and the duplicate "name=" line is kept. Lines of the later [MAIN] are not
  // added.
  n = win::GetPrivateProfileSectionA("main", out, sizeof out, kPath);
  std::string want;
  for (const char* line :
       {"Name=Value with spaces", "Quoted=\"inner text\"", "Single='one'", "Mismatch=\"open'",
        "Lonely", "Empty=", "name=second wins nothing", "Inline=a ; not a comment"}) {
    want += line;
    want.push_back('\0');
  }
  EXPECT_EQ(n, want.size());
  want.push_back('\0');
  EXPECT_EQ(std::string(out, n + 1), want);

  // A section cut short answers size - 2.
  EXPECT_EQ(win::GetPrivateProfileSectionA("main", out, 10, kPath), 8u);
  EXPECT_EQ(std::string(out, 10), std::string("Name=Val\0\0", 10));
}

TEST_F(ProfileTest, ReadsIntegers) {
  machine_.WriteFile("C:\\cfg\\n.ini",
                     "[N]\nplain=42\nneg=-5\nsigned= +7x\nword=abc\nempty=\nquoted=\"12\"\n");
  // Leading blanks and '+' are accepted, and digits are read up to the first other character, so
  // "+7x" gives 7. A word gives 0, empty and missing give the default 99, and quotes are stripped
  // before parsing. -5 comes back as the UINT of -5.
  struct Case {
    const char* key;
    UINT want;
  } cases[] = {{"plain", 42}, {"neg", static_cast<UINT>(-5)},
               {"signed", 7}, {"word", 0},
               {"empty", 99}, {"missing", 99},
               {"quoted", 12}};
  for (const auto& c : cases)
    EXPECT_EQ(win::GetPrivateProfileIntA("n", c.key, 99, "C:\\cfg\\n.ini"), c.want) << c.key;
}

TEST_F(ProfileTest, MissingFileGivesDefaultsAndFileNotFound) {
  char out[16];
  // Cleared first, so the not-found code read afterwards must come from this call.
  win::SetLastError(0);
  EXPECT_EQ(win::GetPrivateProfileStringA("a", "b", "dflt", out, sizeof out, "C:\\no\\x.ini"), 4u);
  EXPECT_STREQ(out, "dflt");
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
  // A missing file gives an empty list: a count of 0 and a NUL in the first byte.
  EXPECT_EQ(win::GetPrivateProfileSectionNamesA(out, sizeof out, "C:\\no\\x.ini"), 0u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(win::GetPrivateProfileIntA("a", "b", 7, "C:\\no\\x.ini"), 7u);
}

TEST_F(ProfileTest, ReadsUnicodeFilesAndBareNames) {
  // UTF-16LE with a byte-order mark: "[S]\nk=\u0141x\n".
  std::u16string text = u"[S]\r\nk=\u0141x\r\n";
  // After the FF FE mark, each UTF-16 unit is written low byte first.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  // The file is placed in C:\Windows so that the bare name "wide.ini" below finds it there.
  machine_.WriteFile("C:\\Windows\\wide.ini", bytes);
  char16_t wout[16];
  // The wide call answers 2 characters, the Ł and the x.
  EXPECT_EQ(win::GetPrivateProfileStringW(u"s", u"K", u"", wout, 16, u"wide.ini"), 2u);
  EXPECT_EQ(std::u16string(wout), u"\u0141x");
  char out[16];
  EXPECT_EQ(win::GetPrivateProfileStringA("S", "k", "", out, sizeof out, "C:\\Windows\\wide.ini"),
            2u);
  // The 8-bit call turns Ł into '?', while x passes unchanged.
  EXPECT_STREQ(out, "?x");

  machine_.WriteFile("C:\\cfg\\utf8.ini", "\xEF\xBB\xBF[S]\nk=\xC3\xA9t\xC3\xA9\n");
  // Each é takes two bytes in the UTF-8 file, yet the wide call counts 3 characters.
  EXPECT_EQ(win::GetPrivateProfileStringW(u"S", u"k", u"", wout, 16, u"C:\\cfg\\utf8.ini"), 3u);
  EXPECT_EQ(std::u16string(wout), u"\u00e9t\u00e9");
}

}  // namespace
