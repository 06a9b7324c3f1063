// readystep_data_check_timing: runs step 12's data validity check on the
// machine named by SV_MACHINE, with the built libraries and a window that
// only records, and prints how long each library call took, one
// "<entry> <answer> <seconds>" line a call, then "whole <seconds>" and the
// result text. For scripts/bench-data-validity.sh; not a test. Exits 0 when
// the check passed without an integrity error, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dynamic_libraries.h"
#include "fakes.h"
#include "win/text.h"
#include "wizard.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timed {
  std::string entry;
  std::int32_t answer;
  double seconds;
};

// The built libraries, every schemora entry of the check timed.
class TimedLibraries : public readystep::DynamicLibraries {
 public:
  std::vector<Timed> timings;

  std::int32_t DeletedbValidlogFile() override {
    return Time("DeletedbValidlogFile", [&] { return DynamicLibraries::DeletedbValidlogFile(); });
  }
  std::int32_t ComponentInstallPreCheck(char* message, std::uint32_t request) override {
    return Time("ComponentInstallPreCheck",
                [&] { return DynamicLibraries::ComponentInstallPreCheck(message, request); });
  }
  std::int32_t UpdateDatabase(char* message, std::int16_t continueOnError) override {
    return Time("UpdateDatabase", [&] { return DynamicLibraries::UpdateDatabase(message, continueOnError); });
  }
  std::int32_t BackupDatabaseFileA() override {
    return Time("BackupDatabaseFileA", [&] { return DynamicLibraries::BackupDatabaseFileA(); });
  }
  std::int32_t UpgradeDatabase(char* message, std::int16_t continueOnError, std::int16_t onBackupCopy) override {
    return Time("UpgradeDatabase",
                [&] { return DynamicLibraries::UpgradeDatabase(message, continueOnError, onBackupCopy); });
  }
  std::int32_t DeleteDSNandBackupFiles() override {
    return Time("DeleteDSNandBackupFiles", [&] { return DynamicLibraries::DeleteDSNandBackupFiles(); });
  }
  std::int32_t ValidateDatabase(std::int16_t mode) override {
    return Time("ValidateDatabase", [&] { return DynamicLibraries::ValidateDatabase(mode); });
  }

 private:
  template <class Call>
  std::int32_t Time(const char* entry, Call call) {
    const Clock::time_point start = Clock::now();
    const std::int32_t answer = call();
    timings.push_back({entry, answer, std::chrono::duration<double>(Clock::now() - start).count()});
    return answer;
  }
};

}  // namespace

int main() {
  using namespace readystep;
  testing::FakeView view;
  TimedLibraries libs;
  Wizard wizard(view, libs);
  view.wizard = &wizard;
  wizard.Load();
  if (wizard.Ended()) {
    std::fprintf(stderr, "readystep did not start\n");
    return 1;
  }
  wizard.ShowStep(11);
  const Clock::time_point start = Clock::now();
  wizard.Clicked(Ctl::cmdNavNext);
  const double whole = std::chrono::duration<double>(Clock::now() - start).count();
  for (const Timed& t : libs.timings) std::printf("%s %d %.3f\n", t.entry.c_str(), t.answer, t.seconds);
  std::printf("whole %.3f\n", whole);
  const std::u16string result = view.Text(Ctl::lblDB_Result);
  std::printf("result %s\n", win::ToUtf8(result).c_str());
  const bool passed = wizard.State().dataCheckSucceeded &&
                      result == u"Data Validity Check successfully completed.\r\nPlease click Next to continue.";
  wizard.Clicked(Ctl::cmdNavCancel);
  return passed ? 0 : 1;
}
