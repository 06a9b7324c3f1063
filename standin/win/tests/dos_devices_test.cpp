// The machine's drives and DOS device names: the drives the machine has or
// describes, fixed only when described, and the serial ports of its
// "dosDevices" section beside the drive letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_machine.h"
#include "win/dos_devices.h"
#include "win/last_error.h"

using namespace win;

namespace {

std::vector<std::u16string> List(const char16_t* name, DWORD max = 4096) {
  // Prefilled with 'x', so only characters the call writes can end a string.
  std::vector<char16_t> buffer(max + 1, u'x');
  DWORD count = QueryDosDeviceW(name, buffer.data(), max);
  std::vector<std::u16string> items;
  // Splits the NUL-separated result, stopping at the returned count or at the empty string that
  // ends the list.
  for (DWORD i = 0; i < count && buffer[i];) {
    items.emplace_back(buffer.data() + i);
    i += static_cast<DWORD>(items.back().size()) + 1;
  }
  return items;
}

TEST(DosDevices, DrivesAndSerialPortsComeFromTheMachine) {
  svtest::TestMachine machine;
  std::filesystem::create_directories(machine.Root() + "/drives/Z");
  std::ofstream(machine.Root() + "/hardware.json") << R"({
      "drives": {"C:\\": {"freeBytes": 1, "totalBytes": 2}, "D:\\": {"freeBytes": 1, "totalBytes": 2}},
      "dosDevices": {"COM1": ["\\Device\\Serial0", "\\Device\\Other"], "COM3": ["\\Device\\Modem0"]}})";
  // Bit 0 is A:, so C:, D: and Z: set bits 2, 3 and 25; drives described in hardware.json and
  // directories under drives both count.
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 25));
  EXPECT_EQ(GetDriveTypeW(u"D:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeW(u"d:"), DRIVE_FIXED);
  // Z: exists only as a directory and is not described, so it reports DRIVE_CDROM rather than
  // fixed.
  EXPECT_EQ(GetDriveTypeW(u"Z:\\"), DRIVE_CDROM);
  EXPECT_EQ(GetDriveTypeW(u"Q:\\"), DRIVE_NO_ROOT_DIR);
  // Drive letters and ports come back together in one sorted list.
  EXPECT_EQ(List(nullptr), (std::vector<std::u16string>{u"C:", u"COM1", u"COM3", u"D:", u"Z:"}));
  // Port names ignore case and return their targets in the order listed.
  EXPECT_EQ(List(u"com1"), (std::vector<std::u16string>{u"\\Device\\Serial0", u"\\Device\\Other"}));
  EXPECT_EQ(List(u"D:"), (std::vector<std::u16string>{u"\\Device\\HarddiskVolume2"}));

  char16_t small[8];
  // The full list does not fit in 8 characters, so the call returns 0 and sets an error.
  EXPECT_EQ(QueryDosDeviceW(nullptr, small, 8), 0u);
  EXPECT_EQ(GetLastError(), 122u);
  // COM2 is not in dosDevices, so the lookup fails.
  EXPECT_EQ(QueryDosDeviceW(u"COM2", small, 8), 0u);
  EXPECT_EQ(GetLastError(), 2u);
}

}  // namespace
