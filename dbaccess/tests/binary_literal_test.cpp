// Binary literals of both database types from bytes and from hexadecimal
// text, and the texts that are refused before they reach a statement.
#include <cstdlib>
#include <string>

#include "tabulor_fixture.h"

namespace {

using tabulor_test::MachineTest;

class BinaryLiteralTest : public MachineTest {
 protected:
  // Resets the database type, so the tests that follow start from the other type whatever this one
  // set.
  void TearDown() override {
    VXdb_SetDatabaseType(VXDB_TYPE_OTHER);
    MachineTest::TearDown();
  }
  // The literal, or "rc=<code>".
  static std::string FromText(const char* text) {
    char* out = nullptr;
    int rc = VXdb_format_str2bin(text, &out);
    // A success that hands back no buffer shows as "(null)".
    std::string shown = rc != 0 ? "rc=" + std::to_string(rc) : out ? out : "(null)";
    std::free(out);
    return shown;
  }
  static std::string FromBytes(const unsigned char* bytes, std::uint32_t length) {
    char* out = nullptr;
    int rc = VXdb_format_bin2bin(bytes, length, &out);
    std::string shown = rc != 0 ? "rc=" + std::to_string(rc) : out ? out : "(null)";
    std::free(out);
    return shown;
  }
};

// The same four bytes and texts give each type's form: the 0x prefix for one and quoted \x escapes
// for SQL Anywhere. Hex digits keep the case they were given in. Empty input answers 0 with no
// buffer.
TEST_F(BinaryLiteralTest, EachTypeWritesItsForm) {
  const unsigned char bytes[] = {0x0A, 0xFF, 0x00, 0x7B};
  struct Case {
    int type;
    std::string fromBytes, fromText, oddText;
  } cases[] = {
      {VXDB_TYPE_OTHER, "0x0AFF007B", "0x0aFF", "0xABC"},
      {VXDB_TYPE_SQL_ANYWHERE, "'\\x0A\\xFF\\x00\\x7B'", "'\\x0a\\xFF'", "'\\x0A\\xBC'"},
  };
  for (const auto& c : cases) {
    VXdb_SetDatabaseType(c.type);
    EXPECT_EQ(FromBytes(bytes, 4), c.fromBytes) << c.type;
    EXPECT_EQ(FromText("0aFF"), c.fromText) << c.type << ": the digits as given";
    EXPECT_EQ(FromText("ABC"), c.oddText) << c.type << ": an odd count has a leading zero";
    EXPECT_EQ(FromBytes(bytes, 0), "(null)");
    EXPECT_EQ(FromText(""), "(null)");
  }
}

TEST_F(BinaryLiteralTest, OnlyHexadecimalDigitsReachAStatement) {
  for (int type : {VXDB_TYPE_OTHER, VXDB_TYPE_SQL_ANYWHERE}) {
    VXdb_SetDatabaseType(type);
    // Each text is refused with the same code: a prefix, a non-hexadecimal digit, an embedded
    // quote, a space and an escape.
    for (const char* text : {"0x0A", "0G", "0A'; DROP TABLE vorn.QMCOS; --", "0A FF", "\\x0A"})
      EXPECT_EQ(FromText(text), "rc=41438") << text;
  }
  // out is preset to a non-null marker, so the check below proves the refusal clears it.
  char* out = reinterpret_cast<char*>(1);
  EXPECT_EQ(VXdb_format_str2bin(nullptr, &out), VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(VXdb_format_bin2bin(nullptr, 2, &out), VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(VXdb_format_str2bin("0A", nullptr), VXDB_ERR_BAD_ARGUMENT);

  // No heap for the result.
  win::fault::SetFault("HeapAlloc", 8, 1);
  const unsigned char byte = 1;
  // A failed allocation answers the same refusal code as a bad text.
  EXPECT_EQ(FromBytes(&byte, 1), "rc=41438");
}

}  // namespace
