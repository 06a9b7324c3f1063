// The demo run: presses Next through every frame the server allows, printing
// each step as it is shown and each box (answered at once), then Finish on a
// finish page or Cancel (answered Yes) where the walk cannot go on.
#pragma once
#include <QTimer>

#include <ostream>

namespace readystep {

class Wizard;
class WizardWindow;

class DemoWalk {
 public:
  // pauseMs: time each frame stays in view; timeoutMs: the walk gives up then.
  DemoWalk(WizardWindow& window, Wizard& wizard, std::ostream& out, int pauseMs, int timeoutMs);
  void Start();
  // Whether the walk ended by Finish or Cancel (not by a run-time error).
  bool Completed() const { return completed_; }

 private:
  void Tick();
  void Leave();
  void PrintStep();

  WizardWindow& window_;
  Wizard& wizard_;
  std::ostream& out_;
  QTimer ticker_;
  QTimer deadline_;
  int printed_ = -1;
  bool completed_ = false;
};

}  // namespace readystep
