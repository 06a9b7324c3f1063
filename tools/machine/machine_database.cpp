#include "machine_database.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "admin_session.h"
#include "catalog_fingerprint.h"
#include "database_file.h"
#include "engine_connection.h"
#include "fault_overlays.h"
#include "install_logins.h"
#include "machine_engine.h"
#include "odbc_registration.h"
#include "population.h"
#include "release_builder.h"
#include "release_ledger.h"
#include "tabulor.h"
#include "win/format.h"
#include "win/machine.h"
#include "win/text.h"

namespace svtool {

namespace {

namespace fs = std::filesystem;

bool IsReleaseText(const std::string& text) {
  if (text.size() != 11) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i % 3 == 2 ? text[i] != '.' : !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// A script of a ledger's folder makes its release's chain; any other script
// is run alone, as given.
bool ChainOfScript(const std::string& script, DatabaseRequest* request, std::string* error) {
  fs::path path(script);
  if (!ReleaseLedger::IsLedger(path.parent_path().string())) {
    request->files = {script};
    return true;
  }
  ReleaseLedger ledger;
  if (!ReleaseLedger::Read(path.parent_path().string(), &ledger, error)) return false;
  for (const auto* baseline : ledger.Baselines())
    if (baseline->baseline == path.filename().string()) {
      request->release = baseline->release;
      request->files = ledger.Chain(baseline->release);
      return true;
    }
  request->files = {script};
  return true;
}

bool ChainOfRelease(const std::string& release, DatabaseRequest* request, std::string* error) {
  ReleaseLedger ledger;
  if (!ReleaseLedger::Read(SourceSchemaFolder(), &ledger, error)) return false;
  if (!ledger.Find(release)) {
    *error = "the upgrade knows no release " + release + " (see " + ledger.Folder() + "/README.md)";
    return false;
  }
  request->release = release;
  request->files = ledger.Chain(release);
  return true;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) items.push_back(item);
  return items;
}

// ------------------------------------------------------------ the steps

class DatabaseMaker {
 public:
  DatabaseMaker(const DatabaseConfig& config, const LoginPasswords& passwords, const DatabaseRequest& request)
      : config_(config), passwords_(passwords), request_(request) {}

  // With the engine running. On failure, a database made here is erased again.
  bool Make(std::string* error) {
    if (!NoDatabaseYet(error) || !RunDbinit(error)) return false;
    bool ok = Build(error) && Populate(error) && LayFaults(error) && InstallDbaPassword(error) &&
              StoreLogins(error);
    if (!ok) EraseAfterFailure(error);
    return ok;
  }

  const BuildCount& Count() const { return count_; }
  const PopulationReport& Population() const { return population_; }

 private:
  std::string Database() const { return "DBF=" + config_.File(); }

  // A database already there is never touched.
  bool NoDatabaseYet(std::string* error) {
    if (!HostFileExists(config_.File())) return true;
    *error = config_.File() + " already exists; erase it first";
    return false;
  }

  bool RunDbinit(std::string* error) {
    if (!RunEngineTool(DbinitCommandLine(config_.path, config_.file, config_.pageSize), error)) return false;
    made_ = true;
    std::string host;
    sqlany::DatabaseFileHeader header;
    if (win::MapPathA(config_.File(), host) != 0 || !sqlany::ReadDatabaseFile(host, &header, error)) {
      *error = "dbinit made no database file: " + *error;
      EraseAfterFailure(error);
      return false;
    }
    return true;
  }

  bool Build(std::string* error) {
    ReleaseBuild build{Database(), passwords_.Of(kEngineFactoryAdminLogin), request_.release, request_.files};
    return BuildRelease(build, passwords_, &count_, error);
  }

  bool OwnerSession(EngineConnection* owner, std::string* error) {
    if (owner->Open(Database(), passwords_.UserId(kSchemaOwnerLogin), passwords_.Of(kSchemaOwnerLogin), error))
      return true;
    *error = Scrub(*error, passwords_.All());
    return false;
  }

  bool Populate(std::string* error) {
    if (request_.population <= 0) return true;
    EngineConnection owner;
    if (!OwnerSession(&owner, error)) return false;
    if (svtool::Populate(owner, request_.population, &population_, error)) return true;
    *error = "the population: " + *error;
    return false;
  }

  // The overlays are laid past the product's rules, on the engine's own
  // session to the database.
  bool LayFaults(std::string* error) {
    if (request_.faults.empty()) return true;
    auto session = ConnectDatabaseOfFile(config_, error);
    return session && svtool::LayFaults(svcatalog::SessionQuery(*session), request_.faults, error);
  }

  bool InstallDbaPassword(std::string* error) {
    const std::string& factory = passwords_.Of(kEngineFactoryAdminLogin);
    const std::string& installed = passwords_.Of(kEngineAdminLogin);
    std::string dbaUser = passwords_.UserId(kEngineAdminLogin);
    {
      EngineConnection dba;
      // The checkpoint makes the database file as large as the database.
      if (!dba.Open(Database(), dbaUser, factory, error) || !dba.Exec("CHECKPOINT", error) ||
          !dba.Exec("SP_PASSWORD " + SqlLiteral(factory) + ", " + SqlLiteral(installed) + ", " +
                        SqlLiteral(dbaUser),
                    error))
        return Scrubbed("cannot checkpoint the database and give the DBA its installed password: ", error);
    }
    EngineConnection check;
    if (!check.Open(Database(), dbaUser, installed, error))
      return Scrubbed("the DBA's installed password does not log in: ", error);
    return true;
  }

