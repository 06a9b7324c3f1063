// The backup road, steps 17 to 19, on a scripted backup server and the
// window's timers on an injected clock: the initialisation, the device
// listing, the backup start, the 5-second poll through retension and backup
// to the end texts, the detailed log's verdict, the backup's logs and the
// refusal of a backup name that is not a plain file name.

#include <algorithm>
#include <filesystem>

#include "backup_server_fake.h"
#include "steps/backup_logs.h"
#include "steps/system_backup.h"
#include "win/text.h"
#include "wizard_fixture.h"

namespace readystep::testing {
namespace {

using Answer = ScriptedBackupServer::Answer;
using Poll = ScriptedBackupServer::Poll;

// The backup name that the scripted polls report. The detailed log path is the backup log folder
// plus this name plus ".log".
constexpr char16_t kBackupName[] = u"QRASystemBackup_20240614_1530";
constexpr char kDetailedLog[] = "D:\\Orvane\\Data\\Backup\\BackupLogs\\QRASystemBackup_20240614_1530.log";
constexpr char16_t kServerFailure[] =
    u"Backup/Restore failed. Detailed information can be viewed in the Backup/Restore log files.";
constexpr char16_t kSucceeded[] = u"Backup successfully completed. Click Next to continue";
constexpr char16_t kFailed[] = u"Backup failed. Please review backup logfiles for details.";
constexpr char16_t kEjectTape[] =
    u"Please eject the tape to avoid possible long delays when listing the backups on the tape during the Setup "
    u"Wizard.";
constexpr char16_t kCannotStart[] = u"The backup operation could not be started.";
// Poll interval. The first status poll comes one full interval after the start.
constexpr int kPollMs = 5000;

// rescuvault writes its failure text for a status other than 1 to 4.
Poll Backup(std::int32_t status, std::int32_t completed = 0, std::int32_t total = 0) {
  // Statuses 1 to 4 carry no message, and any other status carries kServerFailure, as the server
  // writes it. For example, Backup(5) reports status 5 with kServerFailure in the message buffer.
  return {0, kBackupName, status, completed, total, 0, status >= 1 && status <= 4 ? u"" : kServerFailure};
}
Poll Retension(std::int32_t status) {
  // The same rule as Backup, under the operation name "TapeRetension".
  return {0, u"TapeRetension", status, 0, 0, 0, status >= 1 && status <= 4 ? u"" : kServerFailure};
}

class BackupSteps : public WizardTest {
 protected:
  // Handed to the Wizard in SetUp. Tests set its script fields before acting and read its records
  // afterwards.
  ScriptedBackupServer server;

  void SetUp() override {
    // Creates the wizard's log file empty. It is the file that cmdSysBU_ViewLog later opens in
    // notepad.
    machine.WriteFile("D:\\Orvane\\Data\\readystep.log", "");
    wizard = std::make_unique<Wizard>(view, server);
    view.wizard = wizard.get();
    wizard->Load();
    WizardState& state = wizard->State();
    state.softwareVersion = u"04.04.04.02";  // no old logs to move, no board load file
    state.releaseMajor = u"04";
    state.releaseMinor = u"04";
  }
  // Each backup start runs the network configuration dump, a child of this
  // process: the machine must outlive it.
  void TearDown() override { WaitForNetworkConfigurationDump(); }

