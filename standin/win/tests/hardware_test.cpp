// The hardware description, the disk-space and message calls over it, and
// the hardware layer and OS-abstraction libraries that answer from it.
#include "win/hardware.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "test_machine.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/loader.h"
#include "win/machine.h"
#include "win/sysinfo.h"

using namespace win;

namespace {

// One parse fills every recognized section, and unknown sections such as future are skipped. The
// memory section is accepted with content the probe check refuses, so this parser leaves it alone.
TEST(HardwareDescription, ReadsEveryKnownSectionAndIgnoresOthers) {
  HardwareDescription d;
  std::string error;
  ASSERT_TRUE(ParseHardwareDescription(R"({
    "platform": {"family": 2, "type": 7392, "cacheOption": 48000, "description": "7392qd"},
    "volumes": [{"number": 100, "label": "greetings"}, {"number": 101, "sizeMB": 9}],
    "drives": {"d:\\": {"freeBytes": 4096000000, "totalBytes": 8192000000}, "C:": {"freeBytes": 1,
               "totalBytes": 2, "bytesPerSector": 4096, "sectorsPerCluster": 1, "error": 21}},
    "boards": [{"pci": true, "slot": 11, "description": "TBX16-4", "family": 1}],
    "hal": {"acquireFails": false, "results": {"VUzor_cfgDetect": -5}},
    "raid": {"adapters": [{"card": 1304, "firmware": "1L37", "driver": "6.45.2.32"},
                          {"card": 13365, "firmware": "caf\u00e9 \u20ac"}]},
    "memory": {"whatever": "a later section"}, "future": [1, 2, 3]
  })", &d, &error)) << error;
  // platform and volumes are optional members that are present only when their section was in the
  // JSON.
  ASSERT_TRUE(d.platform);
  EXPECT_EQ(d.platform->family, 2u);
  EXPECT_EQ(d.platform->type, 7392u);
  EXPECT_EQ(d.platform->cacheOption, 48000u);
  EXPECT_EQ(d.platform->description, u"7392qd");
  ASSERT_EQ(d.volumes->size(), 2u);
  EXPECT_EQ((*d.volumes)[1].number, 101);
  EXPECT_EQ((*d.volumes)[1].sizeMB, 9u);
  // Drive keys are stored under an upper-case letter: "d:\\" becomes 'D' and "C:" becomes 'C', so
  // a root with or without the backslash names the same drive.
  EXPECT_EQ(d.drives.at('D').freeBytes, 4096000000ull);
  EXPECT_EQ(d.drives.at('D').bytesPerSector, 512u);   // default
  EXPECT_EQ(d.drives.at('D').sectorsPerCluster, 8u);  // default
  // A drive's error code is kept as data; the parse itself still succeeds.
  EXPECT_EQ(d.drives.at('C').error, 21u);
  EXPECT_EQ(d.boards.at(0).slot, 11);
  EXPECT_EQ(d.hal.results.at("VUzor_cfgDetect"), -5);
  ASSERT_EQ(d.raidAdapters.size(), 2u);
  EXPECT_EQ(d.raidAdapters[0].card, 1304u);
  EXPECT_EQ(d.raidAdapters[0].driver, u"6.45.2.32");
  // Strings are stored as UTF-16, and an optional string that is absent, such as the second
  // adapter's driver, is left empty.
  EXPECT_EQ(d.raidAdapters[1].firmware, u"caf\u00e9 \u20ac");  // both in the ANSI code page
  EXPECT_EQ(d.raidAdapters[1].driver, u"");
}

// Error messages carry the field path, with array indices in brackets and drive roots quoted.
// Numbers must be unsigned integers: a string, a negative value or a fraction is refused.
TEST(HardwareDescription, RefusesAMalformedFieldNamingIt) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {"{", "hardware.json: not valid JSON"},
      {"[1]", "hardware.json: expected an object of sections"},
      {R"({"platform": {"family": "1", "type": 2}})", "platform.family: expected an unsigned integer"},
      {R"({"platform": {"type": 2}})", "platform.family: missing"},
      {R"({"platform": {"family": 1, "type": 2, "famly": 1}})", "platform.famly: unknown field"},
      {R"({"platform": {"family": 1.5, "type": 2}})", "platform.family: expected an unsigned integer"},
      {R"({"volumes": {"number": 1}})", "volumes: expected an array"},
      {R"({"volumes": [{"number": 1}, {"number": 70000}]})", "volumes[1].number: at most 65535"},
      {R"({"drives": {"Q": {"freeBytes": 1, "totalBytes": 1}}})", "drives.Q: expected a drive root"},
      {R"({"drives": {"D:\\": {"freeBytes": -1, "totalBytes": 1}}})",
       "drives.\"D:\\\".freeBytes: expected an unsigned integer"},
      {R"({"drives": {"D:": {"freeBytes": 9, "totalBytes": 1}}})", "drives.\"D:\".freeBytes: larger than totalBytes"},
      {R"({"drives": {"D:": {"freeBytes": 1}}})", "drives.\"D:\".totalBytes: missing"},
      {R"({"drives": {"D:": {"freeBytes": 1, "totalBytes": 1, "bytesPerSector": 1000}}})",
       "drives.\"D:\".bytesPerSector: expected a power of two"},
      {R"({"boards": [{"description": 5}]})", "boards[0].description: expected a string"},
      {R"({"hal": {"results": {"VUzor_cfgNope": 1}}})", "hal.results.VUzor_cfgNope: unknown hardware layer entry"},
      {R"({"hal": {"acquireFails": 1}})", "hal.acquireFails: expected true or false"},
      {R"({"raid": [{"card": 1304}]})", "raid: expected an object"},
      {R"({"raid": {"adapters": [{"firmware": "1L37"}]}})", "raid.adapters[0].card: missing"},
      {R"({"raid": {"adapters": [{"card": 1304, "bios": "x"}]}})", "raid.adapters[0].bios: unknown field"},
      {R"({"raid": {"adapters": [{"card": 1304, "driver": "\u0100"}]}})",
       "raid.adapters[0].driver: expected text of the ANSI code page"},
  };
  for (const auto& c : cases) {
    HardwareDescription d;
    std::string error;
    EXPECT_FALSE(ParseHardwareDescription(c.json, &d, &error)) << c.json;
    // Only containment is checked, so the expected text need not be the whole message.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " -> " << error;
  }
}