  // The install stores rows 0 to 10 for tabulor, which reads them by role.
  bool StoreLogins(std::string* error) {
    for (int row = 0; row < kStoredDatabaseLogins; ++row) {
      std::u16string password = win::FromUtf8(passwords_.Of(row));
      int rc = VXdb_SetLogin(kDatabaseLogins[row].roleName, kDatabaseLogins[row].userId, password.c_str());
      std::fill(password.begin(), password.end(), u'\0');
      if (rc != 0) {
        *error = "cannot store the login " + win::ToUtf8(kDatabaseLogins[row].roleName) + " in the registry (" +
                 std::to_string(rc) + ")";
        return false;
      }
    }
    return true;
  }

  bool Scrubbed(const std::string& context, std::string* error) const {
    *error = context + Scrub(*error, passwords_.All());
    return false;
  }

  void EraseAfterFailure(std::string* error) {
    if (!made_) return;
    made_ = false;
    std::string eraseError;
    if (RunEngineTool(DberaseCommandLine(config_.path, config_.file), &eraseError))
      *error += "\n(the new database was erased again)";
    else
      *error += "\n(the new database could not be erased again: " + eraseError + ")";
  }

  const DatabaseConfig& config_;
  const LoginPasswords& passwords_;
  const DatabaseRequest& request_;
  BuildCount count_;
  PopulationReport population_;
  bool made_ = false;
};

// The scripts are read before the engine starts, so that a script that
// does not parse is refused at once.
bool CheckScripts(const DatabaseRequest& request, std::string* error) {
  for (const auto& file : request.files) {
    std::vector<ScriptStatement> statements;
    std::vector<std::string> secrets;
    if (!ReadScript(file, &statements, &secrets, error)) return false;
  }
  return true;
}

std::string Megabytes(long long bytes) {
  return std::to_string((bytes + 512 * 1024) / (1024 * 1024)) + " MB";
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

}  // namespace

std::string DbinitCommandLine(const std::string& folder, const std::string& file, unsigned pageSize) {
  return win::FormatA("%s\\dbinit.exe -i -j %s -q -p %d %s\\%s -t %s\\vornlog1.log", kToolFolder, "",
                      static_cast<int>(pageSize), folder.c_str(), file.c_str(), folder.c_str());
}

std::string DberaseCommandLine(const std::string& folder, const std::string& file) {
  return win::FormatA("%s\\dberase.exe -q -y %s\\%s", kToolFolder, folder.c_str(), file.c_str());
}

bool ParseDatabaseRequest(const std::vector<std::string>& args, DatabaseRequest* request, std::string* error) {
  *request = {};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool hasValue = i + 1 < args.size();
    if (arg == "--population" && hasValue) {
      const std::string& n = args[++i];
      request->population = std::atoi(n.c_str());
      if (request->population <= 0 || std::to_string(request->population) != n) {
        *error = "--population takes a number of mailboxes above 0, not \"" + n + "\"";
        return false;
      }
    } else if (arg == "--faults" && hasValue) {
      request->faults = SplitList(args[++i]);
    } else if (arg.rfind("--", 0) == 0 || !request->what.empty()) {
      *error = "unexpected \"" + arg + "\"";
      return false;
    } else {
      request->what = arg;
    }
  }
  if (request->what.empty()) {
    *error = "name a release or a schema script";
    return false;
  }
  for (const auto& fault : request->faults) {
    bool known = false;
    for (const auto& overlay : FaultOverlays()) known = known || fault == overlay.name;
    if (!known) {
      std::string names;
      for (const auto& overlay : FaultOverlays()) names += std::string(names.empty() ? "" : ", ") + overlay.name;
      *error = "no fault overlay is named \"" + fault + "\" (there are " + names + ")";
      return false;
    }
  }
  return IsReleaseText(request->what) ? ChainOfRelease(request->what, request, error)
                                      : ChainOfScript(request->what, request, error);
}

int DatabaseVerb(const std::vector<std::string>& args) {
  DatabaseRequest request;
  DatabaseConfig config;
  LoginPasswords passwords;
  std::string error;
  std::string serviceName;
  bool ready = ParseDatabaseRequest(args, &request, &error) && CheckScripts(request, &error) &&
               ReadDatabaseConfig(&config, &error) && passwords.Read(&error) &&
               !(serviceName = EngineServiceName(&error)).empty();
  std::optional<DatabaseMaker> maker;
  if (ready) {
    sqlany::UseMachineOdbcFiles(win::MachineRoot());
    maker.emplace(config, passwords, request);
    // An engine that serves already, however started, is the one to use.
    ready = WithEngine(serviceName, true, [&](std::string* e) { return maker->Make(e); }, &error);
  }
  if (!ready) {
    std::cerr << "ERROR: " << error << "\n";
    return 1;
  }
  std::string at = request.release.empty() ? fs::path(request.what).filename().string() : "release " + request.release;
  std::cout << "product database " << config.File() << " made with the engine tools at " << at << ": "
            << maker->Count().statements << " statements of " << maker->Count().files << " files run as "
            << passwords.UserId(kSchemaOwnerLogin) << "\n";
  if (request.population > 0) {
    const PopulationReport& p = maker->Population();
    std::cout << "population: " << p.mailboxes << " mailboxes in " << Seconds(p.seconds) << ", the database now "
              << Megabytes(p.databaseBytes) << "\n";
  }
  if (!request.faults.empty()) {
    std::cout << "faults laid:";
    for (const auto& f : request.faults) std::cout << " " << f;
    std::cout << "\n";
  }
  return 0;
}

}  // namespace svtool