  // The poll is running exactly while the TimerSysBU timer is among the view's started timers.
  bool Polling() const { return view.timerStartedMs.count(Ctl::TimerSysBU) != 0; }
  // Lets the poll run on the clock until it stops (or 20 ticks have passed).
  void FollowTheBackup() {
    // The 20-tick cap ends the loop even when the last repeated poll keeps the backup running.
    for (int tick = 0; tick < 20 && Polling(); ++tick) view.PassTime(kPollMs);
  }
  std::u16string Shown(Ctl control) const { return view.Text(control); }
  bool Shows(Ctl control) const {
    // A control missing from the visible map counts as hidden.
    auto it = view.visible.find(control);
    return it != view.visible.end() && it->second;
  }
  // Starts a backup to the remote disk "Disk1" (or the tape) from step 19.
  void StartOn(bool tape) {
    wizard->State().tapeChosen = tape;
    wizard->State().selectedDeviceName = u"Disk1";
    // Showing step 19 starts the backup by itself, with no click. The tests read server.started
    // straight after this call.
    wizard->ShowStep(19);
  }
};

// ---- step 19: a backup followed to its end -----------------------------------

struct Expected {
  std::u16string_view result;
  std::u16string_view opStatus;
  // Number of GetOperationStatus calls expected. 0 means the poll never ran, and then the errors
  // label is expected to read " ".
  int polls;
  std::vector<std::pair<std::u16string, std::int16_t>> started;
  bool succeeded = false;
  // Compared with the view's shown and enabled state of cmdSysBU_ViewDLog and cmdSysBU_ViewSLog.
  bool logButtons = false;  // the two backup-log buttons shown and enabled
  // The message box texts expected, in order.
  std::vector<std::u16string> boxes = {};
  // Text expected in lblSysBU_NumErrors. It mirrors the errors figure of the last poll that
  // answered 0.
  std::u16string_view errors = u"0";
};

struct BackupCase {
  std::string_view name;
  bool tape = false;
  bool migration = false;
  // Answer to TapeRetension. The default answers 0, so the retension starts.
  Answer retension = {};
  // Answers to StartSystemBackup, one per start. An empty deque lets every start succeed.
  std::deque<Answer> starts = {};
  std::deque<Poll> polls = {};
  std::string_view detailedLog = {};  // the backup's detailed log; empty: none
  Expected expected;
};

using Started = std::pair<std::u16string, std::int16_t>;  // a backup started: device, overwrite
// A disk backup is started on the chosen device name with overwrite 1.
Started OnDisk() { return {u"Disk1", 1}; }
// A tape backup is started on "PrimaryServerTape", even though StartOn sets "Disk1" as the
// selected device.
Started OnTape() { return {u"PrimaryServerTape", 1}; }
// Both lines must be present for status 4 to count as success. With only the registry line, the
// result becomes kFailed and the status text "Failed. OperationStatus=5".
constexpr std::string_view kDatabaseStored = "Registry successfully stored.\r\nDatabase successfully stored.\r\n";

TEST_F(BackupSteps, ABackupIsFollowedToItsEnd) {
  // A tape case polls the retension first and then the backup. For example, Retension(1),
  // Retension(4), Backup(1,10,40), Backup(4,40,40) gives 4 polls and one start on the tape. The
  // refused-name case reports status 4, yet it ends as failed with status text 5 and an extra line
  // about the name.
  const BackupCase cases[] = {
      {.name = "a remote disk backup whose log says the database is stored",
       .polls = {Backup(1), Backup(1, 50, 200), Backup(4, 200, 200)},
       .detailedLog = kDatabaseStored,
       .expected = {kSucceeded, u"Successfully completed", 3, {OnDisk()}, true, true}},
      {.name = "a tape retensioned, then backed up, then the eject box",
       .tape = true,
       .polls = {Retension(1), Retension(4), Backup(1, 10, 40), Backup(4, 40, 40)},
       .detailedLog = kDatabaseStored,
       .expected = {kSucceeded, u"Successfully completed", 4, {OnTape()}, true, true, {kEjectTape}}},
      {.name = "a tape for a platform migration: no eject box",
       .tape = true,
       .migration = true,
       .polls = {Retension(4), Backup(4, 40, 40)},
       .detailedLog = kDatabaseStored,
       .expected = {kSucceeded, u"Successfully completed", 2, {OnTape()}, true, true}},
      {.name = "a retension that completes but whose backup cannot start",
       .tape = true,
       .starts = {{400, kCannotStart}},
       .polls = {Retension(1), Retension(4)},
       .expected = {kCannotStart, u" ", 2, {OnTape()}}},
      {.name = "a retension that cannot start",
       .tape = true,
       .retension = {400, u"The retension of the tape could not be started."},
       .expected = {u"The retension of the tape could not be started.", u" ", 0, {}}},
      {.name = "a disk backup that cannot start",
       .starts = {{400, kCannotStart}},
       .expected = {kCannotStart, u" ", 0, {OnDisk()}}},
      {.name = "status 4 whose detailed log lacks the database",
       .polls = {Backup(4, 5, 5)},
       .detailedLog = "Registry successfully stored.\r\n",
       .expected = {kFailed, u"Failed. OperationStatus=5", 1, {OnDisk()}, false, true}},
      {.name = "status 4 without a detailed log",
       .polls = {Backup(4, 5, 5)},
       .expected = {kFailed, u"Failed. OperationStatus=5", 1, {OnDisk()}, false, true}},
      {.name = "an error counted while running ends the following",
       .polls = {Backup(1, 1, 10), {0, kBackupName, 1, 2, 10, 1, kServerFailure}},
       .expected = {kServerFailure, u" ", 2, {OnDisk()}, false, true, {}, u"1"}},
      {.name = "a status that cannot be read",
       .polls = {{400, u"", 0, 0, 0, 0, u"Could not get the status of the operation."}},
       .expected = {u"Could not get the status of the operation.", u" ", 1, {OnDisk()}}},
      {.name = "cancel pending and an unknown status go on until canceled",
       .polls = {Backup(2), Backup(9), Backup(3)},
       .expected = {u"Backup has been canceled.", u"Canceled. OperationStatus=3", 3, {OnDisk()}, false, true}},
      {.name = "not running", .polls = {Backup(0)},
       .expected = {u"Backup is not running.", u"Not running! OperationStatus=0", 1, {OnDisk()}, false, true}},
      {.name = "failed", .polls = {Backup(5)},
       .expected = {kFailed, u"Failed. OperationStatus=5", 1, {OnDisk()}, false, true}},
      {.name = "some items skipped", .polls = {Backup(6)},
       .expected = {u"Backup failed - Some items are not backed up.", u"Some items are skipped. OperationStatus=6", 1,
                    {OnDisk()}, false, true}},
      {.name = "all items skipped", .polls = {Backup(7)},
       .expected = {u"Backup failed - All items are not backed up.", u"All Items skipped. OperationStatus=7", 1,
                    {OnDisk()}, false, true}},
      {.name = "a database version mismatch", .polls = {Backup(8)},
       .expected = {u"Backup failed - Database version mismatch.", u"Database Version Mismatch. OperationStatus =8",
                    1, {OnDisk()}, false, true}},
      {.name = "a retension without a cartridge", .tape = true, .polls = {Retension(1), Retension(5)},
       .expected = {u"TapeRetension failed.", u"Failed. OperationStatus=5", 2, {}}},
      {.name = "a retension canceled", .tape = true, .polls = {Retension(2), Retension(3)},
       .expected = {u"Operation is canceled.", u"Canceled. OperationStatus=3", 2, {}}},
      {.name = "a retension not running", .tape = true, .polls = {Retension(0)},
       .expected = {u"Tape Retension is not running.", u"Not running! OperationStatus=0", 1, {}}},
      {.name = "a retension partly done", .tape = true, .polls = {Retension(6)},
       .expected = {u"TapeRetension failed - Partially completed.", u"Some items are skipped. OperationStatus=6", 1,
                    {}}},
      {.name = "a retension completely skipped", .tape = true, .polls = {Retension(7)},
       .expected = {u"TapeRetension failed - completely skipped.", u"All Items skipped. OperationStatus=7", 1, {}}},
      {.name = "a retension with a version mismatch", .tape = true, .polls = {Retension(8)},
       .expected = {u"TapeRetension failed - Database version mismatch.",
                    u"Database Version Mismatch. OperationStatus =8", 1, {}}},
      {.name = "a backup name that is no plain file name is refused",
       .polls = {{0, u"..\\..\\WINNT\\system32\\config\\SAM", 4, 1, 1, 0, u""}},
       .expected = {u"Backup failed. Please review backup logfiles for details.\r\n"
                    u"The backup name given by the backup server is not a plain file name, so its logs are not used.",
                    u"Failed. OperationStatus=5", 1, {OnDisk()}}},
  };
  // The server, view and wizard are shared by all cases, so every scripted and recorded field is
  // reset before each case.
  for (const BackupCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    server.retension = c.retension;
    server.starts = c.starts;
    server.polls = c.polls;
    server.started.clear();
    server.pollCount = 0;
    view.boxes.clear();
    if (!c.detailedLog.empty()) machine.WriteFile(kDetailedLog, std::string(c.detailedLog));
    wizard->State().platformMigration = c.migration;
    // Without this reset, a case whose only poll fails would show the previous case's error count.
    wizard->State().operationErrors = 0;  // a poll that fails leaves the last figures

    StartOn(c.tape);
    FollowTheBackup();

    const Expected& e = c.expected;
    // Every case ends with the timer stopped, whether by success, failure or an error.
    EXPECT_FALSE(Polling());
    EXPECT_EQ(win::ToUtf8(Shown(Ctl::lblSysBU_Result)), win::ToUtf8(e.result));
    EXPECT_EQ(win::ToUtf8(Shown(Ctl::lblSysBU_OpStatus)), win::ToUtf8(e.opStatus));
    // With no poll, the errors label keeps its blank " ". Otherwise it shows the expected count.
    EXPECT_EQ(win::ToUtf8(Shown(Ctl::lblSysBU_NumErrors)), win::ToUtf8(e.polls == 0 ? u" " : e.errors));
    EXPECT_EQ(server.pollCount, e.polls);
    EXPECT_EQ(server.started, e.started);
    EXPECT_EQ(view.BoxTexts(), e.boxes);
    EXPECT_EQ(wizard->State().backupSucceeded, e.succeeded);
    // Success leaves Next; a failure leaves Back, Start Backup and the log trio.
    EXPECT_EQ(view.Enabled(Ctl::cmdNavNext), e.succeeded);
    EXPECT_EQ(view.Enabled(Ctl::cmdNavBack), !e.succeeded);
    EXPECT_TRUE(view.Enabled(Ctl::cmdNavCancel));
    // Start Backup is enabled again only after a failure, so the user can retry.
    EXPECT_EQ(view.Enabled(Ctl::cmdSysBU), !e.succeeded);
    EXPECT_EQ(Shows(Ctl::cmdSysBU_ViewLog), !e.succeeded);
    EXPECT_EQ(Shows(Ctl::cmdSysBU_ViewDLog) && view.Enabled(Ctl::cmdSysBU_ViewDLog), e.logButtons);
    EXPECT_EQ(Shows(Ctl::cmdSysBU_ViewSLog) && view.Enabled(Ctl::cmdSysBU_ViewSLog), e.logButtons);
    // "End SystemBackup" is logged in every case, including starts that fail before any poll.
    EXPECT_TRUE(server.Logged(u"End SystemBackup"));
    if (!c.detailedLog.empty()) machine.WriteFile(kDetailedLog, "");
  }
}

TEST_F(BackupSteps, EachTickShowsTheRunningBackup) {
  // The last poll, status 9, repeats on every later tick, so the poll never stops on its own.
  server.polls = {Backup(1, 0, 0), Backup(1, 1, 8), Backup(2, 3, 8), Backup(9, 3, 8)};
  wizard->State().backupServerInitialised = true;
  StartOn(false);
  EXPECT_EQ(Shown(Ctl::lblSysBU_Result), u"System Backup starting. Please wait...");
  // Before any poll, the bar reads 0 of 100.
  EXPECT_EQ(view.progress[Ctl::ProgressBarSysBU], (std::pair{0, 100}));
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavBack));
  EXPECT_FALSE(view.Enabled(Ctl::cmdSysBU));
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavCancel)) << "closing the wizard stays possible, and cancels nothing";

  // One millisecond short of the interval produces no poll.
  view.PassTime(kPollMs - 1);
  EXPECT_EQ(server.pollCount, 0) << "the first poll comes 5 seconds after the start";
  struct Tick {
    std::u16string_view result, opStatus, percent;
    std::pair<int, int> progress;
  };
  // On tick 3, 3 of 8 is 37.5%, shown as 38. On tick 4, the unknown status 9 brings back the
  // starting text with an empty status label, and the last percent and bar stay.
  const Tick ticks[] = {
      {u"Backup in progress. Please wait...", u"Running.", u"???", {0, 100}},  // a total of 0 moves no bar
      {u"Backup in progress. Please wait...", u"Running.", u"12%", {1, 8}},    // 12.5 to the even 12
      {u"Cancel is pending.", u"Cancel pending. OperationStatus=2", u"38%", {3, 8}},
      {u"Backup starting. Please wait...", u"", u"38%", {3, 8}},
  };
  for (const Tick& t : ticks) {
    view.PassTime(kPollMs);
    // Traces each tick by the number of polls so far.
    SCOPED_TRACE(server.pollCount);
    EXPECT_EQ(Shown(Ctl::lblSysBU_Result), t.result);
    EXPECT_EQ(Shown(Ctl::lblSysBU_OpName), kBackupName);
    EXPECT_EQ(Shown(Ctl::lblSysBU_OpStatus), t.opStatus);
    EXPECT_EQ(Shown(Ctl::lblSysBU_PercentDone), t.percent);
    EXPECT_EQ(view.progress[Ctl::ProgressBarSysBU], t.progress);
    // Polling continues after every tick, including the one with unknown status 9.
    EXPECT_TRUE(Polling());
  }
  EXPECT_EQ(server.pollCount, 4);

  // Closing the wizard during the backup ends the client and nothing else.
  const std::vector<std::string> before = server.calls;
  Click(Ctl::cmdNavCancel);
  EXPECT_TRUE(view.closed);
  std::vector<std::string> rescuvault;
  for (std::size_t i = before.size(); i < server.calls.size(); ++i)
    if (server.calls[i].rfind("QMAOSBR_", 0) == 0) rescuvault.push_back(server.calls[i]);
  // The only server call on closing is End. No cancel of the running backup is sent.
  EXPECT_EQ(rescuvault, std::vector<std::string>{"QMAOSBR_End"});
}

