// The upgrade driver on recording fakes of the ladder's steps and fix-ups:
// which run for each installed release, continueOnError 0 and set, a
// function not built yet, a database exception inside a step, and the copy
// mode (the data source, its shared-memory link, the connection to the copy).
// The live database is a product database with the built-in logins, served
// as on a server; the driver logs in as the schema owner.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "classlib/database_exception.h"
#include "maintenance_fixture.h"
#include "upgrade_ladder.h"
#include "upgrade_sql.h"
#include "win/fault.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

using namespace schemora;
using schemora_test::kCopyFile;

// Marks the upgrade driver's own lines in the install log; UpgradeLines picks lines by it, so
// other lines never reach the checks.
constexpr const char* kUpgradeTag = "==> DatabaseUpgrade";
constexpr const char* kSuccess = "******** Database has been upgraded successfully ********";
// The cases expect this text whenever the success text is not written: for a release outside the
// success list, and after any run with continueOnError.
constexpr const char* kCommitText = "ERROR: Failed to commit All upgrade changes ****";

// What the fakes did, and what they are told to do.
struct FakeCall {
  std::string name;
  // Kept so a case can check that the driver hands every function the caller's continueOnError.
  short continueOnError;
  // Read through the connection the fake was handed, so a case can tell the live database from the
  // copy; empty if the query gave no row.
  std::string database;  // the database of the connection they were given
};
// The fakes are plain function pointers with a fixed signature, so what they do and are told to do
// lives here, shared with the test bodies.
struct FakeScript {
  std::vector<FakeCall> calls;
  // A name that is absent answers 0, so a case lists only the functions that should fail.
  std::map<std::string, int> answers;  // by name; 0 otherwise
  std::string throwIn;                 // a DatabaseException from this one
};
// The fixture's constructor resets this with Script() = {}, so no case sees another's answers or
// throwIn.
FakeScript& Script() {
  static FakeScript script;
  return script;
}

// Every fake records itself, then writes "ERROR: <name> failed" into the buffer even when it
// succeeds, so any success or commit text seen afterwards was written by the driver.
int Record(const char* name, classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError) {
  std::vector<TextRow> rows = ReadRows(connection, u"SELECT current_database()");
  Script().calls.push_back({name, continueOnError, rows.empty() ? "" : win::ToUtf8(rows[0][0])});
  message.Write(std::string("ERROR: ") + name + " failed");
  // The throw comes after the call is recorded, so the throwing function still ends CallNames.
  if (Script().throwIn == name)
    throw classlib::DatabaseException(-1, "42S02", -141, u"[Adaptive Server Anywhere]",
                                      u"Table 'QMNowhere' not found");
  auto it = Script().answers.find(name);
  return it == Script().answers.end() ? 0 : it->second;
}

// One instantiation per index gives each ladder entry its own function; its name is taken from the
// real ladder at the same index, so CallNames lines up with Expected.
template <std::size_t I>
int FakeStep(classlib::OdbcConnection& c, MessageBuffer& m, short coe) {
  return Record(UpgradeVersionLadder()[I].stepName, c, m, coe);
}
template <std::size_t I>
int FakeFixUp(classlib::OdbcConnection& c, MessageBuffer& m, short coe) {
  return Record(DataFixUpOrder()[I].name, c, m, coe);
}

// The product's tables with every function a recording fake.
template <std::size_t... I>
std::array<ReleaseGroup, sizeof...(I)> FakeLadder(std::index_sequence<I...>) {
  // The product entries are copied whole, then the fold expression replaces only each step
  // pointer, keeping names and releases.
  std::array<ReleaseGroup, sizeof...(I)> ladder = {UpgradeVersionLadder()[I]...};
  ((ladder[I].step = &FakeStep<I>), ...);
  return ladder;
}
template <std::size_t... I>
std::array<DataFixUp, sizeof...(I)> FakeFixUps(std::index_sequence<I...>) {
  std::array<DataFixUp, sizeof...(I)> fixUps = {DataFixUpOrder()[I]...};
  ((fixUps[I].fixUp = &FakeFixUp<I>), ...);
  return fixUps;
}

