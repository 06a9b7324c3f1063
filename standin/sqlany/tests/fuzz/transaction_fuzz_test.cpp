// The driver's transactions against a model of the engine's: random
// scenarios on two connections (transaction_scenarios.h) run by a child
// process (transaction_child.h), each call checked against the model
// (transaction_model.h). The case fails on the first difference of each
// scenario, a crash or a hang; each kind of difference is shown once with
// the scenario cut down to the calls that still make it, as a script.
//
// It runs for SV_FUZZ_SECONDS (35 by default, as in CI, and then cuts the
// scenarios down) from the seed SV_FUZZ_SEED, both printed; by hand:
//   SV_FUZZ_SECONDS=600 SV_FUZZ_SEED=7 bin/sqlany_driver_fuzz --gtest_filter='TransactionFuzz.*'
//   SV_FUZZ_SEED=7 SV_FUZZ_ONLY=12 ...            # scenario #12 alone
//   SV_FUZZ_TXN_EXCLUDE=bind-offset,deadlock ...  # without those kinds of calls
//   SV_FUZZ_TXN_PLAY=<file> ...                   # a scenario as a report encodes it, alone
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "admin_session.h"
#include "child_process.h"
#include "test_engine.h"
#include "test_machine.h"
#include "transaction_model.h"
#include "transaction_scenarios.h"

namespace {

using namespace sqlany_fuzz;

constexpr std::uint64_t kDefaultSeed = 20250607;
constexpr int kDefaultSeconds = 35;
constexpr int kCutSeconds = 30;       // for cutting the scenarios of the differences down
constexpr int kScenarioSeconds = 120;  // a scenario waits for locks for some seconds at most
// A difference seen this often leaves the kind of call that made it out of
// the rest of the run (the report names what was left out).
constexpr std::size_t kSeenEnough = 3;

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

std::string Kind(const std::string& answer) { return answer.substr(0, answer.find('\n')); }

// The number of the step a difference names ("at step n: ..."), 0 for none.
std::size_t StepOf(const std::string& answer) {
  std::size_t at = answer.find("\nat step ");
  return at == std::string::npos ? 0 : std::strtoul(answer.c_str() + at + 9, nullptr, 10);
}

// The kind of call a difference comes after: the step's own, or BEGIN
// where the step runs in a transaction a BEGIN opened.
std::optional<Feature> BlameOf(const Scenario& scenario, const std::string& answer) {
  std::size_t step = StepOf(answer);
  if (!step || step > scenario.steps.size()) return std::nullopt;
  Model model(scenario);
  for (std::size_t i = 0; i + 1 < step; ++i) Assume(model, scenario.steps[i]);
  if (model.Of(scenario.steps[step - 1].conn).begun) return Feature::kBegin;
  return Blame(scenario.steps[step - 1]);
}

// What groups differences: their kind and the kind of call they come after.
std::string Key(const Scenario& scenario, const std::string& answer) {
  auto blamed = BlameOf(scenario, answer);
  return Kind(answer) + (blamed ? std::string(" [") + FeatureName(*blamed) + "]" : "");
}

// Whether every step of a scenario runs as the generator made them run.
bool Consistent(const Scenario& scenario) {
  Model model(scenario);
  for (const auto& step : scenario.steps) {
    if (!Runs(model, step)) return false;
    Assume(model, step);
  }
  return true;
}

// Runs scenarios on the child, restarting it after a crash or a hang.
class Player {
 public:
  Player(const std::string& log, std::string connect) : child_(log, "--txn-child"), connect_(std::move(connect)) {}
  bool Start() { return child_.Start(connect_); }
  // The child's answer: "" when all agreed, else the difference.
  std::string Play(const Scenario& scenario) {
    bool timedOut = false;
    auto answer = child_.Ask(Encode(scenario), kScenarioSeconds, &timedOut);
    if (answer) return *answer;
    std::string how = child_.End(timedOut);
    std::string log = Tail(child_.Log(), 3000);
    ++restarts_;
    if (!Start()) return "the child cannot start again";
    std::string at = AtStep(scenario, log);
    if (timedOut) return "a hang: no answer in " + std::to_string(kScenarioSeconds) + " s" + at + "\n" + log;
    std::size_t summary = log.find("SUMMARY:");
    return "a crash (" + how + ")" + (summary == std::string::npos ? "" : ": " + log.substr(summary, 120)) + at +
           "\n" + log;
  }
  std::size_t Restarts() const { return restarts_; }
  void End() { child_.End(false); }

