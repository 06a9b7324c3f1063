// The resynchronisation of the engine's names on the demo server (computer
// SVDEMO01) renamed to NEWBOX: every name rewritten, the engine options'
// name replaced, the failing step's number, names refused, and a run cut
// short that is run again.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tabulor.h"
#include "test_machine.h"
#include "vxsm_record.h"
#include "win/fault.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

constexpr char16_t kServices[] = u"SYSTEM\\CurrentControlSet\\Services\\";
constexpr char16_t kOldService[] = u"SYSTEM\\CurrentControlSet\\Services\\ASANYs_SVDEMO01_SQLANY";
constexpr char16_t kNewService[] = u"SYSTEM\\CurrentControlSet\\Services\\ASANYs_NEWBOX_SQLANY";
constexpr char16_t kActiveName[] = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName";
constexpr char16_t kConfiguredName[] = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
constexpr char16_t kTcpip[] = u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
constexpr char16_t kVorn[] = u"SOFTWARE\\ODBC\\ODBC.INI\\vorn";
constexpr char16_t kDatabase[] = u"SOFTWARE\\Orvane\\Database";
constexpr char16_t kBackup[] = u"SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database";
constexpr char16_t kShutdown[] = u"SOFTWARE\\Orvane\\Base\\Shutdown\\";
constexpr char16_t kSecondClass[] = u"SYSTEM\\CurrentControlSet\\Services\\vxsm\\SecondClass\\";
constexpr char16_t kEventLog[] = u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
constexpr char16_t kHosts[] = u"SOFTWARE\\Dialogic\\CTMS Server\\SMP\\HOSTS";

// Reads a string value of HKEY_LOCAL_MACHINE; a missing key, a missing value or a type other than
// REG_SZ and REG_EXPAND_SZ all give nullopt, so a test can tell "absent" from "empty".
std::optional<std::u16string> Text(const std::u16string& key, const char16_t* value) {
  win::HKEY h = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_READ, &h)) return std::nullopt;
  char16_t data[512] = {};
  // Two bytes short of the 1024-byte buffer, so the last char16_t stays zero and the u16string
  // below always finds a terminator, even if the stored text lacks one.
  win::DWORD size = sizeof data - 2, type = 0;
  win::LONG rc = win::RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<win::BYTE*>(data), &size);
  win::RegCloseKey(h);
  if (rc || (type != win::REG_SZ && type != win::REG_EXPAND_SZ)) return std::nullopt;
  return std::u16string(data);
}

// Reads a REG_DWORD value the same way as Text; a value of any other type counts as absent.
std::optional<win::DWORD> Dword(const std::u16string& key, const char16_t* value) {
  win::HKEY h = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_READ, &h)) return std::nullopt;
  win::DWORD data = 0, size = sizeof data, type = 0;
  win::LONG rc = win::RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<win::BYTE*>(&data), &size);
  win::RegCloseKey(h);
  if (rc || type != win::REG_DWORD) return std::nullopt;
  return data;
}

// Used where a key must be told apart from a key without values, because ValueCount answers 0 for
// both.
bool KeyExists(const std::u16string& key) {
  win::HKEY h = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_READ, &h)) return false;
  win::RegCloseKey(h);
  return true;
}

// Counts the values of a key and answers 0 when the key cannot be opened; the count of subkeys is
// not asked for.
win::DWORD ValueCount(const std::u16string& key) {
  win::HKEY h = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_READ, &h)) return 0;
  win::DWORD values = 0;
  win::RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                        nullptr);
  win::RegCloseKey(h);
  return values;
}

// Removes the key with all its subkeys; the ASSERT_EQ ends the helper on failure, so a row's
// arrange that failed shows as a failure inside that row.
void DeleteKey(const std::u16string& key) { ASSERT_EQ(win::RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str()), 0); }

void DeleteValue(const std::u16string& key, const char16_t* value) {
  win::HKEY h = nullptr;
  ASSERT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_ALL_ACCESS, &h), 0);
  ASSERT_EQ(win::RegDeleteValueW(h, value), 0);
  win::RegCloseKey(h);
}

