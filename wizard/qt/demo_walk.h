// The demo run: presses Next through every frame the server allows, printing
// each step as it is shown and each box (answered at once), then Finish on a
// finish page or Cancel (answered Yes) where the walk cannot go on. On the
// backup road it acts as a technician would: it chooses the remote disk,
// lists the devices and picks the first, and waits while the backup runs.
#pragma once
#include <QTimer>

#include <cstdint>
#include <ostream>
#include <string>

namespace readystep {

class Wizard;
class WizardWindow;

class DemoWalk {
 public:
  // pauseMs: time each frame stays in view; timeoutMs: the walk gives up then.
  // fromStep: shown right after the platform check of step 1 (0: none).
  DemoWalk(WizardWindow& window, Wizard& wizard, std::ostream& out, int pauseMs, int timeoutMs,
           std::int16_t fromStep = 0);
  void Start();
  // Whether the walk ended by Finish or Cancel (not by a run-time error).
  bool Completed() const { return completed_; }

 private:
  void Tick();
  // What the step needs before Next (true: the walk stays on it this tick).
  bool ActOnStep();
  bool ChooseMedium();
  bool PickDevice();
  bool WaitForBackup();
  void Leave();
  void PrintStep();

  WizardWindow& window_;
  Wizard& wizard_;
  std::ostream& out_;
  QTimer ticker_;
  QTimer deadline_;
  std::int16_t fromStep_;
  int printed_ = -1;
  bool listed_ = false;
  std::string backupShown_;
  bool completed_ = false;
};

}  // namespace readystep
