// The backup road on the demo server with its real libraries and its real
// backup/restore server, from the image-CD step to the finish page: the
// device listing, the backup to the remote disk followed to its end, the
// archive it leaves (with the product database), the files made beside it,
// and a wizard closed while its backup runs, which leaves the backup running.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "backup_fixture.h"
#include "backup_server_fake.h"
#include "dynamic_libraries.h"
#include "fakes.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/com.h"
#include "win/text.h"
#include "wizard.h"

namespace readystep::testing {
namespace {

constexpr char16_t kRemoteDisk[] = u"SVBACKUP Remote Disk";
// The server names a backup after its specification and its local time.
constexpr char kBackupName[] = "QRASystemBackup_20240614_1530";
constexpr int kPollMs = 5000;

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

class BackupRoad : public ::testing::Test {
 protected:
  svtest::TestMachine demo{"demo"};
  svtest::TestDatabase database{demo};
  FakeView view;
  DynamicLibraries libraries;
  std::unique_ptr<Wizard> wizard;

  void SetUp() override {
    rvtest::AttachDemoDatabase(demo, database);
    demo.FixClock(2024, 6, 14, 15, 30);
    ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
    wizard = std::make_unique<Wizard>(view, libraries);
    view.wizard = wizard.get();
    wizard->Load();
    ASSERT_FALSE(view.ended) << win::ToUtf8(view.BoxTexts().empty() ? u"" : view.BoxTexts().back());
    // What the platform check leaves on the demo (release 03.03.06.02).
    WizardState& state = wizard->State();
    state.softwareVersion = u"03.03.06.02";
    state.releaseMajor = u"03";
    state.releaseMinor = u"03";
  }
  void TearDown() override {
    EndWizard();
    WaitForNetworkConfigurationDump();
  }
  // The wizard's process is done with COM (a client of its own may follow).
  void EndWizard() {
    if (!wizard) return;
    wizard.reset();
    win::CoUninitialize();
  }