class UpgradeLadder : public schemora_test::MaintenanceFixture {
 protected:
  UpgradeLadder() : MaintenanceFixture("04.04.04.02") {
    AddSysopsDataSource();
    // Resetting the shared script here keeps one case's answers or throwIn from reaching the next.
    Script() = {};
  }
  ~UpgradeLadder() override {
    // Drops any fault a case set, such as the refused registry write, before the next case runs.
    win::fault::ClearFaults();
    if (!copy.empty()) engine.DropDatabase(copy);
  }

  // Calls are cleared and the buffer is overwritten first, so CallNames shows only this run and a
  // stale text cannot pass for the driver's.
  int Upgrade(short continueOnError, short onBackupCopy = 0) {
    Script().calls.clear();
    message.Write("the caller's text");
    return UpgradeDatabaseWith(tables, message, continueOnError, onBackupCopy);
  }

  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    for (const auto& call : Script().calls) names.push_back(call.name);
    return names;
  }

  // The fix-ups that run for a release, then the steps from group `from` (1-based; 0: none).
  static std::vector<std::string> Expected(bool withClassOfService, std::size_t from) {
    std::vector<std::string> names;
    for (const DataFixUp& f : DataFixUpOrder())
      if (withClassOfService || std::string(f.name) != "UpdateClassOfService") names.push_back(f.name);
    // With from 0 the test g >= 1 fails at once, so the loop adds nothing.
    for (std::size_t g = from; g >= 1 && g <= UpgradeVersionLadder().size(); ++g)
      names.push_back(UpgradeVersionLadder()[g - 1].stepName);
    return names;
  }

  // The messages of the upgrade's lines of one severity ("I" or "E").
  std::vector<std::string> UpgradeLines(const char* severity) const {
    std::vector<std::string> lines;
    // A line counts when it holds head; the text after head, less as many trailing characters as
    // tail has, is the message.
    const std::string head = std::string("| ") + severity + " || " + kUpgradeTag + " | ", tail = " || DESIGNER";
    for (const auto& l : machine.InstallLogLines()) {
      std::size_t at = l.find(head);
      // The length check keeps the substr length from going negative on a short line.
      if (at != std::string::npos && l.size() >= at + head.size() + tail.size())
        lines.push_back(l.substr(at + head.size(), l.size() - at - head.size() - tail.size()));
    }
    return lines;
  }

  // Both arrays must be declared before tables, which refers to them; ladder[17] is the last
  // group's entry.
  std::array<ReleaseGroup, 18> ladder = FakeLadder(std::make_index_sequence<18>());
  std::array<DataFixUp, 8> fixUps = FakeFixUps(std::make_index_sequence<8>());
  UpgradeTables tables{ladder, fixUps};
  char text[kMessageBufferSize] = {};
  // text is declared first, so the buffer exists when message is built on it.
  MessageBuffer message{text};
  // Set only by the copy-mode case; the destructor drops the database when it is not empty.
  std::string copy;
};

TEST_F(UpgradeLadder, EachReleaseRunsTheFixUpsAndItsGroupsStepOnward) {
  struct Case {
    const char* release;  // nullptr: no installed release found
    bool classOfService;
    std::size_t fromGroup;  // 0: no step
    bool successText;
  };
  std::vector<Case> cases;
  // One case per group's first release: UpdateClassOfService runs only for group 1, and the
  // success text comes only where InSuccessList finds the release.
  for (std::size_t g = 0; g < UpgradeVersionLadder().size(); ++g)
    cases.push_back({UpgradeVersionLadder()[g].releases[0], g == 0, g + 1,
                     InSuccessList(UpgradeSuccessList(), UpgradeVersionLadder()[g].releases[0])});
  cases.push_back({"02.50.06.14", true, 1, true});
  cases.push_back({"03.03.06.02", false, 1, true});
  cases.push_back({"03.11.00.00", false, 3, false});
  cases.push_back({"04.03.05.00", false, 16, false});
  cases.push_back({"04.04.04.01", false, 18, true});
  // The target release runs the fix-ups but no step, and its text is the commit text.
  cases.push_back({"04.04.04.02", false, 0, false});
  // A release written without leading zeros matches no group, so no step runs.
  cases.push_back({"4.4.4.1", false, 0, false});
  cases.push_back({nullptr, false, 0, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release ? c.release : "(none)");
    SetInstalledRelease(c.release);
    EXPECT_EQ(Upgrade(0), 0);
    EXPECT_EQ(CallNames(), Expected(c.classOfService, c.fromGroup));
    // Without onBackupCopy every fake, fix-ups included, must have been handed the live database.
    for (const auto& call : Script().calls) EXPECT_EQ(call.database, live) << call.name << " on the live database";
    EXPECT_EQ(message.Text(), c.successText ? kSuccess : kCommitText);
  }
  auto info = UpgradeLines("I");
  EXPECT_NE(std::find(info.begin(), info.end(), "******* The software version as read from registry= 03.11.00.00"),
            info.end());
  EXPECT_NE(std::find(info.begin(), info.end(), "******** Performing the Upgrade on orignal Database ********"),
            info.end());
  EXPECT_EQ(std::count(info.begin(), info.end(), kSuccess), 20) << "the groups' first releases but 03.11.00.00, and three more";
}

