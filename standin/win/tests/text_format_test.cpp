/*
 * Checks the conversions between UTF-16 and narrow text, with the default narrow form and code
 * page 1252, along with UTF-8. It also checks the printf-style FormatA and FormatW, which follow
 * the Windows conversion rules in both widths, and it checks that the last error is kept per
 * thread. ToNarrow returns an optional that is empty when a character has no narrow form.
 */
#include <gtest/gtest.h>

#include "win/format.h"
#include "win/last_error.h"
#include "win/text.h"

#include <thread>

using namespace win;

namespace {

TEST(Text, Latin1IsIdentityAndFailsAbove255) {
  // Without a code page, each character up to 255 maps to the byte of the same value.
  EXPECT_EQ(ToNarrow(u"caf\u00e9\u00ff"), std::string("caf\xE9\xFF"));
  EXPECT_FALSE(ToNarrow(u"x\u0100").has_value());
  EXPECT_FALSE(ToNarrow(u"\u20ac").has_value());
  EXPECT_EQ(ToWide("\x80\xE9"), std::u16string(u"\u0080\u00e9"));
}

TEST(Text, AnsiCodePageMapsTheEuroAndItsNeighbours) {
  EXPECT_EQ(ToNarrow(u"\u20ac\u2122\u0178", CodePage::Ansi1252), std::string("\x80\x99\x9F"));
  // Bytes that 1252 leaves undefined, such as 0x81, map to the code point of the same value.
  EXPECT_EQ(ToWide("\x80\x81\x9C", CodePage::Ansi1252), std::u16string(u"\u20ac\u0081\u0153"));
  EXPECT_FALSE(ToNarrow(u"\u0080", CodePage::Ansi1252).has_value());  // taken by the euro
  EXPECT_FALSE(ToNarrow(u"\u4e2d", CodePage::Ansi1252).has_value());
}

TEST(Text, Utf8RoundTripsIncludingSurrogates) {
  std::u16string text = u"a\u00e9\u20ac\U0001F600";
  EXPECT_EQ(ToUtf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  std::u16string lone(1, char16_t(0xD800));
  // A lone surrogate survives the round trip, so ToUtf8 encodes it and does not reject it.
  EXPECT_EQ(FromUtf8(ToUtf8(lone)), lone);
  // An invalid byte turns into U+FFFD.
  EXPECT_EQ(FromUtf8("\xFF"), std::u16string(1, char16_t(0xFFFD)));
}

TEST(Format, WindowsConversionsInBothWidths) {
  EXPECT_EQ(FormatA("%02.2u/%02.2u/%02.2u %02.2u:%02.2u", 5u, 3u, 31u, 17u, 4u), "05/03/31 17:04");
  EXPECT_EQ(FormatA("[%-10s|%5s|%.2s]", "ab", "cd", "efgh"), "[ab        |   cd|ef]");
  // In FormatA %s is narrow and %S wide; FormatW swaps the two, while %hs, %ls and %ws fix the
  // width in either function.
  EXPECT_EQ(FormatA("%s and %S", "narrow", u"wide"), "narrow and wide");
  EXPECT_EQ(FormatW(u"%s and %S", u"wide", "narrow"), u"wide and narrow");
  EXPECT_EQ(FormatW(u"%hs/%ls/%ws", "h", u"l", u"w"), u"h/l/w");
  EXPECT_EQ(FormatA("%x %X %08x %#x", 255u, 255u, 0xbeefu, 16u), "ff FF 0000beef 0x10");
  EXPECT_EQ(FormatA("%d %i %+d %5d|%-5d|", -42, 7, 3, 12, 12), "-42 7 +3    12|12   |");
  // %I64 and %ll both take 64-bit arguments, signed or unsigned by the conversion letter.
  EXPECT_EQ(FormatA("%I64u %I64d %lld %llu", 18446744073709551615ull, -9000000000ll, 1ll << 40,
                    42ull),
            "18446744073709551615 -9000000000 1099511627776 42");
  EXPECT_EQ(FormatA("%lu %ld", 4000000000u, -5), "4000000000 -5");  // long is 32 bits
  EXPECT_EQ(FormatA("%c%c%C", 'o', 'k', u'\u00e9'), "ok\xE9");
  EXPECT_EQ(FormatW(u"%c%C", u'\u20ac', 'x'), u"\u20acx");
  EXPECT_EQ(FormatA("%.3f %e %g", 3.14159, 1500.0, 0.5), "3.142 1.500000e+03 0.5");
  EXPECT_EQ(FormatA("%*d|%-*d|%.*s", 4, 1, 3, 2, 2, "xyz"), "   1|2  |xy");
  // A null string argument prints as (null).
  EXPECT_EQ(FormatA("100%% %s", static_cast<const char*>(nullptr)), "100% (null)");
  EXPECT_EQ(FormatW(u"%u%%", 30114u), u"30114%");
}

TEST(Format, WideTextAbove255IsKeptInWideOutput) {
  EXPECT_EQ(FormatW(u"<%s>", u"\u4e2d\u6587"), u"<\u4e2d\u6587>");
  // A wide character with no narrow form becomes ? in narrow output, and the call does not fail.
  EXPECT_EQ(FormatA("<%S>", u"\u4e2d"), "<?>");
}

TEST(LastError, IsPerThread) {
  SetLastError(183);
  DWORD other = 1;
  // A new thread starts with last error 0, and its SetLastError does not reach this thread.
  std::thread([&] { other = GetLastError(); SetLastError(5); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), 183u);
}

}  // namespace
