#include "snapshot_copy.h"

#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "admin_session.h"
#include "cluster.h"

namespace sqlany::tools {
namespace {

struct ResultCloser {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

// What one table's rows need: its name, the columns a COPY carries (not
// the generated ones) and whether every column has a binary form.
struct TableRows {
  std::string name;     // quoted, qualified
  std::string pattern;  // the pg_dump pattern of exactly this table
  std::string columns;
  bool binary = true;
};

// Ordinary tables of the database, largest first so that the longest load
// starts at once. Extension members and temporary tables are not copied.
bool ListTables(AdminSession& session, std::vector<TableRows>* tables, std::string* error) {
  std::vector<Row> rows;
  if (!session.Query(
      "SELECT format('%I.%I', n.nspname, c.relname),"
      // Each part in double quotes, where every character stands for itself.
      " '\"' || replace(n.nspname, '\"', '\"\"') || '\".\"' || replace(c.relname, '\"', '\"\"') || '\"',"
      " coalesce((SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum)"
      "   FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0"
      "   AND NOT a.attisdropped AND a.attgenerated = ''), ''),"
      " NOT EXISTS (SELECT 1 FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid"
      "   WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
      "   AND (t.typsend::oid = 0 OR t.typreceive::oid = 0))"
      " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
      " WHERE c.relkind = 'r' AND c.relpersistence <> 't'"
      " AND n.nspname NOT IN ('pg_catalog', 'information_schema')"
      " AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp%'"
      " AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass"
      "   AND d.objid = c.oid AND d.deptype = 'e')"
      " ORDER BY pg_relation_size(c.oid) DESC, 1",
      {}, &rows, error))
    return false;
  for (const auto& row : rows) {
    TableRows table{row[0].value_or(""), row[1].value_or(""), row[2].value_or(""),
                    row[3].value_or("") == "t"};
    // A table without a column to carry keeps its rows in the dump.
    if (!table.columns.empty()) tables->push_back(std::move(table));
  }
  return true;
}

// Index builds of the copy sort in memory rather than in temporary files.
constexpr const char* kToolOptions = "PGOPTIONS=-c maintenance_work_mem=256MB";

bool RunTool(const std::vector<std::string>& args, std::string* error) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "PGOPTIONS=", 10) != 0) envp.push_back(*e);
  envp.push_back(const_cast<char*>(kToolOptions));
  envp.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
      WEXITSTATUS(status) == 0)
    return true;
  *error = args[0].substr(args[0].find_last_of('/') + 1) + " failed while copying the database";
  return false;
}

// Streams one table's rows from the snapshot into the copy.
bool CopyRows(AdminSession& source, AdminSession& copy, const TableRows& table, std::string* error) {
  PGconn* from = source.Connection();
  PGconn* to = copy.Connection();
  const std::string format = table.binary ? " (FORMAT binary" : " (FORMAT text";
  // Truncating in the loading transaction gives the table a new file, which
  // the load fills without WAL and with its rows frozen, so that the index
  // builds and key checks that follow need not write the pages again.
  const std::string columns = table.name + " (" + table.columns + ")";
  if (!copy.Exec("BEGIN; TRUNCATE ONLY " + table.name, error)) return false;
  Result in(PQexec(to, ("COPY " + columns + " FROM STDIN" + format + ", FREEZE)").c_str()));
  if (PQresultStatus(in.get()) != PGRES_COPY_IN) {
    *error = copy.LastError();
    return false;
  }
  Result out(PQexec(from, ("COPY " + columns + " TO STDOUT" + format + ")").c_str()));
  if (PQresultStatus(out.get()) != PGRES_COPY_OUT) {
    *error = source.LastError();
    PQputCopyEnd(to, "the source could not be read");
    while (Result(PQgetResult(to))) {
    }
    return false;
  }
  bool sent = true;
  for (;;) {
    char* buffer = nullptr;
    int n = PQgetCopyData(from, &buffer, 0);
    if (n < 0) break;
    if (sent && PQputCopyData(to, buffer, n) != 1) sent = false;
    PQfreemem(buffer);
  }
  bool read = true;
  while (Result result{PQgetResult(from)})
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) read = false;
  if (!read) *error = source.LastError();
  PQputCopyEnd(to, read && sent ? nullptr : "the copy was interrupted");
  bool written = read && sent;
  while (Result result{PQgetResult(to)})
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) written = false;
  if (!written) {
    if (read) *error = copy.LastError();
    return false;
  }
  return copy.Exec("COMMIT", error);
}

