// checkComputerNameStatus: the nine names of the engine walked in order,
// the first one out of sync ending the walk, and the unreadable names.
#include <functional>

#include <gtest/gtest.h>

#include "precheck_machine.h"
#include "vettora/codes.h"
#include "vettora/precheck_exports.h"

namespace vettora {
namespace {

using vettora_test::PrecheckMachine;
using Lines = std::vector<std::string>;

constexpr char16_t kBackup[] = u"SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database";
constexpr char16_t kVorn[] = u"SOFTWARE\\ODBC\\ODBC.INI\\vorn";
constexpr char16_t kDatabase[] = u"SOFTWARE\\Orvane\\Database";
constexpr char16_t kService[] = u"SYSTEM\\CurrentControlSet\\Services\\ASANYs_SRV1_SQLANY";
constexpr char16_t kEventSource[] =
    u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ASANYs_SRV1_SQLANY";
constexpr char16_t kSecondClass[] =
    u"SYSTEM\\CurrentControlSet\\Services\\vxsm\\SecondClass\\ASANYs_SRV1_SQLANY";
constexpr char16_t kShutdown[] = u"SOFTWARE\\Orvane\\Base\\Shutdown\\ASANYs_SRV1_SQLANY";

// The byte size counts the terminating null. For "SRV1" that is (4+1)*2 = 10 bytes.
void SetText(const PrecheckMachine& m, const std::u16string& key, const std::u16string& name,
             const std::u16string& text) {
  m.SetValue(key, name, win::REG_SZ, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

// Creates an empty key, for the items that only need their key to exist. A failed ASSERT returns
// from this helper only, not from the test.
void CreateKey(const std::u16string& key) {
  win::HKEY h = nullptr;
  ASSERT_EQ(win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                 win::KEY_ALL_ACCESS, nullptr, &h, nullptr),
            0);
  win::RegCloseKey(h);
}

void DeleteValue(const std::u16string& key, const std::u16string& name) {
  win::HKEY h = nullptr;
  ASSERT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_ALL_ACCESS, &h), 0);
  ASSERT_EQ(win::RegDeleteValueW(h, name.c_str()), 0);
  win::RegCloseKey(h);
}

// RegDeleteTreeW removes the key with all its subkeys. Deleting kService therefore also removes
// its Parameters subkey.
void DeleteKey(const std::u16string& key) {
  ASSERT_EQ(win::RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str()), 0);
}

// A server named SRV1 whose engine names all carry its name.
void DescribeSyncedServer(const PrecheckMachine& m) {
  // Every engine name is the computer name SRV1 followed by "_SQLANY". The last three keys only
  // have to exist.
  SetText(m, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName",
          u"SRV1");
  SetText(m, kBackup, u"DatabaseName", u"SRV1_SQLANY");
  SetText(m, kVorn, u"EngineName", u"SRV1_SQLANY");
  SetText(m, kDatabase, u"DBParameters", u"-c 8M -n SRV1_SQLANY -x tcpip");
  SetText(m, kService, u"DisplayName", u"Adaptive Server Anywhere - SRV1_SQLANY");
  SetText(m, std::u16string(kService) + u"\\Parameters", u"Parameters", u"-c 8M -n SRV1_SQLANY");
  CreateKey(kEventSource);
  CreateKey(kSecondClass);
  CreateKey(kShutdown);
}

// The index matches the item. An empty entry means the item logs no value line: those are items 3
// and 6 to 8, which are key-existence checks. Item 2 is logged as DBParameter, though the value is
// named DBParameters.
const Lines kValueLines = {
    "I SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database DatabaseName = SRV1_SQLANY",
    "I SOFTWARE\\ODBC\\ODBC.INI\\vorn EngineName = SRV1_SQLANY",
    "I SOFTWARE\\Orvane\\Database DBParameter = -c 8M -n SRV1_SQLANY -x tcpip",
    "",
    "I CurrentControlSet DisplayName = Adaptive Server Anywhere - SRV1_SQLANY",
    "I CurrentControlSet\\Parameters Parameters = -c 8M -n SRV1_SQLANY",
    "",
    "",
    "",
};
// One line per item, in walk order, logged when that item matches the computer name.
const Lines kInSync = {
    "I BackUpDataBaseName in sync with Computer Name.",
    "I VornEngineDataBaseName in sync with Computer Name.",
    "I DBParameter in sync with Computer Name.",
    "I SQLANYWHERE Service Name in sync with Computer Name",
    "I CurrentControlSet DisplayName in sync with Computer Name.",
    "I CurrentControlSet Parameters in sync with Computer Name.",
    "I SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application in sync with Computer Name",
    "I SYSTEM\\CurrentControlSet\\vxsm\\SecondClass in sync with Computer Name",
    "I SOFTWARE\\Orvane\\Base\\Shutdown in sync with Computer Name",
};
// The same nine items in the same order, each used only for the item that ends the walk.
const Lines kOutOfSync = {
    "I BackUpDataBaseName out of sync with Computer Name.",
    "I VornEngineDataBaseName out of sync with Computer Name.",
    "I DBParameter out of sync with Computer Name.",
    "I SQLANYWHERE Service Name out of sync with Computer Name",
    "I CurrentControlSet DisplayName out of sync with Computer Name.",
    "I CurrentControlSet Parameters out of sync with Computer Name.",
    "I SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application out of sync with Computer Name",
    "I SYSTEM\\CurrentControlSet\\Services\\vxsm\\SecondClass out of sync with Computer Name",
    "I SOFTWARE\\Orvane\\Base\\Shutdown out of sync with Computer Name",
};

