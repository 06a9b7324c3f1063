// The built libvettora.so, bound by name as the wizard binds it, on the demo
// server: every export of this group answers from the server's own state.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "precheck_machine.h"
#include "vettora/precheck_exports.h"

namespace vettora {
namespace {

using vettora_test::PrecheckMachine;
using vettora_test::Text;

class ExportedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(VETTORA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }
  template <typename Fn>
  Fn Entry(const char* name) {
    void* address = dlsym(handle_, name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<Fn>(address);
  }

  PrecheckMachine machine_{"demo"};
  void* handle_ = nullptr;
};

TEST_F(ExportedLibraryTest, TheDemoServerPassesEveryCheck) {
  auto size = Entry<getDatabaseSize_fn>("getDatabaseSize");
  auto memory = Entry<IsSufficientMemory_fn>("IsSufficientMemory");
  auto names = Entry<checkComputerNameStatus_fn>("checkComputerNameStatus");
  ASSERT_TRUE(size && memory && names);

  std::uint32_t bytes = 0;
  EXPECT_EQ(size(&bytes), 0);
  EXPECT_EQ(bytes, 314572800u);  // machines/demo: 300 MB

  MemoryRequirement requirement{};
  EXPECT_EQ(memory(&requirement), 1);
  EXPECT_EQ(requirement.requiredMB, 80u);
  EXPECT_EQ(requirement.availableMB, 600u);  // hardware.json: 629145600 bytes

  std::int16_t outOfSync = 1;
  EXPECT_EQ(names(&outOfSync), 0);
  EXPECT_EQ(outOfSync, 0);
  EXPECT_EQ(machine_.PrecheckLines().back(), "I System is in sync with ComputerName = SVDEMO01.");

  auto resync = Entry<ResyncDBServiceName_fn>("ResyncDBServiceName");
  ASSERT_NE(resync, nullptr);
  EXPECT_EQ(resync(), 0);  // every name is rewritten with the text it had
  EXPECT_EQ(machine_.PrecheckLines().back(), "I System synchronized to ComputerName = SVDEMO01.");
  EXPECT_EQ(names(&outOfSync), 0);
  EXPECT_EQ(outOfSync, 0);
}

TEST_F(ExportedLibraryTest, TheImageCdExportKeepsItsDecoratedName) {
  EXPECT_EQ(dlsym(handle_, "_getSVCDInfn_v"), nullptr);  // the link-time stand-in is gone
  auto info = Entry<getSVCDInfo_fn>(kGetSVCDInfoExport);
  ASSERT_NE(info, nullptr);
  machine_.WriteFile("Z:\\SVCD.ini",
                     "[SVCDInfo]\r\nSVSWVersion=04.04.04.02\r\nSVPlatformType=7392qd\r\n");
  ImageCdInfo cd{};
  EXPECT_EQ(info(&cd), 0);
  EXPECT_EQ(Text(cd.swVersion), "04.04.04.02");
  EXPECT_EQ(cd.swVersionLength, 12);
  EXPECT_EQ(Text(cd.platformType), "7392qd");
  EXPECT_EQ(cd.platformTypeLength, 7);
}

}  // namespace
}  // namespace vettora
