// The image-CD identification file: two keys of "Z:\SVCD.ini", each with
// "No Key Found" in its place when it cannot be read.
#include <gtest/gtest.h>

#include "image_cd_info.h"
#include "precheck_machine.h"

namespace vettora {
namespace {

using vettora_test::PrecheckMachine;
using vettora_test::Text;

// Each length is the character count plus one for the terminating NUL. For example, "7392qd" has 6
// characters and a length of 7, and "No Key Found" has 12 characters and a length of 13.
TEST(ImageCdInfoTest, ReadsBothKeysWithTheirLengthsPlusOne) {
  struct Case {
    const char* what;
    const char* file;  // nullptr: no file
    std::string version, platform;
  };
  // The section name matches regardless of case, and spaces around "=" are dropped, as the
  // "[svcdinfo]" row shows. A value longer than 23 characters is cut: the 26 characters "0123…p"
  // read back as the first 23, "0123456789abcdefghijklm".
  const Case cases[] = {
      {"both keys", "[SVCDInfo]\r\nSVSWVersion=04.04.04.02\r\nSVPlatformType=7392qd\r\n",
       "04.04.04.02", "7392qd"},
      {"no file", nullptr, "No Key Found", "No Key Found"},
      {"one key missing", "[svcdinfo]\r\nSVPlatformType = 7395x\r\n", "No Key Found", "7395x"},
      {"other section only", "[Image]\r\nSVSWVersion=04.04.04.02\r\n", "No Key Found",
       "No Key Found"},
      {"not an INI file",
       "\x7f"
       "ELF\x02\x01\x01",
       "No Key Found", "No Key Found"},
      {"value longer than 23 characters",
       "[SVCDInfo]\r\nSVSWVersion=0123456789abcdefghijklmnop\r\n", "0123456789abcdefghijklm",
       "No Key Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrecheckMachine machine;
    if (c.file) machine.WriteFile("Z:\\SVCD.ini", c.file);
    ImageCdInfo info;
    // Filling the record with 0xAB shows any byte the call leaves unwritten, because leftover
    // pattern would spoil both the texts and the lengths.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(ReadImageCdInfo(&info), 0);
    EXPECT_EQ(Text(info.swVersion), c.version);
    EXPECT_EQ(info.swVersionLength, static_cast<std::int32_t>(c.version.size() + 1));
    EXPECT_EQ(Text(info.platformType), c.platform);
    EXPECT_EQ(info.platformTypeLength, static_cast<std::int32_t>(c.platform.size() + 1));
    // Reading the file logs nothing, whether the file is well formed, missing or not an INI file
    // at all.
    EXPECT_TRUE(machine.PrecheckLines().empty());
  }
}

}  // namespace
}  // namespace vettora
