// The window on the offscreen platform: it starts on a demo server at the
// Welcome step with its texts, and its buttons act through the core.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <sstream>

#include "demo_walk.h"
#include "fakes.h"
#include "frame_check.h"
#include "test_machine.h"
#include "wizard.h"
#include "wizard_window.h"

namespace readystep::testing {
namespace {

// Each test gets a fresh window and wizard on a demo machine with fake libraries. The box handler
// records every box in order and answers from the front of `answers`; once the queue is empty it
// answers Yes to a Yes/No question and Ok to any other, so an unqueued quit question closes the
// window.
class WizardWindowTest : public ::testing::Test {
 protected:
  // Declared first, so it is built before the window and wizard and destroyed after them.
  svtest::TestMachine machine{"demo"};
  FakeLibraries libs;
  WizardWindow window;
  // Held by pointer because it is built in SetUp from the window, after the box handler is in
  // place.
  std::unique_ptr<Wizard> wizard;
  // Every box shown, in order; tests count them to tell whether a question was asked at all.
  std::vector<Box> boxes;
  // Answers for the next boxes, each used once and then dropped.
  std::deque<BoxAnswer> answers;

  void SetUp() override {
    window.SetBoxHandler([this](const Box& box) {
      boxes.push_back(box);
      if (answers.empty()) return box.buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
      const BoxAnswer answer = answers.front();
      answers.pop_front();
      return answer;
    });
    // Order matters: the wizard takes the window, the window is attached so that clicks reach the
    // wizard, and Load runs before show.
    wizard = std::make_unique<Wizard>(window, libs);
    window.Attach(wizard.get());
    wizard->Load();
    window.show();
  }
  QPushButton* Button(Ctl c) { return qobject_cast<QPushButton*>(window.Widget(c)); }
  // A frame counts as shown only when it sits at x 0 and is enabled; frames out of view sit at a
  // negative x and are disabled.
  bool InView(int step) { return window.FrameWidget(step)->x() == 0 && window.FrameWidget(step)->isEnabled(); }
};

TEST_F(WizardWindowTest, StartsAtTheWelcomeStepWithItsTexts) {
  ASSERT_FALSE(wizard->Ended());
  // The window's fixed size in pixels.
  EXPECT_EQ(window.size(), QSize(680, 508));
  EXPECT_TRUE(window.windowTitle().startsWith("Upgrade Wizard - Version "));
  EXPECT_TRUE(InView(0));
  // Each other frame is kept off to the left and disabled.
  for (int step = 1; step < kStepCount; ++step) {
    EXPECT_LT(window.FrameWidget(step)->x(), 0) << step;
    EXPECT_FALSE(window.FrameWidget(step)->isEnabled()) << step;
  }
  QLabel* heading = window.TaggedLabel(0, "1001");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->text(), "Sonavault Upgrade Wizard");
  EXPECT_TRUE(heading->font().bold());
  QLabel* welcome = window.TaggedLabel(0, "1003");
  ASSERT_NE(welcome, nullptr);
  EXPECT_TRUE(welcome->text().startsWith("The Upgrade Wizard determines if your current system  (both"));
  EXPECT_TRUE(welcome->text().endsWith("\n Please click the Next button to continue."));
  // CR LF line ends are shown as one line break, so no CR remains in the label.
  EXPECT_FALSE(welcome->text().contains('\r'));

  EXPECT_EQ(Button(Ctl::cmdNavCancel)->text(), "Cancel");
  // The ampersand marks the mnemonic letter; Back starts disabled on the first step.
  EXPECT_EQ(Button(Ctl::cmdNavBack)->text(), "< &Back");
  EXPECT_EQ(Button(Ctl::cmdNavNext)->text(), "&Next >");
  EXPECT_EQ(Button(Ctl::cmdNavFinish)->text(), "&Finish");
  EXPECT_TRUE(Button(Ctl::cmdNavCancel)->isEnabled());
  EXPECT_FALSE(Button(Ctl::cmdNavBack)->isEnabled());
  EXPECT_TRUE(Button(Ctl::cmdNavNext)->isEnabled());
  EXPECT_FALSE(Button(Ctl::cmdNavFinish)->isEnabled());
  // Texts on later frames are in place too.
  EXPECT_EQ(window.TaggedLabel(20, "3001")->text(), "Phase 1 of the Upgrade to Sonavault 4.0 is complete");
  EXPECT_EQ(window.TaggedLabel(16, "30007")->text(),
            "You must update the RAID subsystem before you can continue running the wizard.\n");
}

// Next moves the core to step 1, which takes frame 0 out of view and sets the window title to the
// step's.
TEST_F(WizardWindowTest, NextBackAndCancelActThroughTheCore) {
  QTest::mouseClick(Button(Ctl::cmdNavNext), Qt::LeftButton);
  EXPECT_EQ(wizard->State().currentStep, 1);
  EXPECT_TRUE(InView(1));
  EXPECT_LT(window.FrameWidget(0)->x(), 0);
  EXPECT_EQ(window.windowTitle(), "Upgrade Wizard - Platform Validity Check");
  EXPECT_TRUE(Button(Ctl::cmdNavBack)->isEnabled());

  QTest::mouseClick(Button(Ctl::cmdNavBack), Qt::LeftButton);
  EXPECT_EQ(wizard->State().currentStep, 0);
  EXPECT_TRUE(InView(0));

  // Escape is Cancel: No keeps the window, Yes closes it.
  answers = {BoxAnswer::No};
  // Escape goes to reject(), which clicks Cancel; the queued No keeps the window open.
  QTest::keyClick(&window, Qt::Key_Escape);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, u"Quitting Wizard");
  EXPECT_TRUE(window.isVisible());
  // The queue is empty now, so the second quit question gets Yes and the window closes.
  QTest::mouseClick(Button(Ctl::cmdNavCancel), Qt::LeftButton);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(libs.Logged(u"User has quit the wizard."));
}