// Fixture for calls that read hardware.json at call time. Describe overwrites the file, so a test
// can change the description between calls and the next call sees the new one.
class Hardware : public ::testing::Test {
 protected:
  void Describe(const std::string& json) {
    // trunc replaces the whole file, so a shorter description leaves no tail of the earlier one.
    std::ofstream(MachinePath("hardware.json"), std::ios::trunc) << json;
  }
  svtest::TestMachine machine;
};

TEST_F(Hardware, DiskSpaceComesFromTheDescriptionNeverTheHost) {
  Describe(R"({"drives": {
      "D:\\": {"freeBytes": 4096000000, "totalBytes": 8192000000},
      "E:\\": {"freeBytes": 70368744177664, "totalBytes": 70368744177664},
      "F:\\": {"freeBytes": 1, "totalBytes": 1, "error": 1117}}})");
  // The expected values come from the defaults: 512-byte sectors times 8 sectors give 4096-byte
  // clusters, so 4096000000 / 4096 = 1000000 free and 8192000000 / 4096 = 2000000 total.
  DWORD spc = 0, bps = 0, free = 0, total = 0;
  ASSERT_TRUE(GetDiskFreeSpaceW(u"D:\\", &spc, &bps, &free, &total));
  EXPECT_EQ(spc, 8u);
  EXPECT_EQ(bps, 512u);
  EXPECT_EQ(free, 1000000u);
  EXPECT_EQ(total, 2000000u);
  // The narrow variant, given a lower-case root without a backslash, reaches the same drive.
  ASSERT_TRUE(GetDiskFreeSpaceA("d:", &spc, &bps, &free, &total));
  EXPECT_EQ(free, 1000000u);
  // E: holds 70368744177664 bytes, which is 2^46. With 4096-byte clusters that is 2^34 clusters,
  // which does not fit in 32 bits, so the count is clamped.
  ASSERT_TRUE(GetDiskFreeSpaceW(u"E:\\", &spc, &bps, &free, &total));
  EXPECT_EQ(free, 0xFFFFFFFFu);  // 16 Gi clusters: more than the call can say
  ULONGLONG available = 0, size = 0, totalFree = 0;
  // The Ex variant accepts any path on the drive and reports bytes as 64-bit values, so nothing is
  // clamped.
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"E:\\Some\\Folder", &available, &size, &totalFree));
  EXPECT_EQ(available, 70368744177664ull);

  struct Case {
    const char16_t* root;
    DWORD error;
  } cases[] = {
      {u"C:\\", ERROR_NOT_READY},        // the machine has C: but does not describe it
      {u"Z:\\", ERROR_PATH_NOT_FOUND},   // no such drive
      {u"F:\\", 1117},                   // the description asks for this failure
      {u"D:\\Data", ERROR_INVALID_NAME}, // not a root
  };
  // Each failing root sets the last error its case lists.
  for (const auto& c : cases) {
    EXPECT_FALSE(GetDiskFreeSpaceW(c.root, &spc, &bps, &free, &total));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A malformed description makes the call fail with invalid-data even for the drive that was
  // described correctly before.
  Describe(R"({"drives": {"D:\\": {"freeBytes": "lots", "totalBytes": 1}}})");
  EXPECT_FALSE(GetDiskFreeSpaceW(u"D:\\", &spc, &bps, &free, &total));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST(SystemMessages, EndInALineEndAndFailForUnknownCodes) {
  char16_t wide[128];
  // 26 counts the 24 characters of the message plus CR and LF, without the terminating NUL.
  ASSERT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 21, 0, wide, 128, nullptr), 26u);
  EXPECT_EQ(std::u16string(wide), u"The device is not ready.\r\n");
  char narrow[8];
  // The message does not fit in 8 bytes, so the call returns 0 and sets insufficient-buffer.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 21, 0, narrow, sizeof narrow, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // An unknown code fails instead of producing any text.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 987654, 0, wide, 128, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