TEST_F(BackupSteps, PercentAndStatusTexts) {
  const std::pair<std::pair<int, int>, std::u16string_view> percents[] = {
      {{0, 0}, u"???"}, {{5, -1}, u"???"}, {{1, 8}, u"12%"}, {{3, 8}, u"38%"},
      {{1, 3}, u"33%"}, {{2, 3}, u"67%"},  {{7, 7}, u"100%"},
  };
  for (const auto& [figures, text] : percents)
    EXPECT_EQ(PercentDoneText(figures.first, figures.second), text) << figures.first << "/" << figures.second;
  // Only statuses 0 to 8 have a text. Status 8 has a space before "=", and 9 and -1 give an empty
  // text.
  const std::pair<std::int32_t, std::u16string_view> statuses[] = {
      {0, u"Not running! OperationStatus=0"},
      {1, u"Running."},
      {2, u"Cancel pending. OperationStatus=2"},
      {3, u"Canceled. OperationStatus=3"},
      {4, u"Successfully completed"},
      {5, u"Failed. OperationStatus=5"},
      {6, u"Some items are skipped. OperationStatus=6"},
      {7, u"All Items skipped. OperationStatus=7"},
      {8, u"Database Version Mismatch. OperationStatus =8"},
      {9, u""},
      {-1, u""},
  };
  for (const auto& [status, text] : statuses) EXPECT_EQ(BackupStatusText(status), text) << status;
}

