// ResyncDBServiceName on the demo server renamed to NEWBOX: the check finds
// the names out of sync, the resynchronisation rewrites them, and the check
// then finds all nine in sync; and the failures the wizard is told of.
#include <gtest/gtest.h>

#include "precheck_machine.h"
#include "vettora/codes.h"
#include "vettora/precheck_exports.h"

namespace vettora {
namespace {

using vettora_test::PrecheckMachine;
using Lines = std::vector<std::string>;

// Registry key under HKEY_LOCAL_MACHINE whose ComputerName value is the configured name; SetUp
// writes it and one test deletes the whole key so the name cannot be read.
constexpr char16_t kConfiguredName[] = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";

// Writes a REG_SZ value whose byte count includes the terminating NUL: "NEWBOX" is 6 characters,
// so (6 + 1) × 2 = 14 bytes are stored.
void SetText(const PrecheckMachine& m, const std::u16string& key, const std::u16string& name,
             const std::u16string& text) {
  m.SetValue(key, name, win::REG_SZ, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

// The demo server after the technician renamed it: the configured name is
// the new one.
class RenamedServer : public ::testing::Test {
 protected:
  // Only the configured name changes; the engine's names still carry the demo server's SVDEMO01,
  // which is what makes the first check find them out of sync.
  void SetUp() override { SetText(machine_, kConfiguredName, u"ComputerName", u"NEWBOX"); }
  // The pre-check lines written since the last call.
  Lines NewLines() {
    // Keeps a cursor into the log so each expectation sees only what the latest call wrote: after
    // the first check's five lines seen_ is 5, and the resync's two lines come next.
    Lines all = machine_.PrecheckLines();
    Lines fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

  PrecheckMachine machine_{"demo"};
  std::size_t seen_ = 0;
};

TEST_F(RenamedServer, CheckResyncCheckIsARoundTrip) {
  // Starts at 0 so the expected 1 shows that the check wrote the flag.
  std::int16_t outOfSync = 0;
  ASSERT_EQ(checkComputerNameStatus(&outOfSync), PRECHECK_SUCCESS);
  EXPECT_EQ(outOfSync, 1);
  // Only the backup database name is logged before the verdict, so the check stops at the first
  // name it finds out of sync.
  EXPECT_EQ(NewLines(), (Lines{
                            "I Checking if System is in sync with ComputerName.",
                            "I Computer Name = NEWBOX",
                            "I SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database DatabaseName = SVDEMO01_SQLANY",
                            "I BackUpDataBaseName out of sync with Computer Name.",
                            "I System is out of sync with ComputerName = NEWBOX.",
                        }));

  ASSERT_EQ(ResyncDBServiceName(), PRECHECK_SUCCESS);
  EXPECT_EQ(NewLines(), (Lines{"I Syncing System to ComputerName = NEWBOX.",
                               "I System synchronized to ComputerName = NEWBOX."}));

  // Preset to 1 so the expected 0 proves that the second check overwrote it.
  outOfSync = 1;
  ASSERT_EQ(checkComputerNameStatus(&outOfSync), PRECHECK_SUCCESS);
  EXPECT_EQ(outOfSync, 0);
  // This time every name is compared and logged, ending with the in-sync verdict.
  EXPECT_EQ(NewLines(),
            (Lines{
                "I Checking if System is in sync with ComputerName.",
                "I Computer Name = NEWBOX",
                "I SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database DatabaseName = NEWBOX_SQLANY",
                "I BackUpDataBaseName in sync with Computer Name.",
                "I SOFTWARE\\ODBC\\ODBC.INI\\vorn EngineName = NEWBOX_SQLANY",
                "I VornEngineDataBaseName in sync with Computer Name.",
                "I SOFTWARE\\Orvane\\Database DBParameter = -c 8M -x tcpip -ti 0 -n NEWBOX_SQLANY",
                "I DBParameter in sync with Computer Name.",
                "I SQLANYWHERE Service Name in sync with Computer Name",
                "I CurrentControlSet DisplayName = Adaptive Server Anywhere - NEWBOX_SQLANY",
                "I CurrentControlSet DisplayName in sync with Computer Name.",
                "I CurrentControlSet\\Parameters Parameters = -c 8M -x tcpip -ti 0 -n NEWBOX_SQLANY",
                "I CurrentControlSet Parameters in sync with Computer Name.",
                "I SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application in sync with Computer Name",
                "I SYSTEM\\CurrentControlSet\\vxsm\\SecondClass in sync with Computer Name",
                "I SOFTWARE\\Orvane\\Base\\Shutdown in sync with Computer Name",
                "I System is in sync with ComputerName = NEWBOX.",
            }));
}

TEST_F(RenamedServer, AFailedStepAnswers10023WithTheWindowsError) {
  // Removing a key that the resynchronisation writes to makes one of its steps fail, and the
  // Windows error 2 appears in the last line.
  ASSERT_EQ(win::RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Dialogic\\CTMS Server\\SMP\\HOSTS"), 0);
  EXPECT_EQ(ResyncDBServiceName(), PRECHECK_COMPUTER_NAME_SYNC_FAILED);
  EXPECT_EQ(NewLines(), (Lines{"I Syncing System to ComputerName = NEWBOX.",
                               "I System failed to synchronize to ComputerName = NEWBOX, error returned = 2"}));
}

TEST_F(RenamedServer, ANameThatIsNoComputerNameIsRefusedAndSaysWhy) {
  // The space makes the name invalid, so the resync refuses before renaming anything and reports
  // error 1210.
  SetText(machine_, kConfiguredName, u"ComputerName", u"NEW BOX");
  EXPECT_EQ(ResyncDBServiceName(), PRECHECK_COMPUTER_NAME_SYNC_FAILED);
  EXPECT_EQ(NewLines(),
            (Lines{"I Syncing System to ComputerName = NEW BOX.",
                   "I ComputerName = NEW BOX is not a valid computer name (1 to 15 letters, digits and hyphens); the "
                   "engine's names were left as they are.",
                   "I System failed to synchronize to ComputerName = NEW BOX, error returned = 1210"}));
}

TEST_F(RenamedServer, WithoutAComputerNameNothingIsRenamed) {
  // With the configured-name key gone, the resync cannot read the name and returns a different
  // code from a failed sync.
  ASSERT_EQ(win::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kConfiguredName), 0);
  EXPECT_EQ(ResyncDBServiceName(), PRECHECK_COMPUTER_NAME_UNREADABLE);
  const Lines lines = NewLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "I Unable to extract computer name, return value = 10000");
  std::int16_t outOfSync = 1;
  // Restoring the old name and then finding every engine name in sync shows that the failed resync
  // renamed nothing.
  SetText(machine_, kConfiguredName, u"ComputerName", u"SVDEMO01");
  ASSERT_EQ(checkComputerNameStatus(&outOfSync), PRECHECK_SUCCESS);
  EXPECT_EQ(outOfSync, 0) << "the engine's names still carry the old name";
}

}  // namespace
}  // namespace vettora