// Workers take tables off a shared list; the first failure stops them all.
class RowCopier {
 public:
  RowCopier(const std::string& socketDir, const std::string& source, const std::string& copy,
            const std::string& snapshot, const std::vector<TableRows>& tables)
      : socketDir_(socketDir), source_(source), copy_(copy), snapshot_(snapshot), tables_(tables) {}

  bool Run(unsigned workers, std::string* error) {
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back([this] { Work(); });
    for (auto& t : threads) t.join();
    if (failed_) *error = error_;
    return !failed_;
  }

 private:
  void Work() {
    std::string error;
    auto from = AdminSession::Connect(socketDir_, source_, &error);
    auto to = from ? AdminSession::Connect(socketDir_, copy_, &error) : nullptr;
    if (!to || !from->Exec("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY; "
                           "SET TRANSACTION SNAPSHOT " + from->Literal(snapshot_),
                           &error))
      return Fail(error);
    for (std::size_t i; !failed_ && (i = next_++) < tables_.size();)
      if (!CopyRows(*from, *to, tables_[i], &error)) return Fail(tables_[i].name + ": " + error);
  }

  void Fail(const std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_.exchange(true)) error_ = error;
  }

  const std::string &socketDir_, &source_, &copy_, &snapshot_;
  const std::vector<TableRows>& tables_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::string error_;
};

// The dump of the schema, in a file of its own that removes itself.
struct SchemaArchive {
  std::string path;
  SchemaArchive() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dbbackup-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd >= 0) {
      ::close(fd);
      path = pattern;
    }
  }
  ~SchemaArchive() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

bool SnapshotCopy(const std::string& socketDir, const std::string& source, const std::string& copy,
                  std::string* error) {
  auto coordinator = AdminSession::Connect(socketDir, source, error);
  if (!coordinator) return false;
  // The snapshot lives as long as this transaction stays open.
  std::vector<Row> exported;
  if (!coordinator->Exec("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", error) ||
      !coordinator->Query("SELECT pg_export_snapshot()", {}, &exported, error))
    return false;
  const std::string snapshot = exported.at(0).at(0).value_or("");
  std::vector<TableRows> tables;
  if (!ListTables(*coordinator, &tables, error)) return false;

  SchemaArchive archive;
  if (archive.path.empty()) {
    *error = "no temporary file for the copy's schema";
    return false;
  }
  const std::string bin = PostgresBinDir();
  std::vector<std::string> dump = {bin + "/pg_dump", "-h", socketDir, "-U", kAdminRole, "-Fc",
                                   "-Z0", "--snapshot=" + snapshot, "-f", archive.path,
                                   "--dbname=" + source};
  for (const auto& table : tables) dump.push_back("--exclude-table-data=" + table.pattern);
  const unsigned workers = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 4);
  const std::vector<std::string> restore = {bin + "/pg_restore", "-h", socketDir, "-U", kAdminRole,
                                            "--exit-on-error", "--dbname=" + copy};
  auto restoreSections = [&](std::vector<std::string> args, std::vector<std::string> extra) {
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(archive.path);
    return RunTool(args, error);
  };
  return RunTool(dump, error) &&
         restoreSections(restore, {"--section=pre-data", "--section=data", "--single-transaction"}) &&
         RowCopier(socketDir, source, copy, snapshot, tables)
             .Run(std::min<unsigned>(workers, std::max<std::size_t>(tables.size(), 1)), error) &&
         restoreSections(restore, {"--section=post-data", "-j", std::to_string(workers)}) &&
         coordinator->Exec("COMMIT", error);
}

}  // namespace sqlany::tools