TEST_F(UpgradeLadder, WithoutContinueOnErrorTheFirstFailureEndsTheRun) {
  SetInstalledRelease("03.03.06.02");
  // Without continueOnError the first -1 ends the run, so the later failure never runs.
  Script().answers = {{"UpgradeSchemaFrom040000", -1}, {"UpgradeSchemaFrom040400", -1}};
  EXPECT_EQ(Upgrade(0), -1);
  std::vector<std::string> expected = Expected(false, 1);
  // Of the 18 step names, dropping the last 13 leaves groups 1 to 5, the fifth being the failing
  // step.
  expected.resize(expected.size() - 13);  // up to group 5
  EXPECT_EQ(CallNames(), expected);
  EXPECT_EQ(message.Text(), "ERROR: UpgradeSchemaFrom040000 failed") << "the failing step's text stays";

  // A fix-up answering 2 stops the run after the second fix-up, and 2 is returned as it stands.
  Script().answers = {{"CheckDefaultAdminUser", 2}};
  EXPECT_EQ(Upgrade(0), 2);
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"CheckDefaultCOSAndTemplates", "CheckDefaultAdminUser"}));
  EXPECT_EQ(message.Text(), "ERROR: CheckDefaultAdminUser failed");
  EXPECT_TRUE(UpgradeLines("E").empty()) << "a failing function's own lines are its own";
}

TEST_F(UpgradeLadder, WithContinueOnErrorEverythingRunsAndTheLastFailureIsTheAnswer) {
  SetInstalledRelease("03.03.06.02");
  // Every function still runs, and the answer is the step's -1, which comes after the fix-up's 2.
  Script().answers = {{"CheckDefaultAdminUser", 2}, {"UpgradeSchemaFrom031204", -1}};
  EXPECT_EQ(Upgrade(1), -1);
  EXPECT_EQ(CallNames(), Expected(false, 1));
  for (const auto& call : Script().calls) EXPECT_EQ(call.continueOnError, 1) << call.name;
  EXPECT_EQ(message.Text(), kCommitText) << "no success text after a failure";

  Script().answers = {{"UpgradeSchemaFrom031204", -1}, {"UpdateAppMediaType", 2}};
  EXPECT_EQ(Upgrade(1), -1) << "the last failure, not the first";
  Script().answers = {};
  EXPECT_EQ(Upgrade(1), 0);
  EXPECT_EQ(message.Text(), kCommitText) << "the success text is written only without continueOnError";
}

TEST_F(UpgradeLadder, AFunctionNotBuiltFailsOpenlyWithItsName) {
  SetInstalledRelease("04.04.00.00");
  ladder[17].step = kNotBuilt;
  EXPECT_EQ(Upgrade(0), 2);
  EXPECT_EQ(message.Text(), "ERROR: UpgradeSchemaFrom040400 is not built yet");
  EXPECT_EQ(UpgradeLines("E"), (std::vector<std::string>{"ERROR: UpgradeSchemaFrom040400 is not built yet"}));

  fixUps[0].fixUp = kNotBuilt;
  ladder[17].step = &FakeStep<17>;
  // The unbuilt fix-up makes no call, so exactly one name is missing.
  EXPECT_EQ(Upgrade(1), 2) << "with continueOnError the rest still runs";
  EXPECT_EQ(CallNames().size(), Expected(false, 18).size() - 1);
}

