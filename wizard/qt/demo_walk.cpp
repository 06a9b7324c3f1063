#include "demo_walk.h"

#include <QLabel>

#include "form_layout.h"
#include "win/text.h"
#include "wizard.h"
#include "wizard_window.h"

namespace readystep {
namespace {

std::string OneLine(std::u16string text) {
  for (char16_t& c : text)
    if (c == u'\r' || c == u'\n') c = u' ';
  return win::ToUtf8(text);
}

// The heading of a step's frame, or its first text where it has none.
std::string HeadingOf(WizardWindow& window, int step) {
  for (const ControlSpec& spec : FormControls()) {
    if (spec.step != step || spec.tag.empty()) continue;
    if (auto* label = window.TaggedLabel(step, spec.tag)) return OneLine(label->text().toStdU16String());
  }
  return {};
}

}  // namespace

DemoWalk::DemoWalk(WizardWindow& window, Wizard& wizard, std::ostream& out, int pauseMs, int timeoutMs)
    : window_(window), wizard_(wizard), out_(out) {
  window_.SetBoxHandler([this](const Box& box) {
    const BoxAnswer answer = box.buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    out_ << "  box \"" << win::ToUtf8(box.title) << "\": " << OneLine(box.text) << " -> "
         << (answer == BoxAnswer::Yes ? "Yes" : "OK") << std::endl;
    return answer;
  });
  ticker_.setInterval(pauseMs);
  QObject::connect(&ticker_, &QTimer::timeout, [this] { Tick(); });
  deadline_.setSingleShot(true);
  deadline_.setInterval(timeoutMs);
  QObject::connect(&deadline_, &QTimer::timeout, [this] {
    if (window_.Busy()) return deadline_.start(1000);  // leave once the call is over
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
  if (step == printed_) return;
  printed_ = step;
  out_ << "step " << step << ": " << HeadingOf(window_, step) << "  [" << window_.windowTitle().toStdString() << "]"
       << std::endl;
}

void DemoWalk::Tick() {
  // The window's timers fire during a long call; the walk waits for its end.
  if (wizard_.Ended() || window_.Busy()) return;
  const int before = wizard_.State().currentStep;
  QWidget* next = window_.Widget(Ctl::cmdNavNext);
  if (next == nullptr || !next->isEnabled()) return Leave();
  wizard_.Clicked(Ctl::cmdNavNext);
  if (wizard_.Ended()) return;
  PrintStep();
  // A step that Next does not leave ends the walk.
  if (wizard_.State().currentStep == before) Leave();
}

void DemoWalk::Leave() {
  ticker_.stop();
  deadline_.stop();
  if (wizard_.Ended()) return;
  const bool finish = window_.Widget(Ctl::cmdNavFinish)->isEnabled();
  out_ << "demo walk: " << (finish ? "Finish" : "Cancel") << std::endl;
  completed_ = true;
  wizard_.Clicked(finish ? Ctl::cmdNavFinish : Ctl::cmdNavCancel);
}

}  // namespace readystep
