// KORD cabinets made level by level through the OS-abstraction library, on
// the volumes the hardware layer lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kitwright/platform.h"
#include "machine_services.h"
#include "win/fault.h"
#include "win/machine.h"

using svtest::Logged;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh TestMachine whose registry holds the qbus service key and whose hardware
// description lists only volumes 100 and 101, so names under _F102 find no volume.
class Cabinets : public ::testing::Test {
 protected:
  Cabinets() {
    machine.ImportReg("Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\qbus]\n"
                      "\"Type\"=dword:00000001\n\"Start\"=dword:00000001\n");
    // Volume 102 is left out here on purpose; PathsThatAreNotCreated relies on _F102 having no
    // entry.
    std::ofstream(win::MachinePath("hardware.json"))
        << R"({"volumes": [{"number": 100}, {"number": 101}]})";
  }
  // Reads the first line of the .cabinet marker under kord/, where levels use '/' and the bare
  // volume number, so "_F100\a\b" is read as "100/a/b". A missing marker gives an empty string,
  // because getline on a failed stream leaves text empty.
  static std::string Marker(const std::string& levels) {
    std::ifstream in(win::MachinePath("kord/" + levels + "/.cabinet"));
    std::string text;
    std::getline(in, text);
    return text;
  }
  svtest::TestMachine machine;
};

// A null cabinet type counts as CORE. The second call with FULL makes nothing new but still
// answers 1 and logs success again.
TEST_F(Cabinets, LevelsAreMadeOneByOneAndASecondRunMakesNothing) {
  EXPECT_EQ(QMSI_CreateKORDCabinetA("_F100\\a\\b", nullptr), 1);
  EXPECT_TRUE(Logged(machine, "I",
                     "Entering CreateKORDCabinet for cabinet name \"_F100\\a\\b\" and cabinet type CORE."));
  EXPECT_TRUE(Logged(machine, "I", "HAL spec for volume _F100 found; Volume will be created."));
  EXPECT_TRUE(Logged(machine, "I", "Entering BuildMMDIR: szMainDir = _F100, szSubDir = a."));
  EXPECT_TRUE(Logged(machine, "I", "Entering BuildMMDIR: szMainDir = _F100\\a, szSubDir = b."));
  // Two creations, one for each level: a, then b.
  EXPECT_EQ(svtest::CountLogged(machine, "BuildMMDir: RIviz_FileCabinetCreate returned 0 "), 2);
  EXPECT_TRUE(Logged(machine, "I", "Cabinet \"_F100\\a\\b\" has been successfully created."));
  // 0x5A5AC000 | 1023 (0x3FF) gives 0x5a5ac3ff, the CORE kind.
  EXPECT_EQ(Marker("100/a"), "attributes=0x5a5ac3ff kind=1023");
  EXPECT_EQ(Marker("100/a/b"), "attributes=0x5a5ac3ff kind=1023");

  EXPECT_EQ(QMSI_CreateKORDCabinetA("_F100\\a\\b", "FULL"), 1);
  // Still two, so the existing levels were not created again.
  EXPECT_EQ(svtest::CountLogged(machine, "BuildMMDir: RIviz_FileCabinetCreate returned 0 "), 2);
  EXPECT_EQ(svtest::CountLogged(machine, "Cabinet \"_F100\\a\\b\" has been successfully created."), 2);
  EXPECT_EQ(Marker("100/a/b"), "attributes=0x5a5ac3ff kind=1023");  // left as it was
}

// Kind texts are matched case by case, so "zelk1" falls back to 1023 just as "other" does. Each
// case makes a new level k<kind> under volume 101.
TEST_F(Cabinets, KindTextsChooseTheKindNumber) {
  struct Case {
    const char* kind;
    unsigned number;
  } cases[] = {{"MIN", 1000}, {"ZELK2", 1020}, {"ZELK1", 1021}, {"FULL", 1022},
               {"CORE", 1023}, {"zelk1", 1023}, {"other", 1023}};
  for (const auto& c : cases) {
    std::string level = std::string("k") + c.kind;
    ASSERT_EQ(QMSI_CreateKORDCabinetA(("_F101\\" + level).c_str(), c.kind), 1) << c.kind;
    char want[64];
    // For FULL: 0x5A5AC000 | 1022 (0x3FE) gives "attributes=0x5a5ac3fe kind=1022".
    std::snprintf(want, sizeof want, "attributes=0x%08x kind=%u", 0x5A5AC000u | c.number, c.number);
    EXPECT_EQ(Marker("101/" + level), want);
  }
}