// ---- the backup's logs ---------------------------------------------------------

TEST_F(BackupSteps, TheLogsOfASuccessfulBackupAreOfferedAndOpenInNotepad) {
  server.polls = {Backup(4, 9, 9)};
  machine.WriteFile(kDetailedLog, std::string(kDatabaseStored));
  StartOn(false);
  FollowTheBackup();
  ASSERT_TRUE(wizard->State().backupSucceeded);
  // The summary log name is "cust" plus the backup name plus ".log".
  EXPECT_EQ(wizard->State().summaryBackupLogName, u"custQRASystemBackup_20240614_1530.log");
  const std::u16string path = u"D:\\Orvane\\Data\\Backup\\BackupLogs\\QRASystemBackup_20240614_1530.log";
  EXPECT_TRUE(server.Logged(u"Opening Back Log File = " + path + u" ,to check for database successfully stored."));
  EXPECT_TRUE(server.Logged(u" According to BackUp Log file = " + path + u" ,the backup was successfull."));
  EXPECT_TRUE(server.Logged(u"Backup name: QRASystemBackup_20240614_1530"));
  EXPECT_TRUE(server.Logged(u"Summary Backup Log File custQRASystemBackup_20240614_1530.log stored in "
                            u"D:\\Orvane\\Data\\Backup\\BackupLogs"));
  Click(Ctl::cmdSysBU_ViewDLog);
  Click(Ctl::cmdSysBU_ViewSLog);
  Click(Ctl::cmdSysBU_ViewLog);
  // Only the last three actions are compared, because the start and the dump record actions of
  // their own.
  const std::vector<std::string> actions = machine.Actions();
  ASSERT_GE(actions.size(), 3u);
  // Each log button opens its file in notepad, with the path quoted. The detailed, summary and
  // wizard logs come in the order of the clicks.
  EXPECT_EQ(std::vector<std::string>(actions.end() - 3, actions.end()),
            (std::vector<std::string>{
                "exec notepad \"D:\\Orvane\\Data\\Backup\\BackupLogs\\QRASystemBackup_20240614_1530.log\"",
                "exec notepad \"D:\\Orvane\\Data\\Backup\\BackupLogs\\custQRASystemBackup_20240614_1530.log\"",
                "exec notepad \"D:\\Orvane\\Data\\readystep.log\""}));
}