const Lines kOpening = {"I Checking if System is in sync with ComputerName.",
                        "I Computer Name = SRV1"};

// The lines of a walk that finds items 0 .. last-1 in sync and reads item
// `last` (its value line when it has one).
Lines WalkUpTo(std::size_t last, const std::string& lastValueLine) {
  // For example, WalkUpTo(2, "X") gives the two opening lines, then the value line and in-sync
  // line of items 0 and 1, then X: 2 + 4 + 1 = 7 lines.
  Lines lines = kOpening;
  for (std::size_t i = 0; i < last; ++i) {
    if (!kValueLines[i].empty()) lines.push_back(kValueLines[i]);
    lines.push_back(kInSync[i]);
  }
  if (!lastValueLine.empty()) lines.push_back(lastValueLine);
  return lines;
}

// The flag starts at 1 to show that a full in-sync walk writes 0.
TEST(ComputerNameStatusTest, AllNineInSync) {
  PrecheckMachine machine;
  DescribeSyncedServer(machine);
  std::int16_t flag = 1;
  EXPECT_EQ(checkComputerNameStatus(&flag), PRECHECK_SUCCESS);
  EXPECT_EQ(flag, 0);
  // All nine items are walked and no trailing value line follows.
  Lines expected = WalkUpTo(9, "");
  expected.push_back("I System is in sync with ComputerName = SRV1.");
  EXPECT_EQ(machine.PrecheckLines(), expected);
}

TEST(ComputerNameStatusTest, TheFirstNameOutOfSyncEndsTheWalk) {
  struct Case {
    const char* what;
    std::size_t item;
    std::function<void(const PrecheckMachine&)> change;
    std::string valueLine;  // the changed item's value line, if it has one
  };
  // Item 0 appears twice: a differently cased name and a name that only contains the engine name
  // both count as out of sync. The comparison is case-sensitive and whole-text.
  const Case cases[] = {
      {"backup name in another case", 0,
       [](auto& m) { SetText(m, kBackup, u"DatabaseName", u"Srv1_Sqlany"); },
       "I SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database DatabaseName = Srv1_Sqlany"},
      {"backup name only containing E", 0,
       [](auto& m) { SetText(m, kBackup, u"DatabaseName", u"X SRV1_SQLANY"); },
       "I SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database DatabaseName = X SRV1_SQLANY"},
      {"engine name of the old computer", 1,
       [](auto& m) { SetText(m, kVorn, u"EngineName", u"OLDNAME_SQLANY"); },
       "I SOFTWARE\\ODBC\\ODBC.INI\\vorn EngineName = OLDNAME_SQLANY"},
      {"engine options", 2,
       [](auto& m) { SetText(m, kDatabase, u"DBParameters", u"-c 8M -n OLDNAME_SQLANY"); },
       "I SOFTWARE\\Orvane\\Database DBParameter = -c 8M -n OLDNAME_SQLANY"},
      {"service key", 3, [](auto&) { DeleteKey(kService); }, ""},
      {"display name", 4,
       [](auto& m) {
         SetText(m, kService, u"DisplayName", u"Adaptive Server Anywhere - OLDNAME_SQLANY");
       },
       "I CurrentControlSet DisplayName = Adaptive Server Anywhere - OLDNAME_SQLANY"},
      {"service parameters", 5,
       [](auto& m) {
         // The lower-case name also fails, so the parameters item compares with case as well.
         SetText(m, std::u16string(kService) + u"\\Parameters", u"Parameters", u"-n srv1_sqlany");
       },
       "I CurrentControlSet\\Parameters Parameters = -n srv1_sqlany"},
      {"event-log source", 6, [](auto&) { DeleteKey(kEventSource); }, ""},
      {"service manager class", 7, [](auto&) { DeleteKey(kSecondClass); }, ""},
      {"shutdown key", 8, [](auto&) { DeleteKey(kShutdown); }, ""},
  };
  // Each case gets a fresh machine and a fresh synced server, so one case's change never reaches
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrecheckMachine machine;
    DescribeSyncedServer(machine);
    c.change(machine);
    // The flag starts at 0 to show that the walk writes 1.
    std::int16_t flag = 0;
    EXPECT_EQ(checkComputerNameStatus(&flag), PRECHECK_SUCCESS);
    EXPECT_EQ(flag, 1);
    // The expected log is the walk up to the changed item, its value line, its out-of-sync line
    // and the closing line, and nothing after. The items past the changed one are never read.
    Lines expected = WalkUpTo(c.item, c.valueLine);
    expected.push_back(kOutOfSync[c.item]);
    expected.push_back("I System is out of sync with ComputerName = SRV1.");
    EXPECT_EQ(machine.PrecheckLines(), expected);
  }
}

