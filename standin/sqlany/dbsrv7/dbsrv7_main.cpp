// dbsrv7: the database engine of the simulated server, as the engine
// service starts it ("D:\SQLAny\win32\dbsrv7.exe -hvASANYs_<name>_SQLANY").
//
// It starts the machine's cluster (creating it on first start), starts the
// databases its command line and the machine's data sources name (a database
// file whose database does not exist yet gets a new, empty one), publishes
// itself in engine/state.ini and registers the ODBC driver, then serves until
// SIGTERM or SIGINT, when it shuts the cluster down quickly and cleanly.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "admin_session.h"
#include "cluster.h"
#include "database_file.h"
#include "database_file_deletion.h"
#include "engine_home.h"
#include "engine_options.h"
#include "odbc_registration.h"
#include "product_database.h"
#include "served_databases.h"
#include "win/machine.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/secrets.h"
#include "win/services.h"
#include "win/text.h"

namespace {

using sqlany::EngineOptions;

void Say(const std::string& text) { std::fprintf(stderr, "dbsrv7: %s\n", text.c_str()); }

// Returns empty when the key cannot be opened, or the value is missing, is not REG_SZ or
// REG_EXPAND_SZ, or is shorter than one UTF-16 unit. The first query asks only for the size and
// the second fills a buffer of that size. REG_EXPAND_SZ text is returned unexpanded.
std::u16string RegistryText(const std::u16string& key, const std::u16string& value) {
  win::HKEY h = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_READ, &h) != 0) return u"";
  win::DWORD type = 0, size = 0;
  std::u16string text;
  if (win::RegQueryValueExW(h, value.c_str(), nullptr, &type, nullptr, &size) == 0 &&
      (type == win::REG_SZ || type == win::REG_EXPAND_SZ) && size >= 2) {
    std::vector<win::BYTE> data(size);
    if (win::RegQueryValueExW(h, value.c_str(), nullptr, &type, data.data(), &size) == 0) {
      // The size is in bytes, so it is halved to UTF-16 units, and trailing NULs are then dropped:
      // "ab" stored with its terminator is 6 bytes, read as 3 units "ab\0", and returned as "ab".
      text.assign(reinterpret_cast<const char16_t*>(data.data()), size / 2);
      while (!text.empty() && text.back() == 0) text.pop_back();
    }
  }
  win::RegCloseKey(h);
  return text;
}

// Enumerates by index until RegEnumKeyExW fails, which ends the list. Each name may be up to 256
// units, and length comes back as the name's actual length. A key that cannot be opened gives an
// empty list.
std::vector<std::u16string> Subkeys(const std::u16string& key) {
  std::vector<std::u16string> names;
  win::HKEY h = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_READ, &h) != 0) return names;
  for (win::DWORD i = 0;; ++i) {
    char16_t name[256];
    win::DWORD length = 256;
    if (win::RegEnumKeyExW(h, i, name, &length, nullptr, nullptr, nullptr, nullptr) != 0) break;
    names.emplace_back(name, length);
  }
  win::RegCloseKey(h);
  return names;
}

// ASCII-only uppercasing for case-insensitive comparisons of driver names, engine names and
// Windows paths.
std::string Upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

// Arguments, with the options of the -hv service key after them.
EngineOptions ReadOptions(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  EngineOptions options = sqlany::ParseEngineOptions(args);
  // The first parse only finds the -hv key. Without one, or on a malformed line, its result
  // stands.
  if (!options.error.empty() || options.serviceKey.empty()) return options;
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Services\\" + win::FromUtf8(options.serviceKey) +
                       u"\\Parameters";
  // The "dbsrv7 " prefix takes the program-name slot, so the copy starts at element 1. Because the
  // registry options come after the command line's files, a value option there is matched against
  // the file option table once any file was named.
  auto kept = win::CommandLineToArgs(u"dbsrv7 " + RegistryText(key, u"Parameters"));
  for (std::size_t i = 1; i < kept.size(); ++i) args.push_back(win::ToUtf8(kept[i]));
  return sqlany::ParseEngineOptions(args);
}

