// svmachine: makes a simulated server from a fixture (with its inventory),
// its product database, boots it, and reads and writes its registry.
//   svmachine create <dir> <fixture-dir>
//   svmachine database <release | schema.sql> [--population N] [--faults a,b]
//   svmachine fingerprint [--compare <file>]
//   svmachine boot
//   svmachine reg query|add|delete|import|export ...
#include <filesystem>
#include <iostream>
#include <system_error>

#include "fingerprint_verb.h"
#include "machine_boot.h"
#include "machine_database.h"
#include "machine_mifs.h"
#include "reg_verbs.h"
#include "win/machine.h"

namespace {

constexpr const char* kUsage =
    "usage: svmachine create <dir> <fixture-dir>\n"
    "       svmachine database <release | schema.sql> [--population N] [--faults a,b]\n"
    "       svmachine fingerprint [--compare <file>]\n"
    "       svmachine boot\n"
    "       svmachine reg query <KEY> [/v name | /ve] [/s]\n"
    "       svmachine reg add <KEY> [/v name | /ve] [/t type] [/s separator] [/d data] [/f]\n"
    "       svmachine reg delete <KEY> [/v name | /ve | /va] [/f]\n"
    "       svmachine reg import <file>\n"
    "       svmachine reg export <KEY> <file> [/y]\n"
    "The database, fingerprint, boot and reg verbs work on the machine named by SV_MACHINE;\n"
    "boot does to it what a reboot does to a server.\n";

int Create(const std::string& dir, const std::string& fixture) {
  namespace fs = std::filesystem;
  std::error_code ec;
  bool existed = fs::exists(dir, ec);
  std::string error = win::CreateMachine(dir, fixture);
  if (error.empty()) error = svtool::InstallFixtureMifs(fixture);
  if (!error.empty()) {
    std::cerr << "ERROR: " << error << "\n";
    if (!existed) fs::remove_all(dir, ec);  // leave no half-made machine
    return 1;
  }
  std::cout << "machine " << fs::absolute(dir).string() << " made from " << fixture << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "create") return Create(args[1], args[2]);
    if (args.size() >= 2 && args[0] == "database")
      return svtool::DatabaseVerb(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!args.empty() && args[0] == "fingerprint")
      return svtool::FingerprintVerb(std::vector<std::string>(args.begin() + 1, args.end()));
    if (args.size() == 1 && args[0] == "boot") return svtool::BootVerb();
    if (!args.empty() && args[0] == "reg")
      return svtool::RegVerb(std::vector<std::string>(args.begin() + 1, args.end()));
  } catch (const win::MachineError& e) {
    std::cerr << "ERROR: " << e.what() << "\n";
    return 1;
  }
  std::cerr << kUsage;
  return 2;
}
