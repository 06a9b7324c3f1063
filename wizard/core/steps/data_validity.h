// Step 12, the data validity check: drives schemora through its fixed
// sequence (the old validation report deleted, the pre-check, the repair
// pass over the live database, a temporary copy, a trial upgrade of the
// copy, the copy removed, the live database validated), shows its progress
// and result, offers Retry after a failure and Next only after a pass.
//
// The sequence is one table (data_validity.cpp): per call its progress, the
// result text shown before it, and what a failure does. Only four answers
// stop it (the report, the pre-check, the copy, the trial upgrade); a failed
// repair pass or removal is only logged; an integrity error found by the
// validation still passes the step, with a text that points to the report.
#pragma once
#include <string>

#include "step_behaviour.h"

namespace readystep {

// Prepares step 12 for a run: buttons off, progress 0, timer on.
void BeginDataCheck(Wizard& wizard);
// Shows the outcome and gives the buttons back (Next after a pass, Back and
// the log trio after a failure).
void EndDataCheck(Wizard& wizard, const std::u16string& text);
// The check sequence, run by the step's entry (after BeginDataCheck) and by
// Retry. An unexpected error (a library that cannot be bound, anything the
// window throws) is logged and leaves the buttons as SetNavButtons(12) sets
// them; the result text and the timer stay as they were.
void RunDataCheckSequence(Wizard& wizard);
// The entry action: BeginDataCheck, then the sequence.
void StartDataValidityCheck(Wizard& wizard);

class DataValidityStep : public StepBehaviour {
 public:
  void Enter(Wizard& wizard) override { StartDataValidityCheck(wizard); }
  void Clicked(Wizard& wizard, Ctl control) override;
  void TimerTick(Wizard& wizard, Ctl timer) override;
};

}  // namespace readystep