TEST_F(BackupSteps, OnlyAPlainFileNameBecomesALogName) {
  // "CONSOLE" and "COM10" pass, since only the exact device names such as CON, NUL, AUX, COM1 and
  // LPT9 are refused.
  for (const char16_t* plain : {u"QRASystemBackup_20240614_1530", u"WLX backup 2", u"a.b.c", u"CONSOLE", u"COM10"})
    EXPECT_TRUE(IsPlainFileName(plain)) << win::ToUtf8(plain);
  // Reserved device names are refused whatever their case and with an extension ("Aux.log",
  // "lpt9.txt"). Separators, drive prefixes, wildcards, quotes, control characters and a trailing
  // dot or space are refused too.
  for (const char16_t* refused :
       {u"", u".", u"..", u"..\\x", u"a/b", u"C:x", u"D:\\Orvane\\x", u"\\\\host\\share", u"a\"b", u"a|b", u"a*",
        u"a?", u"a<b>", u"ends.", u"ends ", u"line\r\nbreak", u"tab\tbed", u"CON", u"nul", u"Aux.log", u"COM1",
        u"lpt9.txt"})
    EXPECT_FALSE(IsPlainFileName(refused)) << win::ToUtf8(refused);

  // A refused name: said once in the log, no log read, nothing opened.
  server.polls = {{0, u"..\\evil\r\nline", 1, 1, 4, 0, u""}, {0, u"..\\evil\r\nline", 4, 4, 4, 0, u""}};
  // Both scripted polls report the same refused name, one while running and one at status 4.
  StartOn(false);
  FollowTheBackup();
  EXPECT_FALSE(wizard->State().backupSucceeded);
  // Only refusal lines at severity 0 are counted.
  int refusals = 0;
  for (const LogLine& line : server.log)
    if (line.message.find(u"is not a plain file name") != std::u16string::npos && line.severity == 0) ++refusals;
  EXPECT_EQ(refusals, 2) << "the name, then the verdict that needs its log";
  // In the logged name, each of the CR and LF shows as a "?".
  EXPECT_TRUE(server.Logged(u"The backup name \"..\\evil??line\" given by the backup server is not a plain file "
                            u"name; its logs are not used."));
  EXPECT_TRUE(server.Logged(u"No Backup Log files available at this time."));
  // Counted so that the two log clicks can be shown to add no action.
  const std::size_t actions = machine.Actions().size();
  Click(Ctl::cmdSysBU_ViewDLog);
  Click(Ctl::cmdSysBU_ViewSLog);
  EXPECT_EQ(machine.Actions().size(), actions);
}

// ---- step 19: what comes before the backup -------------------------------------

