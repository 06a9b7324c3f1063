#include "fingerprint_verb.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "admin_session.h"
#include "catalog_fingerprint.h"
#include "machine_engine.h"

namespace svtool {

namespace {

bool ReadSaved(const std::string& path, svcatalog::Fingerprint* saved, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  if (!in || !(text << in.rdbuf())) {
    *error = "cannot read the fingerprint " + path;
    return false;
  }
  if (svcatalog::Fingerprint::Parse(text.str(), saved, error)) return true;
  *error = path + ": " + *error;
  return false;
}

// The fingerprint of the machine's product database, the engine running.
bool ReadMachineFingerprint(const DatabaseConfig& config, svcatalog::Fingerprint* fingerprint, std::string* error) {
  auto session = ConnectDatabaseOfFile(config, error);
  return session && svcatalog::ReadFingerprint(svcatalog::SessionQuery(*session), fingerprint, error);
}

}  // namespace

int FingerprintVerb(const std::vector<std::string>& args) {
  std::string compare, error;
  bool ok = true;
  if (args.size() == 2 && args[0] == "--compare") {
    compare = args[1];
  } else if (!args.empty()) {
    error = "unexpected \"" + args[0] + "\" (svmachine fingerprint [--compare <file>])";
    ok = false;
  }
  svcatalog::Fingerprint saved, live;
  DatabaseConfig config;
  std::string serviceName;
  ok = ok && (compare.empty() || ReadSaved(compare, &saved, &error)) && ReadDatabaseConfig(&config, &error) &&
       !(serviceName = EngineServiceName(&error)).empty();
  ok = ok && WithEngine(serviceName, true,
                        [&](std::string* e) { return ReadMachineFingerprint(config, &live, e); }, &error);
  if (!ok) {
    std::cerr << "ERROR: " << error << "\n";
    return 1;
  }
  if (compare.empty()) {
    std::cout << live.Text();
    return 0;
  }
  auto differences = svcatalog::Compare(saved, live);
  std::cout << svcatalog::Describe(differences, compare, config.File());
  return differences.empty() ? 0 : 3;
}

}  // namespace svtool
