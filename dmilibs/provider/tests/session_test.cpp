// The session, configuration and language calls, the default node, the
// indication callbacks, the stubs, and where the two files live.
#include <gtest/gtest.h>

#include <functional>

#include "dmi_fixture.h"
#include "win/clock.h"
#include "win/fault.h"
#include "win/file_io.h"
#include "win/last_error.h"

namespace {

class DmiSessionTest : public dmitest::DmiTest {};

std::string Text(const DmiString_t* s) { return s && s->body ? s->body : "<null>"; }

TEST_F(DmiSessionTest, WrongHandlesAreRefusedAndLoggedByName) {
  DmiComponentList_t* components = nullptr;
  DmiGroupList_t* groups = nullptr;
  DmiString_t* language = nullptr;
  struct Case {
    const char* call;
    std::function<DmiErrorStatus_t()> run;
  } cases[] = {
      {"DmiListComponents",
       [&] { return DmiListComponents(1, DMI_FIRST, 0, 0, 0, 0, &components); }},
      {"DmiListGroups", [&] { return DmiListGroups(2, DMI_FIRST, 0, 0, 0, 1, 0, &groups); }},
      {"DmiGetConfig", [&] { return DmiGetConfig(3, &language); }},
      {"DmiDeleteComponent", [&] { return DmiDeleteComponent(4, 1); }},
      {"DmiUnregister", [&] { return DmiUnregister(5); }},
  };
  int handle = 1;
  for (const auto& c : cases) {
    NewLogLines();
    EXPECT_EQ(c.run(), 515u) << c.call;
    EXPECT_EQ(NewLogLines(),
              std::vector<std::string>{"Invalid session handle " + std::to_string(handle++) +
                                       " in " + c.call + "()"});
  }
  EXPECT_EQ(components, nullptr);
  // Registering again answers the same handle and reloads the file.
  DmiHandle_t again = 0;
  ASSERT_EQ(DmiRemoteRegister(&again, nullptr), 0u);
  EXPECT_EQ(again, 47802u);
  // After unregistering, a call with the handle opens the database itself.
  InstallFixture("component.mif");
  ASSERT_EQ(DmiUnregister(handle_), 0u);
  EXPECT_EQ(ListIds(), std::vector<DmiId_t>{1});
}

TEST_F(DmiSessionTest, ReportsVersionConfigurationAndTheOneLanguage) {
  EXPECT_EQ(DmiGetVersion(handle_, nullptr, nullptr, nullptr), 0u);
  DmiString_t *level = nullptr, *description = nullptr;
  DmiFileTypeList_t* types = nullptr;
  ASSERT_EQ(DmiGetVersion(handle_, &level, &description, &types), 0u);
  EXPECT_EQ(Text(level), "DMI 2.0");
  EXPECT_EQ(Text(description), "Intel DMI Service Provider (Win32) V2.32");
  ASSERT_EQ(types->size, 1u);
  EXPECT_EQ(types->list[0], DMI_MIF_FILE_NAME);
  DmiFreeString(level, nullptr);
  DmiFreeString(description, nullptr);
  DmiFreeFileTypeList(types);

  DmiString_t* language = nullptr;
  ASSERT_EQ(DmiGetConfig(handle_, &language), 0u);
  EXPECT_EQ(Text(language), "en|US|iso8859-1");
  DmiStringList_t* languages = nullptr;
  ASSERT_EQ(DmiListLanguages(handle_, 0, 12345, &languages), 0u);
  ASSERT_EQ(languages->size, 1u);
  EXPECT_EQ(Text(languages->list[0]), "en|US|iso8859-1");
  DmiFreeStringList(languages, nullptr);

  NewLogLines();
  EXPECT_EQ(DmiSetConfig(handle_, language), 522u);
  DmiStringList_t* errors = reinterpret_cast<DmiStringList_t*>(8);
  EXPECT_EQ(DmiAddLanguage(handle_, nullptr, 1, &errors), 522u);
  EXPECT_EQ(errors, nullptr);
  EXPECT_EQ(DmiDeleteLanguage(handle_, language, 1), 522u);
  EXPECT_EQ(DmiAddGroup(handle_, nullptr, 1, nullptr, &errors), 514u);
  EXPECT_EQ(DmiDeleteGroup(handle_, 1, 1), 514u);
  EXPECT_EQ(NewLogLines(),
            (std::vector<std::string>{"Unimplemented function DmiSetConfig() was called",
                                      "Unimplemented function DmiAddLanguage() was called",
                                      "Unimplemented function DmiDeleteLanguage() was called",
                                      "Unimplemented function DmiAddGroup() was called",
                                      "Unimplemented function DmiDeleteGroup() was called"}));
  DmiFreeString(language, nullptr);
}

TEST_F(DmiSessionTest, DefaultNodeMustBeTheLocalOne) {
  NewLogLines();
  EXPECT_EQ(DmiSetDefaultNode(nullptr, nullptr), 514u);
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"DmiSetDefaultNode called with node = NULL"});
  int status = 0;
  DmiNodeAddress_t* remote = DmiNewNodeAddress("host7", "dce", "tcp", nullptr, &status);
  EXPECT_EQ(DmiSetDefaultNode(remote, nullptr), 514u);
  EXPECT_EQ(NewLogLines(),
            (std::vector<std::string>{"DmiSetDefaultNode() called with address='host7', rpc='dce', "
                                      "transport='tcp'",
                                      "Non-local node addresses are not supported"}));
  DmiNodeAddress_t* local = DmiNewNodeAddress("", "LOCAL", nullptr, nullptr, &status);
  DmiNodeAddress_t* previous = nullptr;
  ASSERT_EQ(DmiSetDefaultNode(local, &previous), 0u);
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(Text(previous->rpc), "local");
  EXPECT_EQ(Text(previous->address), "");
  DmiFreeNodeAddress(previous, nullptr);
  DmiFreeNodeAddress(local, nullptr);
  DmiFreeNodeAddress(remote, nullptr);
}

