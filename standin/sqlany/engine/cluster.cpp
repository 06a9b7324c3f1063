/*
 * Manages the engine's PostgreSQL cluster: creating it with initdb or copying a seed, launching
 * postgres as a child under the server account, bootstrapping its roles and template database, and
 * stopping it. The engine's ini file records whether bootstrap finished and which compatibility
 * schema it installed. Start uses that record to bootstrap, update the schema, or do nothing.
 * serverPid_ is set by Launch and becomes -1 once the child is reaped or being stopped. Create or
 * CreateFromSeed must come before Launch, and Bootstrap and UpdateCompatSchema need the launched
 * server.
 */
#include "cluster.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "admin_session.h"
#include "compat_schema.h"
#include "product_database.h"
#include "server_process.h"

namespace sqlany {

namespace {

using Clock = std::chrono::steady_clock;

// The stream is checked after writing, so both a failed open and a failed write report the path.
bool AppendFile(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream out(path, std::ios::app);
  out << text;
  if (!out) {
    *error = "cannot write \"" + path + "\"";
    return false;
  }
  return true;
}

struct ClusterIni {
  bool bootstrapped = false;
  std::string compat;
};

// Keys other than bootstrapped and compat are ignored. Fields not given keep their defaults: not
// bootstrapped, empty compat.
ClusterIni ReadClusterIni(const std::string& path) {
  ClusterIni ini;
  ReadKeyValues(
      path,
      [](const std::string& key, const std::string& value, void* context) {
        auto* i = static_cast<ClusterIni*>(context);
        if (key == "bootstrapped") i->bootstrapped = value == "1";
        else if (key == "compat") i->compat = value;
        return true;
      },
      &ini);
  return ini;
}

bool WriteClusterIni(const std::string& path, const ClusterIni& ini) {
  return WriteFileAtomically(path,
                             "# What the engine made of its cluster.\nbootstrapped=" +
                                 std::string(ini.bootstrapped ? "1" : "0") +
                                 "\ncompat=" + ini.compat + "\n",
                             0644);
}

// An empty listen_addresses leaves only the unix socket, and mode 0777 lets any local user's
// clients reach it. durable switches fsync, synchronous_commit and full_page_writes together. The
// text is appended after initdb's settings, and a later setting wins.
std::string ServerSettings(const ClusterOptions& options, const std::string& socketDir) {
  const char* onOff = options.durable ? "on" : "off";
  return std::string("\n# The engine of the simulated server.\n") +
         "listen_addresses = ''\n"
         "unix_socket_directories = '" + socketDir + "'\n"
         "unix_socket_permissions = 0777\n"
         "max_connections = " + std::to_string(options.maxConnections) + "\n"
         "shared_buffers = " + options.sharedBuffers + "\n"
         "fsync = " + onOff + "\n"
         "synchronous_commit = " + onOff + "\n"
         "full_page_writes = " + onOff + "\n"
         "dynamic_shared_memory_type = posix\n"
         // The online backup of a database in use is a base backup of the
         // whole cluster, which needs the WAL of a replica and its senders.
         "wal_level = replica\n"
         "max_wal_senders = 4\n"
         "password_encryption = 'scram-sha-256'\n"
         "standard_conforming_strings = on\n"
         // No statement text in the log: statements may hold passwords.
         "log_statement = 'none'\n"
         "log_min_error_statement = panic\n"
         "log_min_duration_statement = -1\n"
         "log_error_verbosity = terse\n"
         "log_min_messages = warning\n"
         "log_connections = off\n"
         "log_disconnections = off\n"
         "log_checkpoints = off\n"
         "logging_collector = off\n"
         "log_destination = 'stderr'\n";
}

// pg_hba.conf takes the first matching line, so the engine's peer lines must precede the password
// line for all users.
std::string ClientAuthentication() {
  return "# The engine administrator by peer identity, every user by password.\n"
         "local all sqlany_engine peer map=engine\n"
         "local replication sqlany_engine peer map=engine\n"
         "local all all scram-sha-256\n";
}

// Maps the OS users postgres and root, plus this process's effective user and the server account
// when they differ from those, to sqlany_engine; the checks keep any user from appearing twice.
std::string IdentMap(const ServerAccount& account) {
  std::string map = "engine postgres sqlany_engine\nengine root sqlany_engine\n";
  struct passwd* self = ::getpwuid(::geteuid());
  if (self && std::string(self->pw_name) != "root" && std::string(self->pw_name) != "postgres")
    map += std::string("engine ") + self->pw_name + " sqlany_engine\n";
  if (account.name != "postgres" && account.name != "root" &&
      (!self || account.name != self->pw_name))
    map += "engine " + account.name + " sqlany_engine\n";
  return map;
}

}  // namespace

// SV_PG_BINDIR wins when set and non-empty. Otherwise the highest-numbered folder under
// /usr/lib/postgresql with an executable postgres is chosen ("16" beats "15"; "." and ".." read as
// 0). The fixed path is used when none qualifies.
std::string PostgresBinDir() {
  const char* env = std::getenv("SV_PG_BINDIR");
  if (env && *env) return env;
  std::string best;
  int bestVersion = -1;
  if (DIR* dir = ::opendir("/usr/lib/postgresql")) {
    while (struct dirent* e = ::readdir(dir)) {
      int v = std::atoi(e->d_name);
      std::string bin = std::string("/usr/lib/postgresql/") + e->d_name + "/bin";
      if (v > bestVersion && ::access((bin + "/postgres").c_str(), X_OK) == 0) {
        bestVersion = v;
        best = bin;
      }
    }
    ::closedir(dir);
  }
  return best.empty() ? "/usr/lib/postgresql/15/bin" : best;
}

// Stops a server still running, ignoring any error.
Cluster::~Cluster() {
  std::string ignored;
  if (Running()) Stop(&ignored);
}

// initdb writes PG_VERSION, so its presence marks a created cluster.
bool Cluster::Exists() const {
  return ::access((home_.ClusterDir() + "/PG_VERSION").c_str(), F_OK) == 0;
}

bool Cluster::Create(const ClusterOptions& options, std::string* error) {
  ServerAccount account;
  if (!FindAccount(&account, error)) return false;
  // The socket path plus its terminator must fit in 107 bytes; sizeof counts the NUL, so a
  // 93-character folder gives 108 and is refused.
  if (home_.SocketDir().size() + sizeof("/.s.PGSQL.5432") > 107) {
    *error = "the engine's socket folder \"" + home_.SocketDir() + "\" is too long for a socket";
    return false;
  }
  ServerAccount self;  // the engine folder itself stays ours
  // The engine folder is made as this process and opened for the server account to traverse. The
  // cluster folder is the server account's with mode 0700, and the socket folder is the server's
  // too.
  if (!MakeFolder(home_.root, 0755, self, error) || !LetServerThrough(home_.root, account, error) ||
      !MakeFolder(home_.ClusterDir(), 0700, account, error) ||
      !MakeFolder(home_.SocketDir(), 0755, account, error))
    return false;
  std::string bin = PostgresBinDir();
  // initdb runs as the server account with the admin role as superuser, peer authentication on the
  // socket, and TCP refused; --no-sync skips flushing its files.
  pid_t pid = Spawn({bin + "/initdb", "-D", home_.ClusterDir(), "-U", kAdminRole,
                     "--auth-local=peer", "--auth-host=reject", "-E", "UTF8", "--locale=C", "--lc-ctype=C.utf8",
                     "--no-sync", "--no-instructions"},
                    account, home_.LogFile(), SIGINT);
  if (pid < 0 || WaitExit(pid) != 0) {
    *error = "initdb failed for \"" + home_.ClusterDir() + "\" (see " + home_.LogFile() + ")";
    return false;
  }
  std::string dir = home_.ClusterDir();
  if (!AppendFile(dir + "/postgresql.conf", ServerSettings(options, home_.SocketDir()), error) ||
      !WriteFileAtomically(dir + "/pg_hba.conf", ClientAuthentication(), 0600) ||
      !WriteFileAtomically(dir + "/pg_ident.conf", IdentMap(account), 0600)) {
    // WriteFileAtomically gives no message, so a general one fills an empty error.
    if (error->empty()) *error = "cannot configure the cluster in \"" + dir + "\"";
    return false;
  }
  // The engine wrote these 0600 files itself, so when the server runs as another user they are
  // handed to it to be readable.
  if (account.switchUser) {
    for (const char* f : {"/pg_hba.conf", "/pg_ident.conf"})
      if (::chown((dir + f).c_str(), account.uid, account.gid) != 0) {
        *error = "cannot give \"" + dir + f + "\" to postgres";
        return false;
      }
  }
  // A new cluster is recorded as not bootstrapped, so Start bootstraps it after launching.
  return WriteClusterIni(home_.ConfigFile(), ClusterIni{});
}

// Hashes everything that shapes a new cluster: bin folder, settings with an empty socket folder so
// the key does not depend on where the engine lives, authentication, ident map, schema version and
// factory password. The result is 16 hex digits. A failed account lookup is ignored and leaves the
// default account in the map.
std::string ClusterRecipe(const ClusterOptions& options) {
  ServerAccount account;
  std::string ignored;
  FindAccount(&account, &ignored);
  const std::string recipe = PostgresBinDir() + "\n" + ServerSettings(options, "") + ClientAuthentication() +
                             IdentMap(account) + CompatSchemaVersion() + "\n" + options.factoryDbaPassword;
  char key[17];
  std::snprintf(key, sizeof key, "%016zx", std::hash<std::string>{}(recipe));  // no password in the clear
  return key;
}

// The seed must be bootstrapped with the current schema version and have no postmaster.pid. The
// seed's ini is copied as well, so Start treats the copy as bootstrapped.
bool Cluster::CreateFromSeed(const EngineHome& seed, std::string* error) {
  ServerAccount account;
  if (!FindAccount(&account, error)) return false;
  ClusterIni ini = ReadClusterIni(seed.ConfigFile());
  if (!ini.bootstrapped || ini.compat != CompatSchemaVersion() ||
      ::access((seed.ClusterDir() + "/postmaster.pid").c_str(), F_OK) == 0) {
    *error = "\"" + seed.root + "\" is not a stopped, bootstrapped cluster";
    return false;
  }
  if (home_.SocketDir().size() + sizeof("/.s.PGSQL.5432") > 107) {
    *error = "the engine's socket folder \"" + home_.SocketDir() + "\" is too long for a socket";
    return false;
  }
  ServerAccount self;
  if (!MakeFolder(home_.root, 0755, self, error) || !LetServerThrough(home_.root, account, error) ||
      !MakeFolder(home_.ClusterDir(), 0700, account, error) ||
      !MakeFolder(home_.SocketDir(), 0755, account, error))
    return false;
  // As the server account, so that the files are its own as initdb's are.
  pid_t pid = Spawn({"/bin/cp", "-a", seed.ClusterDir() + "/.", home_.ClusterDir()}, account, home_.LogFile(), SIGINT);
  if (pid < 0 || WaitExit(pid) != 0) {
    *error = "cannot copy the cluster \"" + seed.ClusterDir() + "\" (see " + home_.LogFile() + ")";
    return false;
  }
  // A later setting wins: the copy's own socket folder.
  return AppendFile(home_.ClusterDir() + "/postgresql.conf",
                    "\n# This copy of a seed cluster.\nunix_socket_directories = '" + home_.SocketDir() + "'\n", error) &&
         WriteClusterIni(home_.ConfigFile(), ini);
}

bool Cluster::Launch(std::string* error) {
  ServerAccount account;
  if (!FindAccount(&account, error)) return false;
  if (!LetServerThrough(home_.root, account, error)) return false;
  // The wait polls every 15 ms for up to 60 s. A child that exits is reaped and reported, and a
  // server still refusing connections keeps the wait going. On timeout it is stopped.
  serverPid_ = Spawn({PostgresBinDir() + "/postgres", "-D", home_.ClusterDir()}, account,
                     home_.LogFile(), SIGINT);
  if (serverPid_ < 0) {
    *error = std::string("cannot start the engine's server: ") + std::strerror(errno);
    return false;
  }
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    int status = 0;
    if (::waitpid(serverPid_, &status, WNOHANG) == serverPid_) {
      serverPid_ = -1;
      *error = "the engine's server ended while starting (see " + home_.LogFile() + ")";
      return false;
    }
    if (ClusterAnswers(home_.SocketDir())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  std::string ignored;
  Stop(&ignored);
  *error = "the engine's server did not answer within 60 s (see " + home_.LogFile() + ")";
  return false;
}

bool Cluster::Bootstrap(const ClusterOptions& options, std::string* error) {
  auto session = AdminSession::Connect(home_.SocketDir(), "postgres", error);
  if (!session) return false;
  // Each part only when missing, so that a bootstrap cut short is finished
  // by the next start.
  std::vector<Row> rows;
  // No roles means all three are created; all three means none are. Any other count is an error,
  // not something repaired.
  if (!session->Query("SELECT rolname FROM pg_roles WHERE rolname IN ('sa_dba', 'sa_user', 'dba')",
                      {}, &rows, error))
    return false;
  if (rows.empty() &&
      !session->Exec("CREATE ROLE sa_dba NOLOGIN; CREATE ROLE sa_user NOLOGIN; "
                     "GRANT pg_checkpoint TO sa_dba; "
                     "CREATE ROLE dba LOGIN PASSWORD " + session->Literal(options.factoryDbaPassword) + "; "
                     "GRANT sa_user TO dba; GRANT sa_dba TO dba; "
                     "REVOKE CONNECT, TEMPORARY ON DATABASE postgres, template1 FROM PUBLIC",
                     error))
    return false;
  if (!rows.empty() && rows.size() != 3) {
    *error = "the engine's roles are incomplete in \"" + home_.ClusterDir() + "\"";
    return false;
  }
  std::string templ = kTemplateDatabase;
  // The template is always rebuilt so that it carries the current compatibility schema.
  if (!session->Exec("DROP DATABASE IF EXISTS " + templ, error) ||
      !session->Exec("CREATE DATABASE " + templ, error))
    return false;
  {
    // The inner scope closes the template's session before it is made a template.
    auto db = AdminSession::Connect(home_.SocketDir(), templ, error);
    if (!db || !db->Exec("SET search_path = pg_catalog, public", error) ||
        !db->Exec(CompatSchemaSql(), error))
      return false;
  }
  if (!session->Exec("ALTER DATABASE " + templ + " IS_TEMPLATE true; REVOKE CONNECT, TEMPORARY ON DATABASE " +
                         templ + " FROM PUBLIC",
                     error))
    return false;
  // Written last, so a bootstrap cut short is redone at the next start.
  return WriteClusterIni(home_.ConfigFile(), ClusterIni{true, CompatSchemaVersion()});
}

// Every database that carries the compatibility schema gets the current one.
bool Cluster::UpdateCompatSchema(std::string* error) {
  auto session = AdminSession::Connect(home_.SocketDir(), "postgres", error);
  if (!session) return false;
  std::vector<Row> rows;
  // postgres, template0, template1 and databases that refuse connections are left out.
  if (!session->Query("SELECT datname FROM pg_database WHERE datallowconn AND datname NOT IN "
                      "('postgres', 'template0', 'template1') ORDER BY datname",
                      {}, &rows, error))
    return false;
  for (const auto& row : rows) {
    auto db = AdminSession::Connect(home_.SocketDir(), *row[0], error);
    if (!db) return false;
    std::vector<Row> has;
    if (!db->Query("SELECT 1 FROM pg_namespace WHERE nspname = 'svcompat'", {}, &has, error))
      return false;
    if (has.empty()) continue;
    if (!db->Exec("SET search_path = pg_catalog, public", error) ||
        !db->Exec(CompatSchemaSql(), error)) {
      *error = "compatibility schema of \"" + *row[0] + "\": " + *error;
      return false;
    }
  }
  // Recorded only after every database succeeded; the first failure returns at once, so a later
  // start redoes them all.
  return WriteClusterIni(home_.ConfigFile(), ClusterIni{true, CompatSchemaVersion()});
}

bool Cluster::Start(const ClusterOptions& options, std::string* error) {
  if (Running()) return true;
  if (!Exists() && !Create(options, error)) return false;
  if (!Launch(error)) return false;
  ClusterIni ini = ReadClusterIni(home_.ConfigFile());
  // Example: an ini with bootstrapped=1 and an older compat runs UpdateCompatSchema, one with the
  // current compat does nothing, and one not bootstrapped runs Bootstrap.
  bool ok = ini.bootstrapped ? (ini.compat == CompatSchemaVersion() || UpdateCompatSchema(error))
                             : Bootstrap(options, error);
  // On failure the launched server is stopped, so Start leaves no server half set up.
  if (!ok) {
    std::string ignored;
    Stop(&ignored);
  }
  return ok;
}

bool Cluster::ServerAlive() {
  if (!Running()) return false;
  int status = 0;
  // Reaps a child that has exited without blocking, and marks the cluster as not running.
  if (::waitpid(serverPid_, &status, WNOHANG) == serverPid_) {
    serverPid_ = -1;
    return false;
  }
  return true;
}

bool Cluster::Stop(std::string* error) {
  if (!Running()) return true;
  pid_t pid = serverPid_;
  // Cleared first, so the cluster counts as stopped even when the stop fails. SIGINT asks postgres
  // for a fast shutdown for up to 60 s, then SIGQUIT an immediate one for 5 s, and SIGKILL is
  // last.
  serverPid_ = -1;
  ::kill(pid, SIGINT);
  if (WaitEnded(pid, std::chrono::seconds(60))) return true;
  ::kill(pid, SIGQUIT);
  if (WaitEnded(pid, std::chrono::seconds(5))) return true;
  ::kill(pid, SIGKILL);
  WaitEnded(pid, std::chrono::seconds(5));
  *error = "the engine's server did not stop in time and was killed";
  return false;
}

}  // namespace sqlany