// Two log shapes appear here. A key that cannot be opened gives return value 10000 with no error
// line. A value that cannot be read gives 10001, preceded by an error line carrying the Win32
// code: 2 for a missing value, 234 for more data than the buffer holds.
TEST(ComputerNameStatusTest, ANameThatCannotBeReadAnswers10022) {
  struct Case {
    const char* what;
    std::size_t item;
    std::function<void(const PrecheckMachine&)> change;
    Lines failure;
  };
  const Case cases[] = {
      {"no backup configuration",
       0,
       [](auto&) { DeleteKey(kBackup); },
       {"I Unable to extract SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database DatabaseName, "
        "return value = 10000"}},
      {"engine name longer than its 126 bytes",
       1,
       [](auto& m) { SetText(m, kVorn, u"EngineName", std::u16string(63, u'N')); },
       {"E PreCheck failed to get value \"EngineName\" from registry key "
        "\"SOFTWARE\\ODBC\\ODBC.INI\\vorn\" due to error code 234.",
        "I Unable to extract SOFTWARE\\ODBC\\ODBC.INI\\vorn EngineName, return value = 10001"}},
      {"no engine options",
       2,
       [](auto&) { DeleteValue(kDatabase, u"DBParameters"); },
       {"E PreCheck failed to get value \"DBParameters\" from registry key "
        "\"SOFTWARE\\Orvane\\Database\" due to error code 2.",
        "I Unable to extract SOFTWARE\\Orvane\\Database DBParameters, return value = 10001"}},
      {"no display name",
       4,
       [](auto&) { DeleteValue(kService, u"DisplayName"); },
       {"E PreCheck failed to get value \"DisplayName\" from registry key "
        "\"SYSTEM\\CurrentControlSet\\Services\\ASANYs_SRV1_SQLANY\" due to error code 2.",
        "I Unable to extract CurrentControlSet\\Services DisplayName, return value = 10001"}},
      {"no parameters key",
       5,
       [](auto&) { DeleteKey(std::u16string(kService) + u"\\Parameters"); },
       {"I Unable to extract CurrentControlSet\\Parameters Parameters, return value = 10000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrecheckMachine machine;
    DescribeSyncedServer(machine);
    c.change(machine);
    // The flag starts at 1 to show that an unreadable name clears it to 0, not to out of sync.
    std::int16_t flag = 1;
    EXPECT_EQ(checkComputerNameStatus(&flag), PRECHECK_DB_COMPUTER_NAME_UNREADABLE);
    EXPECT_EQ(flag, 0);
    // The failing item logs no value line. Its failure lines follow the items that were found in
    // sync.
    Lines expected = WalkUpTo(c.item, "");
    expected.insert(expected.end(), c.failure.begin(), c.failure.end());
    EXPECT_EQ(machine.PrecheckLines(), expected);
  }
}

// Without the computer name the walk ends after the first opening line, and none of the nine names
// is read.
TEST(ComputerNameStatusTest, NoComputerNameAnswers10021) {
  PrecheckMachine machine;
  DescribeSyncedServer(machine);
  DeleteKey(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName");
  std::int16_t flag = 1;
  EXPECT_EQ(checkComputerNameStatus(&flag), PRECHECK_COMPUTER_NAME_UNREADABLE);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(machine.PrecheckLines(),
            (Lines{"I Checking if System is in sync with ComputerName.",
                   "I Unable to extract computer name, return value = 10000"}));
}

}  // namespace
}  // namespace vettora
