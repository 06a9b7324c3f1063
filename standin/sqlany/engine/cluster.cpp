#include "cluster.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "admin_session.h"
#include "cluster_copy.h"
#include "compat_schema.h"
#include "product_database.h"

namespace sqlany {

namespace {

using Clock = std::chrono::steady_clock;

// The account the server runs as: postgres when we are root (the server
// refuses to run as root), else ourselves.
struct ServerAccount {
  bool switchUser = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
};

bool FindAccount(ServerAccount* account, std::string* error) {
  if (::geteuid() != 0) {
    struct passwd* self = ::getpwuid(::geteuid());
    account->name = self ? self->pw_name : std::to_string(::geteuid());
    return true;
  }
  struct passwd* pg = ::getpwnam("postgres");
  if (!pg) {
    *error = "the engine runs its server as the user \"postgres\", which does not exist";
    return false;
  }
  *account = {true, pg->pw_uid, pg->pw_gid, "postgres"};
  return true;
}

bool MakeFolder(const std::string& path, mode_t mode, const ServerAccount& account,
                std::string* error) {
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
    *error = "cannot create \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  ::chmod(path.c_str(), mode);
  if (account.switchUser && ::chown(path.c_str(), account.uid, account.gid) != 0) {
    *error = "cannot give \"" + path + "\" to postgres: " + std::strerror(errno);
    return false;
  }
  return true;
}

// The server account must be able to walk into the engine folder; the
// machine root made by mkdtemp lets only its owner in.
bool LetServerThrough(const std::string& engineRoot, const ServerAccount& account,
                      std::string* error) {
  if (!account.switchUser) return true;
  std::string parent = engineRoot.substr(0, engineRoot.find_last_of('/'));
  struct stat st{};
  if (::stat(parent.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0 &&
      ::chmod(parent.c_str(), (st.st_mode & 07777) | S_IXOTH) != 0) {
    *error = "cannot open \"" + parent + "\" for the engine's server: " + std::strerror(errno);
    return false;
  }
  for (std::string p = parent; p.size() > 1; p = p.substr(0, p.find_last_of('/'))) {
    if (::stat(p.c_str(), &st) != 0) break;
    if ((st.st_mode & S_IXOTH) == 0) {
      *error = "the engine's server (user postgres) cannot reach \"" + engineRoot +
               "\": \"" + p + "\" is closed to other users";
      return false;
    }
    if (p.find('/', 1) == std::string::npos) break;
  }
  return true;
}

// What a server program's child needs, made before fork: its arguments,
// the server log (owned by the server account) and /dev/null.
struct ChildFiles {
  std::vector<char*> argv;
  int log = -1;
  int null = -1;

  ChildFiles(const std::vector<std::string>& args, const ServerAccount& account, const std::string& logFile) {
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (log >= 0 && account.switchUser) (void)::fchown(log, account.uid, account.gid);
    null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  ~ChildFiles() {
    if (log >= 0) ::close(log);
    if (null >= 0) ::close(null);
  }
  ChildFiles(const ChildFiles&) = delete;
  ChildFiles& operator=(const ChildFiles&) = delete;
};

// In the child: the signals unblocked (the engine program blocks its stop
// signals; the server must see them), the standard files, the server
// account. Async-signal-safe only.
void EnterServerChild(const ChildFiles& files, const ServerAccount& account) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (files.null >= 0) ::dup2(files.null, 0);
  if (files.log >= 0) {
    ::dup2(files.log, 1);
    ::dup2(files.log, 2);
  }
  if (account.switchUser &&
      (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0))
    ::_exit(126);
}

// Runs a program as the server account with its output appended to the
// server log. Only async-signal-safe calls after fork.
pid_t Spawn(const std::vector<std::string>& args, const ServerAccount& account,
            const std::string& logFile, bool dieWithParent) {
  ChildFiles files(args, account, logFile);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    EnterServerChild(files, account);
    // After the user switch, which would clear it.
    if (dieWithParent) {
      ::prctl(PR_SET_PDEATHSIG, SIGINT);
      if (::getppid() != parent) ::_exit(1);
    }
    ::execv(files.argv[0], files.argv.data());
    ::_exit(127);
  }
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WaitEnded(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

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

std::string ClientAuthentication() {
  return "# The engine administrator by peer identity, every user by password.\n"
         "local all sqlany_engine peer map=engine\n"
         "local replication sqlany_engine peer map=engine\n"
         "local all all scram-sha-256\n";
}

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

Cluster::~Cluster() {
  std::string ignored;
  if (Running()) Stop(&ignored);
}

bool Cluster::Exists() const {
  return ::access((home_.ClusterDir() + "/PG_VERSION").c_str(), F_OK) == 0;
}

bool Cluster::Create(const ClusterOptions& options, std::string* error) {
  ServerAccount account;
  if (!FindAccount(&account, error)) return false;
  if (home_.SocketDir().size() + sizeof("/.s.PGSQL.5432") > 107) {
    *error = "the engine's socket folder \"" + home_.SocketDir() + "\" is too long for a socket";
    return false;
  }
  ServerAccount self;  // the engine folder itself stays ours
  if (!MakeFolder(home_.root, 0755, self, error) || !LetServerThrough(home_.root, account, error) ||
      !MakeFolder(home_.ClusterDir(), 0700, account, error) ||
      !MakeFolder(home_.SocketDir(), 0755, account, error))
    return false;
  std::string bin = PostgresBinDir();
  pid_t pid = Spawn({bin + "/initdb", "-D", home_.ClusterDir(), "-U", kAdminRole,
                     "--auth-local=peer", "--auth-host=reject", "-E", "UTF8", "--locale=C", "--lc-ctype=C.utf8",
                     "--no-sync", "--no-instructions"},
                    account, home_.LogFile(), true);
  if (pid < 0 || WaitExit(pid) != 0) {
    *error = "initdb failed for \"" + home_.ClusterDir() + "\" (see " + home_.LogFile() + ")";
    return false;
  }
  std::string dir = home_.ClusterDir();
  if (!AppendFile(dir + "/postgresql.conf", ServerSettings(options, home_.SocketDir()), error) ||
      !WriteFileAtomically(dir + "/pg_hba.conf", ClientAuthentication(), 0600) ||
      !WriteFileAtomically(dir + "/pg_ident.conf", IdentMap(account), 0600)) {
    if (error->empty()) *error = "cannot configure the cluster in \"" + dir + "\"";
    return false;
  }
  if (account.switchUser) {
    for (const char* f : {"/pg_hba.conf", "/pg_ident.conf"})
      if (::chown((dir + f).c_str(), account.uid, account.gid) != 0) {
        *error = "cannot give \"" + dir + f + "\" to postgres";
        return false;
      }
  }
  return WriteClusterIni(home_.ConfigFile(), ClusterIni{});
}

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
  pid_t pid = Spawn({"/bin/cp", "-a", seed.ClusterDir() + "/.", home_.ClusterDir()}, account, home_.LogFile(), true);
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
  serverPid_ = Spawn({PostgresBinDir() + "/postgres", "-D", home_.ClusterDir()}, account,
                     home_.LogFile(), true);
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
  if (!session->Exec("DROP DATABASE IF EXISTS " + templ, error) ||
      !session->Exec("CREATE DATABASE " + templ, error))
    return false;
  {
    auto db = AdminSession::Connect(home_.SocketDir(), templ, error);
    if (!db || !db->Exec("SET search_path = pg_catalog, public", error) ||
        !db->Exec(CompatSchemaSql(), error))
      return false;
  }
  if (!session->Exec("ALTER DATABASE " + templ + " IS_TEMPLATE true; REVOKE CONNECT, TEMPORARY ON DATABASE " +
                         templ + " FROM PUBLIC",
                     error))
    return false;
  return WriteClusterIni(home_.ConfigFile(), ClusterIni{true, CompatSchemaVersion()});
}

// Every database that carries the compatibility schema gets the current one.
bool Cluster::UpdateCompatSchema(std::string* error) {
  auto session = AdminSession::Connect(home_.SocketDir(), "postgres", error);
  if (!session) return false;
  std::vector<Row> rows;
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
  return WriteClusterIni(home_.ConfigFile(), ClusterIni{true, CompatSchemaVersion()});
}

bool Cluster::Start(const ClusterOptions& options, std::string* error) {
  if (Running()) return true;
  if (!Exists() && !Create(options, error)) return false;
  if (!Launch(error)) return false;
  ClusterIni ini = ReadClusterIni(home_.ConfigFile());
  bool ok = ini.bootstrapped ? (ini.compat == CompatSchemaVersion() || UpdateCompatSchema(error))
                             : Bootstrap(options, error);
  if (!ok) {
    std::string ignored;
    Stop(&ignored);
  }
  return ok;
}

bool Cluster::ServerAlive() {
  if (!Running()) return false;
  int status = 0;
  if (::waitpid(serverPid_, &status, WNOHANG) == serverPid_) {
    serverPid_ = -1;
    return false;
  }
  return true;
}

bool Cluster::Stop(std::string* error) {
  if (!Running()) return true;
  pid_t pid = serverPid_;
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

// ---- copies of the cluster (cluster_copy.h) ----

namespace sqlany {

namespace {

constexpr const char* kCopyPrefix = "copy-";

// A copy is thrown away after use and made again after a crash, so its
// server trades durability for speed: no syncing, no full-page images, the
// least WAL, checkpoints only when much WAL has been written, room for
// index builds, and no vacuum of its own for the few minutes it lives; the
// driver may run its batches faster (odbc/throwaway_batch.h). Never the live
// engine's settings.
constexpr const char* kThrowAwaySettings[] = {
    "fsync=off",          "synchronous_commit=off",       "full_page_writes=off",
    "wal_level=minimal",  "max_wal_senders=0",            "max_wal_size=16GB",
    "checkpoint_timeout=1h", "maintenance_work_mem=1GB",  "shared_buffers=256MB",
    "autovacuum=off",     "sqlany.throw_away=on",
};

// The copy's server outlives whoever connected: fork twice, the middle
// process leaves its session and ends at once, so the server belongs to
// nobody's process group and is reaped by init. Only async-signal-safe calls
// after fork.
bool SpawnDetached(const std::vector<std::string>& args, const ServerAccount& account,
                   const std::string& logFile) {
  ChildFiles files(args, account, logFile);
  pid_t middle = ::fork();
  if (middle == 0) {
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    EnterServerChild(files, account);
    ::execv(files.argv[0], files.argv.data());
    ::_exit(127);
  }
  return middle > 0 && WaitExit(middle) == 0;
}

// The copy's server as its postmaster.pid names it (0 when none): the pid,
// only when the file is that server's own (its data folder is the copy's).
pid_t CopyServerPid(const ClusterCopy& copy) {
  std::ifstream in(copy.ClusterDir() + "/postmaster.pid");
  std::string pidLine, dataDir;
  if (!std::getline(in, pidLine) || !std::getline(in, dataDir) || dataDir != copy.ClusterDir()) return 0;
  long pid = std::atol(pidLine.c_str());
  return pid > 1 && ::kill(static_cast<pid_t>(pid), 0) == 0 ? static_cast<pid_t>(pid) : 0;
}

bool WaitGone(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

bool ValidClusterCopyName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::string NewClusterCopyName(const EngineHome& home) {
  std::random_device random;
  for (;;) {
    char name[9];
    std::snprintf(name, sizeof name, "%08x", static_cast<unsigned>(random()));
    if (::access(ClusterCopyOf(home, name).root.c_str(), F_OK) != 0) return name;
  }
}

ClusterCopy ClusterCopyOf(const EngineHome& home, const std::string& name) {
  return ClusterCopy{home.root + "/" + kCopyPrefix + name};
}

bool MakeClusterCopy(const std::string& sourceSocketDir, const ClusterCopy& copy, std::string* error) {
  ServerAccount account;
  if (!FindAccount(&account, error)) return false;
  if (copy.SocketDir().size() + sizeof("/.s.PGSQL.5432") > 107) {
    *error = "the copy's socket folder \"" + copy.SocketDir() + "\" is too long for a socket";
    return false;
  }
  ServerAccount self;
  std::string ignored;
  // The copy's folder is in the engine's, which the server must reach.
  if (!LetServerThrough(copy.root.substr(0, copy.root.find_last_of('/')), account, error) ||
      !MakeFolder(copy.root, 0755, self, error) ||
      !MakeFolder(copy.ClusterDir(), 0700, account, error) || !MakeFolder(copy.SocketDir(), 0755, account, error)) {
    RemoveClusterCopy(copy, &ignored);
    return false;
  }
  // The copy is thrown away after use: no sync of its files and no manifest.
  pid_t pid = Spawn({PostgresBinDir() + "/pg_basebackup", "-h", sourceSocketDir, "-U", kAdminRole, "-D",
                     copy.ClusterDir(), "-X", "stream", "-c", "fast", "--no-sync", "--no-manifest",
                     "--no-password"},
                    account, copy.LogFile(), true);
  if (pid < 0 || WaitExit(pid) != 0) {
    *error = "the base backup of the engine's cluster failed (see " + copy.LogFile() + ")";
    RemoveClusterCopy(copy, &ignored);
    return false;
  }
  return true;
}

bool ServeClusterCopy(const ClusterCopy& copy, std::string* error) {
  if (ClusterAnswers(copy.SocketDir())) return true;
  ServerAccount account;
  if (!FindAccount(&account, error)) return false;
  if (::access((copy.ClusterDir() + "/PG_VERSION").c_str(), F_OK) != 0) {
    *error = "the copy \"" + copy.root + "\" does not exist";
    return false;
  }
  std::vector<std::string> args = {PostgresBinDir() + "/postgres", "-D", copy.ClusterDir(), "-c",
                                   "unix_socket_directories=" + copy.SocketDir(), "-c", "listen_addresses="};
  for (const char* setting : kThrowAwaySettings) {
    args.push_back("-c");
    args.push_back(setting);
  }
  if (!CopyServerPid(copy) && !SpawnDetached(args, account, copy.LogFile())) {
    *error = "cannot start the copy's server (see " + copy.LogFile() + ")";
    return false;
  }
  // A server that ends while starting (another one took the copy meanwhile,
  // or its recovery failed) leaves no postmaster.pid of its own behind.
  auto deadline = Clock::now() + std::chrono::seconds(120);
  auto settle = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < deadline) {
    if (ClusterAnswers(copy.SocketDir())) return true;
    if (Clock::now() > settle && !CopyServerPid(copy)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  *error = "the copy's server did not start (see " + copy.LogFile() + ")";
  return false;
}

bool RecordClusterCopyFile(const ClusterCopy& copy, const std::string& fileHost, std::string* error) {
  if (WriteFileAtomically(copy.FileRecord(), fileHost + "\n", 0644)) return true;
  *error = "cannot write \"" + copy.FileRecord() + "\"";
  return false;
}

std::string ClusterCopyFile(const ClusterCopy& copy) {
  std::ifstream in(copy.FileRecord());
  std::string line;
  std::getline(in, line);
  return line;
}

std::vector<ClusterCopy> ClusterCopiesIn(const EngineHome& home) {
  std::vector<ClusterCopy> copies;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(home.root, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(kCopyPrefix, 0) == 0 && ValidClusterCopyName(name.substr(std::strlen(kCopyPrefix))))
      copies.push_back(ClusterCopy{entry.path().string()});
  }
  return copies;
}

bool ClusterCopyInUse(const ClusterCopy& copy) {
  if (!ClusterAnswers(copy.SocketDir())) return false;
  std::string error;
  auto session = AdminSession::Connect(copy.SocketDir(), "postgres", &error);
  if (!session) return ClusterAnswers(copy.SocketDir());
  // A connection just closed leaves its backend for a moment: give it time
  // to end before the copy counts as in use.
  auto deadline = Clock::now() + std::chrono::seconds(3);
  for (;;) {
    std::vector<Row> rows;
    if (!session->Query("SELECT count(*)::text FROM pg_stat_activity WHERE backend_type = "
                        "'client backend' AND pid <> pg_backend_pid()",
                        {}, &rows, &error) || rows.empty())
      return true;  // it answers but cannot tell: taken as in use
    if (rows[0][0].value_or("0") == "0") return false;
    if (Clock::now() > deadline) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool RemoveClusterCopy(const ClusterCopy& copy, std::string* error) {
  // Immediate shutdown: the copy goes next, so nothing of it is written out.
  if (pid_t pid = CopyServerPid(copy)) {
    ::kill(pid, SIGQUIT);
    if (!WaitGone(pid, std::chrono::seconds(10))) {
      ::kill(pid, SIGKILL);
      WaitGone(pid, std::chrono::seconds(5));
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(copy.root, ec);
  if (ec) {
    *error = "cannot remove the copy \"" + copy.root + "\": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace sqlany