// What the callbacks saw.
struct Seen {
  std::vector<std::string> calls;
};
Seen seen;

DmiBoolean_t OnAdded(DmiHandle_t handle, DmiNodeAddress_t* sender, DmiComponentInfo_t* info) {
  seen.calls.push_back("added " + std::to_string(handle) + " " + Text(sender->rpc) + " " +
                       std::to_string(info->id) + " " + Text(info->name) + " [" +
                       Text(info->pragma) + "] " + std::to_string(info->exactLanguage));
  return 1;
}
DmiBoolean_t OnAddedToo(DmiHandle_t, DmiNodeAddress_t*, DmiComponentInfo_t* info) {
  seen.calls.push_back("second " + std::to_string(info->id));
  return 1;
}
DmiBoolean_t OnDeleted(DmiHandle_t handle, DmiNodeAddress_t* sender, DmiId_t id) {
  seen.calls.push_back("deleted " + std::to_string(handle) + " " + Text(sender->rpc) + " " +
                       std::to_string(id));
  return 1;
}

TEST_F(DmiSessionTest, IndicationCallbacksAreSwappedEntryByEntry) {
  seen = {};
  DmiIndicationFuncs_t mine{}, old{};
  mine.componentAdded = OnAdded;
  mine.componentDeleted = OnDeleted;
  ASSERT_EQ(DmiSetIndicationCallbacks(&mine, &old), 0u);
  // A table whose componentAdded is null keeps the installed one.
  DmiIndicationFuncs_t none{}, kept{};
  kept.componentAdded = OnAddedToo;  // must stay untouched: its new entry is null
  ASSERT_EQ(DmiSetIndicationCallbacks(&none, &kept), 0u);
  EXPECT_EQ(kept.componentAdded, OnAddedToo);

  DmiId_t id = InstallFixture("patch.mif");
  ASSERT_EQ(DmiDeleteComponent(handle_, id), 0u);
  EXPECT_EQ(seen.calls,
            (std::vector<std::string>{"added 47802 local 1 Sonavault Service Update 2 [] 1",
                                      "deleted 47802 local 1"}));

  DmiIndicationFuncs_t swap{}, previous{};
  swap.componentAdded = OnAddedToo;
  ASSERT_EQ(DmiSetIndicationCallbacks(&swap, &previous), 0u);
  EXPECT_EQ(previous.componentAdded, OnAdded);
  EXPECT_EQ(previous.componentDeleted, nullptr);  // not asked for: left as it was

  NewLogLines();
  EXPECT_EQ(DmiSetIndicationCallbacks(nullptr, &previous), 514u);
  ASSERT_EQ(DmiSetIndicationCallbacks(&swap, nullptr), 0u);
  std::string log = machine_.ReadFile(dmitest::kLogPath);
  EXPECT_NE(log.find("\nDmiSetIndicationCallbacks indicationFuncs = NULL\r\n"), std::string::npos);
  EXPECT_NE(log.find("\nDmiSetIndicationCallbacks oldIndicationFuncs = NULL\r\n"),
            std::string::npos);
}

