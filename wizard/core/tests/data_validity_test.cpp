// Step 12, the data validity check, on fake libraries: the outcome of every
// answer that matters as one table, then the order of the calls with what
// the window shows at each, the clean-up after a failed trial upgrade,
// Retry, re-entry and the unexpected-error path.
#include "steps/data_validity.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "win/text.h"
#include "wizard_fixture.h"

namespace readystep::testing {
namespace {

constexpr std::int16_t kStep = 12;
// The schemora entries of a full passing check, in call order. SchemoraCalls filters against it,
// and the table's shorter call lists are prefixes of it.
const std::vector<std::string> kWholeSequence = {"DeletedbValidlogFile", "ComponentInstallPreCheck",
                                                 "UpdateDatabase",       "BackupDatabaseFileA",
                                                 "UpgradeDatabase",      "DeleteDSNandBackupFiles",
                                                 "ValidateDatabase"};
constexpr char16_t kPassed[] = u"Data Validity Check successfully completed.\r\nPlease click Next to continue.";
// The D: path in this text is fixed, not taken from any setting shown here.
constexpr char16_t kIntegrityError[] =
    u"A database integrity error has been detected. You can continue the upgrade and \r\n"
    u"contact you next level support to resolve the issue after the upgrade is complete. \r\n"
    u"Details on the issue can be found in D:\\Orvane\\database\\dbvalidate.log.";
constexpr char16_t kUpgradeBox[] =
    u" The Database upgrade failed. Please review the information in the log file, correct the database and then "
    u"click Retry button to retry.";

// Adds helpers that enter step 12 and read back its calls, progress, log lines and the visibility
// of the log trio.
class DataValidityTest : public WizardTest {
 protected:
  // From step 11, as the technician gets there.
  void EnterStep() {
    wizard->ShowStep(11);
    // The check runs inside this Next click, as it does for a technician; the timing tool enters
    // the same way.
    Click(Ctl::cmdNavNext);
  }
  // Keeps only the calls named in kWholeSequence, in the order made and with repeats, dropping log
  // writes and every other entry.
  std::vector<std::string> SchemoraCalls() const {
    std::vector<std::string> out;
    for (const std::string& call : libs.calls)
      if (std::find(kWholeSequence.begin(), kWholeSequence.end(), call) != kWholeSequence.end()) out.push_back(call);
    return out;
  }
  // The first of the ProgressBarDB pair is the current value. at throws if the bar was never set.
  int Progress() const { return view.progress.at(Ctl::ProgressBarDB).first; }
  // TrioShown and TrioHidden are not opposites: with some labels shown and others hidden, both
  // return false.
  bool TrioShown() const {
    return view.visible.at(Ctl::lblDB_LogTitle) && view.visible.at(Ctl::lblDB_LogLocation) &&
           view.visible.at(Ctl::cmdDB_ViewLog);
  }
  bool TrioHidden() const {
    return !view.visible.at(Ctl::lblDB_LogTitle) && !view.visible.at(Ctl::lblDB_LogLocation) &&
           !view.visible.at(Ctl::cmdDB_ViewLog);
  }
  // The wizard's own lines after the step's banner.
  std::vector<LogLine> StepLog() const {
    std::vector<LogLine> lines;
    bool after = false;
    for (const LogLine& line : libs.log) {
      if (after) lines.push_back(line);
      // after is set only once the banner line has been checked, so collection starts at the line
      // after it. A second banner would change nothing.
      if (line.message == u"--------------------- Checking Data Validity--------------------- ") after = true;
    }
    return lines;
  }
};

// The log levels the step writes for errors (0) and information (2), as the expected lines use
// them.
constexpr std::int32_t E = 0, I = 2;

// One row of the outcome table. answers sets what an entry returns, and leaves sets the text it
// writes into its message buffer.
struct Outcome {
  const char* name;
  std::map<std::string, std::int32_t, std::less<>> answers;
  std::map<std::string, std::string, std::less<>> leaves;
  std::vector<std::string> calls;  // empty: the whole sequence
  // The progress value left when the check stops.
  int progress;
  std::u16string result;
  bool passed;  // Next on, Back and Retry off, the log trio hidden
  std::vector<LogLine> log;
  // Only the rows where the trial upgrade fails expect a box, one each.
  int boxes = 0;
};

TEST_F(DataValidityTest, EachAnswerEndsTheCheckAsItShould) {
  // upToCopy ends at BackupDatabaseFileA (four calls); upToRemoval ends at DeleteDSNandBackupFiles
  // (six calls).
  const std::vector<std::string> upToCopy(kWholeSequence.begin(), kWholeSequence.begin() + 4);
  const std::vector<std::string> upToRemoval(kWholeSequence.begin(), kWholeSequence.begin() + 6);
  // A failed UpdateDatabase, a failed removal after a passed upgrade and an integrity error all
  // still pass. A failed pre-check or trial upgrade shows the entry's own buffer text. Expected
  // log lines are compared exactly, spacing included.
  const std::vector<Outcome> outcomes = {
      {"every call succeeds", {}, {}, {}, 100, kPassed, true,
       {{I, u"BackupDatabaseFileA succeeded."}, {I, u"UpgradeDatabase() succeeded."},
        {I, u"DeleteDSNandBackupFiles() succeeded."}}},
      {"the old report cannot be deleted", {{"DeletedbValidlogFile", 2}}, {}, {"DeletedbValidlogFile"}, 0,
       u"Failed to delete Validation log file. Please check log file, correct the eror and try again.", false,
       {{E, u"DeletedbValidlogFile failed and returned 2"}}},
      {"the pre-check fails with its message", {{"ComponentInstallPreCheck", 5}},
       {{"ComponentInstallPreCheck", "Not enough room for the copy"}},
       {"DeletedbValidlogFile", "ComponentInstallPreCheck"}, 2, u"Not enough room for the copy", false,
       {{E, u"ComponentInstallPreCheck failed and returned 5"}}},
      {"a failed repair pass is only logged", {{"UpdateDatabase", -1}},
       {{"UpdateDatabase", "ERROR: Failed to update table QMCOS"}}, {}, 100, kPassed, true,
       {{E, u"UpdateDatabase failed"}, {E, u"ERROR: Failed to update table QMCOS"},
        {I, u"BackupDatabaseFileA succeeded."}, {I, u"UpgradeDatabase() succeeded."},
        {I, u"DeleteDSNandBackupFiles() succeeded."}}},
      {"the copy cannot be made", {{"BackupDatabaseFileA", 2}}, {}, upToCopy, 15,
       u"Failed to create a temporary copy of the Database. Please check log file, correct the error and try again",
       false, {{E, u"BackupDatabaseFileA failed and returned 2"}}},
      {"the trial upgrade fails", {{"UpgradeDatabase", -1}},
       {{"UpgradeDatabase", "ERROR: Failed to add column QMCOS.MaxRules"}}, upToRemoval, 60,
       u"ERROR: Failed to add column QMCOS.MaxRules", false,
       {{I, u"BackupDatabaseFileA succeeded."}, {E, u"UpgradeDatabase() failed and returned -1"},
        {I, u"DeleteDSNandBackupFiles() succeeded."}},
       1},
      {"the trial upgrade fails and so does the removal", {{"UpgradeDatabase", 2}, {"DeleteDSNandBackupFiles", 2}},
       {{"UpgradeDatabase", "ERROR: UpgradeSchemaFrom031012 is not built yet"}}, upToRemoval, 60,
       u"ERROR: UpgradeSchemaFrom031012 is not built yet", false,
       {{I, u"BackupDatabaseFileA succeeded."}, {E, u"UpgradeDatabase() failed and returned 2"},
        {E, u"DeleteDSNandBackupFiles() failed and returned2"}},
       1},
      {"a failed removal after a passed upgrade is only logged", {{"DeleteDSNandBackupFiles", 2}}, {}, {}, 100,
       kPassed, true,
       {{I, u"BackupDatabaseFileA succeeded."}, {I, u"UpgradeDatabase() succeeded."},
        {E, u"DeleteDSNandBackupFiles() failed and returned2"}}},
      {"an integrity error passes with the report's path", {{"ValidateDatabase", 2}}, {}, {}, 100, kIntegrityError,
       true,
       {{I, u"BackupDatabaseFileA succeeded."}, {I, u"UpgradeDatabase() succeeded."},
        {I, u"DeleteDSNandBackupFiles() succeeded."}, {E, u"ValidateDatabase failed"}}},
  };
  // Each row replaces libs and view with new objects before Start, so answers, calls and log lines
  // from an earlier row cannot leak into it.
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.name);
    libs = FakeLibraries();
    view = FakeView();
    Start();
    libs.answers = o.answers;
    libs.leaves = o.leaves;
    EnterStep();
    ASSERT_EQ(Step(), kStep);
    // An empty calls list stands for the whole sequence.
    EXPECT_EQ(SchemoraCalls(), o.calls.empty() ? kWholeSequence : o.calls);
    EXPECT_EQ(Progress(), o.progress);
    // The bar's maximum is 100 in every row.
    EXPECT_EQ(view.progress.at(Ctl::ProgressBarDB).second, 100);
    EXPECT_EQ(view.Text(Ctl::lblDB_Result), o.result);
    EXPECT_EQ(wizard->State().dataCheckSucceeded, o.passed);
    EXPECT_EQ(view.Enabled(Ctl::cmdNavNext), o.passed);
    EXPECT_EQ(view.Enabled(Ctl::cmdNavBack), !o.passed);
    EXPECT_EQ(view.Enabled(Ctl::cmdDB_Retry), !o.passed);
    EXPECT_TRUE(view.Enabled(Ctl::cmdNavCancel));
    // The timer is off once the check has finished, pass or fail.
    EXPECT_FALSE(view.Enabled(Ctl::TimerDB));
    EXPECT_TRUE(o.passed ? TrioHidden() : TrioShown());
    // The log location label shows the readystep log path in every outcome.
    EXPECT_EQ(view.Text(Ctl::lblDB_LogLocation), u"D:\\Orvane\\Data\\readystep.log");
    EXPECT_EQ(StepLog(), o.log);
    EXPECT_EQ(view.boxes.size(), static_cast<std::size_t>(o.boxes));
  }
}