// Creates the key if it is missing; the byte count includes the terminator, two bytes per UTF-16
// unit, so "OLD" is written as 8 bytes.
void SetText(const std::u16string& key, const char16_t* value, const std::u16string& text) {
  win::HKEY h = nullptr;
  ASSERT_EQ(win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &h,
                                 nullptr),
            0);
  ASSERT_EQ(win::RegSetValueExW(h, value, 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(text.c_str()),
                                static_cast<win::DWORD>((text.size() + 1) * 2)),
            0);
  win::RegCloseKey(h);
}

// Exports a whole key as text, so a test can compare everything under it before and after a run.
std::string Exported(const std::u16string& key) {
  std::string text;
  win::RegExportText(u"HKEY_LOCAL_MACHINE\\" + key, &text);
  return text;
}

class EngineNameResync : public ::testing::Test {
 protected:
  void TearDown() override { win::fault::ClearFaults(); }

  // answer is the number of the step that failed, or 0 when the run finishes; error is the code of
  // the call that failed.
  struct Outcome {
    int answer;
    int error;
  };
  static Outcome Resync(const char16_t* name = u"NEWBOX") {
    // error starts at 12345, so an answer of 0 with error 0 shows the export wrote the error
    // itself.
    Outcome o{0, 12345};
    o.answer = VXdb_ReSyncDBServiceName(&o.error, name);
    return o;
  }

  // Each test builds its own demo machine; the rows of the looping tests build another per row.
  svtest::TestMachine machine_{"demo"};
};

TEST_F(EngineNameResync, RewritesEveryNameOfTheEngineForTheNewComputerName) {
  const auto [answer, error] = Resync();
  ASSERT_EQ(answer, 0);
  EXPECT_EQ(error, 0);

  EXPECT_EQ(Text(kActiveName, u"ComputerName"), u"NEWBOX");
  EXPECT_EQ(Text(kConfiguredName, u"ComputerName"), u"NEWBOX");
  EXPECT_EQ(Text(kTcpip, u"Hostname"), u"NEWBOX");

  // The service moved to its new name with all it had, then its names.
  EXPECT_FALSE(KeyExists(kOldService));
  EXPECT_EQ(Dword(kNewService, u"Start"), 2u);
  EXPECT_EQ(Text(kNewService, u"ObjectName"), u"LocalSystem");
  EXPECT_EQ(Text(kNewService, u"DisplayName"), u"Adaptive Server Anywhere - NEWBOX_SQLANY");
  // The service's image path names the service itself after -hv, so it is rewritten along with the
  // key's name.
  EXPECT_EQ(Text(kNewService, u"ImagePath"), u"D:\\SQLAny\\win32\\dbsrv7.exe -hvASANYs_NEWBOX_SQLANY");
  EXPECT_EQ(Text(std::u16string(kNewService) + u"\\Parameters", u"Parameters"),
            u"-c 8M -x tcpip -ti 0 -n NEWBOX_SQLANY");

  // The database's engine options are rewritten by the same rule as the service's, with the same
  // result.
  EXPECT_EQ(Text(kDatabase, u"DBParameters"), u"-c 8M -x tcpip -ti 0 -n NEWBOX_SQLANY");
  // A value beside the rewritten one keeps its value, so the key was changed value by value and
  // not replaced.
  EXPECT_EQ(Dword(kDatabase, u"DBFileSize"), 0x12c00000u) << "the configuration around it stays";
  EXPECT_EQ(Text(kBackup, u"DatabaseName"), u"NEWBOX_SQLANY");
  EXPECT_EQ(Text(kBackup, u"EngineName"), u"NEWBOX_SQLANY");
  // The shutdown entry is moved to a key under the new service name, like the service-manager
  // class below.
  EXPECT_FALSE(KeyExists(std::u16string(kShutdown) + u"ASANYs_SVDEMO01_SQLANY"));
  EXPECT_EQ(Dword(std::u16string(kShutdown) + u"ASANYs_NEWBOX_SQLANY", u"ControlCode"), 1u);
  EXPECT_EQ(Text(kVorn, u"EngineName"), u"NEWBOX_SQLANY");
  EXPECT_FALSE(KeyExists(std::u16string(kSecondClass) + u"ASANYs_SVDEMO01_SQLANY"));
  EXPECT_TRUE(KeyExists(std::u16string(kSecondClass) + u"ASANYs_NEWBOX_SQLANY"));

  // The engine's event-log source is renamed; the product's others stay.
  const std::u16string source = std::u16string(kEventLog) + u"\\";
  EXPECT_FALSE(KeyExists(source + u"ASANYs_SVDEMO01_SQLANY"));
  EXPECT_EQ(Text(source + u"ASANYs_NEWBOX_SQLANY", u"EventMessageFile"), u"D:\\SQLAny\\win32\\dbsrv7.exe");
  EXPECT_EQ(Dword(source + u"ASANYs_NEWBOX_SQLANY", u"TypesSupported"), 7u);
  EXPECT_EQ(Text(source + u"vxsm", u"EventMessageFile"), u"D:\\Orvane\\bin\\vxsmmsg.dll");

  EXPECT_TRUE(KeyExists(kHosts));
  // The host list key stays but loses every value.
  EXPECT_EQ(ValueCount(kHosts), 0u);
}

