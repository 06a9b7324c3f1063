// The binary literals of the custom actions' rows.
#include "special_processing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two bytes give "0x" and four upper-case digits, a count of 0 gives NULL, and 300 bytes are cut
// to 255, so the literal is 2 + 510 = 512 characters.
TEST(SpecialProcessing, BytesBecomeAnUpperCaseLiteralOfAtMost255Bytes) {
  const unsigned char two[] = {0x00, 0xAB};
  EXPECT_EQ(schemora::BytesToHexLiteral(two, 2), u"0x00AB");
  EXPECT_EQ(schemora::BytesToHexLiteral(two, 0), u"NULL");
  std::vector<unsigned char> many(300, 0x5c);
  std::u16string literal = schemora::BytesToHexLiteral(many.data(), 300);
  EXPECT_EQ(literal.size(), 2u + 2 * 255);
  EXPECT_EQ(literal.substr(0, 6), u"0x5C5C");
}

}  // namespace