TEST_F(DataValidityTest, CallsGoInOrderWithTheirArgumentsAndTheProgressOfEach) {
  Start();
  std::vector<std::string> seen;
  bool navigationOff = true, timerOn = true;
  // Runs at each library call and records the progress and result text seen at that moment. Log
  // writes are skipped because they come between the steps.
  libs.onCall = [&](const std::string& entry) {
    if (entry == "QMSI_WriteToInstallLogFile") return;
    seen.push_back(entry + " at " + std::to_string(Progress()) + ": " + win::ToUtf8(view.Text(Ctl::lblDB_Result)));
    // The flags accumulate with &&, so a single call with any of these buttons on, or with the
    // timer off, makes the flag false for good.
    navigationOff = navigationOff && !view.Enabled(Ctl::cmdNavCancel) && !view.Enabled(Ctl::cmdNavBack) &&
                    !view.Enabled(Ctl::cmdNavNext) && !view.Enabled(Ctl::cmdDB_Retry);
    timerOn = timerOn && view.Enabled(Ctl::TimerDB);
  };
  EnterStep();
  libs.onCall = nullptr;
  // The removal and the validation both run at 80, and the removal leaves the upgrade's text in
  // place.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "DeletedbValidlogFile at 0: Database validation starting. Please wait...",
                      "ComponentInstallPreCheck at 2: Validating Database size",
                      "UpdateDatabase at 10: Update Database",
                      "BackupDatabaseFileA at 15: Creating Temporary copy of Database",
                      "UpgradeDatabase at 30: Database upgrade started. Please wait.",
                      "DeleteDSNandBackupFiles at 80: Database upgrade started. Please wait.",
                      "ValidateDatabase at 80: Validating Database integrity",
                  }));
  EXPECT_TRUE(navigationOff) << "Cancel, Back, Next and Retry stay off while the check runs";
  EXPECT_TRUE(timerOn);
  // arguments records how each entry was called, with the message buffer written as "buffer".
  EXPECT_EQ(libs.arguments["ComponentInstallPreCheck"], "buffer, 1");
  EXPECT_EQ(libs.arguments["UpdateDatabase"], "buffer, 0");
  EXPECT_EQ(libs.arguments["UpgradeDatabase"], "buffer, 0, 1");
  EXPECT_EQ(libs.arguments["ValidateDatabase"], "1");

  // Next shows step 13, which has no way back.
  Click(Ctl::cmdNavNext);
  // A passed check leads on to step 13, where Back is off.
  EXPECT_EQ(Step(), 13);
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavBack));
}

