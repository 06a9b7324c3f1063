// The pre-check decisions the transition table takes on Next of steps 1, 5,
// 7 and 8 (computer name, free disk space, memory), and the wizard's answers
// to the rest of the table's questions.
#pragma once
#include <cstdint>
#include <string>

#include "records.h"
#include "transitions.h"

namespace readystep {

class Wizard;

// CheckComputerName: true when the database engine's names are out of sync
// with the computer name (or that cannot be told).
bool CheckComputerName(Wizard& wizard);
// CheckFreeDiskSpace: true when D: has more free space than required.
bool CheckFreeDiskSpace(Wizard& wizard);
// IsSufficientMemory answered 1 (the wizard's memory figures are updated).
bool CheckSufficientMemory(Wizard& wizard);
// MemoryCheckText: the memory text of step 8 from the figures given.
void MemoryCheckText(Wizard& wizard, const MemoryRequirement& requirement);

// The wizard's text for a pre-check result code.
std::u16string PreCheckErrorText(std::int32_t code);

class WizardChecks : public TransitionChecks {
 public:
  explicit WizardChecks(Wizard& wizard) : wizard_(wizard) {}
  bool ComputerNameOutOfSync() override { return CheckComputerName(wizard_); }
  bool FreeDiskSpacePasses() override { return CheckFreeDiskSpace(wizard_); }
  bool SufficientMemory() override { return CheckSufficientMemory(wizard_); }
  void RewriteMemoryText() override;
  void ResyncComputerName() override;
  ImageCdOutcome CheckImageCd() override;
  MediumChoice ChosenMedium() override;
  DeviceChoice ChosenDevice(std::u16string& name) override;
  void ShowBox(const Box& box) override;

 private:
  Wizard& wizard_;
};

}  // namespace readystep
