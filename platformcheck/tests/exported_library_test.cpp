// The built libvettora.so, bound by name as the wizard binds it, on the demo
// server: every export of this group answers from the server's own state.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "precheck_machine.h"
#include "vettora/platform_check.h"
#include "vettora/precheck_exports.h"
#include "vettora/telephony_boards.h"

namespace vettora {
namespace {

using vettora_test::PrecheckMachine;
using vettora_test::Text;

// Each test loads the library from the path VETTORA_LIBRARY with dlopen and closes it in TearDown,
// so any state the library keeps between calls starts over for each test.
class ExportedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here rather
    // than at a first call; RTLD_LOCAL keeps the library's symbols for lookups through this
    // handle.
    handle_ = dlopen(VETTORA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // Guarded because a failed dlopen leaves handle_ null.
    if (handle_) dlclose(handle_);
  }
  template <typename Fn>
  Fn Entry(const char* name) {
    void* address = dlsym(handle_, name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<Fn>(address);
  }

  // Built when the fixture is constructed, before SetUp loads the library, so the demo server
  // exists when the library first runs.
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
  // The figures are whole megabytes: 629145600 bytes / 1048576 = 600.
  EXPECT_EQ(requirement.requiredMB, 80u);
  EXPECT_EQ(requirement.availableMB, 600u);  // hardware.json: 629145600 bytes

  // Preset to 1 so the expected 0 shows that the export wrote it.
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

TEST_F(ExportedLibraryTest, TheDemoServersPlatformAndBoardsPass) {
  auto platform = Entry<getPlatformValidationStatus_fn>("getPlatformValidationStatus");
  auto boards = Entry<getTelephonyboardsStatus_fn>("getTelephonyboardsStatus");
  ASSERT_TRUE(platform && boards);
  // The board check takes its model from the library's own last platform check.
  TelephonyBoardsStatus status{};
  // No platform check has run on this freshly loaded library, so the board check answers 10006
  // instead of 0.
  EXPECT_EQ(boards(&status), 10006);

  PlatformCheckResult record{};
  ASSERT_EQ(platform(0, &record), 0);
  EXPECT_EQ(record.raidPresent, 1);
  EXPECT_EQ(Text(record.raidCardType), "LSI 320-2");
  for (std::int16_t ok : {record.raidCardOk, record.raidFirmwareOk, record.raidDriverOk,
                          record.powerConsoleOk})
    EXPECT_EQ(ok, 1);
  EXPECT_EQ(Text(record.powerConsoleCurrent), "5.00i");

  // Once the platform check has run, the board check succeeds and reports series 7392 with two PCI
  // boards, each ok.
  ASSERT_EQ(boards(&status), 0);
  EXPECT_EQ(status.series, 7392);
  ASSERT_EQ(status.pciCount, 2u);
  EXPECT_EQ(status.pciBoards[0].ok, 1);
  EXPECT_EQ(status.pciBoards[1].ok, 1);
}

TEST_F(ExportedLibraryTest, TheImageCdExportKeepsItsDecoratedName) {
  EXPECT_EQ(dlsym(handle_, "_getSVCDInfn_v"), nullptr);  // the link-time stand-in is gone
  // Looked up by the decorated export name held in kGetSVCDInfoExport.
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