TEST_F(EngineNameResync, AnUnchangedNameRewritesEveryValueWithTheSameText) {
  const std::string service = Exported(kOldService);
  const std::string database = Exported(kDatabase);
  ASSERT_EQ(Resync(u"SVDEMO01").answer, 0);
  // Equal export text means the service key kept every value and subkey; copying the key onto
  // itself and then deleting the old one would have removed it.
  EXPECT_EQ(Exported(kOldService), service) << "the key is not moved onto itself";
  EXPECT_EQ(Exported(kDatabase), database);
  EXPECT_EQ(Text(kVorn, u"EngineName"), u"SVDEMO01_SQLANY");
  EXPECT_EQ(Dword(std::u16string(kShutdown) + u"ASANYs_SVDEMO01_SQLANY", u"ControlCode"), 1u);
  EXPECT_TRUE(KeyExists(std::u16string(kSecondClass) + u"ASANYs_SVDEMO01_SQLANY"));
  EXPECT_EQ(Text(std::u16string(kEventLog) + u"\\ASANYs_SVDEMO01_SQLANY", u"EventMessageFile"),
            u"D:\\SQLAny\\win32\\dbsrv7.exe");
}

TEST_F(EngineNameResync, TheEngineNameIsTheWordAfterDashNElseTheLastWord) {
  struct Case {
    const char16_t* options;
    const char16_t* rewritten;
  };
  // -n followed by its word wins; braces hide "-n" inside an option, so in the fourth row only the
  // standalone "-n OLD" is replaced. Runs of blanks stay as they are, a missing -n replaces the
  // last word, and a bare trailing -n gets the name appended.
  const Case cases[] = {
      {u"-c 8M -n OLDBOX_SQLANY", u"-c 8M -n NEWBOX_SQLANY"},
      {u"-n OLDBOX_SQLANY -x tcpip -ti 0", u"-n NEWBOX_SQLANY -x tcpip -ti 0"},
      {u"-c 8M  -n   OLDBOX_SQLANY  -x tcpip", u"-c 8M  -n   NEWBOX_SQLANY  -x tcpip"},
      {u"-x tcpip{MyIP=-n} -c 8M -n OLD -gp 4096", u"-x tcpip{MyIP=-n} -c 8M -n NEWBOX_SQLANY -gp 4096"},
      {u"-c 8M OLDBOX_SQLANY", u"-c 8M NEWBOX_SQLANY"},
      {u"-c 8M -n", u"-c 8M -n NEWBOX_SQLANY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(win::ToUtf8(c.options));
    svtest::TestMachine machine("demo");
    SetText(std::u16string(kOldService) + u"\\Parameters", u"Parameters", c.options);
    SetText(kDatabase, u"DBParameters", c.options);
    ASSERT_EQ(Resync().answer, 0);
    EXPECT_EQ(Text(std::u16string(kNewService) + u"\\Parameters", u"Parameters"), c.rewritten);
    EXPECT_EQ(Text(kDatabase, u"DBParameters"), c.rewritten);
  }
}

TEST_F(EngineNameResync, OptionsWithoutABlankAnswer31WithMinus20AfterTheEarlierSteps) {
  // "-nOLDBOX_SQLANY" has no blank, so neither the -n rule nor the last-word rule finds a word to
  // replace.
  SetText(std::u16string(kOldService) + u"\\Parameters", u"Parameters", u"-nOLDBOX_SQLANY");
  Outcome o = Resync();
  EXPECT_EQ(o.answer, 31);
  EXPECT_EQ(o.error, -20);
  EXPECT_EQ(Text(kActiveName, u"ComputerName"), u"NEWBOX") << "the computer-name values come first";
  // The service options are checked before the service key is moved, so the old key is still there
  // although 31 is higher than the move's step numbers.
  EXPECT_TRUE(KeyExists(kOldService));

  svtest::TestMachine machine("demo");
  // The same answer for the database options comes later in the run: the service has already moved
  // and been renamed, and DBParameters keeps "standalone".
  SetText(kDatabase, u"DBParameters", u"standalone");
  o = Resync();
  EXPECT_EQ(o.answer, 31);
  EXPECT_EQ(o.error, -20);
  EXPECT_EQ(Text(kNewService, u"DisplayName"), u"Adaptive Server Anywhere - NEWBOX_SQLANY");
  EXPECT_EQ(Text(kDatabase, u"DBParameters"), u"standalone");
}

// Each failure answers its step's number with the failed call's code; the
// rows run in the order of the steps.
TEST_F(EngineNameResync, EachFailedStepAnswersItsNumber) {
  using win::fault::SetFault;
  // Copied into the one row's lambda that deletes a value of the engine's event source.
  const std::u16string eventSource = std::u16string(kEventLog) + u"\\ASANYs_SVDEMO01_SQLANY";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int answer;
    int error;
  };
  // For each faulted call, the rows' last arguments count up in step order, so each row reaches a
  // later call of the same name; the event-log and host-list steps answer the same numbers (80 to
  // 86), told apart by the error code and the row.
  const Case cases[] = {
      {"no active computer name key", [] { DeleteKey(kActiveName); }, 54, 2},
      {"active computer name not set", [] { SetFault("RegSetValueEx", 5, 1); }, 58, 5},
      {"no configured computer name key", [] { DeleteKey(kConfiguredName); }, 62, 2},
      {"configured computer name not set", [] { SetFault("RegSetValueEx", 5, 1, 1); }, 66, 5},
      {"no TCP/IP parameters", [] { DeleteKey(kTcpip); }, 68, 2},
      {"host name not set", [] { SetFault("RegSetValueEx", 5, 1, 2); }, 70, 5},
      {"no data source", [] { DeleteKey(kVorn); }, 12, 2},
      {"no engine name", [] { DeleteValue(kVorn, u"EngineName"); }, 14, 2},
      {"engine name unreadable twice", [] { SetFault("RegQueryValueEx", 5, 2); }, 14, 5},
      {"no service parameters", [] { DeleteKey(std::u16string(kOldService) + u"\\Parameters"); }, 16, 2},
      {"no engine options", [] { DeleteValue(std::u16string(kOldService) + u"\\Parameters", u"Parameters"); }, 18, 2},
      {"engine options longer than 255 bytes",
       [] { SetText(std::u16string(kOldService) + u"\\Parameters", u"Parameters", std::u16string(128, u'x')); },
       18, 234},
      {"new service key not made", [] { SetFault("RegCreateKeyEx", 5, 1); }, 21, 5},
      {"service not copied", [] { SetFault("RegCopyTree", 1, 1); }, 22, 1},
      {"old service not deleted", [] { SetFault("RegDeleteTree", 5, 1); }, 23, 5},
      {"new service key not opened", [] { SetFault("RegCreateKeyEx", 5, 1, 1); }, 24, 5},
      {"display name not set", [] { SetFault("RegSetValueEx", 5, 1, 3); }, 25, 5},
      {"image path not set", [] { SetFault("RegSetValueEx", 5, 1, 4); }, 26, 5},
      {"parameters key not made", [] { SetFault("RegCreateKeyEx", 5, 1, 2); }, 27, 5},
      {"options not set", [] { SetFault("RegSetValueEx", 5, 1, 5); }, 28, 5},
      {"no database settings", [] { DeleteKey(kDatabase); }, 29, 2},
      {"no DBParameters", [] { DeleteValue(kDatabase, u"DBParameters"); }, 30, 2},
      {"database settings not opened for writing", [] { SetFault("RegCreateKeyEx", 5, 1, 3); }, 33, 5},
      {"DBParameters not set", [] { SetFault("RegSetValueEx", 5, 1, 6); }, 34, 5},
      {"no backup configuration", [] { DeleteKey(kBackup); }, 35, 2},
      {"backup database name not set", [] { SetFault("RegSetValueEx", 5, 1, 7); }, 36, 5},
      {"backup engine name not set", [] { SetFault("RegSetValueEx", 5, 1, 8); }, 37, 5},
      {"shutdown key not made", [] { SetFault("RegCreateKeyEx", 5, 1, 4); }, 40, 5},
      {"control code not set", [] { SetFault("RegSetValueEx", 5, 1, 9); }, 42, 5},
      {"data source not opened for writing", [] { SetFault("RegOpenKeyEx", 5, 1, 7); }, 44, 5},
      {"data source engine name not set", [] { SetFault("RegSetValueEx", 5, 1, 10); }, 46, 5},
      {"service manager class not made", [] { SetFault("RegCreateKeyEx", 5, 1, 5); }, 50, 5},
      {"no event-log Application key", [] { DeleteKey(kEventLog); }, 80, 2},
      {"event-log key not queried", [] { SetFault("RegQueryInfoKey", 6, 1); }, 81, 6},
      {"no room for a source name", [] { SetFault("HeapAlloc", 8, 1); }, 82, 8},
      {"sources not listed", [] { SetFault("RegEnumKeyEx", 1, 1); }, 83, 1},
      {"engine source not opened", [] { SetFault("RegOpenKeyEx", 5, 1, 9); }, 84, 5},
      {"no message file", [eventSource] { DeleteValue(eventSource, u"EventMessageFile"); }, 85, 2},
      {"engine source not deleted", [] { SetFault("RegDeleteKey", 5, 1, 2); }, 86, 5},
      {"new source not made", [] { SetFault("RegCreateKeyEx", 5, 1, 6); }, 87, 5},
      {"new source's types not set", [] { SetFault("RegSetValueEx", 5, 1, 12); }, 87, 5},
      {"no telephony host list", [] { DeleteKey(kHosts); }, 80, 2},
      {"host list not queried", [] { SetFault("RegQueryInfoKey", 6, 1, 1); }, 82, 6},
      {"no room for the name list", [] { SetFault("HeapAlloc", 8, 1, 1); }, 84, 8},
      {"no room for a name", [] { SetFault("HeapAlloc", 8, 1, 2); }, 86, 8},
      {"names not read", [] { SetFault("RegEnumValue", 1, 1); }, 88, 1},
      {"a host not deleted", [] { SetFault("RegDeleteValue", 5, 1); }, 90, 5},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.what);
    // Built before the arrange, so each row's deletion or fault meets a new demo machine and not
    // the previous row's leftovers.
    svtest::TestMachine machine("demo");
    c.arrange();
    const Outcome o = Resync();
    // Cleared before the checks, because the checks' own registry reads could otherwise hit a
    // fault the run left unused.
    win::fault::ClearFaults();
    EXPECT_EQ(o.answer, c.answer);
    EXPECT_EQ(o.error, c.error);
    // Nothing is undone: the steps before the failure stay done, later ones are not done.
    EXPECT_EQ(Text(kActiveName, u"ComputerName") == u"NEWBOX", row > 1);
    // Row 30 fails on writing the data source's engine name, so only rows 31 and later find the
    // new name written.
    EXPECT_EQ(Text(kVorn, u"EngineName") == u"NEWBOX_SQLANY", row > 30);
    if (KeyExists(kHosts)) {
      // The host list is emptied only by the last steps, and every row fails before that, so its
      // single value is still there.
      EXPECT_EQ(ValueCount(kHosts), 1u) << "the host list is cleared last";
    }
  }
}