TEST_F(DataValidityTest, AFailedTrialUpgradeShowsItsMessageUnderTheBoxThenRemovesTheCopy) {
  Start();
  libs.answers = {{"UpgradeDatabase", -1}};
  libs.leaves = {{"UpgradeDatabase", "ERROR: Failed to create table VXDirSync"}};
  bool checkedAtBox = false;
  // Runs while the box is up, so it checks the state at that moment. The upgrade's message, Retry,
  // Back and the trio are already shown, and the copy has not been removed yet.
  view.onBox = [&](const Box& box) {
    checkedAtBox = true;
    EXPECT_EQ(box.text, kUpgradeBox);
    EXPECT_EQ(box.icon, BoxIcon::Error);
    EXPECT_EQ(box.title, u"readystep");
    EXPECT_EQ(view.Text(Ctl::lblDB_Result), u"ERROR: Failed to create table VXDirSync");
    EXPECT_EQ(Progress(), 60);
    EXPECT_TRUE(view.Enabled(Ctl::cmdDB_Retry));
    EXPECT_TRUE(view.Enabled(Ctl::cmdNavBack));
    EXPECT_FALSE(view.Enabled(Ctl::cmdNavNext));
    EXPECT_TRUE(TrioShown());
    EXPECT_EQ(libs.log.back(), (LogLine{E, u"UpgradeDatabase() failed and returned -1"}));
    EXPECT_EQ(libs.Count("DeleteDSNandBackupFiles"), 0) << "the copy goes once the box is closed";
  };
  EnterStep();
  // Without this flag, the checks inside onBox could silently never run.
  EXPECT_TRUE(checkedAtBox);
  EXPECT_EQ(libs.Count("DeleteDSNandBackupFiles"), 1);
  EXPECT_EQ(libs.log.back(), (LogLine{I, u"DeleteDSNandBackupFiles() succeeded."}));
  // Validation is never reached after a failed trial upgrade.
  EXPECT_EQ(libs.Count("ValidateDatabase"), 0);

  // Back leads to step 11.
  Click(Ctl::cmdNavBack);
  EXPECT_EQ(Step(), 11);
}

