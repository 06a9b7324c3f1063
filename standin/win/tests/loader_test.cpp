// Libraries by Windows name: lib<name>.so of the build, 126 and 127 as on
// Windows, and the fault hooks that make a present library look missing.
#include <gtest/gtest.h>

#include <cstring>

#include "test_machine.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/loader.h"

using namespace win;

namespace {

// Names are matched without regard to case and any folder in front of them is dropped. Names that
// are not a plain library name fail with module-not-found.
TEST(Loader, MapsWindowsNamesToLibrariesOfTheBuild) {
  svtest::TestMachine machine;
  struct Case {
    const char* name;
    DWORD error;  // 0: loads
  } cases[] = {
      {"vuzor.dll", 0},
      {"RIVIZ.DLL", 0},
      {"C:\\WINNT\\system32\\PSAPI.DLL", 0},  // the folder does not matter
      {"missing.dll", ERROR_MOD_NOT_FOUND},
      {"..", ERROR_MOD_NOT_FOUND},
      {"lib/../../evil.dll", ERROR_MOD_NOT_FOUND},
      {"a b.dll", ERROR_MOD_NOT_FOUND},
  };
  for (const auto& c : cases) {
    HMODULE module = LoadLibraryA(c.name);
    // A case loads exactly when its expected error is 0, and each loaded module is freed again.
    EXPECT_EQ(module != nullptr, c.error == 0) << c.name;
    if (module) {
      EXPECT_TRUE(FreeLibrary(module));
    } else {
      EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
  }
}

TEST(Loader, ResolvesFunctionsAndDataOrFailsWith127) {
  svtest::TestMachine machine;
  HMODULE riviz = LoadLibraryW(u"riviz.dll");
  ASSERT_NE(riviz, nullptr);
  EXPECT_NE(GetProcAddress(riviz, "RIviz_FileCabinetOpen"), nullptr);
  // GetProcAddress also resolves exported data: RIviz_NilFileInfo is read as a record with its
  // attributes at offset 68, as in the cabinet records.
  auto info = reinterpret_cast<const unsigned char*>(GetProcAddress(riviz, "RIviz_NilFileInfo"));
  ASSERT_NE(info, nullptr);
  DWORD attributes = 0;
  std::memcpy(&attributes, info + 68, 4);
  EXPECT_EQ(attributes & 0x3FF, 0u);  // the template's kind bits are clear
  // Because the low 10 bits are zero, a nonzero value means the template carries upper attribute
  // bits.
  EXPECT_NE(attributes, 0u);
  EXPECT_EQ(GetProcAddress(riviz, "RIviz_NoSuchEntry"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(riviz));
  // The first FreeLibrary dropped the last reference, so a second free and a lookup through the
  // stale handle both fail.
  EXPECT_FALSE(FreeLibrary(riviz));
  EXPECT_EQ(GetProcAddress(riviz, "RIviz_FileCabinetOpen"), nullptr);
}

TEST(Loader, FaultHooksMakeALibraryOrEntryMissing) {
  svtest::TestMachine machine;
  // With a count of 1 the fault fires on the next matching call only. The key is lower case while
  // the call spells PSAPI.DLL, so matching ignores case.
  fault::SetFault("LoadLibrary:psapi.dll", ERROR_MOD_NOT_FOUND, 1);
  EXPECT_EQ(LoadLibraryW(u"PSAPI.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  HMODULE psapi = LoadLibraryW(u"PSAPI.DLL");  // the fault fired once
  ASSERT_NE(psapi, nullptr);
  // Set without a count, the fault is still armed for the lookup below. It is keyed by entry name,
  // so EnumProcesses still resolves.
  fault::SetFault("GetProcAddress:EnumProcessModules", ERROR_PROC_NOT_FOUND);
  EXPECT_NE(GetProcAddress(psapi, "EnumProcesses"), nullptr);
  EXPECT_EQ(GetProcAddress(psapi, "EnumProcessModules"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  FreeLibrary(psapi);
}

TEST(Loader, ModuleHandleOfALoadedLibraryByItsName) {
  svtest::TestMachine machine;
  EXPECT_EQ(GetModuleHandleA("missing.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // Cases before this one in the process may hold the library still.
  const HMODULE held = GetModuleHandleA("riviz.dll");
  HMODULE riviz = LoadLibraryA("RIVIZ.DLL");
  ASSERT_NE(riviz, nullptr);
  EXPECT_EQ(GetModuleHandleA("riviz.dll"), riviz);
  EXPECT_EQ(GetModuleHandleA("C:\\WINNT\\system32\\Riviz.Dll"), riviz);
  EXPECT_TRUE(held == nullptr || held == riviz) << "a library held is loaded again as the same module";
  // Loading again returns the same handle and adds a reference, so freeing it leaves one
  // reference.
  HMODULE again = LoadLibraryA("riviz.dll");
  EXPECT_EQ(again, riviz);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_EQ(GetModuleHandleA("riviz.dll"), riviz) << "one reference is left";
  // The fault hides the loaded module from one GetModuleHandle call without touching its reference
  // count.
  fault::SetFault("GetModuleHandle:riviz.dll", ERROR_MOD_NOT_FOUND, 1);
  EXPECT_EQ(GetModuleHandleA("riviz.dll"), nullptr);
  EXPECT_TRUE(FreeLibrary(riviz));
  EXPECT_EQ(GetModuleHandleA("riviz.dll"), held) << "freed unless held before";
}

}  // namespace
