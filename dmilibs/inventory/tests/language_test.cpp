// Languages, the narrowing of text, MIF languages and DMI timestamps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "dmi_text.h"
#include "inventory_fixture.h"
#include "win/text.h"

namespace {

// Each case is parsed once from narrow text and once from UTF-16, and both parses must give the
// same result. Encoding names match without regard to case and come back lowercase. An unknown
// encoding (utf-8), an empty encoding, a three-letter language code or text without bars leaves
// both codes empty, the encoding NONE and the language string "||".
TEST(DmiLanguage, ParsesOnlyWellFormedLanguageStrings) {
  struct Case {
    const char* text;
    const char16_t* language;
    const char16_t* territory;
    DmiEncoding_t encoding;
    const char16_t* string;
  } cases[] = {
      {"en|US|iso8859-1", u"en", u"US", DMI_ENCODING_ISO8859_1, u"en|US|iso8859-1"},
      {"en|US|ISO8859-1", u"en", u"US", DMI_ENCODING_ISO8859_1, u"en|US|iso8859-1"},
      {"de|DE|unicode", u"de", u"DE", DMI_ENCODING_UNICODE, u"de|DE|unicode"},
      {"en|US|utf-8", u"", u"", DMI_ENCODING_NONE, u"||"},
      {"en|US|", u"", u"", DMI_ENCODING_NONE, u"||"},
      {"enx|US|iso8859-1", u"", u"", DMI_ENCODING_NONE, u"||"},
      {"english", u"", u"", DMI_ENCODING_NONE, u"||"},
      {"", u"", u"", DMI_ENCODING_NONE, u"||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CDmiLanguage narrow(c.text);
    CDmiLanguage wide(win::W(c.text).c_str());
    for (const CDmiLanguage* l : {&narrow, &wide}) {
      EXPECT_EQ(l->LanguageCode(), c.language);
      EXPECT_EQ(l->TerritoryCode(), c.territory);
      EXPECT_EQ(l->Encoding(), c.encoding);
      EXPECT_EQ(l->LanguageString(), c.string);
    }
  }
}

// Case matters in the language code ("EN" is not "en") but not in the encoding name, and a
// different encoding makes two languages unequal. Setting the encoding on a copy rebuilds its
// language string.
TEST(DmiLanguage, ComparesCodesWithRegardToCaseAndTheEncoding) {
  CDmiLanguage us("en|US|iso8859-1");
  EXPECT_TRUE(us == CDmiLanguage("en|US|ISO8859-1"));
  EXPECT_TRUE(us != CDmiLanguage("EN|US|iso8859-1"));
  EXPECT_TRUE(us != CDmiLanguage("en|US|unicode"));
  EXPECT_TRUE(CDmiLanguage("bad") != us);
  CDmiLanguage copy(us);
  copy.Encoding(DMI_ENCODING_UNICODE);
  EXPECT_EQ(copy.LanguageString(), u"en|US|unicode");
  copy = us;
  EXPECT_TRUE(copy == us);
}

// NarrowText maps U+FF21 and U+FF22 to A and B, then keeps only the low byte of each character:
// U+0141 has low byte 0x41, so it becomes A. Output stops at the first NUL, so "ab\0cd" narrows to
// "ab".
TEST(DmiText, NarrowingMapsHalfWidthThenTakesTheLowByte) {
  EXPECT_EQ(invenkit::NarrowText(u"\uFF21\uFF22c"), "ABc");
  EXPECT_EQ(invenkit::NarrowText(u"caf\u00e9"), "caf\xE9");
  EXPECT_EQ(invenkit::NarrowText(u"\u0141"), "A");  // no code page: the low byte
  EXPECT_EQ(invenkit::NarrowText(std::u16string(u"ab\0cd", 5)), "ab");
  EXPECT_EQ(invenkit::NarrowText(u""), "");
}

// TextFromDmiString reads at most size bytes: 3 of the four chars give "abc", and 4 bytes of
// UTF-16 hold two units, "xy". Narrow text goes through the ANSI code page, so byte 0x80 becomes
// U+20AC, and a NUL inside the size is dropped. A size of zero or a null string gives empty text.
TEST(DmiText, ReadsADmiStringNoFurtherThanItsSize) {
  char body[] = {'a', 'b', 'c', 'd'};  // no NUL within the size
  DmiString_t counted{3, body};
  EXPECT_EQ(invenkit::TextFromDmiString(&counted, false), u"abc");
  char16_t wide[] = {u'x', u'y', u'z'};
  DmiString_t unicode{4, reinterpret_cast<char*>(wide)};
  EXPECT_EQ(invenkit::TextFromDmiString(&unicode, true), u"xy");
  char ansi[] = {'\x80', '\0'};
  DmiString_t euro{2, ansi};
  EXPECT_EQ(invenkit::TextFromDmiString(&euro, false), u"\u20ac");  // the ANSI code page
  DmiString_t empty{0, nullptr};
  EXPECT_EQ(invenkit::TextFromDmiString(&empty, false), u"");
  EXPECT_EQ(invenkit::TextFromDmiString(nullptr, true), u"");
}

// The timestamp is 25 characters followed by three NULs, 28 bytes in all. The year has 4 digits;
// month, day, hour, minute and second have 2 each; microseconds have 6; the offset is a sign and 3
// digits. A field too wide for its digits is refused with null: year 10000, month 100, second 100,
// a million microseconds or offset -1000.
TEST(DmiTimestamp, FormatsEveryFieldZeroPaddedAndRefusesWhatDoesNotFit) {
  struct Case {
    std::uint32_t year, month, day, hour, minute, second, micro;
    std::int32_t offset;
    const char* text;  // null: refused
  } cases[] = {
      {2001, 3, 5, 8, 4, 9, 0, 0, "20010305080409.000000+000"},
      {2001, 3, 5, 8, 4, 9, 0, -60, "20010305080409.000000-060"},
      {2001, 3, 5, 8, 4, 9, 0, -300, "20010305080409.000000-300"},
      {999, 12, 31, 23, 59, 59, 999999, 999, "09991231235959.999999+999"},
      {10000, 1, 1, 0, 0, 0, 0, 0, nullptr},
      {2001, 100, 1, 0, 0, 0, 0, 0, nullptr},
      {2001, 1, 1, 0, 0, 100, 0, 0, nullptr},
      {2001, 1, 1, 0, 0, 0, 1000000, 0, nullptr},
      {2001, 1, 1, 0, 0, 0, 0, -1000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "refused");
    DmiTimestamp_t* stamp =
        MakeDmiTimestamp(c.year, c.month, c.day, c.hour, c.minute, c.second, c.micro, c.offset);
    if (c.text == nullptr) {
      EXPECT_EQ(stamp, nullptr);
      continue;
    }
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stamp), 28),
              std::string(c.text) + std::string(3, '\0'));
    std::free(stamp);  // any caller can free it
  }
}