TEST_F(BackupSteps, OlderReleasesMoveOldLogsAndCopyTheBoardLoadFileOnce) {
  // The source board load file that releases 02 and 03 copy into the Data folder.
  machine.WriteFile("D:\\Orvane\\hardware\\Dsp\\DX9\\load.inf", "[Boards]\r\n");
  struct Case {
    std::u16string_view major;
    bool moves, copies;
  };
  // Release 02 both moves the old logs and copies the board load file, 03 only copies, and 04 does
  // neither.
  const Case cases[] = {{u"02", true, true}, {u"03", false, true}, {u"04", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(win::ToUtf8(c.major));
    // Recreated for each case, because a case that moves them takes them out of this folder.
    machine.WriteFile("D:\\Orvane\\Data\\Backup\\BackupLogs\\old.log", "old");
    machine.WriteFile("D:\\Orvane\\Data\\Backup\\BackupLogs\\custold.log", "old");
    wizard->State().releaseMajor = c.major;
    wizard->State().boardLoadFileCopied = false;
    server.log.clear();
    StartOn(false);
    // Copied once only: this second start adds no copy line, checked by the count below.
    StartOn(false);  // a second start: the file is copied once a run
    EXPECT_EQ(machine.Exists("D:\\Orvane\\BackUpLogs\\old.log"), c.moves);
    EXPECT_EQ(machine.Exists("D:\\Orvane\\Data\\Backup\\BackupLogs\\old.log"), !c.moves);
    // The log text is matched exactly as the wizard writes it, including the joined
    // "BackupLogsto".
    EXPECT_EQ(server.Logged(u"Moved 2 backup log files from D:\\Orvane\\Data\\backup\\BackupLogsto "
                            u"D:\\Orvane\\BackUpLogs"),
              c.moves);
    // Counts the copy lines in this case's log, which was cleared at the case's start.
    int copies = 0;
    for (const LogLine& line : server.log)
      copies += line.message == u"Load.inf file has been successfully copied from D:\\Orvane\\hardware\\dsp\\DX9\\ "
                                u"to D:\\Orvane\\Data\\";
    EXPECT_EQ(copies, c.copies ? 1 : 0);
    EXPECT_EQ(wizard->State().boardLoadFileCopied, c.copies);
    EXPECT_EQ(machine.Exists("D:\\Orvane\\Data\\load.inf"), c.copies);
    // Removes the copied and moved files, so the next case starts without them.
    std::filesystem::remove(machine.HostPath("D:\\Orvane\\Data\\load.inf"));
    std::filesystem::remove(machine.HostPath("D:\\Orvane\\BackUpLogs\\old.log"));
  }
}

// With the backup still running when the wizard closes, the copied board load file must stay in
// place for the backup to take.
TEST_F(BackupSteps, TheBoardLoadFileCopyStaysWhileTheBackupStillRuns) {
  machine.WriteFile("D:\\Orvane\\hardware\\Dsp\\DX9\\load.inf", "[Boards]\r\n");
  wizard->State().releaseMajor = u"03";
  server.polls = {Backup(1, 1, 8)};
  StartOn(false);
  // One tick polls status 1, so the backup is still running when Cancel is clicked.
  view.PassTime(kPollMs);
  ASSERT_TRUE(Polling());
  Click(Ctl::cmdNavCancel);
  ASSERT_TRUE(view.closed);
  EXPECT_TRUE(machine.Exists("D:\\Orvane\\Data\\load.inf")) << "the backup has yet to take it";
  EXPECT_TRUE(server.Logged(u"Load.inf file is kept in D:\\Orvane\\Data\\ while the backup is still running."));
  EXPECT_FALSE(server.Logged(u"Load.inf file needs to be deleted from D:\\Orvane\\Data\\"));
}

TEST_F(BackupSteps, ABoardLoadFileThatCannotBeCopiedIsReportedAndTheBackupGoesOn) {
  // Release 03 tries the copy, but no load.inf exists here, so the copy fails.
  wizard->State().releaseMajor = u"03";
  StartOn(false);
  // One box, titled "readystep" and with no icon, reports the failure. One severity-0 log line
  // records it.
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].title, u"readystep");
  EXPECT_EQ(view.boxes[0].icon, BoxIcon::None);
  EXPECT_NE(view.boxes[0].text.find(u"on new system.\r\n\nTo correct the problem now"), std::u16string::npos);
  EXPECT_EQ(std::count_if(server.log.begin(), server.log.end(),
                          [](const LogLine& l) {
                            return l.severity == 0 && l.message.starts_with(u"An unexpected error occured while moving "
                                                                            u"the load.inf file");
                          }),
            1);
  EXPECT_FALSE(wizard->State().boardLoadFileCopied);
  // The failure stops nothing: the backup still starts on the disk and is polled.
  EXPECT_EQ(server.started, (std::vector{OnDisk()}));
  EXPECT_TRUE(Polling());
}

TEST_F(BackupSteps, EveryStartDumpsTheNetworkConfiguration) {
  // The host name that the network configuration dump is expected to print.
  machine.ImportReg("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters]\r\n"
                    "\"Hostname\"=\"SVTEST19\"\r\n");
  StartOn(false);
  // The dump runs without the wizard waiting for it, so the test waits before reading its file.
  WaitForNetworkConfigurationDump();
  EXPECT_NE(machine.ReadFile("D:\\Orvane\\Data\\IPConfiguration.txt").find("Host Name . . . . . . . . . . . . : SVTEST19"),
            std::string::npos);
}

// ---- step 19: unexpected errors -------------------------------------------------

TEST_F(BackupSteps, AnUnboundEntryIsAnUnexpectedErrorOfTheStep) {
  // An export listed in missing is treated as unbound, so calling it fails.
  server.missing = {"QMAOSBR_StartSystemBackup"};
  StartOn(false);
  const std::u16string text =
      u"An unexpected exception occurred: Can't find entry point QMAOSBR_StartSystemBackup453";
  // The step reports the error in an error box, in the result label and in the log, but does not
  // end the wizard.
  EXPECT_FALSE(view.ended);
  EXPECT_EQ(view.BoxTexts(), std::vector<std::u16string>{text});
  EXPECT_EQ(view.boxes[0].icon, BoxIcon::Error);
  EXPECT_EQ(Shown(Ctl::lblSysBU_Result), text);
  EXPECT_TRUE(server.Logged(text));
  // Start Backup stays enabled, which is what the second half clicks.
  EXPECT_TRUE(view.Enabled(Ctl::cmdSysBU));

  // This time the start succeeds, and the first poll hits the unbound status export.
  server.missing = {"QMAOSBR_GetOperationStatus"};
  view.boxes.clear();
  Click(Ctl::cmdSysBU);
  view.PassTime(kPollMs);
  // That failed poll stops the timer and enables Back again.
  EXPECT_FALSE(Polling());
  EXPECT_EQ(view.BoxTexts(),
            std::vector<std::u16string>{u"An unexpected exception occurred: Can't find entry point "
                                        u"QMAOSBR_GetOperationStatus"});
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavBack));
}

