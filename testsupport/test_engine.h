// The database engine of a test program: one PostgreSQL cluster in a
// temporary folder, started at first use and stopped when the program ends.
// Each test makes its own database in it. A test machine is pointed at the
// engine with Attach; from then on the machine's ODBC calls reach the engine
// through the engine's own driver, as on a server.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "admin_session.h"
#include "test_machine.h"

namespace svtest {

class TestEngine {
 public:
  static constexpr const char* kEngineName = "TEST_SQLANY";
  static constexpr const char* kDbaUser = "dba";
  static constexpr const char* kDbaPassword = "kvt";  // the engine's factory default

  // Starts the engine on first use; a test fails when it cannot start.
  static TestEngine& Get();
  // What every test engine is made from (sqlany::ClusterRecipe), as a key.
  static std::string Recipe();

  const std::string& SocketDir() const { return socketDir_; }
  // The server's own log.
  std::string LogFile() const;

  // Serves `machine` by this engine: its engine state, its odbcinst.ini with
  // the driver, the engine's file filter (deleting a database file as the
  // engine allows), and this process's unixODBC pointed at its files.
  void Attach(const TestMachine& machine) const;

  // A new product database, named after the running test. With a Windows
  // path, its database file is written there in the current machine. With
  // copyOf, it is a copy of that database of the engine (which nobody may be
  // connected to), its users' CONNECT rights included.
  std::string CreateDatabase(const std::string& windowsFile = "", const std::string& copyOf = "");
  void DropDatabase(const std::string& name);

  // SQL past the driver, for set-up and for checks: Exec runs as the DBA
  // user (what it creates is the DBA's, as if sent through the driver),
  // Query, Value and Text as the engine's administrator.
  void Exec(const std::string& database, const std::string& sql) const;
  std::vector<std::vector<std::optional<std::string>>> Query(const std::string& database,
                                                             const std::string& sql) const;
  // The one value of a result, nullopt when it has no row. A result of
  // more than one row or column fails the test (naming the statement and
  // showing the result): what a check compares is never cut short; read a
  // result of several with Text.
  std::optional<std::string> Value(const std::string& database, const std::string& sql) const;
  // The whole result as text: a line a row, its columns joined by '|', a
  // NULL as "NULL" ("" when there is no row).
  std::string Text(const std::string& database, const std::string& sql) const;

  // An engine of this process's own, for a part run side by side
  // (side_by_side.h) whose work shares what an engine holds for all its
  // databases (its logins, its administrator's password): while one lives,
  // Get() answers a new engine, which its end stops and removes. The
  // engine inherited from the test stays the test's.
  class Own {
   public:
    Own();
    ~Own();
    Own(const Own&) = delete;
    Own& operator=(const Own&) = delete;

   private:
    TestEngine* previous_;
  };

  ~TestEngine();
  TestEngine(const TestEngine&) = delete;
  TestEngine& operator=(const TestEngine&) = delete;

 private:
  TestEngine();
  struct Impl;
  Impl* impl_;
  std::string socketDir_;
  int counter_ = 0;
};

// The roles granted CONNECT on a database of the engine (a database's own
// grants, which neither a copy of another nor a dump carries).
bool ConnectGrantees(sqlany::AdminSession& admin, const std::string& database, std::vector<sqlany::Row>* roles,
                     std::string* error);

// What a table holds, whole: every row as text (sorted), then every column
// with its number, name, type, nullability and default, a line each.
std::string TableContents(const std::string& database, const std::string& table);

// Marks a database of the engine as one thrown away after use, as dbbackup
// marks its copies: the engine's driver may then run batches faster there.
void MarkThrownAway(const std::string& database);

// Points this process's unixODBC at `machine`'s data sources. unixODBC keeps
// its system folder for the life of a process while tests change machines,
// so the system folder is one of the test program (holding only the
// driver's registration) and the machine's odbc.ini is read as the user
// file, which unixODBC reads again at every use.
void UseOdbcOf(const TestMachine& machine);

// Registers a data source in the current machine's registry (HKLM ODBC.INI,
// and so in its odbc.ini): listed with the engine's driver, with its values.
void AddDataSource(const std::string& dsn, const std::map<std::string, std::string>& values);

// A test's product database: the machine attached to the engine, the
// database with its file D:\Orvane\database\<name>.db and a data source
// naming the file and the engine. The engine serves it (its file cannot be
// deleted). Dropped again at the end of the test. With copyOf, a copy of
// that database (release_database.h makes them).
class TestDatabase {
 public:
  explicit TestDatabase(const TestMachine& machine, const std::string& dsn = "vorn",
                        const std::string& copyOf = "");
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& File() const { return file_; }
  const std::string& Dsn() const { return dsn_; }
  // "DSN=<dsn>;UID=<user>;PWD=<password>"
  std::string ConnectString(const std::string& user = TestEngine::kDbaUser,
                            const std::string& password = TestEngine::kDbaPassword) const;
  void Exec(const std::string& sql) const { TestEngine::Get().Exec(name_, sql); }
  std::optional<std::string> Value(const std::string& sql) const {
    return TestEngine::Get().Value(name_, sql);
  }
  std::string Text(const std::string& sql) const { return TestEngine::Get().Text(name_, sql); }

 private:
  std::string name_, file_, dsn_;
};

}  // namespace svtest