// A failed copy enables Retry; the second run then passes with no answers set.
TEST_F(DataValidityTest, RetryRunsTheSequenceAgainWithTheFailuresButtons) {
  Start();
  libs.answers = {{"BackupDatabaseFileA", 2}};
  EnterStep();
  ASSERT_TRUE(view.Enabled(Ctl::cmdDB_Retry));
  const int repaints = view.repaints;

  libs.answers.clear();
  // Cleared so SchemoraCalls sees only the retry's sequence.
  libs.calls.clear();
  std::vector<std::string> atFirstCall;
  libs.onCall = [&](const std::string& entry) {
    if (entry != "DeletedbValidlogFile") return;
    if (view.Enabled(Ctl::cmdNavBack)) atFirstCall.push_back("Back");
    if (view.Enabled(Ctl::cmdNavCancel)) atFirstCall.push_back("Cancel");
    if (view.Enabled(Ctl::cmdDB_Retry)) atFirstCall.push_back("Retry");
    if (TrioShown()) atFirstCall.push_back("log trio");
    atFirstCall.push_back(win::ToUtf8(view.Text(Ctl::lblDB_Result)));
  };
  Click(Ctl::cmdDB_Retry);
  // The failure's buttons, trio and text stay up while the retry runs. Retry itself is already off
  // at the first call.
  EXPECT_EQ(atFirstCall, (std::vector<std::string>{"Back", "Cancel", "log trio",
                                                   "Failed to create a temporary copy of the Database. Please check "
                                                   "log file, correct the error and try again"}))
      << "no BeginDataCheck: the failure's buttons, trio and text stay while it runs";
  EXPECT_EQ(SchemoraCalls(), kWholeSequence);
  EXPECT_EQ(view.Text(Ctl::lblDB_Result), kPassed);
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavNext));
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavBack));
  EXPECT_TRUE(TrioHidden());
  // The retry repaints the window at least once.
  EXPECT_GT(view.repaints, repaints);
}

