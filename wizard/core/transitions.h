// The transition table: where Next and Back lead from each step. Next may
// first run a check; its outcome (and the wizard state) picks the target.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "view.h"
#include "wizard_state.h"

namespace readystep {

enum class ImageCdOutcome { Match, Mismatch, Malformed };
enum class MediumChoice { None, Tape, RemoteDisk };
enum class DeviceChoice { NoDevices, NoneSelected, Selected };

// The checks and questions the table asks on Next. The wizard answers them
// with the pre-checks and the window; tests answer with fixed outcomes.
class TransitionChecks {
 public:
  virtual ~TransitionChecks() = default;
  virtual bool ComputerNameOutOfSync() = 0;   // CheckComputerName
  virtual bool FreeDiskSpacePasses() = 0;     // CheckFreeDiskSpace
  virtual bool SufficientMemory() = 0;        // IsSufficientMemory answers 1
  virtual void RewriteMemoryText() = 0;       // MemoryCheckText with the last figures
  virtual void ResyncComputerName() = 0;      // the resynchronisation with reboot
  virtual ImageCdOutcome CheckImageCd() = 0;  // the image-CD check
  virtual MediumChoice ChosenMedium() = 0;    // the option chosen on step 17
  // The device chosen on step 18; name is set when one is selected.
  virtual DeviceChoice ChosenDevice(std::u16string& name) = 0;
  virtual void ShowBox(const Box& box) = 0;
};

struct Route {
  enum class Kind { None, Stay, Go };  // None: the button has no entry on this step
  Kind kind = Kind::None;
  std::int16_t step = -1;
  bool operator==(const Route&) const = default;
  static Route Nothing() { return {Kind::None, -1}; }
  static Route Stay() { return {Kind::Stay, -1}; }
  static Route To(std::int16_t step) { return {Kind::Go, step}; }
};

Route NextRoute(std::int16_t step, WizardState& state, TransitionChecks& checks);
Route BackRoute(std::int16_t step, const WizardState& state);

// The step chosen once the pre-checks have passed (NextStepAfterPreChecks).
std::int16_t PreCheckEndStep(const WizardState& state);

// The boxes the table shows when Next cannot leave a step.
Box ErrorBox(std::u16string text);
Box WarningBox(std::u16string text);

}  // namespace readystep