// The hardware layer, bound by name as its callers bind it.
class HardwareLayer : public Hardware {
 protected:
  using Acquire = void* (*)(std::uint32_t, std::uint32_t);
  using Release = void (*)(void*);
  using GetInfo = std::int32_t (*)(void*, void*);
  using GetVolumes = std::int32_t (*)(void*, std::uint32_t, void*);
  using Detect = std::int32_t (*)(void*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
  using GetBoards = std::int32_t (*)(void*, std::uint32_t, void*, std::uint32_t*);

  // vuzor.dll is loaded once per test and each entry is bound by its exported name. A missing
  // export leaves a null pointer, which the tests check before calling.
  HardwareLayer() : module(LoadLibraryW(u"vuzor.dll")) {
    acquire = reinterpret_cast<Acquire>(GetProcAddress(module, "VUzor_cfgAcquireInterface"));
    release = reinterpret_cast<Release>(GetProcAddress(module, "VUzor_cfgReleaseInterface"));
    getInfo = reinterpret_cast<GetInfo>(GetProcAddress(module, "VUzor_cfgPlatformGetInfo"));
    getVolumes = reinterpret_cast<GetVolumes>(GetProcAddress(module, "VUzor_cfgPlatformGetVolConfig"));
    detect = reinterpret_cast<Detect>(GetProcAddress(module, "VUzor_cfgDetect"));
    getBoards = reinterpret_cast<GetBoards>(GetProcAddress(module, "VUzor_cfgGetBoardInfo"));
  }
  // Unloads the library the constructor loaded.
  ~HardwareLayer() override { FreeLibrary(module); }
  // Copies 4 bytes at offset through memcpy, which avoids casting to a possibly misaligned
  // pointer; the value comes out in host byte order.
  static std::uint32_t U32(const unsigned char* record, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
  }
  static std::uint16_t U16(const unsigned char* record, std::size_t offset) {
    std::uint16_t v;
    std::memcpy(&v, record + offset, 2);
    return v;
  }

  HMODULE module;
  Acquire acquire;
  Release release;
  GetInfo getInfo;
  GetVolumes getVolumes;
  Detect detect;
  GetBoards getBoards;
};

TEST_F(HardwareLayer, FillsTheRecordsAtTheirOffsets) {
  ASSERT_TRUE(acquire && release && getInfo && getVolumes && detect && getBoards);
  Describe(R"({"platform": {"family": 1, "type": 5317, "cacheOption": 65000},
    "volumes": [{"number": 100}, {"number": 101}],
    "boards": [{"pci": true, "slot": 11, "description": "TBX96", "family": 2},
               {"pci": false, "description": "DTI/480SC", "family": 3}]})");
  void* h = acquire(0, 0);
  ASSERT_NE(h, nullptr);
  // Prefilled with 0xEE so that bytes the call does not write stay recognizable.
  unsigned char info[688];
  std::memset(info, 0xEE, sizeof info);
  ASSERT_EQ(getInfo(h, info), 0);
  // Platform record: family at offset 4, type at 12 and cacheOption at 676 of the 688-byte record.
  EXPECT_EQ(U32(info, 4), 1u);
  EXPECT_EQ(U32(info, 12), 5317u);
  EXPECT_EQ(U32(info, 676), 65000u);

