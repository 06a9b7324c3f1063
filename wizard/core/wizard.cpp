/*
 * Drives the upgrade wizard. Window events come in through Clicked, TimerTick and GoToStep, and
 * each one runs inside Guarded. Navigation buttons go to the transition table, view-log buttons to
 * the wizard log, and all other controls to the StepBehaviour of the step that owns them. ShowStep
 * switches frames, caption and buttons, updates currentStep, logs a banner and then calls the new
 * step's Enter. A run-time error shows a box, ends the program and throws ProgramEnded. Guarded
 * swallows that exception, and once ended_ is set it ignores every later event.
 */
#include "wizard.h"

#include "form_layout.h"
#include "nav_buttons.h"
#include "prechecks.h"
#include "step_table.h"
#include "text_helpers.h"
#include "transitions.h"
#include "win/text.h"

namespace readystep {

Wizard::Wizard(WizardView& view, Libraries& libraries, WizardOptions options)
    : view_(view),
      libraries_(libraries),
      options_(std::move(options)),
      strings_(WizardStrings()),
      behaviours_(MakeStepBehaviours()) {
  // The three command-line inputs are copied into the state once, here; from then on the steps
  // read them only from state_.
  state_.targetPlatformName = options_.inputs.targetPlatform;
  state_.targetConnectivity = options_.inputs.targetConnectivity;
  state_.platformMigration = options_.inputs.platformMigration;
}

Wizard::~Wizard() = default;

void Wizard::SetStepBehaviour(std::int16_t step, std::unique_ptr<StepBehaviour> behaviour) {
  // at() throws std::out_of_range for a step outside the table, while BehaviourOf answers nullptr
  // instead.
  behaviours_.at(static_cast<std::size_t>(step)) = std::move(behaviour);
}

StepBehaviour* Wizard::BehaviourOf(std::int16_t step) {
  if (step < 0 || step >= kStepCount) return nullptr;
  return behaviours_[static_cast<std::size_t>(step)].get();
}

// ---- run-time errors ------------------------------------------------------

void Wizard::EndProgram() {
  // Ending skips the unload, but never leaves the shared install log
  // pointed at the wizard's file for the installs that come later.
  if (logRedirected_ && !unloaded_) {
    // Setting unloaded_ first means the install log location is restored at most once, even if the
    // unload path runs afterwards.
    unloaded_ = true;
    RestoreInstallLogLocation();
  }
  ended_ = true;
  view_.EndProgram();
  // The throw unwinds whatever work was running, so nothing after an EndProgram call inside it
  // executes; Guarded catches the exception.
  throw ProgramEnded{};
}

void Wizard::EndWithError(const RuntimeError& error) {
  if (!ended_) {
    try {
      // The box reads, for example, "Run-time error '5':" followed by a blank line and the
      // description. It is skipped when the program has already ended.
      view_.ShowBox(ErrorBox(u"Run-time error '" + Decimal(error.Number()) + u"':\r\n\r\n" + error.Description()));
    } catch (...) {
      // The program ends whether or not the box could be shown.
    }
  }
  EndProgram();
}

void Wizard::Guarded(const std::function<void()>& work) {
  if (ended_) return;
  // The inner handlers call EndWithError, which throws ProgramEnded; the outer try is what catches
  // that exception. Any other std::exception is reported as kErrorInternal with its what() text.
  try {
    try {
      work();
    } catch (const RuntimeError& error) {
      EndWithError(error);
    } catch (const std::exception& error) {
      EndWithError(RuntimeError(kErrorInternal, win::FromUtf8(error.what())));
    }
  } catch (const ProgramEnded&) {
    // The view has been told to end the program.
  }
}

// ---- events ---------------------------------------------------------------

void Wizard::Clicked(Ctl control) {
  Guarded([&] {
    switch (control) {
      case Ctl::cmdNavCancel: view_.CloseWindow(); return;
      case Ctl::cmdNavBack: Back(); return;
      case Ctl::cmdNavNext: Next(); return;
      // noConfirm is set before CloseWindow, which asks the core first, so the core already sees
      // it when it is asked.
      case Ctl::cmdNavFinish:
        state_.noConfirm = true;
        view_.CloseWindow();
        return;
      case Ctl::cmdPF_ViewLog:
      case Ctl::cmdDB_ViewLog:
      case Ctl::cmdBU_ViewLog:
      case Ctl::cmdSysBU_ViewLog: ViewWizardLog(); return;
      default: break;
    }
    // The behaviour is chosen by the step that owns the control, not by the current step.
    if (const ControlSpec* spec = FindControl(control))
      if (StepBehaviour* behaviour = BehaviourOf(spec->step)) behaviour->Clicked(*this, control);
  });
}

void Wizard::TimerTick(Ctl timer) {
  Guarded([&] {
    if (const ControlSpec* spec = FindControl(timer))
      if (StepBehaviour* behaviour = BehaviourOf(spec->step)) behaviour->TimerTick(*this, timer);
  });
}

void Wizard::GoToStep(std::int16_t step) {
  Guarded([&] { ShowStep(step); });
}

void Wizard::Next() {
  WizardChecks checks(*this);
  const Route route = NextRoute(state_.currentStep, state_, checks);
  // Only Go changes the frame. Stay and Nothing leave the current step, and any box or text for a
  // Stay has already been shown by the checks.
  if (route.kind == Route::Kind::Go) ShowStep(route.step);
}

void Wizard::Back() {
  const Route route = BackRoute(state_.currentStep, state_);
  if (route.kind == Route::Kind::Go) ShowStep(route.step);
}

// ---- the frame ------------------------------------------------------------

void Wizard::ShowStep(std::int16_t step) {
  if (step == 10) {
    // The heading of step 10 depends on the platform series: 7391 selects one string and every
    // other series the other. If the string cannot be loaded, the label keeps its text.
    const std::uint16_t heading = state_.platformSeries == 7391 ? 1143 : 1153;
    if (auto text = strings_.Load(heading)) view_.SetText(Ctl::lblStep10, *text);
  }
  // The old frame is disabled before the new one is placed. It is moved out of view only when it
  // is a different step, so showing the current step again keeps it in view.
  view_.SetFrameEnabled(state_.currentStep, false);
  view_.PlaceFrame(step, true);
  if (step != state_.currentStep) view_.PlaceFrame(state_.currentStep, false);
  view_.SetFrameEnabled(step, true);

  SetStepCaption(step);
  // SetNavButtons is where currentStep changes; the frame calls above still use the old step.
  SetNavButtons(step);

  if (step == 0 && state_.debugMode)
    view_.ShowBox({u"The Upgrade Wizard is currently running in debug mode. This mode should only be used but "
                   u"Orvane customer support groups in order to investigate customer issues.",
                   u"WARNING: Upgrade Wizard is Running in DEBUG Mode", BoxIcon::None, BoxButtons::Ok});
  LogStepBanner(StepOf(step).banner);
  // Enter runs last, so it sees the new currentStep, caption and buttons, and it may show another
  // step itself.
  if (StepBehaviour* behaviour = BehaviourOf(step)) behaviour->Enter(*this);
}

void Wizard::SetStepCaption(std::int16_t step) {
  if (step == 0) {
    view_.SetWindowCaption(u"Upgrade Wizard - Version " + state_.wizardVersion);
    return;
  }
  // If the caption string cannot be loaded, the window keeps its previous caption.
  if (auto text = strings_.Load(StepOf(step).captionId)) view_.SetWindowCaption(u"Upgrade Wizard - " + *text);
}

void Wizard::SetNavButtons(std::int16_t step) {
  state_.currentStep = step;
  // finished is cleared on every step change and set again only on a finish page.
  state_.finished = false;
  const NavButtons buttons = NavButtonsFor(step, state_);
  if (IsFinishPage(step)) state_.finished = true;
  view_.SetEnabled(Ctl::cmdNavCancel, buttons.cancel);
  view_.SetEnabled(Ctl::cmdNavBack, buttons.back);
  view_.SetEnabled(Ctl::cmdNavNext, buttons.next);
  view_.SetEnabled(Ctl::cmdNavFinish, buttons.finish);
}

void Wizard::LogStepBanner(std::u16string_view name) {
  // The name is written between two rules, for example "--------------------- Memory
  // --------------------- ".
  const std::u16string rule = u"--------------------- ";
  LogInfo(rule + std::u16string(name) + rule);
}

void Wizard::Log(Severity severity, std::u16string_view message) {
  const std::u16string text(message);
  // The severity is passed to the install-log library as its integer value, with "readystep" as
  // the source.
  libraries_.QMSI_WriteToInstallLogFile(u"readystep", text.c_str(), static_cast<std::int32_t>(severity), 2);
}

}  // namespace readystep
