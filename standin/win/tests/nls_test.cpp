/*
 * Tests the locale calls. LCMapStringW is checked for half-width and upper-case mapping and for
 * its buffer and argument rules, and comparison without case is checked to upper-case each UTF-16
 * unit. GetLocaleInfoW takes the system language from the Default value under Nls\Language in the
 * machine's registry, giving English when that value is unset.
 */
#include "win/nls.h"

#include <gtest/gtest.h>

#include "test_machine.h"
#include "win/last_error.h"
#include "win/registry.h"

using namespace win;

namespace {

// The output buffer is as long as the input because these mappings keep one unit per input unit;
// the helper checks that every unit was written.
std::u16string Map(DWORD flags, std::u16string_view text) {
  std::u16string out(text.size(), u'\0');
  int n = LCMapStringW(LOCALE_NEUTRAL, flags, text.data(), static_cast<int>(text.size()),
                       out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(n, static_cast<int>(text.size()));
  return out;
}

TEST(Nls, HalfWidthMapsFullWidthLatinTextAndSigns) {
  EXPECT_EQ(Map(LCMAP_HALFWIDTH, u"\uFF21\uFF42\uFF10\uFF01\uFF5E\u3000x"), u"Ab0!~ x");
  EXPECT_EQ(Map(LCMAP_HALFWIDTH, u"\uFFE1\uFFE5\uFFE6"), u"\u00A3\u00A5\u20A9");
  // Ordinary, Latin-1, Latin Extended and katakana text stays as it is.
  EXPECT_EQ(Map(LCMAP_HALFWIDTH, u"a\u00e9\u0141\u30AB"), u"a\u00e9\u0141\u30AB");
  // The flags combine: full-width a becomes A, and é is upper-cased to É.
  EXPECT_EQ(Map(LCMAP_HALFWIDTH | LCMAP_UPPERCASE, u"\uFF41b\u00e9"), u"AB\u00c9");
}

TEST(Nls, LCMapStringFollowsTheWin32BufferRules) {
  const char16_t* text = u"\uFF21BC";
  // A length of -1 reads up to the NUL and counts it, and a zero-size output is a size query.
  EXPECT_EQ(LCMapStringW(0, LCMAP_HALFWIDTH, text, -1, nullptr, 0), 4);  // with the NUL
  char16_t out[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(LCMapStringW(0, LCMAP_HALFWIDTH, text, -1, out, 4), 4);
  EXPECT_EQ(std::u16string(out), u"ABC");
  SetLastError(0);
  // Three units cannot hold ABC plus the NUL. The error was cleared first, so the code read
  // afterwards comes from this call.
  EXPECT_EQ(LCMapStringW(0, LCMAP_HALFWIDTH, text, -1, out, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // 0x1 on its own is refused as a flag.
  EXPECT_EQ(LCMapStringW(0, 0x1, text, -1, out, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  EXPECT_EQ(LCMapStringW(0, LCMAP_HALFWIDTH, text, 0, out, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The source out[0..1] and the destination out[1..2] share out[1], so the call refuses them.
  EXPECT_EQ(LCMapStringW(0, LCMAP_HALFWIDTH, out, 2, out + 1, 2), 0);  // overlapping
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Nls, CaseInsensitiveCompareUpperCasesEachUnit) {
  EXPECT_TRUE(EqualNoCase(u"Orvane Networks", u"ORVANE networks"));
  EXPECT_TRUE(EqualNoCase(u"caf\u00e9", u"CAF\u00c9"));
  EXPECT_FALSE(EqualNoCase(u"Orvane", u"Orvane Networks"));
  EXPECT_EQ(CompareNoCase(u"abc", u"ABC"), 0);
  EXPECT_LT(CompareNoCase(u"abc", u"ABD"), 0);
  // When one string is a prefix of the other, the longer one compares greater, and the empty
  // string is less than any non-empty one.
  EXPECT_GT(CompareNoCase(u"abcd", u"ABC"), 0);
  EXPECT_LT(CompareNoCase(u"", u"a"), 0);
  EXPECT_EQ(UpperCase(u"Orvane/Sonavault \u00e9"), u"ORVANE/SONAVAULT \u00c9");
}

}  // namespace

// The system language's English name comes from the machine's registry.
TEST(Nls, TheSystemLanguageIsTheMachinesDefaultLanguage) {
  svtest::TestMachine machine;
  char16_t name[32] = {};
  // 8 is the 7 characters of English plus the NUL.
  EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_SYSTEM_DEFAULT, win::LOCALE_SENGLANGUAGE, name, 32), 8);
  EXPECT_EQ(std::u16string(name), u"English");  // no setting: 0409
  win::HKEY key = nullptr;
  ASSERT_EQ(win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", 0, nullptr,
                                 0, win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  const char16_t japanese[] = u"0411";
  // sizeof japanese is 10 bytes: four units plus the NUL.
  win::RegSetValueExW(key, u"Default", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(japanese), sizeof japanese);
  win::RegCloseKey(key);
  EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_SYSTEM_DEFAULT, win::LOCALE_SENGLANGUAGE, name, 32), 9);
  EXPECT_EQ(std::u16string(name), u"Japanese");
  // A null buffer of size 0 returns the length needed, 9 being Japanese plus the NUL.
  EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_SYSTEM_DEFAULT, win::LOCALE_SENGLANGUAGE, nullptr, 0), 9);
  // A 4-unit buffer is too small, so the call returns 0 and sets the last error.
  EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_SYSTEM_DEFAULT, win::LOCALE_SENGLANGUAGE, name, 4), 0);
  EXPECT_EQ(win::GetLastError(), 122u);
}