TEST_F(DmiSessionTest, StubsLogTheirNameAndFail) {
  NewLogLines();
  int status = 0;
  DmiDataUnion_t* value = nullptr;
  EXPECT_EQ(DmiGetAttribute(handle_, 1, 1, 1, nullptr, &value), 514u);
  EXPECT_EQ(DmiCopyString(nullptr, nullptr, nullptr), 514u);
  EXPECT_EQ(DmiDupGroupList(nullptr, nullptr), 514u);
  EXPECT_EQ(DmiNewAttributeData(nullptr, &status), nullptr);
  EXPECT_EQ(DmiFreeRowRequest(nullptr, nullptr), 514u);
  EXPECT_EQ(NewLogLines(), (std::vector<std::string>{
                               "DmiGetAttribute unimplemented", "DmiCopyString unimplemented",
                               "DmiDupGroupList unimplemented", "DmiNewAttributeData unimplemented",
                               "DmiFreeRowRequest unimplemented"}));
}

// The log and the drive are the machine's, as Windows shows them: a log that
// another opener holds for itself takes no line until it lets go (the
// paths built anew close the provider's own handle), and a drive whose root
// cannot be read gives no sector size.
TEST_F(DmiSessionTest, TheLogAndTheDriveAreReachedThroughTheWindowsFileCalls) {
  DmiDataUnion_t* value = nullptr;
  EXPECT_EQ(DmiGetAttribute(handle_, 1, 1, 1, nullptr, &value), 514u);  // logs: the file is there
  ASSERT_EQ(Reopen(), 0u);
  NewLogLines();
  win::HANDLE held = win::CreateFileW(u"C:\\sonavault\\DMI\\DMI.log", win::GENERIC_READ, 0, nullptr,
                                      win::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, win::INVALID_HANDLE_VALUE) << win::GetLastError();
  win::SetLastError(win::ERROR_FILE_EXISTS);
  EXPECT_EQ(DmiCopyString(nullptr, nullptr, nullptr), 514u);
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_EXISTS) << "logging keeps the caller's last error";
  EXPECT_TRUE(NewLogLines().empty());
  EXPECT_TRUE(win::CloseHandle(held));
  EXPECT_EQ(DmiDupGroupList(nullptr, nullptr), 514u);
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"DmiDupGroupList unimplemented"});

  win::fault::SetFault("GetFileAttributes", win::ERROR_NOT_READY);
  EXPECT_EQ(Reopen(), 525u);
  win::fault::ClearFaults();
  EXPECT_EQ(NewLogLines(),
            std::vector<std::string>{"Cannot determine sector size on DMI database drive (Win32 rc=21)"});
  EXPECT_EQ(Reopen(), 0u);
}

// The files live under the folder named by the setup key's "Log Directory".
class DmiLogDirectoryTest : public ::testing::Test {
 protected:
  svtest::TestMachine machine_;
};

TEST_F(DmiLogDirectoryTest, FilesFollowTheConfiguredFolder) {
  win::SetSleepForTest([](win::DWORD) {});
  struct Case {
    const char* reg;
    const char* dat;
  } cases[] = {
      {"\"Log Directory\"=\"D:\\\\Orvane\\\\Logs\\\\\"", "D:\\Orvane\\Logs\\DMI\\DMI.dat"},
      {"\"Log Directory\"=dword:00000001", "C:\\sonavault\\DMI\\DMI.dat"},  // not a string
  };
  for (const auto& c : cases) {
    machine_.ImportReg(std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Setup]\r\n") +
                       c.reg + "\r\n");
    DmiHandle_t handle = 0;
    ASSERT_EQ(DmiRegister(&handle), 0u) << c.dat;
    EXPECT_TRUE(machine_.Exists(c.dat)) << c.dat;
    DmiUnregister(handle);
  }
  // A folder so long that the file's path would not fit is refused.
  machine_.ImportReg(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Setup]\r\n"
      "\"Log Directory\"=\"C:\\\\" +
      std::string(250, 'a') + "\\\\\"\r\n");
  DmiHandle_t handle = 0;
  EXPECT_EQ(DmiRegister(&handle), 525u);
}

}  // namespace
