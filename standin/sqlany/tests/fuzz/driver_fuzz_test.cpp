// The driver under bad input: mutated statements and calls (fuzz_generator.h)
// run through the driver on the test engine by a child process
// (fuzz_child.h), under the sanitizers of the build. The case fails on a
// crash of the child, a hang (no answer within kInputSeconds), lost earlier
// work, a connection left unusable, or an error without a native code.
//
// It runs for SV_FUZZ_SECONDS (60 by default, as in CI) from the seed
// SV_FUZZ_SEED (a fixed one by default), both printed; by hand, for longer:
//   SV_FUZZ_SECONDS=900 SV_FUZZ_SEED=7 bin/sqlany_driver_fuzz
// Each fault is shown with the input that made it, escaped, and its number
// #n: SV_FUZZ_SEED=<seed> SV_FUZZ_ONLY=<n> runs that input alone again,
// and SV_FUZZ_DUMP=<file> writes its text there (UTF-8).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "admin_session.h"
#include "win/text.h"
#include "child_process.h"
#include "fuzz_child.h"
#include "fuzz_generator.h"
#include "test_engine.h"
#include "test_machine.h"
#include "transaction_child.h"

namespace {

using namespace sqlany_fuzz;

constexpr std::uint64_t kDefaultSeed = 20250607;
constexpr int kDefaultSeconds = 60;
constexpr int kInputSeconds = 60;  // an input of a second alone took ten on a loaded machine

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

// "#<n> <text>": an input by its number.
std::string Numbered(std::uint64_t index, const std::string& text) {
  return std::string("#").append(std::to_string(index)).append(" ").append(text);
}

// Faults found, grouped by their first line.
class Findings {
 public:
  void Add(const std::string& fault, std::uint64_t index, const Input& input, const std::string& detail = "") {
    std::string key = fault.substr(0, fault.find('\n')).substr(0, 140);
    auto& group = groups_[key];
    if (group.count++ < 2)
      group.examples.push_back(Numbered(index, Describe(input).substr(0, 2000)) + (detail.empty() ? "" : "\n" + detail));
    ++total_;
  }
  std::size_t Total() const { return total_; }
  std::string Report() const {
    std::string out;
    for (const auto& [key, group] : groups_) {
      out.append("\n== ").append(std::to_string(group.count)).append(" x ").append(key).append("\n");
      for (const auto& example : group.examples) out += "   input: " + example + "\n";
    }
    return out;
  }

 private:
  struct Group {
    std::size_t count = 0;
    std::vector<std::string> examples;
  };
  std::map<std::string, Group> groups_;
  std::size_t total_ = 0;
};

// The inputs that took longest, for a person looking for what slows the driver.
class Slowest {
 public:
  void Note(double seconds, std::uint64_t index, const Input& input) {
    total_ += seconds;
    if (inputs_.size() == kKept && seconds <= inputs_.begin()->first) return;
    inputs_.emplace(seconds, Numbered(index, Describe(input).substr(0, 160)));
    if (inputs_.size() > kKept) inputs_.erase(inputs_.begin());
  }
  std::string Report() const {
    std::string out = "driver fuzz: the slowest inputs";
    for (auto it = inputs_.rbegin(); it != inputs_.rend(); ++it)
      out.append("\n  ").append(std::to_string(it->first).substr(0, 6)).append(" s  ").append(it->second);
    return out + "\n";
  }

