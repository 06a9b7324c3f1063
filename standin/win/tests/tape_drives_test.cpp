// The tape drives of hardware.json: read as described, refused with the
// field's path when a drive is malformed or its medium leaves the machine.
#include <gtest/gtest.h>

#include <fstream>

#include "test_machine.h"
#include "win/tape_drives.h"

using namespace win;

namespace {

// Replaces hardware.json at the machine's root, the file LoadTapeDrives reads.
void WriteHardware(const svtest::TestMachine& machine, const std::string& json) {
  std::ofstream(machine.Root() + "/hardware.json") << json;
}

TEST(TapeDrives, ReadsEachDriveAndFindsItByDevicePathWithoutCase) {
  svtest::TestMachine machine;
  std::vector<TapeDrive> drives;
  std::string error;
  // With no hardware.json the load succeeds and yields an empty list.
  ASSERT_TRUE(LoadTapeDrives(&drives, &error)) << error;  // no file, no drive
  EXPECT_TRUE(drives.empty());
  // The second drive has no description and sets loaded to false; the first omits loaded and is
  // expected to be loaded, so loaded defaults to true.
  WriteHardware(machine, R"({"tapeDrives": [
      {"device": "\\\\.\\Tape0", "description": "DDS-4", "capacityMB": 20480, "medium": "tapes/Tape0.tape"},
      {"device": "\\\\.\\Tape1", "capacityMB": 100, "medium": "tapes/Tape1.tape", "loaded": false}]})");
  ASSERT_TRUE(LoadTapeDrives(&drives, &error)) << error;
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].description, u"DDS-4");
  EXPECT_TRUE(drives[0].loaded);
  EXPECT_FALSE(drives[1].loaded);
  // FindTapeDrive takes no list, so it searches state kept by LoadTapeDrives; it matches the
  // device path regardless of case and returns an empty result for an unknown path.
  auto found = FindTapeDrive(u"\\\\.\\TAPE1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->medium, "tapes/Tape1.tape");
  EXPECT_EQ(found->capacityMB, 100u);
  EXPECT_FALSE(FindTapeDrive(u"\\\\.\\Tape2"));
}

TEST(TapeDrives, RefusesAMalformedDriveNamingItsField) {
  // Each case names the field the error must mention: a medium reaching outside the machine by a
  // parent or absolute path, a missing capacityMB, an unknown key, and a second drive whose device
  // differs from the first only in case.
  struct Case {
    const char* drive;
    const char* field;
  } cases[] = {
      {R"({"device": "\\\\.\\Tape0", "capacityMB": 1, "medium": "../outside"})", "tapeDrives[0].medium"},
      {R"({"device": "\\\\.\\Tape0", "capacityMB": 1, "medium": "/etc/passwd"})", "tapeDrives[0].medium"},
      {R"({"device": "\\\\.\\Tape0", "medium": "t"})", "tapeDrives[0].capacityMB"},
      {R"({"device": "\\\\.\\Tape0", "capacityMB": 1, "medium": "t", "speed": 3})", "tapeDrives[0].speed"},
      {R"({"device": "\\\\.\\Tape0", "capacityMB": 1, "medium": "t"}, {"device": "\\\\.\\TAPE0", "capacityMB": 1, "medium": "u"})",
       "tapeDrives[1].device"},
  };
  for (const auto& c : cases) {
    // A fresh machine for each case, so no earlier case's file or drives remain.
    svtest::TestMachine machine;
    WriteHardware(machine, std::string(R"({"tapeDrives": [)") + c.drive + "]}");
    std::vector<TapeDrive> drives;
    std::string error;
    EXPECT_FALSE(LoadTapeDrives(&drives, &error)) << c.drive;
    EXPECT_NE(error.find(c.field), std::string::npos) << error;
    // A refused load leaves no drive to find, not even the well-formed first one.
    EXPECT_FALSE(FindTapeDrive(u"\\\\.\\Tape0"));
  }
}

}  // namespace