// The database files of the machine's data sources that this engine serves.
void AddDataSourceFiles(EngineOptions* options) {
  // "ODBC Data Sources" is the list of names, not a data source. A source counts when its Driver
  // value or its listed driver matches kDriverName, ignoring ASCII case. One naming another
  // EngineName is skipped, while one without EngineName is taken. A file already on the list,
  // compared ignoring case, is not added twice, and an added file has no -n name.
  const std::u16string base = u"SOFTWARE\\ODBC\\ODBC.INI";
  for (const auto& dsn : Subkeys(base)) {
    if (win::ToUtf8(dsn) == "ODBC Data Sources") continue;
    std::u16string key = base + u"\\" + dsn;
    std::string driver = win::ToUtf8(RegistryText(key, u"Driver"));
    std::string listed = win::ToUtf8(RegistryText(base + u"\\ODBC Data Sources", dsn));
    if (Upper(driver) != Upper(sqlany::kDriverName) && Upper(listed) != Upper(sqlany::kDriverName))
      continue;
    std::string engine = win::ToUtf8(RegistryText(key, u"EngineName"));
    if (!engine.empty() && Upper(engine) != Upper(options->engineName)) continue;
    std::string file = win::ToUtf8(RegistryText(key, u"DatabaseFile"));
    if (file.empty()) continue;
    bool known = false;
    for (const auto& d : options->databases) known = known || Upper(d.file) == Upper(file);
    if (!known) options->databases.push_back({file, ""});
  }
}

// Starts one database file: its database is created when it does not exist.
bool StartDatabase(const std::string& socketDir, const sqlany::EngineDatabaseOption& option,
                   std::string* database) {
  // Maps the Windows path to a host file and reads the header for the database's name and page
  // size. It then ensures the database exists through an admin session to postgres.
  std::string host;
  sqlany::DatabaseFileHeader header;
  std::string error;
  if (win::MapPath(win::FromUtf8(option.file), host) != 0) {
    Say("cannot find database file " + option.file);
    return false;
  }
  if (!sqlany::ReadDatabaseFile(host, &header, &error)) {
    Say(error);
    return false;
  }
  // A failed connect leaves the session null with its message in error; the short-circuit keeps
  // *session from being used.
  auto session = sqlany::AdminSession::Connect(socketDir, "postgres", &error);
  bool exists = false;
  if (!session || !sqlany::ProductDatabaseExists(*session, header.database, &exists, &error) ||
      (!exists && !sqlany::CreateProductDatabase(
                      *session, {header.database, option.file, header.pageSize}, &error))) {
    Say("cannot start database " + option.file + ": " + error);
    return false;
  }
  std::vector<sqlany::Row> rows;
  // Grows the file to the database's size rounded up to whole pages: 10000 bytes with 4096-byte
  // pages gives (10000+4095)/4096 = 3 pages, 12288 bytes. A failed size query or growth does not
  // fail the start.
  if (session->Query("SELECT pg_database_size($1)", {header.database}, &rows, &error) && !rows.empty())
    sqlany::GrowDatabaseFile(host, (std::stoull(*rows[0][0]) + header.pageSize - 1) / header.pageSize *
                                       header.pageSize, &error);
  *database = header.database;
  return true;
}

// A server that recovers from a crash of one of its processes refuses
// connections for a moment: the engine says "starting" meanwhile, which
// its clients wait on, and "running" once it accepts them again.
void PublishReadiness(const sqlany::EngineHome& home, sqlany::EngineState* state) {
  // None changes nothing: a dead server is caught by ServerAlive in the loop. The state file is
  // rewritten, and the change reported, only when the status changes, so calls on every tick write
  // once per transition.
  const sqlany::ServerAnswer answer = sqlany::PingServer(home.SocketDir());
  if (answer == sqlany::ServerAnswer::None) return;
  const char* status = answer == sqlany::ServerAnswer::NotYet ? "starting" : "running";
  if (state->status == status) return;
  state->status = status;
  sqlany::WriteEngineState(home.StateFile(), *state);
  Say(answer == sqlany::ServerAnswer::NotYet ? "the engine's server does not accept connections yet"
                                             : "the engine's server accepts connections again");
}

