// Software versions: parsing, order and the dump.
#include "requisor/version.h"

#include <gtest/gtest.h>

#include "win/text.h"

namespace {

// Widens the narrow test text first, because the constructor takes wide text.
CSWVersion V(const char* text) { return CSWVersion(win::W(text).c_str()); }

// Runs Dump into a fresh context and returns the collected text, so that a dump compares as a
// plain string.
std::string DumpOf(const CSWVersion& v) {
  classlib::DumpContext dc;
  v.Dump(dc);
  return dc.Text();
}

// The cases show that a lowercase letter suffix fills the third group (b gives 2) and an uppercase
// one ranks above it (B gives 28). They also show that leading zeros and blanks are dropped, that
// the dump leaves out a zero fourth group, and that unparsable text reads as 0.0.
TEST(SWVersion, ParsesNumbersLettersAndFourGroups) {
  struct Case {
    const char* text;
    int major, minor, third, fourth, kind;
    const char* dump;
  } cases[] = {
      {"4.0.12", 4, 0, 12, 0, 2, "4.0.12"},
      {"2.1b", 2, 1, 2, 0, 1, "2.1b"},
      {"2.1B", 2, 1, 28, 0, 1, "2.1B"},
      {"3.5", 3, 5, 0, 0, 0, "3.5"},
      {"03.16.30", 3, 16, 30, 0, 2, "3.16.30"},
      {"1.2 .7", 1, 2, 7, 0, 2, "1.2.7"},
      {"04.04.04.02", 4, 4, 4, 2, 2, "4.4.4.2"},
      {"04.04.04.00", 4, 4, 4, 0, 2, "4.4.4"},
      {" -3", -3, 0, 0, 0, 0, "-3.0"},
      {"7 and more", 7, 0, 0, 0, 0, "7.0"},
      {"", 0, 0, 0, 0, 0, "0.0"},
      {"abc", 0, 0, 0, 0, 0, "0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CSWVersion v = V(c.text);
    EXPECT_EQ(v.Major(), c.major);
    EXPECT_EQ(v.Minor(), c.minor);
    EXPECT_EQ(v.Third(), c.third);
    EXPECT_EQ(v.Fourth(), c.fourth);
    EXPECT_EQ(v.Kind(), c.kind);
    EXPECT_EQ(v.Text(), win::W(c.text));  // stored unchanged
    EXPECT_EQ(DumpOf(v), c.dump);
    EXPECT_TRUE(v == V(c.dump)) << "a version equals itself parsed from its dump";
  }
  // Both texts parse to 0.0, but only the empty one is empty, so emptiness does not follow from
  // the numbers alone.
  EXPECT_TRUE(V("").IsEmpty());
  EXPECT_FALSE(V("abc").IsEmpty());
}

TEST(SWVersion, OrdersByNumbersNeverByText) {
  // Strictly ascending: uppercase letters rank above lowercase ones, and a third group ranks above
  // any letter. 2.10 sorts above 2.9, the reverse of text order.
  const char* ascending[] = {"1.2",   "1.2a", "1.2z", "1.2A", "1.2.0", "1.2.0.1",
                             "1.2.1", "2.9",  "2.10", "9.12", "10.2"};
  // Checks each neighbouring pair, so the operators <, >, <=, >= and != must all agree on every
  // step.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    CSWVersion a = V(ascending[i]), b = V(ascending[i + 1]);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a <= b && !(a >= b) && a != b);
  }
  EXPECT_TRUE(V("1.2.0") == V("01.02.00"));
  EXPECT_TRUE(V("04.04.04") == V("04.04.04.00"));    // an absent fourth group is 0
  EXPECT_TRUE(V("04.04.04.01") < V("04.04.04.02"));  // the next build is an upgrade
  EXPECT_TRUE(V("3.5") <= V("3.5") && V("3.5") >= V("3.5"));
}

}  // namespace
