// Step 1, the platform validity check: runs vettora's platform validation,
// shows its record as a table and keeps the verdicts the transition table
// reads. Steps 5 and 16 list the RAID items the check found not ok.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "records.h"
#include "step_behaviour.h"

namespace readystep {

// The platform check: the click of cmdPlatformCheck and the step's entry.
void RunPlatformCheck(Wizard& wizard);

class PlatformValidityStep : public StepBehaviour {
 public:
  void Enter(Wizard& wizard) override { RunPlatformCheck(wizard); }
  void Clicked(Wizard& wizard, Ctl control) override;
};

// Steps 5 and 16: the RAID items that are not ok, in the step's label.
class RaidComponentsPage : public StepBehaviour {
 public:
  explicit RaidComponentsPage(Ctl label) : label_(label) {}
  void Enter(Wizard& wizard) override;

 private:
  Ctl label_;
};

// The texts the check derives from the record.
std::u16string PlatformDisplayName(std::int32_t series);
std::u16string VersionDisplayText(std::u16string_view version);
std::u16string RaidComponentsText(const PlatformCheckResult& record);
// Bytes shown as whole megabytes (10^6 bytes), halves rounded to even.
std::uint32_t MegabytesRoundedToEven(std::uint32_t bytes);

}  // namespace readystep