// An unlisted volume still answers 1 but makes no folder. A name without a backslash after the
// volume, a null name and a ".." path each answer 0.
TEST_F(Cabinets, PathsThatAreNotCreated) {
  EXPECT_EQ(QMSI_CreateKORDCabinetA("_F102\\x", "CORE"), 1);
  EXPECT_TRUE(Logged(machine, "I", "HAL spec for volume _F102 not found; Volume creation skipped."));
  EXPECT_FALSE(fs::exists(win::MachinePath("kord/102")));
  EXPECT_EQ(QMSI_CreateKORDCabinetA("_F100", "CORE"), 0);
  EXPECT_TRUE(Logged(machine, "E", "Cabinet name is not of the _F1xx\\ format and can not be interpreted."));
  EXPECT_EQ(QMSI_CreateKORDCabinetA(nullptr, "CORE"), 0);
  EXPECT_TRUE(Logged(machine, "E", "CreateKORDCabinet: Cabinet name is blank."));
  EXPECT_EQ(QMSI_CreateKORDCabinetA("_F100\\..\\..\\escape", "CORE"), 0);
  EXPECT_FALSE(fs::exists(win::MachinePath("escape")));
}

// A link under kord/ (a level or a volume) is refused as MapPath refuses it:
// the cabinet is not made where the link points.
TEST_F(Cabinets, LinksUnderKordAreNotFollowed) {
  // One link replaces a level inside a real volume folder, the other replaces the whole volume
  // folder; both point outside the kord tree.
  const std::string outside = machine.Root() + "/outside";
  fs::create_directories(outside);
  fs::create_directories(win::MachinePath("kord/100"));
  fs::create_directory_symlink(outside, win::MachinePath("kord/100/out"));
  fs::create_directory_symlink(outside, win::MachinePath("kord/101"));
  for (const char* path : {"_F100\\out\\x", "_F101\\x"}) {
    EXPECT_EQ(QMSI_CreateKORDCabinetA(path, "CORE"), 0) << path;
    EXPECT_FALSE(fs::exists(outside + "/x")) << path;
  }
}

TEST_F(Cabinets, FailuresOfTheLibrariesAnswer0) {
  // The forced create code 2001 appears in the inner error line, while the outer line reports 0,
  // and no level is left behind.
  win::fault::SetFault("RIviz_FileCabinetCreate", 2001);
  EXPECT_EQ(QMSI_CreateKORDCabinetA("_F100\\x\\y", "CORE"), 0);
  EXPECT_TRUE(Logged(machine, "E", "Cannot create cabinet. KORD-specific error 2001"));
  EXPECT_TRUE(Logged(machine, "E", "Cannot create cabinet \"_F100\\x\\y\". KORD-specific error 0"));
  EXPECT_FALSE(fs::exists(win::MachinePath("kord/100/x")));

  // Faults are cleared before each new one, so that only one library failure is active per call.
  win::fault::ClearFaults();
  win::fault::SetFault("GetProcAddress:RIviz_NilClientID", 127);
  EXPECT_EQ(QMSI_CreateKORDCabinetA("_F100\\x", "CORE"), 0);
  EXPECT_TRUE(Logged(machine, "E",
                     "BuildMMDir cannot find function/constant in riviz.dll: one or more of "
                     "RIviz_NilFID, RIviz_NilFileInfo or RIviz_NilClientID."));
  win::fault::ClearFaults();
  win::fault::SetFault("LoadLibrary:riviz.dll", 126);
  EXPECT_EQ(QMSI_CreateKORDCabinetA("_F100\\x", "CORE"), 0);
  EXPECT_TRUE(Logged(machine, "E", "Cannot load riviz.dll library."));

  win::fault::ClearFaults();
  // With an empty volume list and a HAL result of 9 for the volume query, the call fails with 0
  // and logs both the code and the requested cabinet type.
  std::ofstream(win::MachinePath("hardware.json"), std::ios::trunc)
      << R"({"volumes": [], "hal": {"results": {"VUzor_cfgPlatformGetVolConfig": 9}}})";
  EXPECT_EQ(QMSI_CreateKORDCabinetA("_F100\\x", "MIN"), 0);
  EXPECT_TRUE(Logged(machine, "E", "Failed to get volume info from hal rc = 9"));
  EXPECT_TRUE(Logged(machine, "E",
                     "CreateKORDCabinet: Could not successfully obtain volume info from HAL for "
                     "cabinet name \"_F100\\x\" and cabinet type \"MIN\"."));
}

}  // namespace