  bool Polling() const { return view.timerStartedMs.count(Ctl::TimerSysBU) != 0; }
  // The server works in its worker in real time; the window's clock moves
  // 5 seconds a poll, so the polls come as fast as the worker goes.
  void FollowTheBackup() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (Polling() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      view.PassTime(kPollMs);
    }
    ASSERT_FALSE(Polling()) << "the backup did not end within 90 seconds";
  }
  // Steps 13 and 14 of an upgrade in place, with the demo's image CD in Z:
  // (the RAID flag clear, as the platform check leaves it where RAID passes).
  void PassTheImageCd() {
    wizard->State().platformCheck.series = 7392;
    wizard->ShowStep(13);
    wizard->Clicked(Ctl::cmdNavNext);
    ASSERT_EQ(wizard->State().currentStep, 14);
    wizard->Clicked(Ctl::cmdNavNext);  // Z:\, the text box's own text
    ASSERT_EQ(wizard->State().currentStep, 17) << win::ToUtf8(view.Text(Ctl::lblPT_Result));
  }
  void ChooseTheRemoteDisk() {
    if (wizard->State().currentStep != 17) wizard->ShowStep(17);
    ASSERT_TRUE(wizard->State().backupServerInitialised) << win::ToUtf8(view.Text(Ctl::lblBUMediumStatus));
    view.checked[Ctl::optBackupToDisk] = true;
    wizard->Clicked(Ctl::optBackupToDisk);
    wizard->Clicked(Ctl::cmdNavNext);
    ASSERT_EQ(wizard->State().currentStep, 18);
  }
  std::string Archive() const {
    return demo.HostPath(std::string(rvtest::kRemoteFolder) + "\\" + kBackupName + ".tar.zst");
  }
};

TEST_F(BackupRoad, FromTheImageCdToTheFinishPageTheBackupMakesAnArchiveThatHoldsTheDatabase) {
  PassTheImageCd();
  ChooseTheRemoteDisk();
  wizard->Clicked(Ctl::cmdListBU);
  EXPECT_EQ(view.Text(Ctl::lblBU_OpStatus), u"Success.") << win::ToUtf8(view.Text(Ctl::lblBU_Result));
  ASSERT_EQ(view.lists[Ctl::ListViewBU],
            (std::vector<std::vector<std::u16string>>{{kRemoteDisk, u"\\\\SVBACKUP\\Backups\\SVDEMO01"}}))
      << "the tape drive is not offered";
  view.selectedRow[Ctl::ListViewBU] = 0;
  wizard->Clicked(Ctl::ListViewBU);
  wizard->Clicked(Ctl::cmdNavNext);
  ASSERT_EQ(wizard->State().currentStep, 19);
  EXPECT_EQ(wizard->State().selectedDeviceName, kRemoteDisk);

  FollowTheBackup();
  EXPECT_EQ(view.Text(Ctl::lblSysBU_Result), u"Backup successfully completed. Click Next to continue");
  EXPECT_EQ(view.Text(Ctl::lblSysBU_OpName), win::FromUtf8(kBackupName));
  EXPECT_EQ(view.Text(Ctl::lblSysBU_PercentDone), u"100%");
  EXPECT_TRUE(wizard->State().backupSucceeded);
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavNext));

  const std::vector<std::string> members = rvtest::ArchiveMembers(Archive());
  EXPECT_EQ(std::count(members.begin(), members.end(), "DATABASE/" + database.Name() + ".dump"), 1)
      << "the archive lists the product database";
  EXPECT_EQ(std::count(members.begin(), members.end(), "drives/D/Orvane/Data/load.inf"), 1)
      << "the board load file copied before the backup went in";

  wizard->Clicked(Ctl::cmdSysBU_ViewDLog);
  EXPECT_EQ(demo.Actions().back(),
            std::string("exec notepad \"D:\\Orvane\\Data\\Backup\\BackupLogs\\") + kBackupName + ".log\"");

  wizard->Clicked(Ctl::cmdNavNext);
  EXPECT_EQ(wizard->State().currentStep, 23) << "the finish page of release 3.0 and later";
  wizard->Clicked(Ctl::cmdNavFinish);
  EXPECT_TRUE(view.closed);
  EXPECT_FALSE(demo.Exists("D:\\Orvane\\Data\\load.inf")) << "the copy goes at shut-down";
  WaitForNetworkConfigurationDump();
  const std::string ipConfiguration = demo.ReadFile("D:\\Orvane\\Data\\IPConfiguration.txt");
  EXPECT_NE(ipConfiguration.find("Host Name . . . . . . . . . . . . : SVDEMO01\r\n"), std::string::npos);
  EXPECT_NE(ipConfiguration.find("IP Address. . . . . . . . . . . . : 192.168.10.21\r\n"), std::string::npos);

  const std::vector<std::string> log = demo.ReadLines("D:\\Orvane\\Data\\readystep.log");
  EXPECT_TRUE(Has(log, std::string("Backup name: ") + kBackupName)) << "the wizard's own log";
  EXPECT_TRUE(Has(log, "the backup was successfull."));
  EXPECT_TRUE(Has(log, "QMAOSBR_StartSystemBackup function is being called.")) << "and the client's";
  EXPECT_TRUE(Has(log, "Upgrade Wizard successfully completed."));
}

TEST_F(BackupRoad, ClosingTheWizardDuringTheBackupLeavesItRunning) {
  rvtest::SetSpecification(demo, true, false, "D:");
  rvtest::SetThrottle(demo, 1024);
  rvtest::WriteNoise(demo, "D:\\Orvane\\Data\\messages.bin", 3 << 20);
  ChooseTheRemoteDisk();
  wizard->State().selectedDeviceName = kRemoteDisk;
  wizard->ShowStep(19);
  ASSERT_TRUE(Polling()) << win::ToUtf8(view.Text(Ctl::lblSysBU_Result));
  view.PassTime(kPollMs);
  ASSERT_EQ(view.Text(Ctl::lblSysBU_Result), u"Backup in progress. Please wait...");
  wizard->Clicked(Ctl::cmdNavCancel);  // Yes to the quit question
  ASSERT_TRUE(view.closed);
  EndWizard();

  rvtest::BoundClient client;
  const rvtest::Polled end = client.Wait();
  EXPECT_EQ(end.status, 4) << win::ToUtf8(end.message);
  EXPECT_EQ(win::ToUtf8(end.name), kBackupName);
  EXPECT_EQ(client.Backups(kRemoteDisk).size(), 1u);
  const std::vector<std::string> members = rvtest::ArchiveMembers(Archive());
  EXPECT_EQ(std::count(members.begin(), members.end(), "drives/D/Orvane/Data/load.inf"), 1)
      << "the board load file's copy stays for the backup that goes on";
}

}  // namespace
}  // namespace readystep::testing