TEST_F(EngineNameResync, AReadThatFailsOnceIsTriedAgain) {
  // One failed read of the engine name is retried and the run finishes; two failures answer 14, as
  // in the table above.
  win::fault::SetFault("RegQueryValueEx", 5, 1);
  EXPECT_EQ(Resync().answer, 0);
}

TEST_F(EngineNameResync, AnUnreadableEngineNameIsPrinted) {
  DeleteValue(kVorn, u"EngineName");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Resync().answer, 14);
  // The failed read prints its empty text and the call's code, 2, on stdout.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ArgData = , rc = 2\n");
}

TEST_F(EngineNameResync, WithoutAnEngineEventSourceTheHostListIsStillCleared) {
  // Without the engine's event source no new source is made, yet the run goes on to clear the host
  // list.
  DeleteKey(std::u16string(kEventLog) + u"\\ASANYs_SVDEMO01_SQLANY");
  ASSERT_EQ(Resync().answer, 0);
  EXPECT_FALSE(KeyExists(std::u16string(kEventLog) + u"\\ASANYs_NEWBOX_SQLANY"));
  EXPECT_EQ(Text(std::u16string(kEventLog) + u"\\vxsm", u"EventMessageFile"), u"D:\\Orvane\\bin\\vxsmmsg.dll");
  EXPECT_EQ(ValueCount(kHosts), 0u);
}

