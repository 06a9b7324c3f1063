/*
 * Drives the wizard window unattended from a Qt timer. On each tick the walk makes at most one
 * move: a single jump to the requested step once step 1 is showing, a step-specific action that
 * holds it on the step, or a press of Next followed by printing the newly shown step. A second,
 * single-shot timer bounds the whole walk. Leave stops both timers and presses Finish if it is
 * enabled, otherwise Cancel. Every box the wizard raises is answered at once through the window's
 * box handler and printed.
 */
#include "demo_walk.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <utility>

#include "form_layout.h"
#include "win/text.h"
#include "wizard.h"
#include "wizard_window.h"

namespace readystep {
namespace {

// Takes the text by value and turns each CR and LF into a space, so "A\r\nB" prints as "A  B" on
// one output line.
std::string OneLine(std::u16string text) {
  for (char16_t& c : text)
    if (c == u'\r' || c == u'\n') c = u' ';
  return win::ToUtf8(text);
}

// The heading of a step's frame, or its first text where it has none.
std::string HeadingOf(WizardWindow& window, int step) {
  // Walks the form's control specs in order and returns the first tagged label the window has for
  // this step. A step with no such label gives an empty heading.
  for (const ControlSpec& spec : FormControls()) {
    if (spec.step != step || spec.tag.empty()) continue;
    if (auto* label = window.TaggedLabel(step, spec.tag)) return OneLine(label->text().toStdU16String());
  }
  return {};
}

}  // namespace

DemoWalk::DemoWalk(WizardWindow& window, Wizard& wizard, std::ostream& out, int pauseMs, int timeoutMs,
                   std::int16_t fromStep)
    : window_(window), wizard_(wizard), out_(out), fromStep_(fromStep) {
  // Each box gets Yes when it offers Yes/No and OK otherwise, so a modal dialog never stops the
  // walk; Cancel's confirmation is therefore answered Yes.
  window_.SetBoxHandler([this](const Box& box) {
    const BoxAnswer answer = box.buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    out_ << "  box \"" << win::ToUtf8(box.title) << "\": " << OneLine(box.text) << " -> "
         << (answer == BoxAnswer::Yes ? "Yes" : "OK") << std::endl;
    return answer;
  });
  // Nothing runs until Start; the constructor only sets the intervals and connects the timers.
  ticker_.setInterval(pauseMs);
  QObject::connect(&ticker_, &QTimer::timeout, [this] { Tick(); });
  deadline_.setSingleShot(true);
  deadline_.setInterval(timeoutMs);
  QObject::connect(&deadline_, &QTimer::timeout, [this] {
    out_ << "demo walk: time is up" << std::endl;
    Leave();
  });
}

void DemoWalk::Start() {
  PrintStep();
  ticker_.start();
  deadline_.start();
}

void DemoWalk::PrintStep() {
  const int step = wizard_.State().currentStep;
  // Ticks that stay on one step print nothing; printed_ starts at -1, so the first call always
  // prints.
  if (step == printed_) return;
  printed_ = step;
  out_ << "step " << step << ": " << HeadingOf(window_, step) << "  [" << window_.windowTitle().toStdString() << "]"
       << std::endl;
}

void DemoWalk::Tick() {
  if (wizard_.Ended()) return;
  // The jump waits until step 1 is current. std::exchange zeroes fromStep_, so a later return to
  // step 1 does not jump again.
  if (fromStep_ != 0 && wizard_.State().currentStep == 1) {
    out_ << "demo walk: entering step " << fromStep_ << " directly" << std::endl;
    wizard_.GoToStep(std::exchange(fromStep_, std::int16_t{0}));
    PrintStep();
    return;
  }
  // A step action that returns true uses up this tick, and Next waits for a later one.
  if (ActOnStep()) return;
  const int before = wizard_.State().currentStep;
  QWidget* next = window_.Widget(Ctl::cmdNavNext);
  // A missing or disabled Next means the walk cannot go on, so it ends with Finish or Cancel.
  if (next == nullptr || !next->isEnabled()) return Leave();
  wizard_.Clicked(Ctl::cmdNavNext);
  // A run-time error during Next ends the wizard; the walk then stops printing and pressing.
  if (wizard_.Ended()) return;
  PrintStep();
  // A step that Next does not leave ends the walk.
  if (wizard_.State().currentStep == before) Leave();
}

bool DemoWalk::ActOnStep() {
  switch (wizard_.State().currentStep) {
    case 17: return ChooseMedium();
    case 18: return PickDevice();
    case 19: return WaitForBackup();
    default: return false;
  }
}

// Step 17: the remote disk, unless a medium is chosen already.
bool DemoWalk::ChooseMedium() {
  auto* tape = qobject_cast<QRadioButton*>(window_.Widget(Ctl::optBackupToTape));
  auto* disk = qobject_cast<QRadioButton*>(window_.Widget(Ctl::optBackupToDisk));
  // Returns false, letting Next proceed, if either option is missing, a medium is already checked,
  // or the disk option is disabled. For example, once tape is chosen the walk simply presses Next.
  if (tape == nullptr || disk == nullptr || tape->isChecked() || disk->isChecked() || !disk->isEnabled()) return false;
  out_ << "  choose: " << disk->text().toStdString() << std::endl;
  disk->click();
  return true;
}

// Step 18: List Devices once, then the first device of the list.
bool DemoWalk::PickDevice() {
  auto* list = qobject_cast<QTreeWidget*>(window_.Widget(Ctl::ListViewBU));
  auto* listButton = qobject_cast<QPushButton*>(window_.Widget(Ctl::cmdListBU));
  if (list == nullptr || listButton == nullptr) return false;
  // listed_ limits the walk to one press of List Devices; the tick after it goes on to the device
  // choice.
  if (!listed_ && listButton->isEnabled()) {
    listButton->click();
    listed_ = true;
    out_ << "  List Devices: " << OneLine(window_.Text(Ctl::lblBU_Result)) << std::endl;
    return true;
  }
  // An empty list or an existing selection lets Next proceed instead of picking again.
  if (list->topLevelItemCount() == 0 || !list->selectedItems().isEmpty()) return false;
  QTreeWidgetItem* first = list->topLevelItem(0);
  list->setCurrentItem(first);
  first->setSelected(true);
  // Selecting the row in code is followed by the wizard's own click handler for the list, so the
  // wizard learns the choice.
  wizard_.Clicked(Ctl::ListViewBU);
  out_ << "  device: " << first->text(0).toStdString() << " (" << first->text(1).toStdString() << ")" << std::endl;
  return true;
}

// Step 19: while the backup runs (Start Backup and Next both disabled), the
// walk waits and prints the progress as it changes.
bool DemoWalk::WaitForBackup() {
  // Result and percent are joined so a change in either prints one line per visible change, not
  // one per tick.
  const std::string shown = OneLine(window_.Text(Ctl::lblSysBU_Result)) + " " +
                            OneLine(window_.Text(Ctl::lblSysBU_PercentDone));
  if (shown != backupShown_) {
    backupShown_ = shown;
    out_ << "  backup: " << shown << std::endl;
  }
  QWidget* start = window_.Widget(Ctl::cmdSysBU);
  QWidget* next = window_.Widget(Ctl::cmdNavNext);
  // Holds the walk only while both Start Backup and Next are disabled. Once either is enabled, the
  // tick presses Next.
  return start != nullptr && next != nullptr && !start->isEnabled() && !next->isEnabled();
}

void DemoWalk::Leave() {
  ticker_.stop();
  deadline_.stop();
  // After a run-time error nothing is pressed and completed_ stays false.
  if (wizard_.Ended()) return;
  const bool finish = window_.Widget(Ctl::cmdNavFinish)->isEnabled();
  out_ << "demo walk: " << (finish ? "Finish" : "Cancel") << std::endl;
  completed_ = true;
  wizard_.Clicked(finish ? Ctl::cmdNavFinish : Ctl::cmdNavCancel);
}

}  // namespace readystep
