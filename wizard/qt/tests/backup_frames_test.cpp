// Steps 17 to 19 in the window, offscreen, on a scripted backup server: in
// each state their work leaves them in, every text fits its control in the
// window's font and no controls overlap; and the demo
// walk entered at step 17 runs the backup and ends on a finish page. With
// SV_SCREENSHOT_DIR set, each state is saved there as <name>.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <sstream>

#include "backup_server_fake.h"
#include "demo_walk.h"
#include "frame_check.h"
#include "test_machine.h"
#include "wizard.h"
#include "wizard_window.h"

namespace readystep::testing {
namespace {

using Poll = ScriptedBackupServer::Poll;
// The scripted polls report this backup name; the detailed log at the path below is written before
// each backup so its success line can be found.
constexpr char16_t kBackupName[] = u"QRASystemBackup_20240614_1530";
constexpr char kDetailedLog[] = "D:\\Orvane\\Data\\Backup\\BackupLogs\\QRASystemBackup_20240614_1530.log";

// Each test builds a fresh test machine, scripted backup server and window, with the server
// standing in as the wizard's libraries.
class BackupFrames : public ::testing::Test {
 protected:
  svtest::TestMachine machine{"demo"};
  ScriptedBackupServer server;
  std::unique_ptr<WizardWindow> owned;
  std::unique_ptr<Wizard> wizard;

  void SetUp() override {
    owned = std::make_unique<WizardWindow>();
    WizardWindow& window = *owned;
    // Yes/No boxes are answered Yes and the rest OK, so no test waits on a modal box.
    window.SetBoxHandler([](const Box& box) { return box.buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok; });
    wizard = std::make_unique<Wizard>(window, server);
    window.Attach(wizard.get());
    wizard->Load();
    wizard->State().releaseMajor = u"03";  // as the platform check of the demo leaves it
    window.show();
    // Of these three devices, two are expected in the step 18 list. With only the first, the list
    // reaches its no-disk-devices state.
    server.devices = {{u"PrimaryServerTape", u"\\\\.\\Tape0"},
                      {u"SVBACKUP Remote Disk", u"\\\\SVBACKUP\\Backups\\SVDEMO01"},
                      {u"Archive store of the second site", u"\\\\ARCHIVE-SITE-2\\SonavaultBackups\\SVDEMO01"}};
  }
  void TearDown() override {
    // The wizard holds a reference to the window, so it is destroyed first.
    wizard.reset();
    owned.reset();
    WaitForNetworkConfigurationDump();
  }
  WizardWindow& Window() { return *owned; }