TEST_F(DataValidityTest, EnteringTheStepAgainRunsTheWholeCheckAfresh) {
  Start();
  libs.answers = {{"UpgradeDatabase", -1}};
  EnterStep();
  ASSERT_FALSE(wizard->State().dataCheckSucceeded);
  // Back leads to step 11, and Next then re-enters the step. Unlike Retry, re-entry starts afresh
  // with the starting text, the trio hidden, Back off and the timer on.
  Click(Ctl::cmdNavBack);
  libs.answers.clear();
  std::vector<std::string> atFirstCall;
  libs.onCall = [&](const std::string& entry) {
    if (entry != "DeletedbValidlogFile") return;
    atFirstCall.push_back(win::ToUtf8(view.Text(Ctl::lblDB_Result)));
    atFirstCall.push_back(TrioHidden() ? "trio hidden" : "trio shown");
    atFirstCall.push_back(view.Enabled(Ctl::cmdNavBack) ? "Back on" : "Back off");
    atFirstCall.push_back(view.Enabled(Ctl::TimerDB) ? "timer on" : "timer off");
  };
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(atFirstCall, (std::vector<std::string>{"Database validation starting. Please wait...", "trio hidden",
                                                   "Back off", "timer on"}));
  EXPECT_TRUE(wizard->State().dataCheckSucceeded);
}

// Each case throws during the check, either from binding or from the box. The step logs the error
// and returns without ending the wizard.
TEST_F(DataValidityTest, AnUnexpectedErrorIsLoggedAndLeavesTheStepsButtons) {
  struct Case {
    const char* name;
    std::set<std::string> missing;
    bool boxFails;
    std::u16string line;
    std::vector<std::string> calls;
    std::u16string result;  // the text shown last, which stays
  };
  // The logged line has the form "An unexpected exception occurred - Error = N", CRLF,
  // "Description: ". In the third case, the std::runtime_error thrown at the box is reported with
  // number 51 and its what() text.
  const std::vector<Case> cases = {
      {"schemora cannot be loaded", {"schemora"}, false,
       u"An unexpected exception occurred - Error = 53\r\nDescription: File not found: libschemora.so",
       {"DeletedbValidlogFile"}, u"Database validation starting. Please wait..."},
      {"an entry is missing", {"UpgradeDatabase"}, false,
       u"An unexpected exception occurred - Error = 453\r\nDescription: Can't find entry point UpgradeDatabase",
       {"DeletedbValidlogFile", "ComponentInstallPreCheck", "UpdateDatabase", "BackupDatabaseFileA",
        "UpgradeDatabase"},
       u"Database upgrade started. Please wait."},
      {"the window fails at the box", {}, true,
       u"An unexpected exception occurred - Error = 51\r\nDescription: no box today",
       {"DeletedbValidlogFile", "ComponentInstallPreCheck", "UpdateDatabase", "BackupDatabaseFileA",
        "UpgradeDatabase"},
       u"ERROR: the step failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    libs = FakeLibraries();
    view = FakeView();
    Start();
    libs.missing = c.missing;
    if (c.boxFails) {
      libs.answers = {{"UpgradeDatabase", -1}};
      libs.leaves = {{"UpgradeDatabase", "ERROR: the step failed"}};
      // The box throws before it returns. Retry and the upgrade's message are already set by then,
      // and the timer is left off.
      view.onBox = [](const Box&) { throw std::runtime_error("no box today"); };
    }
    EnterStep();
    // The step's handler keeps these errors from ending the program.
    EXPECT_FALSE(wizard->Ended());
    EXPECT_EQ(SchemoraCalls(), c.calls);
    ASSERT_FALSE(libs.log.empty());
    EXPECT_EQ(libs.log.back(), (LogLine{E, c.line}));
    // SetNavButtons(12) before a pass: Cancel and Back, no Next; Retry as it was.
    EXPECT_TRUE(view.Enabled(Ctl::cmdNavCancel));
    EXPECT_TRUE(view.Enabled(Ctl::cmdNavBack));
    EXPECT_FALSE(view.Enabled(Ctl::cmdNavNext));
    EXPECT_EQ(view.Enabled(Ctl::cmdDB_Retry), c.boxFails) << "the failure had enabled it before the box";
    EXPECT_EQ(view.Text(Ctl::lblDB_Result), c.result);
    EXPECT_EQ(view.Enabled(Ctl::TimerDB), !c.boxFails) << "the timer stays as it was";
  }
}

TEST_F(DataValidityTest, TheTimerRepaintsTheWindow) {
  Start();
  EnterStep();
  const int repaints = view.repaints;
  const std::size_t calls = libs.calls.size();
  // A tick on TimerDB only repaints, exactly once.
  wizard->TimerTick(Ctl::TimerDB);
  EXPECT_EQ(view.repaints, repaints + 1);
  EXPECT_EQ(libs.calls.size(), calls) << "a tick calls no library";
}

}  // namespace
}  // namespace readystep::testing