class MifLanguageTest : public invenkittest::InventoryTest {};

// PeekMIFLanguage reads the Language entry of the Component section and trims the blanks around
// it. A missing or empty entry, or a missing file, returns 527 and leaves the output as it was,
// which the "unchanged" value detects.
TEST_F(MifLanguageTest, ReadsTheComponentLanguageWithoutItsBlanks) {
  struct Case {
    std::string component;
    DmiErrorStatus_t status;
    std::u16string language;
  } cases[] = {
      {"Language=  en|US|iso8859-1  \n", 0, u"en|US|iso8859-1"},
      {"Language=de|DE|unicode\n", 0, u"de|DE|unicode"},
      {"Name=x\n", 527, u"unchanged"},
      {"Language=\n", 527, u"unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    std::string path = svtest::PlaceMif(machine_, "[Component]\n" + c.component, "peek.mif");
    std::u16string language = u"unchanged";
    EXPECT_EQ(PeekMIFLanguage(win::W(path).c_str(), language), c.status);
    EXPECT_EQ(language, c.language);
  }
  std::u16string language = u"unchanged";
  EXPECT_EQ(PeekMIFLanguage(u"C:\\mifs\\missing.mif", language), 527u);
  // The component.mif fixture declares en|US|iso8859-1, so a good peek overwrites the sentinel
  // left by the failed one.
  EXPECT_EQ(
      PeekMIFLanguage(
          win::W(svtest::PlaceMif(machine_, svtest::FixtureMif("component.mif"), "c.mif")).c_str(),
          language),
      0u);
  EXPECT_EQ(language, u"en|US|iso8859-1");
}

}  // namespace