  // Volume table: the count is at offset 4, then come 96-byte entries from offset 8, each starting
  // with its 16-bit number.
  unsigned char table[1448] = {};
  ASSERT_EQ(getVolumes(h, 0, table), 0);
  EXPECT_EQ(U32(table, 4), 2u);
  EXPECT_EQ(U16(table, 8), 100);
  EXPECT_EQ(U16(table, 8 + 96), 101);
  // With no results override in the description, detect returns 0.
  EXPECT_EQ(detect(h, 7, 0, 0, 0), 0);

  std::uint32_t count = 0;
  // A null buffer is a size query: the call returns a nonzero code and stores the board count, and
  // the caller then supplies count times 108 bytes.
  EXPECT_EQ(getBoards(h, 0, nullptr, &count), 34803);
  ASSERT_EQ(count, 2u);
  unsigned char boards[2 * 108];
  ASSERT_EQ(getBoards(h, 0, boards, &count), 0);
  // Each board record is 108 bytes: the pci flag is a 32-bit value at 16 (1 for true), slot is
  // 16-bit at 24, description is NUL-terminated UTF-16 at 40 and family is at 104. The second
  // board has pci false, so its flag reads 0.
  EXPECT_EQ(U32(boards, 16), 1u);
  EXPECT_EQ(U16(boards, 24), 11);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(boards + 40)), u"TBX96");
  EXPECT_EQ(U32(boards, 104), 2u);
  EXPECT_EQ(U32(boards + 108, 16), 0u);
  EXPECT_EQ(U32(boards + 108, 104), 3u);
  release(h);
  // A released handle is refused; h is not used after this.
  EXPECT_EQ(getInfo(h, info), 34801);  // released
}

TEST_F(HardwareLayer, FailsAsTheDescriptionAsks) {
  ASSERT_TRUE(acquire && release && getInfo && detect && getBoards);
  // With acquireFails set, acquire returns null and there is no handle to release.
  Describe(R"({"hal": {"acquireFails": true}})");
  EXPECT_EQ(acquire(0, 0), nullptr);
  // hal.results sets the return code of the named entries only. Entries not listed, such as
  // getBoards, still answer from the description.
  Describe(R"({"volumes": [], "hal": {"results": {"VUzor_cfgPlatformGetInfo": 5,
                                                   "VUzor_cfgDetect": 77}}})");
  void* h = acquire(0, 0);
  ASSERT_NE(h, nullptr);
  unsigned char info[688];
  EXPECT_EQ(getInfo(h, info), 5);
  EXPECT_EQ(detect(h, 7, 0, 0, 0), 77);
  std::uint32_t count = 9;
  // count starts at 9 to show that the call overwrites it.
  EXPECT_EQ(getBoards(h, 0, nullptr, &count), 0);  // no boards: nothing more to ask
  EXPECT_EQ(count, 0u);
  release(h);
  // A description the parser refuses also makes acquire fail.
  Describe(R"({"platform": {"family": "x"}})");
  EXPECT_EQ(acquire(0, 0), nullptr);
}