  // The frame of the current step: its texts fit, and its picture is saved when asked.
  void ExpectWhole(const std::string& name) {
    SCOPED_TRACE(name);
    // Pending events are handled first so the frame's latest texts and geometry are measured and
    // grabbed.
    QApplication::processEvents();
    const int step = wizard->State().currentStep;
    // Every unfit text is a separate non-fatal failure, so all problems of one frame appear in one
    // run.
    for (const std::string& unfit : UnfitTexts(*Window().FrameWidget(step))) ADD_FAILURE() << unfit;
    const QByteArray dir = qgetenv("SV_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
      const QString file = QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromStdString(name) + ".png");
      EXPECT_TRUE(Window().grab().save(file)) << file.toStdString();
    }
  }
  // Drives step 19's poll timer by hand, so each call handles the next scripted poll.
  void Tick() { wizard->TimerTick(Ctl::TimerSysBU); }
};

TEST_F(BackupFrames, StepSeventeenShowsEachOutcomeWhole) {
  // A non-zero initialisation code with a message gives the failure outcome. Clearing it and
  // entering step 17 again gives the initialised one.
  server.init = {400, u"The backup/restore COM server could not be initialized."};
  wizard->GoToStep(17);
  ExpectWhole("step17-initialisation-failed");
  server.init = {};
  wizard->GoToStep(17);
  ExpectWhole("step17-initialised");
  qobject_cast<QRadioButton*>(Window().Widget(Ctl::optBackupToTape))->click();
  ExpectWhole("step17-tape");
  qobject_cast<QRadioButton*>(Window().Widget(Ctl::optBackupToDisk))->click();
  ExpectWhole("step17-remote-disk");
}

TEST_F(BackupFrames, StepEighteenShowsEachOutcomeWhole) {
  wizard->GoToStep(18);
  ExpectWhole("step18-at-entry");
  wizard->Clicked(Ctl::cmdListBU);
  ASSERT_EQ(qobject_cast<QTreeWidget*>(Window().Widget(Ctl::ListViewBU))->topLevelItemCount(), 2);
  ExpectWhole("step18-listed");
  server.devices.resize(1);
  wizard->Clicked(Ctl::cmdListBU);
  ExpectWhole("step18-no-disk-devices");
}

TEST_F(BackupFrames, StepNineteenShowsEachOutcomeWhole) {
  machine.WriteFile(kDetailedLog, "Database successfully stored.\r\n");
  wizard->State().selectedDeviceName = u"SVBACKUP Remote Disk";
  // Two scripted polls: after the first tick the backup is still running, and after the second it
  // has succeeded, as the assertion checks.
  server.polls = {{0, kBackupName, 1, 3, 8, 0, u""}, {0, kBackupName, 4, 8, 8, 0, u""}};
  wizard->GoToStep(19);
  ExpectWhole("step19-starting");
  Tick();
  ExpectWhole("step19-running");
  Tick();
  ASSERT_TRUE(wizard->State().backupSucceeded);
  ExpectWhole("step19-succeeded");

  // A poll whose backup name contains path parts leads to the name-refused outcome.
  server.polls = {{0, u"..\\not\\a\\name", 4, 8, 8, 0, u""}};
  wizard->Clicked(Ctl::cmdSysBU);
  Tick();
  ExpectWhole("step19-name-refused");
  // Removing the start entry point from the server leads to the unexpected-error outcome.
  server.missing = {"QMAOSBR_StartSystemBackup"};
  wizard->Clicked(Ctl::cmdSysBU);
  ExpectWhole("step19-unexpected-error");
}

TEST_F(BackupFrames, TheDemoWalkFromStepSeventeenRunsTheBackupToAFinishPage) {
  machine.WriteFile(kDetailedLog, "Database successfully stored.\r\n");
  server.polls = {{0, kBackupName, 4, 8, 8, 0, u""}};
  // Starting at step 0 lets the walk reach step 1 first, where it then jumps to step 17.
  wizard->GoToStep(0);
  std::ostringstream out;
  // A 1 ms pause keeps the walk fast; its own 30 s timeout ends the walk by Leave if it stalls.
  DemoWalk walk(Window(), *wizard, out, 1, 30000, 17);
  QTimer guard;
  guard.setSingleShot(true);
  // The 40 s guard outlasts the walk's timeout and stops the loop below if the window never
  // closes.
  guard.start(40000);
  walk.Start();
  while (Window().isVisible() && guard.isActive()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // A hidden window means the walk pressed Finish or Cancel and the wizard closed.
  ASSERT_FALSE(Window().isVisible()) << out.str();
  const std::string text = out.str();
  for (const char* line : {"demo walk: entering step 17 directly\n", "\n  choose: Backup to Remote Disk\n",
                           "\n  device: SVBACKUP Remote Disk (\\\\SVBACKUP\\Backups\\SVDEMO01)\n",
                           "\n  backup: Backup successfully completed. Click Next to continue 100%\n",
                           "\nstep 23: ", "\ndemo walk: Finish\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // Exactly one backup must have started, on the remote disk the walk picked.
  EXPECT_EQ(server.started, (std::vector<std::pair<std::u16string, std::int16_t>>{{u"SVBACKUP Remote Disk", 1}}));
  EXPECT_TRUE(server.Logged(u"Upgrade Wizard successfully completed."));
}

}  // namespace
}  // namespace readystep::testing
