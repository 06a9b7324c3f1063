// tabulor_bench: bulk load of one data file into one table of the product
// database of the machine named by SV_MACHINE (its engine running), side by
// side with COPY of the same file into the same table on a plain connection
// of the same user: each emptied first, each run three times in turn, the
// best time kept. Every timed load must have loaded every row, or the
// benchmark fails. Prints both times and their ratio. For
// scripts/bench-bulk-load.sh; not a test. The DBA password comes from the
// machine's secrets store, as the system reads it, never from the command line.
//   tabulor_bench <rows> <engine socket folder> <cluster database>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "schemora/database_login.h"
#include "tabulor.h"
#include "win/machine.h"
#include "win/text.h"

namespace {

constexpr char kTable[] = "vorn.BenchLoad";
constexpr char kFile[] = "D:\\Data\\benchload.txt";
constexpr int kRuns = 3;

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "tabulor_bench: %s\n", what.c_str());
  std::exit(1);
}

// The product's kind of rows: a key, two texts of the engine's character
// types and a number, lines ending CR LF as a Windows program writes them.
void WriteDataFile(long rows) {
  std::string host;
  if (win::MapPathA(kFile, host) != 0) Fail("no host path for the data file");
  std::ofstream out(host, std::ios::binary);
  std::string line;
  for (long i = 1; i <= rows; ++i) {
    line = std::to_string(i) + ",Mailbox " + std::to_string(i) + "," + std::to_string(i % 977) +
           ",Greeting of subscriber " + std::to_string(i * 7) + "\r\n";
    out << line;
  }
  if (!out) Fail("cannot write the data file");
}

// Statements through tabulor, as the product makes its tables.
void Run(const char16_t* sql) {
  void *dbc = nullptr, *stmt = nullptr;
  if (int rc = VXdb_DatabaseInit(&dbc, &stmt, 0)) Fail("VXdb_DatabaseInit: " + std::to_string(rc));
  int rc = VXdb_ExecuteSQL(dbc, stmt, sql, VXDB_EXEC_NO_ROW_CHECK);
  VXdb_DatabaseCleanUp(nullptr, &dbc, &stmt);
  if (rc != 0) Fail("statement failed (" + std::to_string(rc) + "): " + win::ToUtf8(sql));
}

class Engine {
 public:
  Engine(const std::string& socket, const std::string& database, const std::string& user,
         const std::string& password) {
    // Keyword arrays: no value is parsed as part of a connection string.
    const char* keys[] = {"host", "dbname", "user", "password", nullptr};
    const char* values[] = {socket.c_str(), database.c_str(), user.c_str(), password.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn_) != CONNECTION_OK) Fail(std::string("cannot connect: ") + PQerrorMessage(conn_));
  }
  ~Engine() { PQfinish(conn_); }
  long Count() {
    PGresult* r = PQexec(conn_, (std::string("SELECT count(*) FROM ") + kTable).c_str());
    long n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atol(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    return n;
  }
  void Empty() {
    PGresult* r = PQexec(conn_, (std::string("TRUNCATE ") + kTable + "; CHECKPOINT").c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(std::string("cannot empty the table: ") + PQerrorMessage(conn_));
    PQclear(r);
  }
  // COPY of the file as it stands (CSV takes its CR LF line ends).
  double Copy() {
    std::string host;
    win::MapPathA(kFile, host);
    std::ifstream in(host, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    auto start = Clock::now();
    PGresult* r = PQexec(conn_, (std::string("COPY ") + kTable + " FROM STDIN (FORMAT csv)").c_str());
    if (PQresultStatus(r) != PGRES_COPY_IN) Fail(std::string("COPY: ") + PQerrorMessage(conn_));
    PQclear(r);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
      if (PQputCopyData(conn_, buffer.data(), static_cast<int>(in.gcount())) != 1) Fail("COPY data");
    PQputCopyEnd(conn_, nullptr);
    r = PQgetResult(conn_);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(std::string("COPY: ") + PQerrorMessage(conn_));
    PQclear(r);
    while ((r = PQgetResult(conn_))) PQclear(r);
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

 private:
  PGconn* conn_;
};

// VXdb_BulkCopy, counting the rows it loads, as a caller does.
double BulkCopy(const std::u16string& user, const std::u16string& password, long rows) {
  int handle = -1;
  if (int rc = VXdb_BulkCopyInit(u"vorn", user.c_str(), password.c_str(), &handle)) Fail("VXdb_BulkCopyInit: " + std::to_string(rc));
  int loaded = 0;
  std::u16string table = win::FromUtf8(kTable), file = win::FromUtf8(kFile);
  auto start = Clock::now();
  int rc = VXdb_BulkCopy(handle, table.c_str(), file.c_str(), 1000, 1, u",", &loaded);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  VXdb_BulkCopyCleanup(handle);
  if (rc != 0) Fail("VXdb_BulkCopy: " + std::to_string(rc));
  if (loaded != rows) Fail("VXdb_BulkCopy counted " + std::to_string(loaded) + " rows, not " + std::to_string(rows));
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tabulor_bench <rows> <engine socket folder> <cluster database>\n");
    return 2;
  }
  try {
    win::MachineRoot();
  } catch (const win::MachineError& e) {
    Fail(e.what());
  }
  long rows = std::atol(argv[1]);
  if (rows <= 0) Fail("the number of rows must be at least 1");
  const std::u16string user = kDatabaseLogins[kEngineAdminLogin].userId;
  std::optional<std::u16string> password = DatabaseLoginPassword(kEngineAdminLogin);
  if (!password) Fail("the machine's secrets store cannot be read");
  if (int rc = VXdb_SetLogin(u"zeph", user.c_str(), password->c_str())) Fail("VXdb_SetLogin: " + std::to_string(rc));
  Run(u"CREATE TABLE vorn.BenchLoad (ID integer NOT NULL, Name varchar(40) NOT NULL, Amount integer, "
      u"Note varchar(80), PRIMARY KEY (ID ASC))");
  WriteDataFile(rows);
  Engine engine(argv[2], argv[3], win::ToUtf8(user), win::ToUtf8(*password));

  double copyBest = 1e30, loadBest = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    engine.Empty();
    copyBest = std::min(copyBest, engine.Copy());
    if (engine.Count() != rows) Fail("COPY left " + std::to_string(engine.Count()) + " rows");
    engine.Empty();
    loadBest = std::min(loadBest, BulkCopy(user, *password, rows));
    if (engine.Count() != rows) Fail("VXdb_BulkCopy left " + std::to_string(engine.Count()) + " rows");
  }
  std::printf("rows:                         %ld\n", rows);
  std::printf("COPY of the file:             %8.3f s\n", copyBest);
  std::printf("VXdb_BulkCopy (LOAD TABLE):   %8.3f s   ratio to COPY %5.2f (goal: at most 2)\n", loadBest,
              loadBest / copyBest);
  return 0;
}