// The OS-abstraction library's cabinets are folders under kord/<volume>.
TEST_F(Hardware, CabinetsAreFoldersOfListedVolumes) {
  // Only volume 100 is listed, so only that volume's cabinets can be opened.
  Describe(R"({"volumes": [{"number": 100}]})");
  HMODULE riviz = LoadLibraryW(u"riviz.dll");
  ASSERT_NE(riviz, nullptr);
  // Fid and Client are passed by value as the entries take them; toFid stores the volume number in
  // v.
  struct Fid { std::uint32_t v, n, g; };
  struct Client { std::uint32_t a, b; };
  auto toFid = reinterpret_cast<std::uint32_t (*)(const char16_t*, Fid, Fid*)>(
      GetProcAddress(riviz, "RIviz_UtilStrToFID"));
  auto open = reinterpret_cast<std::uint32_t (*)(const char16_t*, std::uint32_t, std::uint32_t, Client, void**)>(
      GetProcAddress(riviz, "RIviz_FileCabinetOpen"));
  auto create = reinterpret_cast<std::uint32_t (*)(void**, std::uint32_t, Client, void*)>(
      GetProcAddress(riviz, "RIviz_FileCabinetCreate"));
  auto close = reinterpret_cast<std::uint32_t (*)(void**, std::uint32_t)>(
      GetProcAddress(riviz, "RIviz_FileCabinetClose"));
  ASSERT_TRUE(toFid && open && create && close);

  Fid fid{};
  // A bare volume path resolves with v = 100, while a cabinet path inside it fails until that
  // cabinet has been created.
  EXPECT_EQ(toFid(u"\\100", {}, &fid), 0u);
  EXPECT_EQ(fid.v, 100u);
  EXPECT_EQ(toFid(u"\\100\\greet", {}, &fid), 1002u);
  void* cabinet = nullptr;
  // "_F" followed by a volume number opens that volume; 101 is not listed and is refused.
  EXPECT_EQ(open(u"_F101", 0x80000000u, 0, {}, &cabinet), 1002u);  // not listed
  ASSERT_EQ(open(u"_F100", 0x80000000u, 0, {}, &cabinet), 0u);

  // Builds a 692-byte info record with type at 0, attributes at 68 and the NUL-terminated UTF-16
  // name at 86. The attributes are 0xABC00000 | 1021 = 0xABC003FD, whose low 10 bits hold 1021 as
  // the kind.
  auto info = [](std::uint32_t type, std::u16string name) {
    std::vector<unsigned char> record(692, 0);
    std::uint32_t attributes = 0xABC00000u | 1021;
    std::memcpy(record.data(), &type, 4);
    std::memcpy(record.data() + 68, &attributes, 4);
    std::memcpy(record.data() + 86, name.c_str(), (name.size() + 1) * 2);
    return record;
  };
  // Type 64 creates the cabinet. A second create with the same name is refused as existing, and
  // type 65 is refused with another code and creates nothing, as checked below.
  auto level = info(64, u"greet");
  ASSERT_EQ(create(&cabinet, 0, {}, level.data()), 0u);
  EXPECT_EQ(create(&cabinet, 0, {}, level.data()), 1003u);  // exists
  EXPECT_EQ(create(&cabinet, 0, {}, info(65, u"x").data()), 1005u);
  // Names that are empty, .. or contain either slash are refused.
  for (const char16_t* bad : {u"..", u"a/b", u"a\\b", u""})
    EXPECT_EQ(create(&cabinet, 0, {}, info(64, bad).data()), 1006u);
  // close takes the address of the handle and clears it, so a second close on the cleared handle
  // fails.
  EXPECT_EQ(close(&cabinet, 0), 0u);
  EXPECT_EQ(cabinet, nullptr);
  EXPECT_EQ(close(&cabinet, 0), 1004u);

  EXPECT_EQ(toFid(u"\\100\\greet", {}, &fid), 0u);
  // The created cabinet is a folder holding a .cabinet marker that records the attributes in
  // lower-case hex and the kind.
  std::ifstream marker(MachinePath("kord/100/greet/.cabinet"));
  std::string text;
  std::getline(marker, text);
  EXPECT_EQ(text, "attributes=0xabc003fd kind=1021");
  EXPECT_FALSE(std::filesystem::exists(MachinePath("kord/100/x")));
  FreeLibrary(riviz);
}

}  // namespace
