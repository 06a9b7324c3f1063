// Memory, processor and disk-geometry probes over hardware.json.
#include "win/hardware_probes.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "test_machine.h"
#include "win/last_error.h"

namespace {

// Writes the description straight into hardware.json at the machine root, replacing any earlier
// one; binary mode keeps the JSON bytes unchanged. The ASSERT inside this void helper returns only
// from the helper, so the calling test goes on.
void WriteHardware(const svtest::TestMachine& m, const std::string& json) {
  std::FILE* f = std::fopen((m.Root() + "/hardware.json").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(json.data(), 1, json.size(), f);
  std::fclose(f);
}

TEST(HardwareProbesTest, MemoryStatusFromTheDescription) {
  svtest::TestMachine m;
  win::MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  // With no hardware.json yet, the call fails and the missing file is reported through the last
  // error.
  EXPECT_FALSE(win::GlobalMemoryStatusEx(&status));  // nothing described
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);

  WriteHardware(m, R"({"memory": {"totalPhysical": 8589934592, "availablePhysical": 2147483648}})");
  ASSERT_TRUE(win::GlobalMemoryStatusEx(&status));
  EXPECT_EQ(status.ullTotalPhys, 8589934592ull);
  EXPECT_EQ(status.ullAvailPhys, 2147483648ull);
  // Load is the used share: 8 GiB total with 2 GiB available leaves 6 GiB used, and 6 / 8 = 75
  // percent.
  EXPECT_EQ(status.dwMemoryLoad, 75u);

  // A dwLength smaller than the structure is refused even though the description is valid.
  status.dwLength = 32;
  EXPECT_FALSE(win::GlobalMemoryStatusEx(&status));
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST(HardwareProbesTest, DiskGeometryByPhysicalDriveNumber) {
  svtest::TestMachine m;
  WriteHardware(m, R"({"physicalDisks": [
      {"number": 0, "cylinders": 2213, "tracksPerCylinder": 255, "sectorsPerTrack": 63,
       "bytesPerSector": 512},
      {"number": 1, "cylinders": 10, "tracksPerCylinder": 1, "sectorsPerTrack": 1,
       "bytesPerSector": 512, "geometryError": 21}]})");
  // A \\.\PHYSICALDRIVEn name opens the described disk whose number is n.
  win::HDEVICE d = win::CreateDeviceW(u"\\\\.\\PHYSICALDRIVE0", 0, 3, win::DEVICE_OPEN_EXISTING);
  ASSERT_NE(d, nullptr);
  win::DISK_GEOMETRY g{};
  win::DWORD returned = 0;
  // A 23-byte output buffer is one byte short of the 24-byte geometry record, so the call fails.
  EXPECT_FALSE(win::DeviceIoControl(d, win::IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, 23,
                                    &returned));
  EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
  // A control code other than the geometry request is answered as an unsupported function.
  EXPECT_FALSE(win::DeviceIoControl(d, 0x00560000, nullptr, 0, &g, sizeof g, &returned));
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_FUNCTION);
  ASSERT_TRUE(win::DeviceIoControl(d, win::IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g,
                                   sizeof g, &returned));
  // returned is the size of the whole record written.
  EXPECT_EQ(returned, 24u);
  EXPECT_EQ(g.Cylinders, 2213);
  EXPECT_EQ(g.MediaType, 12u);  // fixed media unless described otherwise
  EXPECT_EQ(g.TracksPerCylinder, 255u);
  EXPECT_EQ(g.SectorsPerTrack, 63u);
  EXPECT_EQ(g.BytesPerSector, 512u);
  EXPECT_TRUE(win::CloseDevice(d));

  // Device names match regardless of case. This disk carries geometryError, so opening it succeeds
  // and only the geometry request fails, with that code as the last error.
  d = win::CreateDeviceW(u"\\\\.\\PhysicalDrive1", 0, 3, win::DEVICE_OPEN_EXISTING);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(win::DeviceIoControl(d, win::IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g,
                                    sizeof g, &returned));
  EXPECT_EQ(win::GetLastError(), 21u);
  win::CloseDevice(d);

  // No disk 2 is described, a non-numeric drive number is not a disk, and a drive root is not a
  // physical drive; all three fail to open with file-not-found.
  for (const char16_t* missing : {u"\\\\.\\PhysicalDrive2", u"\\\\.\\PhysicalDriveX", u"C:\\"}) {
    EXPECT_EQ(win::CreateDeviceW(missing, 0, 3, win::DEVICE_OPEN_EXISTING), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
  }
}

// Sections this check does not cover, such as boards, are let through, and an empty error string
// means accepted. Each error names the file and the field path.
TEST(HardwareProbesTest, MalformedSectionsAreRefusedByFieldPath) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"boards": [], "memory": {"totalPhysical": 5, "availablePhysical": 4}})", ""},
      {R"({"memory": {"totalPhysical": "5", "availablePhysical": 4}})",
       "hardware.json: memory.totalPhysical: expected an unsigned integer"},
      {R"({"memory": {"totalPhysical": 5, "availablePhysical": 6}})",
       "hardware.json: memory.availablePhysical: larger than totalPhysical"},
      {R"({"memory": {"totalPhysical": 5, "availablePhysical": 1, "total": 1}})",
       "hardware.json: memory.total: unknown field"},
      {R"({"processors": {"count": -1}})", "hardware.json: processors.count: expected an unsigned integer"},
      {R"({"physicalDisks": [{"number": 0, "cylinders": 1, "tracksPerCylinder": 1,
           "sectorsPerTrack": 1}]})",
       "hardware.json: physicalDisks[0].bytesPerSector: missing"},
      {R"({"physicalDisks": {}})", "hardware.json: physicalDisks: expected an array"},
      {R"({"processors": {"count": 65}})", "hardware.json: processors.count: at most 64"},
  };
  // The JSON is streamed with each failure so the failing case can be identified.
  for (const Case& c : cases) EXPECT_EQ(win::DescribeProbeSections(c.json), c.error) << c.json;

  svtest::TestMachine m;
  // cases[2] has more available than total memory, so the probe refuses the whole description with
  // invalid-data.
  WriteHardware(m, cases[2].json);
  win::MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  EXPECT_FALSE(win::GlobalMemoryStatusEx(&status));
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_DATA);
}

}  // namespace