 private:
  static constexpr std::size_t kKept = 5;
  std::multimap<double, std::string> inputs_;
  double total_ = 0;
};

TEST(DriverFuzz, BadStatementsAndCallsNeitherCrashNorLoseWorkAndEachErrorHasItsCode) {
  const std::uint64_t seed = EnvNumber("SV_FUZZ_SEED", kDefaultSeed);
  const auto seconds = static_cast<int>(EnvNumber("SV_FUZZ_SECONDS", kDefaultSeconds));
  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  {
    // The table of the rows each input's transaction begins with, in a schema
    // of its own that no statement of the sources names. A statement that
    // runs long ends as the engine's cancelled statement, not as a hang.
    std::string error;
    auto admin = sqlany::AdminSession::Connect(svtest::TestEngine::Get().SocketDir(), db.Name(), &error);
    ASSERT_TRUE(admin && admin->Exec("CREATE SCHEMA fz_keep AUTHORIZATION dba; SET ROLE dba; "
                                     "CREATE TABLE fz_keep.r (n bigint); RESET ROLE; "
                                     "ALTER DATABASE \"" + db.Name() + "\" SET statement_timeout = '5s'",
                                     &error))
        << error;
  }
  std::vector<std::string> corpus = LoadCorpus(svtest::SourceDir());
  Generator generator(seed, corpus,
                      {db.Dsn(), db.File(), db.Name(), svtest::TestEngine::kDbaUser, svtest::TestEngine::kDbaPassword});
  std::printf("driver fuzz: seed %llu, %d s, %zu statements to start from\n", static_cast<unsigned long long>(seed),
              seconds, corpus.size());

  ChildProcess child(machine.Root() + "/fuzz-child.log", "--fuzz-child");
  ASSERT_TRUE(child.Start(db.ConnectString()));
  Findings findings;
  Slowest slowest;
  std::map<InputKind, std::size_t> kinds;
  std::size_t restarts = 0;
  std::uint64_t row = 0;
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::seconds(seconds);
  // SV_FUZZ_ONLY=n runs only the n-th input of the seed (as a fault names it).
  const std::uint64_t only = EnvNumber("SV_FUZZ_ONLY", 0);
  std::uint64_t made = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    Input input = generator.Next();
    if (only && ++made != only) continue;
    if (only && made > only) break;
    if (const char* dump = std::getenv("SV_FUZZ_DUMP"); only && dump && *dump) {
      std::ofstream(dump, std::ios::binary) << win::ToUtf8(input.text);  // its text, to make a case of
    }
    ++kinds[input.kind];
    std::string frame(sizeof row, '\0');
    ++row;
    std::memcpy(frame.data(), &row, sizeof row);
    bool timedOut = false;
    auto asked = std::chrono::steady_clock::now();
    std::optional<std::string> answer = child.Ask(frame + Encode(input), kInputSeconds, &timedOut);
    std::uint64_t index = only ? only : row;
    slowest.Note(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), index, input);
    if (answer) {
      bool leaked = answer->find("memory leaked") != std::string::npos;
      if (!answer->empty()) findings.Add(*answer, index, input, leaked ? Tail(child.Log(), 6000) : "");
      if (only) break;
      continue;
    }
    std::string how = child.End(timedOut);
    std::string log = Tail(child.Log(), 6000);
    if (timedOut) findings.Add(std::string("a hang: no answer in ").append(std::to_string(kInputSeconds)).append(" s"), index, input, log);
    else if (log.find("child cannot connect") != std::string::npos) findings.Add("the child cannot connect", index, input, log);
    else {
      std::size_t summary = log.find("SUMMARY:");
      findings.Add("a crash (" + how + ")" + (summary == std::string::npos ? "" : ": " + log.substr(summary, 120)),
                   index, input, log);
    }
    ++restarts;
    if (only) break;
    ASSERT_TRUE(child.Start(db.ConnectString()));
  }
  std::string last = child.End(false);
  if (!last.empty()) findings.Add("the child ended with " + last, row, Input{}, Tail(child.Log(), 6000));
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("driver fuzz: seed %llu, %llu inputs in %.1f s (%.1f a second): %zu statements, %zu catalog calls, "
              "%zu bindings, %zu connection strings; %zu restarts of the child; %zu faults\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(row), elapsed, row / elapsed,
              kinds[InputKind::kStatement], kinds[InputKind::kCatalog], kinds[InputKind::kBinding],
              kinds[InputKind::kConnect], restarts, findings.Total());
  std::printf("%s", slowest.Report().c_str());
  EXPECT_EQ(findings.Total(), 0u) << findings.Report();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--fuzz-child") == 0) {
    const char* connect = std::getenv("SV_FUZZ_CONNECT");
    int code = RunChild(connect ? connect : "", kChildIn, kChildOut);
    if (code == 2) std::fprintf(stderr, "child cannot connect or read its input\n");
    return code;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--txn-child") == 0) {
    const char* connect = std::getenv("SV_FUZZ_CONNECT");
    return RunTransactionChild(connect ? connect : "", kChildIn, kChildOut);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
