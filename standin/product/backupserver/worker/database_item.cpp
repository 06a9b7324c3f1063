/*
 * Backs up and restores the product database kept in the engine. It finds the running engine and
 * the product database from registry values and the database file's header. For a backup it runs
 * pg_dump and dumps the product's logins as JSON. For a restore it recreates the logins, reads the
 * dump's table of contents, and restores the dump into a fresh database under a limited role, then
 * swaps that database in under the cluster's name. Engine tools run as child processes through
 * RunTool, which polls the caller's callback and stops the tool if the callback throws.
 * RestoreTarget owns the temporary database, the role's login and its memberships, and undoes them
 * when it goes out of scope, dropping the database unless Replace kept it.
 */
#include "database_item.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "admin_session.h"
#include "cluster.h"
#include "database_file.h"
#include "dump_contents.h"
#include "engine_home.h"
#include "product_database.h"
#include "server_config.h"
#include "win/machine.h"
#include "win/registry_key.h"
#include "win/text.h"

// The process's own environment, handed on to spawned tools.
extern char** environ;

namespace backupserver {
namespace {

using json = nlohmann::json;

// Compares byte by byte through tolower; strings of different lengths never match.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Empty when the file is missing or empty. RunTool uses it to quote a tool's first error line.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Runs a tool of the engine with its messages in a file; `waiting` runs
// every 50 ms and may throw, which ends the tool first.
bool RunTool(const std::vector<std::string>& args, const WhileWaiting& waiting, std::string* error,
             const std::vector<std::string>& extraEnvironment = {}) {
  // Truncated by each run, so the file holds only the latest tool's stderr.
  const std::string messages = StateFolder() + "/tool.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin and stdout go to /dev/null; only stderr is kept.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : extraEnvironment) envp.push_back(const_cast<char*>(e.c_str()));  // before the inherited
  for (char** e = environ; e && *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so args[0] must be the tool's full path.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Takes the text after the last '/'. When there is no '/', npos + 1 wraps to 0 and the whole
  // argument is used.
  const std::string tool = args[0].substr(args[0].find_last_of('/') + 1);
  if (spawned != 0) {
    *error = tool + " cannot be started: " + std::strerror(spawned);
    return false;
  }
  int status = 0;
  // If the callback throws, the tool gets SIGTERM and is reaped before the exception goes on to
  // the caller.
  try {
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (waiting) waiting();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  } catch (...) {
    ::kill(pid, SIGTERM);  // the worker's own child
    ::waitpid(pid, &status, 0);
    throw;
  }
  // Only a normal exit with status 0 succeeds. A signal or a nonzero status reports the first line
  // of the tool's stderr.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *error = tool + " failed: " + FirstLine(messages);
  return false;
}

// Builds the start of a tool's command line, connecting through the socket directory as the admin
// role; callers append the tool's own options.
std::vector<std::string> Connection(const std::string& tool, const std::string& socketDir) {
  return {sqlany::PostgresBinDir() + "/" + tool, "-h", socketDir, "-U", sqlany::kAdminRole};
}

}  // namespace

// Succeeds only when the machine's engine state file can be read and says the engine is running;
// it then hands back that engine's socket directory.
bool RunningEngine(std::string* socketDir, std::u16string* why) {
  sqlany::EngineState state;
  if (!sqlany::ReadEngineState(sqlany::HomeOfMachine(win::MachineRoot()).StateFile(), &state) ||
      state.status != "running") {
    *why = u"The database engine is not running.";
    return false;
  }
  *socketDir = state.socketDir;
  return true;
}

// Requires the running engine to be the one named in the registry, compared without regard to
// case. It then maps the database file named by DBPath and DBFileName to a host path, and reads
// that file's header to learn the cluster.
bool LocateProductDatabase(ProductDatabase* database, std::u16string* why) {
  using win::RegistryKey;
  const std::u16string engine =
      RegistryKey::Open(HKEY_LOCAL_MACHINE, kDatabaseConfigurationKey).Text(u"EngineName").value_or(u"");
  sqlany::EngineState state;
  if (!sqlany::ReadEngineState(sqlany::HomeOfMachine(win::MachineRoot()).StateFile(), &state) ||
      state.status != "running" || !SameText(state.engineName, win::ToUtf8(engine))) {
    *why = u"The database engine " + engine + u" is not running.";
    return false;
  }
  const RegistryKey config = RegistryKey::Open(HKEY_LOCAL_MACHINE, kProductDatabaseKey);
  const std::u16string folder = config.Text(u"DBPath").value_or(u""), name = config.Text(u"DBFileName").value_or(u"");
  // For example, DBPath C:\Data and DBFileName prod.db give C:\Data\prod.db. Missing values are
  // empty, and the check below rejects them.
  database->file = folder + u"\\" + name;
  std::string host, error;
  sqlany::DatabaseFileHeader header;
  if (folder.empty() || name.empty() || win::MapPath(database->file, host) != win::ERROR_SUCCESS ||
      !sqlany::ReadDatabaseFile(host, &header, &error)) {
    *why = u"The database file " + database->file + u" cannot be read.";
    return false;
  }
  database->cluster = header.database;
  database->socketDir = state.socketDir;
  return true;
}

// Returns 0 when the session or the query fails, or when no row comes back.
std::uint64_t DatabaseBytes(const ProductDatabase& database) {
  std::string error;
  auto session = sqlany::AdminSession::Connect(database.socketDir, "postgres", &error);
  std::vector<sqlany::Row> rows;
  if (!session || !session->Query("SELECT pg_database_size($1)", {database.cluster}, &rows, &error) || rows.empty())
    return 0;
  return std::stoull(rows[0][0].value_or("0"));
}

// --create makes the dump carry the database's own definition, and the dump goes to dumpFile in
// custom format.
bool DumpDatabase(const ProductDatabase& database, const std::string& dumpFile, const WhileWaiting& waiting,
                  std::string* error) {
  std::vector<std::string> args = Connection("pg_dump", database.socketDir);
  // No compression of its own: the archive compresses it.
  for (const char* a : {"--format=custom", "--compress=0", "--create"}) args.push_back(a);
  args.push_back("--file=" + dumpFile);
  args.push_back("--dbname=" + database.cluster);
  return RunTool(args, waiting, error);
}

// Selects roles that are not superusers, are not sa_user or sa_dba, belong to sa_user and may
// connect to the cluster. Each is written with its stored password value (empty when it has none)
// and whether it belongs to sa_dba, sorted by name, as JSON indented by two.
bool DumpLogins(const ProductDatabase& database, std::string* logins, std::string* error) {
  auto session = sqlany::AdminSession::Connect(database.socketDir, "postgres", error);
  if (!session) return false;
  std::vector<sqlany::Row> rows;
  if (!session->Query(
          "SELECT r.rolname, coalesce(a.rolpassword, ''),"
          " EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid"
          "         WHERE m.member = r.oid AND g.rolname = 'sa_dba')"
          " FROM pg_roles r JOIN pg_authid a ON a.oid = r.oid"
          " WHERE NOT r.rolsuper AND r.rolname NOT IN ('sa_user', 'sa_dba')"
          " AND pg_has_role(r.oid, 'sa_user', 'MEMBER') AND has_database_privilege(r.oid, $1, 'CONNECT')"
          " ORDER BY 1",
          {database.cluster}, &rows, error))
    return false;
  json list = json::array();
  for (const auto& row : rows)
    list.push_back({{"name", row[0].value_or("")}, {"password", row[1].value_or("")}, {"dba", row[2] == "t"}});
  *logins = list.dump(2) + "\n";
  return true;
}

// Applies the JSON that DumpLogins writes. The first failure returns false, and roles handled
// before it keep their changes.
bool RestoreLogins(const std::string& socketDir, const std::string& logins, std::vector<std::string>* restored,
                   std::string* error) {
  json list;
  try {
    list = json::parse(logins);
  } catch (const std::exception& e) {
    *error = std::string("the logins of the backup cannot be read: ") + e.what();
    return false;
  }
  auto session = sqlany::AdminSession::Connect(socketDir, "postgres", error);
  if (!session) return false;
  for (const auto& login : list) {
    const std::string name = login.value("name", std::string());
    const std::string id = session->Identifier(name);
    std::vector<sqlany::Row> rows;
    // An entry without a name fails the whole call.
    if (name.empty() ||
        !session->Query("SELECT rolsuper, pg_has_role(oid, 'sa_user', 'MEMBER'), pg_has_role('sa_dba', oid, 'MEMBER'),"
                        " pg_has_role(oid, 'sa_dba', 'MEMBER') FROM pg_roles WHERE rolname = $1",
                        {name}, &rows, error))
      return false;
    // The engine's own roles are never touched.
    if (!rows.empty() && (rows[0][0] == "t" || rows[0][1] != "t")) continue;
    std::string sql;
    // A missing role is created as a login in sa_user. An empty password leaves the role's current
    // password unchanged.
    if (rows.empty()) sql += "CREATE ROLE " + id + " LOGIN; GRANT sa_user TO " + id + ";";
    const std::string password = login.value("password", std::string());
    if (!password.empty()) sql += "ALTER ROLE " + id + " PASSWORD " + session->Literal(password) + ";";
    // Column 2 tells whether sa_dba is a member of the role; column 3 whether the role is a member
    // of sa_dba.
    const bool sadbaInRole = !rows.empty() && rows[0][2] == "t", roleInSadba = !rows.empty() && rows[0][3] == "t";
    // A dba login ends up inside sa_dba, and any other login ends up containing sa_dba. The
    // opposite grant is revoked first, because PostgreSQL refuses circular membership.
    if (login.value("dba", false)) {
      if (sadbaInRole) sql += "REVOKE " + id + " FROM sa_dba;";
      if (!roleInSadba) sql += "GRANT sa_dba TO " + id + ";";
    } else {
      if (roleInSadba) sql += "REVOKE sa_dba FROM " + id + ";";
      if (!sadbaInRole) sql += "GRANT " + id + " TO sa_dba;";
    }
    // All statements for one role go to the engine in a single Exec call.
    if (!session->Exec(sql, error)) return false;
    restored->push_back(name);
  }
  return true;
}

namespace {

// The role a dump is restored as. It is no superuser and may create no
// database or role: it owns the new database while the dump runs there, and
// is a member of the product's logins that own the dump's objects (never of
// the engine's own roles), so that it may give them their objects. It logs
// in only during a restore, with a password made for that restore.
constexpr const char* kRestoreRole = "sa_restore";

std::string RandomPassword() {
  std::ifstream random("/dev/urandom", std::ios::binary);
  unsigned char bytes[24] = {};
  random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    // Writes the high nibble first, so byte 0xa5 becomes "a5" and 24 bytes give 48 characters.
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

bool WriteOwnerOnly(const std::string& path, const std::string& text) {
  // O_NOFOLLOW refuses a symlink at the path. The fchmod sets 0600 on a file that already existed
  // too, since open's mode applies only when it creates the file. A short write fails the call.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

bool ReadWhole(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  // The copy goes through the stream buffer and leaves `in`'s state as it was, so the result tells
  // whether the file could be opened.
  all << in.rdbuf();
  *text = all.str();
  return static_cast<bool>(in);
}

// The page size of the database file the catalog names, when it stands for
// this database already; the engine's default otherwise.
unsigned PageSizeOf(const std::string& cluster, const std::u16string& databaseFile) {
  std::string host, error;
  sqlany::DatabaseFileHeader header;
  if (!databaseFile.empty() && win::MapPath(databaseFile, host) == win::ERROR_SUCCESS &&
      sqlany::ReadDatabaseFile(host, &header, &error) && header.database == cluster)
    return header.pageSize;
  // The fallback is the pageSize of a default-constructed sqlany::ProductDatabase.
  return sqlany::ProductDatabase{}.pageSize;
}

// The new database a dump is restored into, dropped again unless kept; the
// restore role logs in only while it lives.
class RestoreTarget {
 public:
  // Keeps a reference to the admin session, which must outlive the target.
  RestoreTarget(sqlany::AdminSession& admin, std::string socketDir, std::string name)
      : admin_(admin), socketDir_(std::move(socketDir)), name_(std::move(name)) {}
  // Runs on every way out of RestoreDatabase. It takes away the restore role's login and password,
  // revokes each membership that ActForOwners granted, deletes the password file, and drops the
  // new database unless Replace kept it. Errors are ignored.
  ~RestoreTarget() {
    std::string ignored;
    admin_.Exec(std::string("ALTER ROLE ") + kRestoreRole + " NOLOGIN PASSWORD NULL", &ignored);
    for (const auto& owner : owners_)
      admin_.Exec("REVOKE " + admin_.Identifier(owner) + " FROM " + kRestoreRole, &ignored);
    if (!passFile_.empty()) ::unlink(passFile_.c_str());
    if (!kept_) sqlany::DropProductDatabase(admin_, name_, &ignored);
  }
  RestoreTarget(const RestoreTarget&) = delete;
  RestoreTarget& operator=(const RestoreTarget&) = delete;

  // Made as the engine makes product databases, with the compatibility
  // schema's character types the dump uses; its event triggers rest while
  // the dump runs, which brings its objects as they were.
  bool Create(const std::u16string& databaseFile, unsigned pageSize, const DumpContents& contents,
              std::string* error) {
    // Any leftover database of the same name is dropped first. The role has to exist before it can
    // be made the owner of the new database.
    if (!sqlany::DropProductDatabase(admin_, name_, error) ||
        !sqlany::CreateProductDatabase(admin_, {name_, win::ToUtf8(databaseFile), pageSize}, error) ||
        !EnsureRole(error) || !ActForOwners(contents.owners, error) ||
        !admin_.Exec("ALTER DATABASE " + admin_.Identifier(name_) + " OWNER TO " + kRestoreRole, error))
      return false;
    std::string sql, lengths;
    // For example, characterLengths {10, 40} give CALL
    // svcompat.sa_char_types(ARRAY[10,40]::integer[]);.
    for (int n : contents.characterLengths) lengths.append(lengths.empty() ? "" : ",").append(std::to_string(n));
    if (!lengths.empty()) sql.append("CALL svcompat.sa_char_types(ARRAY[").append(lengths).append("]::integer[]);");
    sql.append(EventTriggers("DISABLE")).append("GRANT INSERT ON ALL TABLES IN SCHEMA svcompat TO ").append(kRestoreRole);
    return InDatabase(sql, error);
  }

  // The dump's entries to run here: a schema the database has already is
  // handed to its owner in the dump, when that is a login of the product.
  bool ListFor(const DumpContents& contents, std::string* list, std::string* error) {
    // `skip` is indexed by each schema's entry, an index into productEntries. The `owners_` list
    // is filled by Create, so Create must run first.
    std::vector<bool> skip(contents.productEntries.size(), false);
    auto session = sqlany::AdminSession::Connect(socketDir_, name_, error);
    if (!session) return false;
    for (const auto& schema : contents.schemas) {
      std::vector<sqlany::Row> rows;
      if (!session->Query("SELECT 1 FROM pg_namespace WHERE nspname = $1", {schema.name}, &rows, error)) return false;
      if (rows.empty()) continue;
      // The dump's entry for a schema that already exists is left out. Ownership moves only to
      // owners that ActForOwners accepted.
      skip[schema.entry] = true;
      if (std::find(owners_.begin(), owners_.end(), schema.owner) != owners_.end() &&
          !session->Exec("ALTER SCHEMA " + session->Identifier(schema.name) + " OWNER TO " +
                             session->Identifier(schema.owner),
                         error))
        return false;
    }
    // The remaining entries, one per line, form the file given to pg_restore --use-list.
    for (std::size_t i = 0; i < skip.size(); ++i)
      if (!skip[i]) list->append(contents.productEntries[i]).append("\n");
    return true;
  }

  // The environment under which an engine tool logs in as the restore role.
  bool LogIn(std::vector<std::string>* environment, std::string* error) {
    // Makes a fresh password for each restore. The pgpass line *:*:*:sa_restore:password matches
    // any host, port and database. The file is written before the role gets LOGIN.
    const std::string password = RandomPassword();
    passFile_ = StateFolder() + "/restore.pgpass";
    if (!WriteOwnerOnly(passFile_, std::string("*:*:*:") + kRestoreRole + ":" + password + "\n")) {
      *error = "the restore's credentials cannot be written";
      return false;
    }
    *environment = {"PGPASSFILE=" + passFile_};
    return admin_.Exec(std::string("ALTER ROLE ") + kRestoreRole + " LOGIN PASSWORD " + admin_.Literal(password), error);
  }

  // The restored database in place of `cluster`, as the engine's own.
  bool Replace(const std::string& cluster, const std::vector<std::string>& grantees, std::string* error) {
    // The order is: triggers back on and the INSERT grant taken back inside the new database,
    // ownership given to the admin role, the old cluster dropped, then the new database renamed to
    // the old name. kept_ is set only after the rename, so an earlier failure leaves the
    // destructor to drop the new database.
    if (!InDatabase(EventTriggers("ENABLE") + "REVOKE INSERT ON ALL TABLES IN SCHEMA svcompat FROM " + kRestoreRole,
                    error) ||
        !admin_.Exec("ALTER DATABASE " + admin_.Identifier(name_) + " OWNER TO " + sqlany::kAdminRole, error) ||
        !sqlany::DropProductDatabase(admin_, cluster, error) ||
        !admin_.Exec("ALTER DATABASE " + admin_.Identifier(name_) + " RENAME TO " + admin_.Identifier(cluster), error))
      return false;
    kept_ = true;
    // A failure here returns false with the renamed database already in place.
    for (const auto& role : grantees)
      if (!admin_.Exec("GRANT CONNECT ON DATABASE " + admin_.Identifier(cluster) + " TO " +
                           admin_.Identifier(role),
                       error))
        return false;
    return true;
  }

 private:
  bool EnsureRole(std::string* error) {
    std::vector<sqlany::Row> rows;
    if (!admin_.Query("SELECT 1 FROM pg_roles WHERE rolname = $1", {kRestoreRole}, &rows, error)) return false;
    // Creates the role, or resets an existing one to the same limits, so that no attributes from
    // an earlier state carry over.
    return admin_.Exec(std::string(rows.empty() ? "CREATE" : "ALTER") + " ROLE " + kRestoreRole +
                           " NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS NOLOGIN",
                       error);
  }
  // Owners that are no login of the product stay out: what the dump gives
  // them then fails the restore.
  bool ActForOwners(const std::vector<std::string>& owners, std::string* error) {
    for (const auto& owner : owners) {
      std::vector<sqlany::Row> rows;
      // Only owners that pass this check go into owners_, which ListFor consults and the
      // destructor revokes.
      if (!admin_.Query("SELECT 1 FROM pg_roles WHERE rolname = $1 AND NOT rolsuper AND rolcanlogin"
                        " AND rolname NOT IN ('sa_user', 'sa_dba') AND pg_has_role(oid, 'sa_user', 'MEMBER')",
                        {owner}, &rows, error))
        return false;
      if (rows.empty()) continue;
      owners_.push_back(owner);
      if (!admin_.Exec("GRANT " + admin_.Identifier(owner) + " TO " + kRestoreRole, error)) return false;
    }
    return true;
  }
  std::string EventTriggers(const std::string& how) {
    // A DO block that sets every event trigger of the connected database to `how`, ENABLE or
    // DISABLE, quoting each name with %I.
    return "DO $$ DECLARE t name; BEGIN FOR t IN SELECT evtname FROM pg_catalog.pg_event_trigger LOOP "
           "EXECUTE pg_catalog.format('ALTER EVENT TRIGGER %I " + how + "', t); END LOOP; END $$;";
  }
  bool InDatabase(const std::string& sql, std::string* error) {
    // Each call opens a new session on the restore database rather than on postgres.
    auto session = sqlany::AdminSession::Connect(socketDir_, name_, error);
    return session && session->Exec(sql, error);
  }

  sqlany::AdminSession& admin_;
  std::string socketDir_, name_, passFile_;
  std::vector<std::string> owners_;  // the memberships given for this restore
  bool kept_ = false;
};

}  // namespace

bool ReadDump(const std::string& dumpFile, DumpContents* contents, std::string* error) {
  const std::string listFile = StateFolder() + "/restore.list";
  std::string listing;
  // No callback is passed, so the listing cannot be interrupted. The list file is removed whether
  // or not the run succeeded, and its text is parsed with the admin role's name.
  const bool read = RunTool({sqlany::PostgresBinDir() + "/pg_restore", "--list", "--file=" + listFile, dumpFile}, {},
                            error) &&
                    ReadWhole(listFile, &listing);
  ::unlink(listFile.c_str());
  if (!read) return false;
  *contents = ReadDumpContents(listing, sqlany::kAdminRole);
  return true;
}

bool RestoreDatabase(const std::string& socketDir, const std::string& cluster, const std::u16string& databaseFile,
                     const DumpContents& contents, const std::string& dumpFile,
                     const std::vector<std::string>& grantees, const WhileWaiting& waiting, std::string* error) {
  auto admin = sqlany::AdminSession::Connect(socketDir, "postgres", error);
  if (!admin) return false;
  // Cutting the cluster name to 53 bytes keeps the name with "_restoring" within PostgreSQL's
  // 63-byte identifier limit; "prod" becomes "prod_restoring".
  const std::string restoring = cluster.substr(0, 53) + "_restoring";
  // admin is declared before target, so target's destructor runs while the session still exists.
  RestoreTarget target(*admin, socketDir, restoring);
  const std::string listFile = StateFolder() + "/restore.list";
  std::vector<std::string> environment;
  // The page size comes from the existing database file only when its header names this cluster.
  if (!target.Create(databaseFile, PageSizeOf(cluster, databaseFile), contents, error) ||
      !target.LogIn(&environment, error))
    return false;
  std::string list;
  if (!target.ListFor(contents, &list, error)) return false;
  if (!WriteOwnerOnly(listFile, list)) {
    *error = "the dump's list cannot be written";
    return false;
  }
  // --exit-on-error with --single-transaction applies the dump whole or not at all. The password
  // comes from the PGPASSFILE entry in `environment`, and --no-password stops any prompt.
  std::vector<std::string> args = {sqlany::PostgresBinDir() + "/pg_restore", "-h", socketDir, "-U", kRestoreRole,
                                   "--no-password", "--exit-on-error", "--single-transaction",
                                   "--use-list=" + listFile, "--dbname=" + restoring,
                                   dumpFile};
  const bool restored = RunTool(args, waiting, error, environment);
  ::unlink(listFile.c_str());
  // Replace runs only after a successful restore; otherwise the target's destructor drops the
  // restoring database.
  return restored && target.Replace(cluster, grantees, error);
}

}  // namespace backupserver