// The status icon has the first column to itself: each value sits under its
// header. A check leaves no focus frame on the table, whose rows are never
// selected.
TEST_F(WizardWindowTest, PlatformTableValuesSitUnderTheirHeadersWithoutAFocusFrame) {
  // Set before Next so that step 1 fills its table from this record.
  libs.platformRecord = ShowcasePlatformRecord();
  window.activateWindow();
  // Focus checks need an active window, even on the offscreen platform.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  Button(Ctl::cmdNavNext)->setFocus();
  QTest::mouseClick(Button(Ctl::cmdNavNext), Qt::LeftButton);
  ASSERT_EQ(wizard->State().currentStep, 1);
  auto* table = qobject_cast<QTreeWidget*>(window.Widget(Ctl::ListViewPVC));
  ASSERT_NE(table, nullptr);
  ASSERT_GE(table->topLevelItemCount(), 2);
  EXPECT_EQ(table->headerItem()->text(1), "Item Name");
  const QTreeWidgetItem& first = *table->topLevelItem(0);
  // With an icon the first column holds only the icon, and the row's texts start in column 1.
  EXPECT_EQ(first.text(0), "");
  EXPECT_FALSE(first.icon(0).isNull());
  EXPECT_EQ(first.text(1), "Software Version");
  EXPECT_EQ(first.text(2), "3.0 (03.03.06.02)");
  EXPECT_EQ(first.text(3), "2.02 (02.01.27.05)");
  EXPECT_EQ(table->topLevelItem(1)->text(1), "SU Version");

  EXPECT_FALSE(table->hasFocus());
  EXPECT_FALSE(table->currentIndex().isValid());
  // Eight Tabs cycle the focus through the step's controls; the table's NoFocus policy keeps it
  // out of the cycle.
  for (int i = 0; i < 8; ++i) {  // Tab never takes it there either
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
    EXPECT_FALSE(table->hasFocus());
  }
  EXPECT_FALSE(table->currentIndex().isValid());
}

// Enter means Next, wherever the focus is on the page.
TEST_F(WizardWindowTest, EnterPressesNext) {
  // Every push button has autoDefault off, so only Next is the default button.
  EXPECT_TRUE(Button(Ctl::cmdNavNext)->isDefault());
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(wizard->State().currentStep, 1);
  // Not the button that has the focus: Back stays Back for a click.
  QTest::keyClick(Button(Ctl::cmdNavBack), Qt::Key_Enter);
  EXPECT_EQ(wizard->State().currentStep, 11);
}

// The first close gets the queued No and is ignored; the second gets Yes and closes, so two boxes
// were shown.
TEST_F(WizardWindowTest, TheWindowsCloseBoxAsksToo) {
  answers = {BoxAnswer::No};
  window.close();
  EXPECT_TRUE(window.isVisible());
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(boxes.size(), 2u);
}

// Step 6's Next asks the reboot question, whose default is No; the empty queue answers Yes.
TEST_F(WizardWindowTest, TheRebootOfStepSixClosesTheWindowWithoutTheQuitQuestion) {
  wizard->ShowStep(6);
  QTest::mouseClick(Button(Ctl::cmdNavNext), Qt::LeftButton);  // Yes to the reboot question
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].defaultAnswer, BoxAnswer::No);
  EXPECT_TRUE(window.isVisible()) << "the window hears of the session's end after the call";
  QApplication::processEvents();
  // The queued close has now run, and no quit question followed.
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(machine.Actions().back(), "reboot flags=0x7 reason=0xffffffff");
  EXPECT_TRUE(libs.Logged(u"User has quit the wizard."));
}

TEST_F(WizardWindowTest, TheDemoWalkGoesAsFarAsTheServerAllowsAndQuits) {
  std::ostringstream out;
  DemoWalk walk(window, *wizard, out, 1, 10000);
  // A single-shot guard bounds the walk to 20 seconds; each pass waits at most 50 ms for events.
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(20000);
  walk.Start();
  while (window.isVisible() && guard.isActive()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_FALSE(window.isVisible()) << out.str();
  EXPECT_TRUE(walk.Completed());
  const std::string text = out.str();
  // The walk shows each step as it comes and ends where Next stops.
  EXPECT_EQ(text.rfind("step 0: Sonavault Upgrade Wizard  [Upgrade Wizard - Version ", 0), 0u) << text;
  EXPECT_NE(text.find("\nstep 1: Performing Platform Validity Check  [Upgrade Wizard - Platform Validity Check]\n"),
            std::string::npos)
      << text;
  // The walk ends by pressing Cancel and answering Yes to the quit question.
  const std::string ending = "demo walk: Cancel\n  box \"Quitting Wizard\": Are you sure to quit the wizard? -> Yes\n";
  ASSERT_GE(text.size(), ending.size());
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << text;
  // The step the core stopped at must appear in the walk's output.
  const std::string last = "step " + std::to_string(wizard->State().currentStep) + ": ";
  EXPECT_NE(text.find(last), std::string::npos) << text;
  EXPECT_TRUE(libs.Logged(u"User has quit the wizard."));
}

}  // namespace
}  // namespace readystep::testing