 private:
  // The step the child ran last, as its log names it ("txn step n").
  static std::string AtStep(const Scenario& scenario, const std::string& log) {
    std::size_t at = log.rfind("txn step ");
    if (at == std::string::npos) return "";
    std::size_t n = std::strtoul(log.c_str() + at + 9, nullptr, 10);
    if (n == 0 || n > scenario.steps.size()) return "";
    return "\nat step " + std::to_string(n) + ": " + ShowStep(scenario.steps[n - 1]);
  }


  ChildProcess child_;
  std::string connect_;
  std::size_t restarts_ = 0;
};

// The scenario cut down to the steps that still make a difference of the
// same kind: later steps dropped, then runs of earlier ones that are not
// needed, halves first, single steps last.
Scenario CutDown(Player& player, Scenario scenario, const std::string& answer,
                 std::chrono::steady_clock::time_point until) {
  std::size_t last = StepOf(answer);
  if (last) scenario.steps.resize(std::min(last, scenario.steps.size()));
  const std::string key = Key(scenario, answer);
  auto stillMakes = [&](const Scenario& candidate) {
    if (candidate.steps.empty() || !Consistent(candidate)) return false;
    return Key(candidate, player.Play(candidate)) == key;
  };
  for (std::size_t run = std::max<std::size_t>(scenario.steps.size() / 2, 1);; run /= 2) {
    // The step that makes the difference stays; runs before it go, from the end.
    for (std::size_t end = scenario.steps.size() - 1; end > 0 && std::chrono::steady_clock::now() < until;) {
      std::size_t begin = end > run ? end - run : 0;
      Scenario shorter = scenario;
      shorter.steps.erase(shorter.steps.begin() + static_cast<std::ptrdiff_t>(begin),
                          shorter.steps.begin() + static_cast<std::ptrdiff_t>(end));
      if (stillMakes(shorter)) scenario = std::move(shorter);
      end = begin;
    }
    if (run == 1) break;
  }
  for (int c = 0; c < 2; ++c) {  // the default autocommit, where it makes no difference
    if (scenario.autocommit[c] || std::chrono::steady_clock::now() >= until) continue;
    Scenario plain = scenario;
    plain.autocommit[c] = true;
    if (stillMakes(plain)) scenario = std::move(plain);
  }
  return scenario;
}

// How many steps of each kind a run made, for a person to see what it covered.
std::string Coverage(const std::map<std::string, std::size_t>& counts) {
  std::string out;
  for (const auto& [name, n] : counts) out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + name;
  return out;
}

std::string StepName(const Step& step) {
  switch (step.kind) {
    case StepKind::kExec: return step.statements.size() > 1 ? "batches" : "statements";
    case StepKind::kAutocommit: return "autocommit switches";
    case StepKind::kEndTran: return "SQLEndTran";
    case StepKind::kParamArray: return step.offset ? "arrays at a bind offset" : "arrays";
    case StepKind::kLockWait:
      return step.end == LockEnd::kHolderCommits ? "waits ended by commit"
             : step.end == LockEnd::kTimeout     ? "waits ended by timeout"
                                                 : "deadlocks";
  }
  return "?";
}

struct Found {
  std::size_t count = 0;
  std::uint64_t first = 0;
  std::string answer;
  Scenario scenario;
  std::string excluded;  // the kinds of calls left out when it was found
};

TEST(TransactionFuzz, EachCallOnTwoConnectionsLeavesWhatTheModelOfTransactionsSays) {
  const std::uint64_t seed = EnvNumber("SV_FUZZ_SEED", kDefaultSeed);
  const auto seconds = static_cast<int>(EnvNumber("SV_FUZZ_SECONDS", kDefaultSeconds));
  const std::uint64_t only = EnvNumber("SV_FUZZ_ONLY", 0);
  std::string unknown;
  const char* exclude = std::getenv("SV_FUZZ_TXN_EXCLUDE");
  std::set<Feature> excluded = ParseFeatures(exclude ? exclude : "", &unknown);
  ASSERT_TRUE(unknown.empty()) << "SV_FUZZ_TXN_EXCLUDE names " << unknown << "; there are " << FeatureNames();
  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  {
    std::string error;
    auto admin = sqlany::AdminSession::Connect(svtest::TestEngine::Get().SocketDir(), db.Name(), &error);
    ASSERT_TRUE(admin && admin->Exec("CREATE SCHEMA fz_tx AUTHORIZATION dba; SET ROLE dba; "
                                     "CREATE TABLE fz_tx.t (k integer PRIMARY KEY, v integer); RESET ROLE",
                                     &error))
        << error;
  }
  std::printf("transaction fuzz: seed %llu, %d s%s%s\n", static_cast<unsigned long long>(seed), seconds,
              excluded.empty() ? "" : ", without ", exclude ? exclude : "");
  ScenarioGenerator generator(seed, excluded);
  Player player(machine.Root() + "/txn-child.log", db.ConnectString());
  ASSERT_TRUE(player.Start());
  std::map<std::string, Found> found;
  std::uint64_t played = 0;
  std::size_t steps = 0, differences = 0;
  std::map<std::string, std::size_t> coverage;
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::seconds(seconds);
  const char* play = std::getenv("SV_FUZZ_TXN_PLAY");
  std::optional<Scenario> given;
  if (play && *play) {
    std::ifstream in(play);
    given = DecodeScenario(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(given) << play << " holds no scenario";
  }
  for (std::uint64_t n = only ? only : 1;
       given || only ? n == std::max<std::uint64_t>(only, 1) : std::chrono::steady_clock::now() < deadline; ++n) {
    Scenario scenario = given ? *given : generator.Make(n);
    ++played;
    steps += scenario.steps.size();
    for (const auto& step : scenario.steps) ++coverage[StepName(step)];
    std::string answer = player.Play(scenario);
    if (answer.empty()) continue;
    ++differences;
    Found& f = found[Key(scenario, answer)];
    if (f.count++ == 0) f = Found{1, n, answer, scenario, Names(generator.Excluded())};
    // Seen enough: the rest of the run looks for other differences.
    if (auto feature = BlameOf(scenario, answer); feature && f.count == kSeenEnough && !only)
      generator.Exclude(*feature);
  }
  std::string report;
  const auto cutEach = std::chrono::seconds(kCutSeconds) / std::max<std::size_t>(found.size(), 1);
  for (auto& [key, f] : found) {
    Scenario cut = CutDown(player, f.scenario, f.answer, std::chrono::steady_clock::now() + cutEach);
    std::string again = player.Play(cut);
    if (Key(cut, again) != key) {  // not made again alone: the whole scenario
      cut = f.scenario;
      again = f.answer;
    }
    report += "\n== " + std::to_string(f.count) + " x " + key + "\n   first in scenario #" + std::to_string(f.first) +
              " (SV_FUZZ_SEED=" + std::to_string(seed) + " SV_FUZZ_ONLY=" + std::to_string(f.first) +
              (f.excluded.empty() ? "" : " SV_FUZZ_TXN_EXCLUDE=" + f.excluded) + ")\n" +
              again.substr(std::min(again.size(), Kind(again).size() + 1), 1500) + "\n   a script that makes it:\n" + Script(cut) +
              "   as SV_FUZZ_TXN_PLAY=<file> reads it:\n" + Encode(cut);
  }
  player.End();
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (generator.Excluded().size() > excluded.size())
    std::printf("transaction fuzz: left out after their differences: %s\n", Names(generator.Excluded()).c_str());
  std::printf("transaction fuzz: seed %llu, %llu scenarios of %zu steps in %.1f s; %zu restarts of the child; "
              "%zu differences of %zu kinds\n  steps: %s\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(played), steps, elapsed,
              player.Restarts(), differences, found.size(), Coverage(coverage).c_str());
  EXPECT_EQ(differences, 0u) << "seed " << seed << report;
}

}  // namespace
