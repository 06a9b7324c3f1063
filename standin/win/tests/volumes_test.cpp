// Volume mount points, DOS device definitions and volume disk extents over
// hardware.json: a moved letter takes its folder along and stays moved.
#include "win/volumes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_machine.h"
#include "win/drives.h"
#include "win/hardware_probes.h"
#include "win/last_error.h"
#include "win/loader.h"
#include "win/machine.h"
#include "win/sysinfo.h"
#include "win/text.h"

using namespace win;

namespace {

// Writes into the machine of the current TestMachine, so each test makes its TestMachine first.
void WriteHardware(const std::string& json) { std::ofstream(MachinePath("hardware.json")) << json; }

// C: and D: share disk 0, E: spans disks 1 and 2 and G: lies on disk 1; H: is remote and Z: is a
// CD-ROM. E: is written without its backslash.
constexpr const char* kServer = R"({
  "drives": {
    "C:\\": {"freeBytes": 1, "totalBytes": 1000, "disks": [0]},
    "D:\\": {"freeBytes": 1, "totalBytes": 500, "disks": [0]},
    "E:": {"freeBytes": 1, "totalBytes": 301, "disks": [1, 2]},
    "G:\\": {"freeBytes": 7, "totalBytes": 9, "disks": [1]},
    "H:\\": {"type": "remote"},
    "Z:\\": {"type": "cdrom"}
  },
  "dosDevices": {"COM1": ["\\Device\\Serial0"]}
})";

// Returns the name of the volume mounted at root, or an empty string when the call fails; 50
// characters hold the 49-character name and its terminator.
std::u16string VolumeAt(const char16_t* root) {
  char16_t name[50] = {};
  if (!GetVolumeNameForVolumeMountPointW(root, name, 50)) return {};
  return name;
}

TEST(Volumes, AMovedLetterTakesItsVolumeAndFolderAlong) {
  svtest::TestMachine machine;
  WriteHardware(kServer);
  machine.WriteFile("G:\\Data\\note.txt", "kept");
  std::u16string volume = VolumeAt(u"G:\\");
  // The name is the prefix, the braced 36-character GUID and a trailing backslash: 11 + 36 + 1 + 1
  // = 49 characters.
  ASSERT_EQ(volume.size(), 49u) << ToUtf8(volume);
  EXPECT_EQ(volume.substr(0, 11), u"\\\\?\\Volume{");

  // Removing the letter keeps the volume: its files move under volumes/Volume{GUID} in the
  // machine, and the letter becomes unused.
  ASSERT_TRUE(DeleteVolumeMountPointW(u"G:\\"));
  EXPECT_EQ(GetDriveTypeW(u"G:\\"), DRIVE_NO_ROOT_DIR);
  EXPECT_FALSE(machine.Exists("G:\\Data\\note.txt"));
  // substr(10, 38) is the GUID with its braces, from the opening brace to the closing one.
  EXPECT_TRUE(std::filesystem::exists(MachinePath("volumes/Volume" + ToUtf8(volume.substr(10, 38)) +
                                                  "/Data/note.txt")));
  EXPECT_EQ(VolumeAt(u"G:\\"), u"");

  // Mounting the same volume name at F: brings back the folder with its files and G:'s size
  // figures.
  ASSERT_TRUE(SetVolumeMountPointW(u"F:\\", volume.c_str()));
  EXPECT_EQ(GetDriveTypeW(u"F:\\"), DRIVE_FIXED);
  EXPECT_EQ(machine.ReadFile("F:\\Data\\note.txt"), "kept");
  EXPECT_EQ(VolumeAt(u"F:\\"), volume) << "the name stays with the volume";
  ULONGLONG freeToCaller = 0, total = 0, totalFree = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"F:\\", &freeToCaller, &total, &totalFree));
  // 9 is G:'s totalBytes in kServer, so the drive's description moved along with the volume.
  EXPECT_EQ(total, 9u);

  HardwareDescription d;
  // The change is written back to hardware.json: G: is gone, F: carries the volume's GUID, no
  // drive is left unmounted and the other sections are kept.
  ASSERT_TRUE(LoadHardwareDescription(&d, nullptr));
  EXPECT_TRUE(d.unmountedDrives.empty());
  EXPECT_EQ(d.drives.count('G'), 0u);
  EXPECT_EQ(d.drives.at('F').volume, volume.substr(10, 38));
  EXPECT_EQ(d.dosDevices.size(), 1u) << "the rest of the description is kept";
}

