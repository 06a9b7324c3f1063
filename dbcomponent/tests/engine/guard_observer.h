// The observer's report of a schema step's guard outcomes: which outcomes
// ("holds", "does not hold") of each item and inner item the runs of a test
// reached, the first run that reached each, and for each outcome no run
// reaches, the reason. An item without a probe (Always) only ever holds.
//
//   schemora_test::GuardObserver observer(kUpgradeSchemaFrom031012, kUnreachable);
//   observer.Add("03.10.12.00", trace);
//   EXPECT_TRUE(observer.Unreached() == observer.Expected()) << observer.Report();
#pragma once
#include <algorithm>
#include <compare>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "schema_step.h"
#include "step_runner.h"

namespace schemora_test {

struct GuardOutcomeOf {
  int item;
  int inner;  // 0 for the item itself
  schemora::GuardOutcome outcome;
  auto operator<=>(const GuardOutcomeOf&) const = default;
};

// An outcome that no baseline and no fault overlay reaches, and why.
struct Unreachable {
  GuardOutcomeOf outcome;
  const char* reason;
};

class GuardObserver {
 public:
  GuardObserver(const schemora::StepTable& step, std::span<const Unreachable> unreachable)
      : step_(step), unreachable_(unreachable) {}

  void Add(const std::string& run, const schemora::StepTrace& trace) {
    for (const schemora::ItemTrace& t : trace.items) reached_.emplace(GuardOutcomeOf{t.item, t.inner, t.outcome}, run);
  }

  // The outcomes "holds" and "does not hold" of the step's guards that no
  // run reached ("does not hold" of an item without a probe aside).
  std::set<GuardOutcomeOf> Unreached() const {
    std::set<GuardOutcomeOf> unreached;
    for (const Guard& g : Guards())
      for (schemora::GuardOutcome o : Outcomes(g))
        if (!reached_.count({g.item, g.inner, o})) unreached.insert({g.item, g.inner, o});
    return unreached;
  }

  // The outcomes the list of unreachable ones names.
  std::set<GuardOutcomeOf> Expected() const {
    std::set<GuardOutcomeOf> expected;
    for (const Unreachable& u : unreachable_) expected.insert(u.outcome);
    return expected;
  }

  bool Reached(schemora::GuardOutcome outcome) const {
    return std::any_of(reached_.begin(), reached_.end(), [&](const auto& r) { return r.first.outcome == outcome; });
  }

  std::string Report() const {
    std::string out = std::string("Guard outcomes of ") + step_.Name() + ", and the first run that reached each:\n";
    for (const Guard& g : Guards()) {
      out.append("  item ").append(std::to_string(g.item));
      if (g.inner) out.append(".").append(std::to_string(g.inner));
      out += ":";
      if (g.always) out += "  no probe, always runs:";
      for (schemora::GuardOutcome o : Outcomes(g)) {
        out += o == schemora::GuardOutcome::Holds ? "  holds: " : "  does not hold: ";
        auto it = reached_.find({g.item, g.inner, o});
        out += it != reached_.end() ? it->second : std::string("unreached (") + Reason({g.item, g.inner, o}) + ")";
      }
      out += "\n";
    }
    if (!Reached(schemora::GuardOutcome::Skipped))
      out += "  No probe's open failed without a database error (the outcome \"skipped\").\n";
    return out;
  }

 private:
  struct Guard {
    int item, inner;
    bool always;
  };

  // Every item and inner item of the step, numbered as the runner numbers them.
  std::vector<Guard> Guards() const {
    std::vector<Guard> guards;
    int item = 0, inner = 0;
    for (const schemora::StepRow& row : step_.Rows()) {
      if (row.kind == schemora::RowKind::Item)
        guards.push_back({++item, inner = 0, row.guard == schemora::Guard::Always});
      if (row.kind == schemora::RowKind::InnerItem) guards.push_back({item, ++inner, false});
    }
    return guards;
  }

  static std::vector<schemora::GuardOutcome> Outcomes(const Guard& g) {
    if (g.always) return {schemora::GuardOutcome::Holds};
    return {schemora::GuardOutcome::Holds, schemora::GuardOutcome::DoesNotHold};
  }

  const char* Reason(const GuardOutcomeOf& o) const {
    for (const Unreachable& u : unreachable_)
      if (u.outcome == o) return u.reason;
    return "no reason known";
  }

  const schemora::StepTable& step_;
  std::span<const Unreachable> unreachable_;
  std::map<GuardOutcomeOf, std::string> reached_;
};

}  // namespace schemora_test