TEST_F(UpgradeLadder, ADatabaseExceptionInsideAStepEndsTheRunWithItsCode) {
  SetInstalledRelease("03.10.12.00");
  Script().throwIn = "UpgradeSchemaFrom031204";
  EXPECT_EQ(Upgrade(1), -1) << "even with continueOnError";
  EXPECT_EQ(CallNames().back(), "UpgradeSchemaFrom031204");
  EXPECT_EQ(CallNames().size(), Expected(false, 2).size() - 14);
  auto errors = UpgradeLines("E");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "ERROR: UpgradeSchemaFrom031204 failed") << "the buffer's text first";
  // The second error line carries the exception's state and native code, logged after the buffer's
  // text.
  EXPECT_NE(errors[1].find("State:42S02,Native:-141"), std::string::npos) << errors[1];
  EXPECT_NE(errors[1].find("Table 'QMNowhere' not found"), std::string::npos) << errors[1];
  auto info = UpgradeLines("I");
  EXPECT_EQ(std::count(info.begin(), info.end(), kSuccess), 0);
}

TEST_F(UpgradeLadder, CopyModeWorksOnTheCopyThroughItsDataSource) {
  // The copy is made at the target image, so only the last group's step runs on it for
  // 04.04.04.01.
  copy = engine.CreateDatabase(kCopyFile, svtest::ReleaseImage("04.04.04.02"));
  SetInstalledRelease("04.04.04.01");
  EXPECT_EQ(Upgrade(0, 1), 0);
  EXPECT_EQ(CallNames(), Expected(false, 18));
  for (const auto& call : Script().calls) EXPECT_EQ(call.database, copy) << call.name << " on the copy";
  EXPECT_EQ(message.Text(), kSuccess);
  auto info = UpgradeLines("I");
  EXPECT_NE(std::find(info.begin(), info.end(), "******** Performing the Upgrade on backup Database  ********"),
            info.end());

  win::HKEY key = nullptr;
  ASSERT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\ODBC\\ODBC.INI\\UpgradeDSN", 0, win::KEY_READ, &key),
            0);
  win::BYTE value[64] = {};
  win::DWORD type = 0, size = sizeof value;
  EXPECT_EQ(win::RegQueryValueExW(key, u"CommLinks", nullptr, &type, value, &size), 0);
  win::RegCloseKey(key);
  EXPECT_EQ(type, win::REG_SZ);
  // SharedMemory is 12 UTF-16 units, 24 bytes, plus a 2-byte terminator: 26 of the 40 bytes.
  ASSERT_EQ(size, 40u) << "the text, its terminator and zero bytes";
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value)), u"SharedMemory");
}

TEST_F(UpgradeLadder, CopyModeWithoutItsDataSourceFailsBeforeAnyConnection) {
  SetInstalledRelease("04.04.04.01");
  // With the data source tool gone, the driver fails before opening any connection, so no fake
  // runs.
  std::remove(machine.HostPath("D:\\SQLANY\\win32\\dbdsn.exe").c_str());
  EXPECT_EQ(Upgrade(0, 1), 2);
  EXPECT_TRUE(Script().calls.empty());
  EXPECT_EQ(message.Text(), "ERROR: Failed to a new ODBC data source") << "the reason, not an earlier text";
  EXPECT_EQ(UpgradeLines("E"), (std::vector<std::string>{"ERROR: Failed to a new ODBC data source"}));

  machine.WriteFile("D:\\SQLANY\\win32\\dbdsn.exe", "#!sv @bin/dbdsn\n");
  // The tool is back, so the data source is made, but the forced failure of the registry write
  // stops the shared-memory link, again before any call.
  win::fault::SetFault("RegSetValueEx", 5);
  EXPECT_EQ(Upgrade(0, 1), 2) << "the shared-memory link refused";
  EXPECT_TRUE(Script().calls.empty());
  EXPECT_EQ(message.Text(), "===> Failed to set the network connections to SharedMemory in the registry");
}

}  // namespace
