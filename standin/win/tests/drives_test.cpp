// Drive letters, drive types and DOS devices over hardware.json.
#include "win/drives.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_machine.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/sysinfo.h"
#include "win/text.h"

using namespace win;

namespace {

void WriteHardware(const std::string& json) { std::ofstream(MachinePath("hardware.json")) << json; }

// The NUL-separated list as strings.
std::vector<std::u16string> Split(const char16_t* list, DWORD count) {
  std::vector<std::u16string> items;
  std::u16string item;
  for (DWORD i = 0; i + 1 < count; ++i) {
    if (list[i]) {
      item += list[i];
    } else {
      items.push_back(item);
      item.clear();
    }
  }
  return items;
}

constexpr const char* kServer = R"({
  "drives": {
    "C:\\": {"freeBytes": 1, "totalBytes": 2, "disks": [0]},
    "E:": {"type": "fixed", "freeBytes": 1, "totalBytes": 2, "disks": [1, 2]},
    "F:": {"type": "remote", "freeBytes": 1, "totalBytes": 2},
    "Y:": {"type": "ramdisk", "freeBytes": 0, "totalBytes": 0},
    "Z:": {"type": "cdrom"}
  },
  "dosDevices": {"COM1": ["\\Device\\Serial0"], "LPT1": ["\\DosDevices\\LPT1", "\\Device\\Parallel0"]}
})";

TEST(Drives, LettersAndTypesComeFromTheDescriptionAndTheMachinesFolders) {
  svtest::TestMachine machine;  // has drives/C and drives/D
  WriteHardware(kServer);
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 24) | (1u << 25));
  struct Case {
    const char16_t* root;
    DWORD type;
  } cases[] = {
      {u"C:\\", DRIVE_FIXED}, {u"d:", DRIVE_FIXED},  // a folder without a description
      {u"E:\\", DRIVE_FIXED}, {u"F:\\", DRIVE_REMOTE}, {u"Y:\\", DRIVE_RAMDISK},
      {u"Z:\\", DRIVE_CDROM}, {u"G:\\", DRIVE_NO_ROOT_DIR}, {u"C:\\Orvane", DRIVE_NO_ROOT_DIR},
      {nullptr, DRIVE_NO_ROOT_DIR},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetDriveTypeW(c.root), c.type) << (c.root ? ToUtf8(c.root) : "null");
  EXPECT_EQ(GetDriveTypeA("z:\\"), DRIVE_CDROM);

  HardwareDescription d;
  ASSERT_TRUE(LoadHardwareDescription(&d, nullptr));
  EXPECT_EQ(d.drives.at('E').disks, (std::vector<DWORD>{1, 2}));
  // A CD drive without a medium is not ready.
  DWORD spc, bps, freeC, totalC;
  EXPECT_FALSE(GetDiskFreeSpaceW(u"Z:\\", &spc, &bps, &freeC, &totalC));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
}

TEST(Drives, AMalformedDescriptionAnswersNoDrives) {
  svtest::TestMachine machine;
  WriteHardware(R"({"drives": {"C:": {"type": "floppy"}}})");
  EXPECT_EQ(GetLogicalDrives(), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(GetDriveTypeW(u"C:\\"), DRIVE_UNKNOWN);
  char16_t buffer[64];
  EXPECT_EQ(QueryDosDeviceW(nullptr, buffer, 64), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST(Drives, TheDescriptionRefusesABadDriveOrDeviceEntry) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"drives": {"C:": {"type": "floppy"}}})", "drives.\"C:\".type: expected removable, fixed"},
      {R"({"drives": {"C:": {"type": 3}}})", "drives.\"C:\".type: expected a string"},
      {R"({"drives": {"C:": {"type": "cdrom", "disks": [-1]}}})", "drives.\"C:\".disks[0]: expected a physical disk"},
      {R"({"drives": {"C:": {"type": "fixed", "freeBytes": 1}}})", "drives.\"C:\".totalBytes: missing"},
      {R"({"dosDevices": {"COM1": []}})", "dosDevices.COM1: expected at least one target path"},
      {R"({"dosDevices": {"COM1": [""]}})", "dosDevices.COM1[0]: expected a target path"},
      {R"({"dosDevices": {"D:": ["\\Device\\X"]}})", "not a drive letter"},
      {R"({"dosDevices": {"A\\B": ["\\Device\\X"]}})", "without blanks or backslashes"},
      {R"({"drives": {"C:": {"type": "cdrom", "volume": "5d1e7a00"}}})", "drives.\"C:\".volume: expected a GUID"},
      {R"({"drives": {"H:": {"type": "remote", "volume": "{5d1e7a00-0000-11d0-8000-000000000048}"}}})",
       "a remote drive has no volume"},
      {R"({"unmountedDrives": [{"type": "cdrom"}]})", "unmountedDrives[0].volume: missing"},
      {R"({"drives": {"Z:": {"type": "cdrom", "volume": "{5d1e7a00-0000-11d0-8000-00000000005a}"}},
          "unmountedDrives": [{"type": "cdrom", "volume": "{5D1E7A00-0000-11D0-8000-00000000005A}"}]})",
       "unmountedDrives[0].volume: volume given twice"},
  };
  for (const auto& c : cases) {
    HardwareDescription d;
    std::string error;
    EXPECT_FALSE(ParseHardwareDescription(c.json, &d, &error)) << c.json;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " -> " << error;
  }
}

TEST(QueryDosDevice, ListsNamesAndTargetsAndRefusesASmallBuffer) {
  svtest::TestMachine machine;
  WriteHardware(kServer);
  std::vector<char16_t> buffer(1024);
  DWORD count = QueryDosDeviceW(nullptr, buffer.data(), 1024);
  ASSERT_GT(count, 0u);
  EXPECT_EQ(Split(buffer.data(), count),
            (std::vector<std::u16string>{u"C:", u"D:", u"E:", u"F:", u"Y:", u"Z:", u"COM1", u"LPT1"}));
  EXPECT_EQ(buffer[count - 1], u'\0');
  EXPECT_EQ(buffer[count - 2], u'\0');

  count = QueryDosDeviceW(u"lpt1", buffer.data(), 1024);
  EXPECT_EQ(Split(buffer.data(), count),
            (std::vector<std::u16string>{u"\\DosDevices\\LPT1", u"\\Device\\Parallel0"}));
  struct Drive {
    const char16_t* name;
    const char16_t* target;
  } drives[] = {{u"C:", u"\\Device\\HarddiskVolume1"}, {u"D:", u"\\Device\\HarddiskVolume2"},
                {u"E:", u"\\Device\\HarddiskVolume3"}, {u"F:", u"\\Device\\LanmanRedirector\\;F:0"},
                {u"Y:", u"\\Device\\Ramdisk0"},        {u"Z:", u"\\Device\\CdRom0"}};
  for (const auto& d : drives) {
    count = QueryDosDeviceW(d.name, buffer.data(), 1024);
    EXPECT_EQ(Split(buffer.data(), count), std::vector<std::u16string>{d.target}) << ToUtf8(d.name);
  }

  // "\Device\Serial0" and two terminators: 17 characters.
  EXPECT_EQ(QueryDosDeviceW(u"COM1", buffer.data(), 16), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(QueryDosDeviceW(u"COM1", buffer.data(), 17), 17u);
  EXPECT_EQ(QueryDosDeviceW(u"COM2", buffer.data(), 1024), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  fault::SetFault("QueryDosDevice", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(QueryDosDeviceW(nullptr, buffer.data(), 1024), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  fault::ClearFaults();
}

}  // namespace
