#include "nav_buttons.h"

#include <array>

#include "form_layout.h"

namespace readystep {
namespace {

enum class Rule {
  All,         // Cancel, Back and Next enabled
  NoBack,      // steps 0 and 13
  NoNext,      // dead ends 2, 3, 4, 15, 16
  DataCheck,   // step 12: Back until the data check succeeded, then Next
  DeviceList,  // step 18: Next once a device listing succeeded
  Backup,      // step 19: Back until the backup succeeded, then Next (Next always in debug mode)
  FinishPage,  // steps 20 to 23
};

constexpr std::array<Rule, kStepCount> kRules{
    Rule::NoBack,     Rule::All,        Rule::NoNext,     Rule::NoNext,     Rule::NoNext,  Rule::All,
    Rule::All,        Rule::All,        Rule::All,        Rule::All,        Rule::All,     Rule::All,
    Rule::DataCheck,  Rule::NoBack,     Rule::All,        Rule::NoNext,     Rule::NoNext,  Rule::All,
    Rule::DeviceList, Rule::Backup,     Rule::FinishPage, Rule::FinishPage, Rule::FinishPage, Rule::FinishPage,
};

}  // namespace

bool IsFinishPage(std::int16_t step) { return step >= 20 && step <= 23; }

NavButtons NavButtonsFor(std::int16_t step, const WizardState& state) {
  NavButtons b{true, true, true, false};
  switch (kRules.at(static_cast<std::size_t>(step))) {
    case Rule::All: break;
    case Rule::NoBack: b.back = false; break;
    case Rule::NoNext: b.next = false; break;
    case Rule::DataCheck:
      b.back = !state.dataCheckSucceeded;
      b.next = state.dataCheckSucceeded;
      break;
    case Rule::DeviceList: b.next = state.deviceListingSucceeded; break;
    case Rule::Backup:
      b.back = !state.backupSucceeded;
      b.next = state.backupSucceeded || state.debugMode;
      break;
    case Rule::FinishPage:
      b.back = false;
      b.next = false;
      b.finish = true;
      break;
  }
  return b;
}

}  // namespace readystep