TEST_F(EngineNameResync, ARunCutShortIsRunAgainAndFinishes) {
  // Stopped once the old service key was deleted, before the new one got
  // its names.
  win::fault::SetFault("RegCreateKeyEx", 5, 1, 1);
  // Step 24 fails after the copy and the delete, so only the new key holds the service.
  ASSERT_EQ(Resync().answer, 24);
  win::fault::ClearFaults();
  ASSERT_FALSE(KeyExists(kOldService));
  ASSERT_EQ(Text(kVorn, u"EngineName"), u"SVDEMO01_SQLANY") << "the old name still leads to the old key";
  // The second run finds the service under its new name and completes it: the options, image path
  // and start value below all come from the copy the first run made.
  Outcome again = Resync();
  EXPECT_EQ(again.answer, 0);
  EXPECT_EQ(again.error, 0);
  EXPECT_EQ(Text(std::u16string(kNewService) + u"\\Parameters", u"Parameters"),
            u"-c 8M -x tcpip -ti 0 -n NEWBOX_SQLANY");
  EXPECT_EQ(Text(kNewService, u"ImagePath"), u"D:\\SQLAny\\win32\\dbsrv7.exe -hvASANYs_NEWBOX_SQLANY");
  EXPECT_EQ(Dword(kNewService, u"Start"), 2u);

  // Stopped before the old key was deleted: both keys are there.
  svtest::TestMachine machine("demo");
  // Step 23 fails with both keys present; the second run ends with only the new one.
  win::fault::SetFault("RegDeleteTree", 5, 1);
  ASSERT_EQ(Resync().answer, 23);
  win::fault::ClearFaults();
  EXPECT_EQ(Resync().answer, 0);
  EXPECT_FALSE(KeyExists(kOldService));
  EXPECT_EQ(Text(kNewService, u"DisplayName"), u"Adaptive Server Anywhere - NEWBOX_SQLANY");
}

