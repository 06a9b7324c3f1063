// Attribute value lists: the entry setters, key lists and value comparison.
#include <gtest/gtest.h>

#include <cstring>

#include "dmi/mifcall.h"
#include "dmi_memory.h"
#include "value_lists.h"

namespace {

using invenkit::DmiPtr;

// Allocates a list of count values and fails the test unless the status is zero.
DmiPtr<DmiAttributeValues_t> NewValues(DmiUnsigned_t count) {
  int status = 0;
  DmiPtr<DmiAttributeValues_t> list(DmiNewAttributeValues(count, nullptr, &status));
  EXPECT_EQ(status, 0);
  return list;
}

// Reads exactly size bytes, so a stored NUL stays in the result.
std::string Body(const DmiDataUnion_t& data) {
  return std::string(data.value.str->body, data.value.str->size);
}

// Narrow strings are stored with a trailing NUL counted in the size, 4 bytes for "abc". Unicode
// strings are stored as UTF-16 with a two-byte NUL, 8 bytes for "abc". Index 2 of a two-entry list
// is refused with 257 by the string and date setters, while the integer setter returns nothing.
TEST(ValueLists, StringsAreEightBitUnlessTheLanguageIsUnicode) {
  auto list = NewValues(2);
  ASSERT_EQ(invenkit::SetStringValue(list.get(), 0, 7, u"abc", false), 0u);
  ASSERT_EQ(invenkit::SetStringValue(list.get(), 1, 8, u"abc", true), 0u);
  EXPECT_EQ(list->list[0].id, 7u);
  EXPECT_EQ(list->list[0].data.type, MIF_DISPLAYSTRING);
  EXPECT_EQ(Body(list->list[0].data), std::string("abc\0", 4));
  // UTF-16 with its NUL in an octet string, still typed display string.
  EXPECT_EQ(list->list[1].data.type, MIF_DISPLAYSTRING);
  EXPECT_EQ(list->list[1].data.value.octetstring->size, 8u);
  EXPECT_EQ(Body(list->list[1].data), std::string("a\0b\0c\0\0\0", 8));
  EXPECT_EQ(invenkit::SetStringValue(list.get(), 2, 9, u"x", false), 257u);
  DmiTimestamp_t date{};
  EXPECT_EQ(invenkit::SetDateValue(list.get(), 2, 9, date), 257u);
  invenkit::SetIntegerValue(list.get(), 2, 9, 5);  // beyond the list: nothing happens
}

// MakeKeyList builds a new list in key-id order. For each id it takes the last value in the row
// with that id, so id 2 gives "Later". Dates are copied rather than shared. A key missing from the
// row returns null with 256, and a null key list returns null with status 0.
TEST(ValueLists, KeyListsCopyTheKeyValuesInKeyOrder) {
  auto row = NewValues(4);
  invenkit::SetIntegerValue(row.get(), 0, 1, 3);
  invenkit::SetStringValue(row.get(), 1, 2, u"Orvane", false);
  DmiTimestamp_t date;
  std::memcpy(&date, "20010305080409.000000+000\0\0\0", 28);
  invenkit::SetDateValue(row.get(), 2, 3, date);
  invenkit::SetStringValue(row.get(), 3, 2, u"Later", false);  // the last one counts
  int status = 0;
  DmiPtr<DmiAttributeIds_t> keys(DmiNewAttributeIds(3, nullptr, &status));
  keys->list[0] = 3;
  keys->list[1] = 2;
  keys->list[2] = 1;
  DmiErrorStatus_t rc = 1;
  DmiPtr<DmiAttributeValues_t> made(invenkit::MakeKeyList(keys.get(), row.get(), &rc));
  ASSERT_EQ(rc, 0u);
  ASSERT_EQ(made->size, 3u);
  EXPECT_EQ(made->list[0].id, 3u);
  EXPECT_EQ(std::memcmp(made->list[0].data.value.date, &date, 28), 0);
  EXPECT_NE(made->list[0].data.value.date, row->list[2].data.value.date);  // a copy
  EXPECT_EQ(Body(made->list[1].data), std::string("Later\0", 6));
  EXPECT_EQ(made->list[2].data.value.integer, 3);

  keys->list[1] = 9;  // the row has no value of attribute 9
  EXPECT_EQ(invenkit::MakeKeyList(keys.get(), row.get(), &rc), nullptr);
  EXPECT_EQ(rc, 256u);
  EXPECT_EQ(invenkit::MakeKeyList(nullptr, row.get(), &rc), nullptr);  // a group without keys
  EXPECT_EQ(rc, 0u);
}

// SameValues compares type and value entry by entry, with string case counting. Lists of different
// sizes differ, and two null lists count as the same.
TEST(ValueLists, SameValuesComparesTypesAndValuesNotIds) {
  auto pair = [](DmiId_t id, std::int32_t number, const char16_t* text) {
    auto list = NewValues(2);
    invenkit::SetIntegerValue(list.get(), 0, id, number);
    invenkit::SetStringValue(list.get(), 1, id, text, false);
    return list;
  };
  auto a = pair(1, 3, u"Sonavault");
  EXPECT_EQ(invenkit::SameValues(a.get(), pair(5, 3, u"Sonavault").get()), 1);
  EXPECT_EQ(invenkit::SameValues(a.get(), pair(1, 3, u"SONAVAULT").get()), 0);  // case counts
  EXPECT_EQ(invenkit::SameValues(a.get(), pair(1, 4, u"Sonavault").get()), 0);
  auto wide = pair(1, 3, u"Sonavault");
  wide->list[0].data.type = MIF_INTEGER64;  // integer 3 against 64-bit integer 3
  wide->list[0].data.value.integer64 = 3;
  EXPECT_EQ(invenkit::SameValues(a.get(), wide.get()), 0);
  auto shorter = NewValues(1);
  invenkit::SetIntegerValue(shorter.get(), 0, 1, 3);
  EXPECT_EQ(invenkit::SameValues(a.get(), shorter.get()), 0);
  EXPECT_EQ(invenkit::SameValues(nullptr, nullptr), 1);
}

}  // namespace