// ---- step 18: the device listing -----------------------------------------------

struct ListingCase {
  std::string_view name;
  Answer numberOfDevices = {};
  // Overrides the count that GetNumOfDevs answers. When unset, it answers devices.size().
  std::optional<std::int32_t> count = {};
  std::vector<ScriptedBackupServer::Device> devices = {};
  // Zero-based index of the GetDeviceInfo call that fails.
  std::optional<std::size_t> infoFailsAt = {};
  // Result of CleanUpDeviceList. A non-zero result is reported but does not fail the listing.
  std::int32_t cleanUp = 0;
  // expected
  std::u16string_view result;
  std::vector<std::vector<std::u16string>> rows = {};
  bool succeeded = false;
  std::size_t boxes = 0;
  std::u16string_view lastBox = {};
};

// The tape device. Its name keeps it out of the listed rows wherever its path points.
ScriptedBackupServer::Device Tape() { return {u"PrimaryServerTape", u"\\\\.\\Tape0"}; }
ScriptedBackupServer::Device Disk1() { return {u"SVBACKUP Remote Disk", u"\\\\SVBACKUP\\Backups\\SVDEMO01"}; }
ScriptedBackupServer::Device Disk2() { return {u"Archive", u"\\\\ARCHIVE\\Store"}; }
// Shown when the listing finds nothing to offer, as in the tape-only and empty cases.
constexpr std::u16string_view kNoDisks =
    u"No backup disk devices are defined.\r\nYou need to login to Sonavault Manager and go to System -> "
    u"Backup/Restore page to add a new disk device. You do not have to quit the wizard, just click the List Devices "
    u"button again.";
constexpr std::u16string_view kListed = u"Operation succeeded. Click Next to continue.";

TEST_F(BackupSteps, TheDeviceListingOffersRemoteDisksOnly) {
  // Rows list only the remote disks. The two-tape case still succeeds with no rows, while
  // tape-only and empty fail with kNoDisks. A detail failure at index 1 stops on Disk1. A failed
  // clean-up adds a second box.
  const ListingCase cases[] = {
      {.name = "a tape and two disks", .devices = {Tape(), Disk1(), Disk2()}, .result = kListed,
       .rows = {{Disk1().name, Disk1().path}, {Disk2().name, Disk2().path}}, .succeeded = true},
      {.name = "the tape device only", .devices = {Tape()}, .result = kNoDisks},
      {.name = "no device at all", .result = kNoDisks},
      {.name = "two tape drives: a listing without rows",
       .devices = {{u"Tape A", u"\\\\.\\Tape0"}, {u"Tape B", u"\\\\.\\Tape1"}}, .result = kListed,
       .succeeded = true},
      {.name = "a tape device by its name, wherever it is",
       .devices = {{u"PrimaryServerTape2", u"\\\\host\\share"}, Disk2()}, .result = kListed,
       .rows = {{Disk2().name, Disk2().path}}, .succeeded = true},
      {.name = "the list cannot be had",
       .numberOfDevices = {400, u"The list of backup devices could not be retrieved."},
       .result = u"The list of backup devices could not be retrieved."},
      {.name = "a device's details cannot be had", .devices = {Tape(), Disk1(), Disk2()}, .infoFailsAt = 1,
       .result = u"Could not get the backup device details. Unexpected exception."},
      {.name = "a clean-up that fails is a minor problem", .devices = {Tape(), Disk1()}, .cleanUp = 400,
       .result = kListed, .rows = {{Disk1().name, Disk1().path}}, .succeeded = true,
       .boxes = 2, .lastBox = u"It was a minor problem, wizard continues."},
  };
  // The server is shared by the cases, so every listing field is rescripted.
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    server.numberOfDevices = c.numberOfDevices;
    server.deviceCount = c.count;
    server.devices = c.devices;
    server.deviceInfoFailsAt = c.infoFailsAt;
    server.cleanUpResult = c.cleanUp;
    view.boxes.clear();
    // Entering step 18 clears the status label and the list, checked before the listing runs.
    wizard->ShowStep(18);
    EXPECT_EQ(Shown(Ctl::lblBU_OpStatus), u" ");
    EXPECT_TRUE(view.lists[Ctl::ListViewBU].empty());
    // The listing runs only when List Devices is clicked.
    Click(Ctl::cmdListBU);

    EXPECT_EQ(win::ToUtf8(Shown(Ctl::lblBU_Result)), win::ToUtf8(c.result));
    EXPECT_EQ(Shown(Ctl::lblBU_OpName), u"Backup to remote Disk");
    EXPECT_EQ(Shown(Ctl::lblBU_OpStatus), c.succeeded ? u"Success." : u"Failure.");
    EXPECT_EQ(view.lists[Ctl::ListViewBU], c.rows);
    EXPECT_EQ(wizard->State().deviceListingSucceeded, c.succeeded);
    EXPECT_EQ(view.Enabled(Ctl::cmdNavNext), c.succeeded);
    EXPECT_TRUE(view.Enabled(Ctl::cmdNavBack));
    EXPECT_TRUE(view.Enabled(Ctl::cmdNavCancel));
    EXPECT_EQ(Shows(Ctl::cmdBU_ViewLog), !c.succeeded);
    // Checks the box count exactly, then only the text of the last box.
    ASSERT_EQ(view.boxes.size(), c.boxes);
    if (c.boxes > 0) {
      EXPECT_EQ(view.boxes.back().text, c.lastBox);
    }
  }
}