TEST_F(EngineNameResync, ANameThatIsNoComputerNameIsRefusedBeforeAnyChange) {
  const std::string before = Exported(u"SYSTEM") + Exported(u"SOFTWARE");
  // Refused: the empty name, 16 characters, a blank, a backslash, an underscore, a non-ASCII
  // letter and a percent sign.
  for (const char16_t* name : {u"", u"NEWBOX-SERVER-16", u"NEW BOX", u"NEW\\BOX", u"NEW_BOX", u"N\u00c9WBOX",
                               u"NEW%sBOX"}) {
    SCOPED_TRACE(win::ToUtf8(name));
    const Outcome o = Resync(name);
    EXPECT_EQ(o.answer, 54);
    EXPECT_EQ(o.error, 1210);  // ERROR_INVALID_COMPUTERNAME
  }
  EXPECT_EQ(Resync(nullptr).answer, 54);
  // The exports of SYSTEM and SOFTWARE match those taken before the names were tried, so no
  // refused name changed any key or value.
  EXPECT_EQ(Exported(u"SYSTEM") + Exported(u"SOFTWARE"), before);
  const auto prints = vxsm::ReadRecordedPrints(machine_.Root());
  ASSERT_FALSE(prints.empty());
  // Index 2 holds the print for the third name tried, "NEW BOX", when each refusal records one
  // print.
  EXPECT_EQ(prints[2].text,
            "VXdb_ReSyncDBServiceName: \"NEW BOX\" is not a computer name (1 to 15 letters, digits and hyphens); "
            "no name was changed.\\n");

  // Thirteen letters, a hyphen and a digit make exactly 15 characters, the upper limit; the engine
  // name is the computer name with "_SQLANY" after it.
  EXPECT_EQ(Resync(u"ABCDEFGHIJKLM-5").answer, 0) << "15 characters are a computer name";
  EXPECT_EQ(Text(kVorn, u"EngineName"), u"ABCDEFGHIJKLM-5_SQLANY");
}

}  // namespace
