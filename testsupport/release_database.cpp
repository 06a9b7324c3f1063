#include "release_database.h"

#include <cctype>
#include <filesystem>
#include <map>

#include "admin_session.h"
#include "engine_connection.h"
#include "fault_overlays.h"
#include "install_logins.h"
#include "population.h"
#include "release_builder.h"
#include "release_ledger.h"
#include "test_machine.h"

namespace svtest {

namespace {

bool IsScript(const std::string& release) {
  return release.size() > 4 && release.compare(release.size() - 4, 4, ".sql") == 0;
}

std::string ImageName(const std::string& release, const ReleaseOptions& options) {
  std::string name = "image_";
  std::string what = IsScript(release) ? "script_" + std::filesystem::path(release).stem().string() : release;
  for (char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  if (options.population > 0) name += "_p" + std::to_string(options.population);
  for (const auto& fault : options.faults) {
    name += "_";
    for (char c : fault) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name.substr(0, 63);
}

// The image on its empty database of the engine: the chain through the
// driver, then the population as the schema owner and the faults on the
// engine's own session.
bool BuildImage(const std::string& image, const std::string& release, const ReleaseOptions& options,
                std::string* error) {
  std::string database = std::string("ENG=") + TestEngine::kEngineName + ";DBN=" + image;
  svtool::ReleaseBuild build{database, TestEngine::kDbaPassword, "", {}};
  if (IsScript(release)) {
    build.files = {release};  // a lone script, as "svmachine database <file.sql>" runs it
  } else {
    svtool::ReleaseLedger ledger;
    if (!svtool::ReleaseLedger::Read(svtool::SourceSchemaFolder(), &ledger, error)) return false;
    if (!ledger.Find(release)) {
      *error = "the upgrade knows no release " + release;
      return false;
    }
    build.release = release;
    build.files = ledger.Chain(release);
  }
  svtool::LoginPasswords passwords;
  if (!passwords.Read(error)) return false;
  svtool::BuildCount count;
  if (!svtool::BuildRelease(build, passwords, &count, error)) return false;
  if (options.population > 0) {
    svtool::EngineConnection owner;
    svtool::PopulationReport report;
    if (!owner.Open(database, passwords.UserId(kSchemaOwnerLogin), passwords.Of(kSchemaOwnerLogin), error) ||
        !svtool::Populate(owner, options.population, &report, error))
      return false;
  }
  if (!options.faults.empty()) {
    auto session = sqlany::AdminSession::Connect(TestEngine::Get().SocketDir(), image, error);
    if (!session || !svtool::LayFaults(svcatalog::SessionQuery(*session), options.faults, error)) return false;
  }
  return true;
}

}  // namespace

std::string ReleaseImage(const std::string& release, const ReleaseOptions& options) {
  static std::map<std::string, bool> built;  // image name -> built well
  std::string image = ImageName(release, options);
  auto it = built.find(image);
  if (it != built.end()) {
    if (!it->second) ADD_FAILURE() << "the image of " << release << " could not be built before";
    return image;
  }
  TestEngine& engine = TestEngine::Get();
  std::string name = engine.CreateDatabase();
  std::string error;
  auto session = sqlany::AdminSession::Connect(engine.SocketDir(), "postgres", &error);
  bool ok = session && session->Exec("ALTER DATABASE " + session->Identifier(name) + " RENAME TO " +
                                         session->Identifier(image),
                                     &error) &&
            BuildImage(image, release, options, &error);
  built[image] = ok;
  if (!ok) ADD_FAILURE() << "the release database " << release << " cannot be built: " << error;
  return image;
}

ReleaseDatabase::ReleaseDatabase(const TestMachine& machine, const std::string& release,
                                 const ReleaseOptions& options, const std::string& dsn)
    : TestDatabase(machine, dsn, (TestEngine::Get().Attach(machine), ReleaseImage(release, options))) {}

svcatalog::Fingerprint CatalogFingerprint(const std::string& database) {
  svcatalog::Fingerprint fingerprint;
  std::string error;
  auto session = sqlany::AdminSession::Connect(TestEngine::Get().SocketDir(), database, &error);
  if (!session || !svcatalog::ReadFingerprint(svcatalog::SessionQuery(*session), &fingerprint, &error))
    ADD_FAILURE() << "no fingerprint of " << database << ": " << error;
  return fingerprint;
}

::testing::AssertionResult SameCatalog(const std::string& first, const std::string& second) {
  auto differences = svcatalog::Compare(CatalogFingerprint(first), CatalogFingerprint(second));
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << svcatalog::Describe(differences, first, second);
}

}  // namespace svtest