TEST(Volumes, MountPointCallsRefuseWhatTheyCannotDo) {
  svtest::TestMachine machine;  // drives/C and drives/D
  // C: has only sizes here, and D: exists only as a folder of the TestMachine, not in
  // hardware.json.
  WriteHardware(R"({"drives": {"C:\\": {"freeBytes": 1, "totalBytes": 2},
                               "H:\\": {"type": "remote"}}})");
  const std::u16string c = VolumeAt(u"C:\\");
  ASSERT_FALSE(c.empty());
  char16_t name[50];
  // Each call is a captureless lambda, so it converts to the function pointer; c is passed to
  // every case for the last one, which mounts C:'s volume name. The cases are a root without its
  // backslash, an unused letter, a remote drive, a buffer one short of the terminator, deletes
  // where nothing or no volume is mounted, a malformed or unknown volume name, and a volume still
  // mounted at C:.
  struct Case {
    const char* what;
    BOOL (*call)(char16_t* name, const std::u16string& c);
    DWORD error;
  } cases[] = {
      {"no backslash", [](char16_t* n, auto&) { return GetVolumeNameForVolumeMountPointW(u"C:", n, 50); },
       ERROR_INVALID_NAME},
      {"free letter", [](char16_t* n, auto&) { return GetVolumeNameForVolumeMountPointW(u"K:\\", n, 50); },
       ERROR_FILE_NOT_FOUND},
      {"remote drive", [](char16_t* n, auto&) { return GetVolumeNameForVolumeMountPointW(u"H:\\", n, 50); },
       ERROR_INVALID_PARAMETER},
      {"short buffer", [](char16_t* n, auto&) { return GetVolumeNameForVolumeMountPointW(u"C:\\", n, 49); },
       ERROR_FILENAME_EXCED_RANGE},
      {"delete a free letter", [](char16_t*, auto&) { return DeleteVolumeMountPointW(u"K:\\"); },
       ERROR_FILE_NOT_FOUND},
      {"delete a remote drive", [](char16_t*, auto&) { return DeleteVolumeMountPointW(u"H:\\"); },
       ERROR_INVALID_PARAMETER},
      {"delete a folder-only drive", [](char16_t*, auto&) { return DeleteVolumeMountPointW(u"D:\\"); },
       ERROR_NOT_SUPPORTED},
      {"set a malformed name",
       [](char16_t*, auto&) { return SetVolumeMountPointW(u"K:\\", u"\\\\?\\Volume{x}\\"); },
       ERROR_INVALID_NAME},
      {"set an unknown volume",
       [](char16_t*, auto&) {
         return SetVolumeMountPointW(u"K:\\", u"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\");
       },
       ERROR_FILE_NOT_FOUND},
      {"set a volume that has its letter",
       [](char16_t*, auto& vc) { return SetVolumeMountPointW(u"K:\\", vc.c_str()); }, ERROR_INVALID_PARAMETER},
  };
  for (const auto& t : cases) {
    EXPECT_FALSE(t.call(name, c)) << t.what;
    EXPECT_EQ(GetLastError(), t.error) << t.what;
  }
  // With C: unmounted its volume can be mounted again; D: is refused because its folder exists,
  // and C: takes the volume back under the same name.
  ASSERT_TRUE(DeleteVolumeMountPointW(u"C:\\"));
  EXPECT_FALSE(SetVolumeMountPointW(u"D:\\", c.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY) << "D: is taken";
  EXPECT_TRUE(SetVolumeMountPointW(u"C:\\", c.c_str()));
  EXPECT_EQ(VolumeAt(u"C:\\"), c);
}

TEST(Volumes, DosDeviceDefinitionsLeaveTheVolumesLettersAlone) {
  svtest::TestMachine machine;
  WriteHardware(kServer);
  // Flags for removing only a target that matches exactly, with the target taken as given.
  constexpr DWORD kRemoveExact = DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE;
  EXPECT_TRUE(DefineDosDeviceW(kRemoveExact, u"F:", nullptr)) << "a free letter: nothing to remove";
  // A drive from hardware.json cannot be removed this way, and it stays a CD-ROM.
  EXPECT_FALSE(DefineDosDeviceW(kRemoveExact, u"Z:", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetDriveTypeW(u"Z:\\"), DRIVE_CDROM);
  // Mapping a drive letter to a raw target is refused with ERROR_NOT_SUPPORTED.
  EXPECT_FALSE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"F:", u"\\Device\\HarddiskVolume9"));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // A device name that holds a backslash is refused.
  EXPECT_FALSE(DefineDosDeviceW(0, u"COM2\\", u"x"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Device names match regardless of case, and a new definition goes in front of the target
  // already there.
  ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"com1", u"\\Device\\Serial7"));
  ASSERT_TRUE(DefineDosDeviceW(0, u"AUX", u"C:\\aux"));
  char16_t list[64];
  DWORD n = QueryDosDeviceW(u"COM1", list, 64);
  // Each target ends with a null and one more null ends the list: 15 + 1 + 15 + 1 + 1 = 33
  // characters.
  EXPECT_EQ(std::u16string(list, n), std::u16string(u"\\Device\\Serial7\0\\Device\\Serial0\0\0", 33));
  n = QueryDosDeviceW(u"AUX", list, 64);
  EXPECT_EQ(std::u16string(list), u"\\??\\C:\\aux");
  EXPECT_FALSE(DefineDosDeviceW(kRemoveExact, u"COM1", u"\\Device\\Serial"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << "exact match only";
  // Without the exact-match flag the named target is dropped, and a null target then drops the one
  // that remains.
  EXPECT_TRUE(DefineDosDeviceW(DDD_REMOVE_DEFINITION, u"COM1", u"\\Device\\Serial0"));
  EXPECT_TRUE(DefineDosDeviceW(DDD_REMOVE_DEFINITION, u"COM1", nullptr));
  EXPECT_EQ(QueryDosDeviceW(u"COM1", list, 64), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << "its last target gone, the name is gone";
}

TEST(Volumes, ExtentsSayWhereAVolumeLies) {
  svtest::TestMachine machine;
  WriteHardware(kServer);
  // Opens the volume device, issues the extents IOCTL and closes the device again, putting back
  // the IOCTL's last error so CloseDevice cannot replace it.
  auto extents = [](const char16_t* path, DWORD size, VOLUME_DISK_EXTENTS* out, DWORD* returned) {
    HDEVICE volume = CreateDeviceW(path, 0, DEVICE_SHARE_READ | DEVICE_SHARE_WRITE, DEVICE_OPEN_EXISTING);
    if (!volume) return FALSE;
    BOOL ok = DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, out, size, returned);
    DWORD error = GetLastError();
    CloseDevice(volume);
    SetLastError(error);
    return ok;
  };
  VOLUME_DISK_EXTENTS one{};
  DWORD returned = 0;
  ASSERT_TRUE(extents(u"\\\\.\\D:", sizeof one, &one, &returned));
  // Each further extent adds 24 bytes: 32 for one, 56 for two.
  EXPECT_EQ(returned, 32u);
  EXPECT_EQ(one.NumberOfDiskExtents, 1u);
  EXPECT_EQ(one.Extents[0].DiskNumber, 0u);
  // D: begins where C: ends on disk 0: C:'s start plus its 1000 bytes.
  EXPECT_EQ(one.Extents[0].StartingOffset, 32256 + 1000) << "after C: on disk 0";
  EXPECT_EQ(one.Extents[0].ExtentLength, 500);

  // Across two disks: a one-extent answer is too small.
  EXPECT_FALSE(extents(u"\\\\.\\e:", sizeof one, &one, &returned));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  // Even when the buffer is too small the count and first extent are filled in, so the caller
  // learns how much room to make; the lowercase e: names the same volume.
  EXPECT_EQ(one.NumberOfDiskExtents, 2u);
  EXPECT_EQ(one.Extents[0].DiskNumber, 1u);
  struct {
    VOLUME_DISK_EXTENTS head;
    DISK_EXTENT second;
  } two{};
  ASSERT_TRUE(extents(u"\\\\.\\E:", sizeof two, &two.head, &returned));
  EXPECT_EQ(returned, 56u);
  EXPECT_EQ(two.second.DiskNumber, 2u);
  // E:'s 301 bytes are split between its two disks.
  EXPECT_EQ(two.head.Extents[0].ExtentLength + two.second.ExtentLength, 301);

  EXPECT_FALSE(extents(u"\\\\.\\Z:", sizeof one, &one, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION) << "a CD-ROM drive lies on no disk";
  // 31 bytes is one less than a single-extent answer.
  EXPECT_FALSE(extents(u"\\\\.\\C:", 31, &one, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // A remote drive and an unused letter have no volume device to open.
  for (const char16_t* none : {u"\\\\.\\H:", u"\\\\.\\K:"}) {
    EXPECT_EQ(CreateDeviceW(none, 0, 0, DEVICE_OPEN_EXISTING), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  }
}

TEST(Volumes, TheBaseLibraryIsLoadedInEveryProcess) {
  svtest::TestMachine machine;
  WriteHardware(kServer);
  // kernel32.dll is found with no loading call, and its name matches regardless of case.
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  ASSERT_NE(kernel32, nullptr);
  EXPECT_EQ(GetModuleHandleA("KERNEL32.DLL"), kernel32);
  using GetName = BOOL (*)(LPCWSTR, LPWSTR, DWORD);
  // The address must be cast to the function's signature before the call, which then gives the
  // same name as the direct call.
  auto getName = reinterpret_cast<GetName>(GetProcAddress(kernel32, "GetVolumeNameForVolumeMountPointW"));
  ASSERT_NE(getName, nullptr);
  EXPECT_NE(GetProcAddress(kernel32, "DeleteVolumeMountPointW"), nullptr);
  EXPECT_NE(GetProcAddress(kernel32, "SetVolumeMountPointW"), nullptr);
  char16_t name[50];
  ASSERT_TRUE(getName(u"C:\\", name, 50));
  EXPECT_EQ(std::u16string(name), VolumeAt(u"C:\\"));
}

}  // namespace