TEST_F(BackupSteps, NextTakesTheDevicePickedFromTheList) {
  // A listing that succeeds with no rows leaves nothing to pick, so Next stays on step 18 and
  // shows a box.
  server.devices = {{u"Tape A", u"\\\\.\\Tape0"}, {u"Tape B", u"\\\\.\\Tape1"}};
  wizard->ShowStep(18);
  Click(Ctl::cmdListBU);
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 18);
  EXPECT_EQ(view.BoxTexts().back(), u"No device was added to the system. Please use SV Manager to add your disk device.");

  server.devices = {Tape(), Disk1(), Disk2()};
  Click(Ctl::cmdListBU);
  // Row 1 is "Archive": the tape is not listed, so Disk1 is row 0.
  view.selectedRow[Ctl::ListViewBU] = 1;
  // The pick is taken when the list is clicked, not when Next is clicked.
  Click(Ctl::ListViewBU);
  EXPECT_EQ(wizard->State().selectedDeviceName, u"Archive");
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 19);
  // Moving on to step 19 starts the backup on the picked device with overwrite 1.
  EXPECT_EQ(server.started, (std::vector<std::pair<std::u16string, std::int16_t>>{{u"Archive", 1}}));
}

TEST_F(BackupSteps, AnUnboundEntryDuringTheListingLeavesListDevicesToPressAgain) {
  server.missing = {"QMAOSBR_GetNumOfDevs"};
  wizard->ShowStep(18);
  Click(Ctl::cmdListBU);
  ASSERT_EQ(view.boxes.size(), 1u);
  // The box text is the generic sentence, the title is the entry-point error, and the box has OK
  // and Cancel buttons.
  EXPECT_EQ(view.boxes[0].text, u"An unexpected exception has occurred.");
  EXPECT_EQ(view.boxes[0].title, u"Can't find entry point QMAOSBR_GetNumOfDevs");
  EXPECT_EQ(view.boxes[0].buttons, BoxButtons::OkCancel);
  EXPECT_FALSE(view.ended);
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavNext));
  // List Devices stays enabled, and once the export is bound again a second click lists
  // successfully.
  EXPECT_TRUE(view.Enabled(Ctl::cmdListBU));
  server.missing.clear();
  server.devices = {Tape(), Disk1()};
  Click(Ctl::cmdListBU);
  EXPECT_TRUE(wizard->State().deviceListingSucceeded);
}

// ---- step 17: the initialisation -------------------------------------------------

TEST_F(BackupSteps, TheBackupServerIsInitialisedOnceOnTheFirstEntryThatSucceeds) {
  // A failing initialisation shows the server's text followed by a support line. Both Back and
  // Next are disabled, leaving only Cancel.
  server.init = {400, u"The backup/restore COM server could not be initialized."};
  wizard->ShowStep(17);
  EXPECT_EQ(Shown(Ctl::lblBUMediumStatus),
            u"The backup/restore COM server could not be initialized.\r\nBackup Initialization failed. Please contact "
            u"your appropriate channel for support.");
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavBack));
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavNext));
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavCancel));
  EXPECT_FALSE(wizard->State().backupServerInitialised);

  // The next entry to step 17 tries the initialisation again and succeeds.
  server.init = {};
  wizard->ShowStep(17);
  EXPECT_EQ(Shown(Ctl::lblBUMediumStatus),
            u"Backup Initialization succeeded. Please select an option for Backup Medium, then click Next to continue.");
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavNext));
  // Leaving for step 14 and coming back does not initialise again: INIT is called twice in total,
  // once failing and once succeeding.
  wizard->ShowStep(14);
  wizard->ShowStep(17);
  EXPECT_EQ(server.Count("QMAOSBR_INIT"), 2);
  Click(Ctl::cmdNavCancel);
  // Closing the wizard after a successful initialisation calls End once.
  EXPECT_EQ(server.Count("QMAOSBR_End"), 1);
}

TEST_F(BackupSteps, AnUnboundInitialisationEndsTheProgram) {
  // A missing library name makes every export of that library unbound, including the
  // initialisation.
  server.missing = {"rescuvault"};
  wizard->State().platformMigration = true;
  wizard->ShowStep(13);
  // Next from step 13 with a platform migration reaches the initialisation. Its unbound entry ends
  // the program with a run-time error box instead of a step error.
  Click(Ctl::cmdNavNext);
  EXPECT_TRUE(view.ended);
  EXPECT_EQ(view.BoxTexts(),
            std::vector<std::u16string>{u"Run-time error '53':\r\n\r\nFile not found: librescuvault.so"});
}

}  // namespace
}  // namespace readystep::testing