volatile sig_atomic_t g_serving = 1;

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  try {
    root = win::MachineRoot();
  } catch (const win::MachineError& e) {
    Say(e.what());
    return 1;
  }
  EngineOptions options = ReadOptions(argc, argv);
  if (!options.error.empty()) {
    Say(options.error);
    return 1;
  }
  // Set before the data sources are read, so a source whose EngineName is "sqlany" matches an
  // engine started without -n.
  if (options.engineName.empty()) options.engineName = "sqlany";
  AddDataSourceFiles(&options);

  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGHUP);
  // Blocked before anything is published, so SIGTERM, SIGINT and SIGHUP stay pending instead of
  // ending the process. They are taken by sigtimedwait in the serving loop, so a stop that arrives
  // during startup ends serving at the first wait.
  sigprocmask(SIG_BLOCK, &stops, nullptr);

  sqlany::EngineHome home = sqlany::HomeOfMachine(root);
  sqlany::EngineState running;
  // Another engine is recognised only by a state file whose pid is a live machine process other
  // than this one. A state file left by an engine that ended is overwritten.
  if (sqlany::ReadEngineState(home.StateFile(), &running) && running.pid != ::getpid() &&
      win::IsMachineProcess(static_cast<win::DWORD>(running.pid))) {
    Say("an engine already serves this machine (pid " + std::to_string(running.pid) + ")");
    return 1;
  }
  // Published as "starting" before the cluster starts and removed again if it cannot start.
  sqlany::EngineState state{"starting", options.engineName, home.SocketDir(), "", ::getpid()};
  sqlany::WriteEngineState(home.StateFile(), state);
  win::ReportServiceStatus(win::SERVICE_START_PENDING, 200);

  sqlany::ClusterOptions clusterOptions;
  auto factory = win::GetSecret(sqlany::kFactoryDbaPasswordSetting, sqlany::kFactoryDbaPasswordDefault);
  // Falls back to the default password when no secret is set.
  clusterOptions.factoryDbaPassword = win::ToUtf8(factory.value_or(sqlany::kFactoryDbaPasswordDefault));
  sqlany::Cluster cluster(home);
  std::string error;
  if (!cluster.Start(clusterOptions, &error)) {
    Say(error);
    sqlany::RemoveEngineState(home.StateFile());
    return 1;
  }
  // The databases it starts are held open while it serves them.
  sqlany::RemoveServedDatabases(home);
  sqlany::RegisterEngineFileFilter();
  for (const auto& db : options.databases) {
    std::string name;
    // A file that fails is reported by StartDatabase and skipped while the others are still
    // served. The first database started is the one published in the state.
    if (!StartDatabase(home.SocketDir(), db, &name)) continue;
    if (state.database.empty()) state.database = name;
    sqlany::AddServedDatabase(home, name);
  }
  // A failed driver registration is only reported and does not stop serving.
  if (!sqlany::WriteDriverRegistration(root, sqlany::DriverLibraryPath(), &error)) Say(error);
  state.status = "running";
  sqlany::WriteEngineState(home.StateFile(), state);
  win::ReportServiceStatus(win::SERVICE_RUNNING, 0);

  int exitCode = 0;
  for (;;) {
    struct timespec tick = {0, 200 * 1000 * 1000};
    // Wakes every 200 ms: it answers the signal number for a stop, or -1 on timeout, and only then
    // checks the server and its readiness.
    int signal = sigtimedwait(&stops, nullptr, &tick);
    if (signal > 0) break;
    if (!cluster.ServerAlive()) {
      Say("the engine's server ended unexpectedly");
      exitCode = 1;
      break;
    }
    PublishReadiness(home, &state);
  }
  state.status = "stopping";
  sqlany::WriteEngineState(home.StateFile(), state);
  win::ReportServiceStatus(win::SERVICE_STOP_PENDING, 200);
  // A server that already ended is not stopped again and the exit code stays 1. The served
  // databases and the state file are removed either way.
  if (exitCode == 0 && !cluster.Stop(&error)) {
    Say(error);
    exitCode = 1;
  }
  sqlany::RemoveServedDatabases(home);
  sqlany::RemoveEngineState(home.StateFile());
  return exitCode;
}
