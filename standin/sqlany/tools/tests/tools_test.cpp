// The engine tools as their callers start them: the exact command lines,
// through the machine's launchers in D:\SQLANY\win32.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "admin_session.h"
#include "cluster_copy.h"
#include "connect_attributes.h"
#include "copy_server.h"
#include "database_file.h"
#include "odbc_registration.h"
#include "test_engine.h"
#include "test_machine.h"
#include "../../tests/odbc_session.h"
#include "cluster.h"
#include "engine_home.h"
#include "integrity_check.h"
#include "process_probe.h"
#include "win/files.h"
#include "win/last_error.h"
#include "win/processes.h"

namespace {

using svtest::TestDatabase;
using svtest::TestEngine;
using svtest::TestMachine;
using sqlany_test::OdbcSession;

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"dbbackup", "dbdsn", "dberase", "dbinit", "dbisqlc", "dblog", "dbupgrad", "dbvalid"})
      machine_.WriteFile(std::string("D:\\SQLANY\\win32\\") + tool + ".exe",
                         std::string("#!sv @bin/") + tool + "\n");
  }

  // Runs a command line hidden from the tool folder, as schemora does; the exit code.
  static win::DWORD Run(const std::string& commandLine) {
    return TestMachine::RunHidden(commandLine, "d:\\sqlany\\win32");
  }

  std::string Console() const { return machine_.ConsoleLog(); }
  static std::string ReadHost(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
      std::fclose(f);
    }
    return text;
  }

  // The running engine serves `db` to logins that name no database.
  void ServeByDefault(const TestDatabase& db) {
    const std::string state = sqlany::HomeOfMachine(machine_.Root()).StateFile();
    sqlany::EngineState engine;
    ASSERT_TRUE(sqlany::ReadEngineState(state, &engine));
    engine.database = db.Name();
    ASSERT_TRUE(sqlany::WriteEngineState(state, engine));
  }

  // The database a file names ("" when it is no database file).
  std::string DatabaseOf(const std::string& windowsPath) {
    std::string error;
    sqlany::DatabaseFileHeader header;
    if (!sqlany::ReadDatabaseFile(machine_.HostPath(windowsPath), &header, &error)) return "";
    return header.database;
  }

  // The first value `sql` gives on the database a copy's file names, through
  // the copy's own server when it is a copy of the cluster.
  std::string CopyValue(const std::string& windowsPath, const std::string& sql) {
    std::string error;
    sqlany::DatabaseFileHeader header;
    if (!sqlany::ReadDatabaseFile(machine_.HostPath(windowsPath), &header, &error)) return "(" + error + ")";
    if (header.instance.empty()) return TestEngine::Get().Value(header.database, sql).value_or("NULL");
    sqlany::ClusterCopy copy = ClusterCopyOfFile(windowsPath);
    if (!sqlany::ServeClusterCopy(copy, false, &error)) return "(" + error + ")";
    auto session = sqlany::AdminSession::Connect(copy.SocketDir(), header.database, &error);
    std::vector<sqlany::Row> rows;
    if (!session || !session->Query(sql, {}, &rows, &error)) return "(" + error + ")";
    return rows.empty() || rows[0].empty() ? "" : rows[0][0].value_or("NULL");
  }

  // The copy of the cluster a file names (an empty root when it names none).
  sqlany::ClusterCopy ClusterCopyOfFile(const std::string& windowsPath) {
    std::string error;
    sqlany::DatabaseFileHeader header;
    if (!sqlany::ReadDatabaseFile(machine_.HostPath(windowsPath), &header, &error) || header.instance.empty())
      return {};
    return sqlany::ClusterCopyOf(sqlany::HomeOfMachine(machine_.Root()), header.instance);
  }

  // Whether a count of the test engine comes to `expected` within a while
  // (a backend ends a moment after its client).
  static bool EngineReaches(const std::string& sql, const std::string& expected) {
    for (int i = 0; i < 300; ++i) {
      if (TestEngine::Get().Value("postgres", sql) == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  static constexpr const char* kBackup =
      "d:\\sqlany\\win32\\dbbackup.exe -c \"UID=dba;PWD=kvt\" -d -t -w -y -o \"D:\\temp\\backup.txt\" "
      "\"D:\\Orvane\\backup\" ";

  TestMachine machine_;
};

TEST_F(ToolsTest, DblogRecordsTheCopysLogAndRefusesBadInput) {
  const std::string file = "D:\\Orvane\\backup\\vorndat1.db";
  machine_.WriteFile(file, "");
  std::string error;
  sqlany::DatabaseFileHeader header{"vorndat1_copy", 2048, "D:\\Orvane\\database\\vornlog1.log"};
  ASSERT_TRUE(sqlany::WriteDatabaseFile(machine_.HostPath(file), header, &error)) << error;
  ASSERT_TRUE(sqlany::GrowDatabaseFile(machine_.HostPath(file), 1 << 20, &error)) << error;

  // Bad command lines change nothing.
  EXPECT_NE(0u, Run("d:\\sqlany\\win32\\dblog.exe -t \"D:\\Orvane\\backup\\vornlog1.log\""));
  EXPECT_NE(0u, Run("d:\\sqlany\\win32\\dblog.exe \"D:\\Orvane\\backup\\vorndat1.db\""));
  sqlany::DatabaseFileHeader read;
  ASSERT_TRUE(sqlany::ReadDatabaseFile(machine_.HostPath(file), &read, &error)) << error;
  EXPECT_EQ(header.logPath, read.logPath);

  EXPECT_EQ(0u, Run("d:\\sqlany\\win32\\dblog.exe -t \"D:\\Orvane\\backup\\vornlog1.log\" "
                    "\"D:\\Orvane\\backup\\vorndat1.db\""));
  ASSERT_TRUE(sqlany::ReadDatabaseFile(machine_.HostPath(file), &read, &error)) << error;
  EXPECT_EQ("D:\\Orvane\\backup\\vornlog1.log", read.logPath);
  EXPECT_EQ("vorndat1_copy", read.database);
  EXPECT_EQ(2048u, read.pageSize);

  // A foreign file is reported, not overwritten.
  machine_.WriteFile("D:\\Orvane\\backup\\other.db", "not a database");
  EXPECT_NE(0u, Run("d:\\sqlany\\win32\\dblog.exe -t \"D:\\x.log\" \"D:\\Orvane\\backup\\other.db\""));
  EXPECT_EQ("not a database", machine_.ReadFile("D:\\Orvane\\backup\\other.db"));
}

TEST_F(ToolsTest, DbdsnWritesTheDataSourceWithoutItsPasswordAndRemovesIt) {
  const std::string odbcIni = machine_.Root() + "/odbc.ini";
  EXPECT_EQ(0u, Run("d:\\sqlany\\win32\\dbdsn.exe -ws \"UpgradeDSN\" -y \"ODBC;UID=dba;PWD=s3cr;et;"
                    "DBN=UpgradeDSN;DBF=D:\\Orvane\\backup\\vorndat1.db;START=D:\\SQLANY\\win32\\dbeng7.exe;"
                    "ASTOP=YES;INT=NO;DBG=YES;DMRF=NO\" "));
  std::string ini = ReadHost(odbcIni);
  EXPECT_NE(std::string::npos, ini.find("[UpgradeDSN]"));
  EXPECT_NE(std::string::npos, ini.find("D:\\Orvane\\backup\\vorndat1.db"));
  EXPECT_NE(std::string::npos, ini.find(sqlany::kDriverName));
  EXPECT_EQ(std::string::npos, ini.find("s3cr"));
  EXPECT_EQ(std::string::npos, Console().find("s3cr"));

  EXPECT_NE(0u, Run("d:\\sqlany\\win32\\dbdsn.exe -ws -y "));  // bad: changes nothing
  EXPECT_EQ(ini, ReadHost(odbcIni));

  EXPECT_EQ(0u, Run("d:\\sqlany\\win32\\dbdsn.exe -ds \"UpgradeDSN\" -y "));
  EXPECT_EQ(std::string::npos, ReadHost(odbcIni).find("UpgradeDSN"));
  EXPECT_NE(0u, Run("d:\\sqlany\\win32\\dbdsn.exe -ds \"UpgradeDSN\" -y "));
}

// The upgrade trial logs in through the data source dbdsn writes for its
// copy. The driver manager takes a data source once it names its driver,
// and one that names no database is answered with the engine's own, the
// live one: however far dbdsn gets, over no data source or over one an
// earlier run left naming none, a data source that names its driver leads
// to the copy.
TEST_F(ToolsTest, DbdsnStoppedAfterAnyWriteLeavesNoDataSourceThatReachesTheEnginesDatabase) {
  TestDatabase live(machine_);
  TestDatabase copy(machine_, "copydsn");
  ServeByDefault(live);
  const std::string write = "d:\\sqlany\\win32\\dbdsn.exe -ws \"UpgradeDSN\" -y \"ODBC;UID=dba;PWD=" +
                            std::string(TestEngine::kDbaPassword) + ";DBN=UpgradeDSN;DBF=" + copy.File() +
                            ";START=D:\\SQLANY\\win32\\dbeng7.exe;ASTOP=YES;INT=NO;DBG=YES;DMRF=NO\" ";
  const std::string login = "DSN=UpgradeDSN;UID=dba;PWD=" + std::string(TestEngine::kDbaPassword);
  for (bool leftOver : {false, true}) {
    for (const char* value : {"UpgradeDSN", "Driver", "ASTOP", "DBF", "DBG", "DBN", "DMRF", "INT", "START", "UID"}) {
      SCOPED_TRACE(std::string("stopped after ") + value + (leftOver ? " over a data source naming no database" : ""));
      if (leftOver) svtest::AddDataSource("UpgradeDSN", {});
      machine_.SetChildFaults(std::string("kill-after:RegSetValueEx:") + value + "=1\n");
      EXPECT_NE(0u, Run(write)) << "dbdsn was not stopped";
      machine_.ClearChildFaults();
      // The login as the driver resolves it, without the driver manager's
      // cache of data sources.
      sqlany::ConnectParameters parameters = sqlany::ParseConnectString(login);
      sqlany::AddDataSourceValues("UpgradeDSN", &parameters);
      if (parameters.count("DRIVER")) {
        sqlany::ConnectTarget target;
        sqlany::ConnectFailure failure;
        EXPECT_TRUE(sqlany::ResolveTarget(parameters, &target, &failure)) << failure.message;
        EXPECT_EQ(copy.Name(), target.database);
      }
      EXPECT_EQ(0u, Run("d:\\sqlany\\win32\\dbdsn.exe -ds \"UpgradeDSN\" -y "));
    }
  }
}

TEST_F(ToolsTest, DbvalidReportsABrokenForeignKeyAndNothingOnASoundDatabase) {
  TestDatabase db(machine_);
  // The callers name the live file: give this test's database that name.
  machine_.WriteFile("D:\\orvane\\database\\vorndat1.db", machine_.ReadFile(db.File()));
  db.Exec("CREATE TABLE parent (id int PRIMARY KEY, CHECK (id > 0));"
          "CREATE TABLE child (id int PRIMARY KEY, parent_id int REFERENCES parent);"
          "INSERT INTO parent VALUES (1); INSERT INTO child VALUES (1, 1), (2, NULL);");
  const std::string report = "D:\\orvane\\database\\dbvalidate.log";
  const std::string byFile =
      "d:\\sqlany\\win32\\dbvalid.exe -c \"uid=dba;pwd=kvt;dbf=d:\\orvane\\database\\vorndat1.db\" -f "
      "-o \"D:\\orvane\\database\\dbvalidate.log\" ";
  EXPECT_EQ(0u, Run(byFile));
  EXPECT_NE(std::string::npos, machine_.ReadFile(report).find("No errors reported"));

  // A key made without checking the rows already there: an orphan the engine did not refuse.
  db.Exec("CREATE TABLE orphan (id int, parent_id int); INSERT INTO orphan VALUES (1, 7);"
          "ALTER TABLE orphan ADD CONSTRAINT orphan_parent FOREIGN KEY (parent_id) "
          "REFERENCES parent NOT VALID;");
  EXPECT_NE(0u, Run(byFile));
  std::string text = machine_.ReadFile(report);
  EXPECT_EQ(std::string::npos, text.find("No errors reported"));
  EXPECT_NE(std::string::npos, text.find("orphan_parent")) << text;

  // A run that cannot check leaves its own failure, never an earlier verdict,
  // and no password anywhere.
  db.Exec("DROP TABLE orphan");
  ASSERT_EQ(0u, Run(byFile));
  EXPECT_EQ(1u, Run("d:\\sqlany\\win32\\dbvalid.exe -c \"uid=dba;pwd=wr0ng;dbf=d:\\orvane\\database\\vorndat1.db\" "
                    "-f -o \"D:\\orvane\\database\\dbvalidate.log\" "));
  text = machine_.ReadFile(report);
  EXPECT_EQ(std::string::npos, text.find("No errors reported")) << text;
  EXPECT_NE(std::string::npos, text.find("Invalid user ID or password")) << text;
  for (const std::string& seen : {Console(), text}) {
    EXPECT_EQ(std::string::npos, seen.find("wr0ng"));
    EXPECT_EQ(std::string::npos, seen.find("kvt"));
  }
}

TEST_F(ToolsTest, DbvalidReportsADamagedIndexAndAListItCannotMake) {
  TestDatabase db(machine_);
  machine_.WriteFile("D:\\orvane\\database\\vorndat1.db", machine_.ReadFile(db.File()));
  // The index was built with a function that now answers otherwise: its
  // entries no longer match the table's rows.
  db.Exec("CREATE FUNCTION box_key(i int) RETURNS int IMMUTABLE LANGUAGE sql AS 'SELECT i';"
          "CREATE TABLE box (id int PRIMARY KEY); INSERT INTO box SELECT generate_series(1, 100);"
          "CREATE INDEX box_by_key ON box (box_key(id));"
          "CREATE OR REPLACE FUNCTION box_key(i int) RETURNS int IMMUTABLE LANGUAGE sql AS 'SELECT -i';");
  const std::string report = "D:\\orvane\\database\\dbvalidate.log";
  const std::string byFile =
      "d:\\sqlany\\win32\\dbvalid.exe -c \"uid=dba;pwd=kvt;dbf=d:\\orvane\\database\\vorndat1.db\" -f "
      "-o \"D:\\orvane\\database\\dbvalidate.log\" ";
  EXPECT_EQ(2u, Run(byFile));
  std::string text = machine_.ReadFile(report);
  EXPECT_NE(std::string::npos, text.find("Index box_by_key is damaged")) << text;
  EXPECT_EQ(std::string::npos, text.find("box_pkey")) << text;
  EXPECT_EQ(std::string::npos, text.find("No errors reported")) << text;

  // Indexes that cannot be listed are not indexes that passed.
  db.Exec("DROP INDEX box_by_key");
  ASSERT_EQ(0u, Run(byFile));
  machine_.SetChildFaults("IndexListing=5\n");
  EXPECT_EQ(2u, Run(byFile));
  machine_.ClearChildFaults();
  text = machine_.ReadFile(report);
  EXPECT_NE(std::string::npos, text.find("Indexes cannot be listed")) << text;
  EXPECT_EQ(std::string::npos, text.find("No errors reported")) << text;
}

// A file copy of a database that the engine has never read, so that damage
// written into its files is what a check reads.
class UnreadCopy {
 public:
  explicit UnreadCopy(const std::string& source, const std::string& suffix) : name_(source + suffix) {
    TestEngine& engine = TestEngine::Get();
    engine.Query("postgres", "CREATE DATABASE " + name_ + " TEMPLATE " + source + " STRATEGY FILE_COPY");
    dataDir_ = engine.Value(name_, "SHOW data_directory").value_or("");
  }
  ~UnreadCopy() { TestEngine::Get().DropDatabase(name_); }
  const std::string& Name() const { return name_; }

  // Overwrites `count` bytes of a relation's block with 0xFF, from `offset`
  // or from where `marker` stands in the block.
  void Damage(const std::string& relation, long long block, const std::string& marker, long offset,
              std::size_t count) {
    std::string file = dataDir_ + "/" +
                       TestEngine::Get().Value(name_, "SELECT pg_relation_filepath('" + relation + "')").value_or("");
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f) << file;
    std::string page(8192, '\0');
    f.seekg(block * 8192);
    f.read(page.data(), static_cast<std::streamsize>(page.size()));
    if (!marker.empty()) {
      std::size_t at = page.find(marker);
      ASSERT_NE(at, std::string::npos) << marker << " is not in block " << block;
      offset += static_cast<long>(at);
    }
    f.seekp(block * 8192 + offset);
    f.write(std::string(count, '\xff').data(), static_cast<std::streamsize>(count));
    ASSERT_TRUE(f.flush());
  }

 private:
  std::string name_, dataDir_;
};

TEST_F(ToolsTest, IntegrityCheckReadsEveryPageAndEveryValueOfEveryRange) {
  TestDatabase db(machine_);
  // About 20 blocks; one row in the middle holds a value compressed in its page.
  db.Exec("CREATE TABLE vorn.pages (id int PRIMARY KEY, body text);"
          "ALTER TABLE vorn.pages ALTER body SET STORAGE MAIN, ALTER body SET COMPRESSION pglz;"
          "INSERT INTO vorn.pages SELECT g, md5(g::text) FROM generate_series(1, 1200) g;"
          "INSERT INTO vorn.pages VALUES (0, 'marker' || repeat('abcd', 3000));"
          "INSERT INTO vorn.pages SELECT g, md5(g::text) FROM generate_series(1201, 2400) g;"
          "CREATE TABLE vorn.other (id int PRIMARY KEY); INSERT INTO vorn.other VALUES (1);");
  const long long valueBlock =
      std::stoll(db.Value("SELECT (ctid::text::point)[0]::bigint FROM vorn.pages WHERE id = 0").value_or("0"));
  ASSERT_GT(valueBlock, 4);
  auto check = [](const std::string& database, long long slice) {
    sqlany::tools::IntegrityOptions options;
    options.connections = 3;
    options.sliceBlocks = slice;
    auto connect = [&](std::string* e) {
      return sqlany::AdminSession::Connect(TestEngine::Get().SocketDir(), database, e);
    };
    std::vector<std::string> findings;
    std::string error, all;
    EXPECT_TRUE(sqlany::tools::CheckIntegrity(connect, options, &findings, &error)) << error;
    for (const auto& f : findings) all += f + "\n";
    return all;
  };
  EXPECT_EQ(check(db.Name(), 2), "") << "a sound database, read in ranges of two blocks";

  {
    // The value's compressed bytes no longer decompress; its page is sound.
    UnreadCopy copy(db.Name(), "_value");
    copy.Damage("vorn.pages", valueBlock, "marker", 8, 16);
    std::string found = check(copy.Name(), 8192);
    EXPECT_NE(found.find("Table vorn.pages cannot be read: "), std::string::npos) << found;
    EXPECT_EQ(found.find("vorn.other"), std::string::npos) << found;
  }
  {
    // Besides, a page whose header is gone; each range stands on its own.
    UnreadCopy copy(db.Name(), "_pages");
    copy.Damage("vorn.pages", valueBlock, "marker", 8, 16);
    copy.Damage("vorn.pages", 1, "", 0, 24);
    std::string found = check(copy.Name(), 2);
    EXPECT_NE(found.find("Table vorn.pages cannot be checked (blocks 0 to 1): "), std::string::npos) << found;
    const long long first = valueBlock / 2 * 2;
    EXPECT_NE(found.find("Table vorn.pages cannot be read (blocks " + std::to_string(first) + " to " +
                         std::to_string(first + 1) + "): "),
              std::string::npos)
        << found;
    EXPECT_EQ(found.find("vorn.other"), std::string::npos) << found;
  }
}

TEST_F(ToolsTest, DbbackupThenDbdsnGivesAnIndependentConnectableCopy) {
  TestDatabase db(machine_);
  ServeByDefault(db);
  // Keys, a sequence, a generated column, a view and a trigger: what the
  // copy of a database in use must carry besides its rows.
  db.Exec("CREATE TABLE voice (id int PRIMARY KEY, box text NOT NULL);"
          "CREATE TABLE note (id int REFERENCES voice); INSERT INTO voice VALUES (1, 'first');"
          "INSERT INTO note VALUES (1);"
          "CREATE TABLE counted (n serial PRIMARY KEY, twice int GENERATED ALWAYS AS (n * 2) STORED,"
          " label text CHECK (label <> ''));"
          "INSERT INTO counted (label) SELECT 'row ' || g FROM generate_series(1, 3) g;"
          "CREATE VIEW voice_boxes AS SELECT box FROM voice;"
          "CREATE FUNCTION no_empty() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
          " IF NEW.box = 'empty' THEN RAISE EXCEPTION 'empty box'; END IF; RETURN NEW; END $$;"
          "CREATE TRIGGER voice_no_empty BEFORE INSERT ON voice FOR EACH ROW EXECUTE FUNCTION no_empty();");

  // Another connection stays open on the live database through the backup.
  std::optional<OdbcSession> live;
  live.emplace();
  ASSERT_TRUE(SQL_SUCCEEDED(live->Connect(db.ConnectString()))) << live->Last().message;
  ASSERT_TRUE(live->Ok("BEGIN"));
  ASSERT_TRUE(live->Ok("UPDATE voice SET box = 'uncommitted' WHERE id = 1"));

  EXPECT_NE(0u, Run("d:\\sqlany\\win32\\dbbackup.exe -c \"UID=dba;PWD=bad\" -y \"D:\\Orvane\\backup\""));
  EXPECT_FALSE(machine_.Exists("D:\\Orvane\\backup\\vorndat1.db"));
  ASSERT_EQ(0u, Run(kBackup));
  const char* copyFile = "D:\\Orvane\\backup\\vorndat1.db";
  EXPECT_EQ("first", CopyValue(copyFile, "SELECT box FROM voice WHERE id = 1"));
  EXPECT_EQ("6", CopyValue(copyFile, "SELECT max(twice) FROM counted"));
  EXPECT_EQ("first", CopyValue(copyFile, "SELECT box FROM voice_boxes"));
  EXPECT_TRUE(live->Ok("ROLLBACK"));  // the open connection was never disturbed
  live.reset();
  EXPECT_TRUE(machine_.Exists("D:\\Orvane\\backup\\vornlog1.log"));
  EXPECT_NE(std::string::npos, machine_.ReadFile("D:\\temp\\backup.txt").find("completed"));
  EXPECT_EQ(std::string::npos, machine_.ReadFile("D:\\temp\\backup.txt").find("kvt"));

  ASSERT_EQ(0u, Run("d:\\sqlany\\win32\\dbdsn.exe -ws \"UpgradeDSN\" -y \"ODBC;UID=dba;PWD=kvt;DBN=UpgradeDSN;"
                    "DBF=D:\\Orvane\\backup\\vorndat1.db;START=D:\\SQLANY\\win32\\dbeng7.exe;ASTOP=YES;"
                    "INT=NO;DBG=YES;DMRF=NO\" "));
  {
    OdbcSession copy;
    ASSERT_TRUE(SQL_SUCCEEDED(copy.Connect("DSN=UpgradeDSN;UID=dba;PWD=kvt"))) << copy.Last().message;
    EXPECT_TRUE(copy.Ok("UPDATE voice SET box = 'changed in the copy' WHERE id = 1"));
    EXPECT_TRUE(copy.Ok("INSERT INTO voice VALUES (2, 'second')"));
    EXPECT_TRUE(copy.Ok("INSERT INTO counted (label) VALUES ('next')"));  // the copy keeps its sequences,
    EXPECT_EQ(SQL_ERROR, copy.Exec("INSERT INTO note VALUES (9)"));  // keys,
    EXPECT_EQ(SQL_ERROR, copy.Exec("INSERT INTO voice VALUES (3, 'empty')"));  // triggers
    EXPECT_EQ(SQL_ERROR, copy.Exec("INSERT INTO counted (label) VALUES ('')"));  // and checks
  }
  EXPECT_EQ("4", CopyValue(copyFile, "SELECT max(n) FROM counted WHERE label = 'next'"));
  EXPECT_EQ("first", db.Value("SELECT box FROM voice WHERE id = 1"));
  EXPECT_EQ("1", db.Value("SELECT count(*) FROM voice"));
  EXPECT_EQ("changed in the copy", CopyValue(copyFile, "SELECT box FROM voice WHERE id = 1"));

  EXPECT_EQ(0u, Run("d:\\sqlany\\win32\\dbdsn.exe -ds \"UpgradeDSN\" -y "));
  EXPECT_EQ(std::string::npos, ReadHost(machine_.Root() + "/odbc.ini").find("UpgradeDSN"));
  EXPECT_TRUE(win::DeleteFileA(copyFile));
  EXPECT_EQ("1", db.Value("SELECT count(*) FROM voice"));
}

TEST_F(ToolsTest, DbbackupSwapsToANewCopyOnlyOnceItIsMade) {
  TestDatabase db(machine_);
  ServeByDefault(db);
  db.Exec("CREATE TABLE voice (id int PRIMARY KEY, box text); INSERT INTO voice VALUES (1, 'first')");
  const char* copyFile = "D:\\Orvane\\backup\\vorndat1.db";
  ASSERT_EQ(0u, Run(kBackup));
  const std::string first = DatabaseOf(copyFile);
  ASSERT_FALSE(first.empty());
  auto copiesOfTheFolder = [&] {
    return TestEngine::Get().Value("postgres", "SELECT count(*) FROM pg_database WHERE datname LIKE '" +
                                                   first.substr(0, first.rfind('_')) + "%'");
  };
  db.Exec("UPDATE voice SET box = 'second'");

  // A run that fails while copying leaves the previous copy as it was.
  machine_.SetChildFaults("DatabaseCopy=5\n");
  EXPECT_NE(0u, Run(kBackup));
  machine_.ClearChildFaults();
  EXPECT_EQ(first, DatabaseOf(copyFile));
  EXPECT_EQ("first", TestEngine::Get().Value(first, "SELECT box FROM voice"));
  EXPECT_EQ("1", copiesOfTheFolder());

  // A read-only copy is never replaced.
  ASSERT_TRUE(win::SetFileAttributesA(copyFile, win::FILE_ATTRIBUTE_READONLY));
  EXPECT_NE(0u, Run(kBackup));
  EXPECT_EQ(first, DatabaseOf(copyFile));
  ASSERT_TRUE(win::SetFileAttributesA(copyFile, win::FILE_ATTRIBUTE_NORMAL));

  // A good run swaps to its new copy and removes the old one.
  ASSERT_EQ(0u, Run(kBackup));
  const std::string second = DatabaseOf(copyFile);
  EXPECT_NE(first, second);
  EXPECT_EQ("second", TestEngine::Get().Value(second, "SELECT box FROM voice"));
  EXPECT_EQ("1", copiesOfTheFolder());
  TestEngine::Get().DropDatabase(second);
}

// A database in use is copied with the whole cluster into a folder of the
// engine's, served by a server of its own; the live cluster gains nothing,
// and the copy goes whole with its file, never taking the live database.
TEST_F(ToolsTest, DbbackupOfADatabaseInUseIsACopyOfTheClusterWithAServerOfItsOwn) {
  TestDatabase db(machine_);
  ServeByDefault(db);
  db.Exec("CREATE TABLE voice (id int PRIMARY KEY, box text); INSERT INTO voice VALUES (1, 'first')");
  const char* copyFile = "D:\\Orvane\\backup\\vorndat1.db";
  auto liveDatabases = [] { return TestEngine::Get().Value("postgres", "SELECT count(*) FROM pg_database").value_or(""); };
  const std::string before = liveDatabases();
  OdbcSession live;
  ASSERT_TRUE(SQL_SUCCEEDED(live.Connect(db.ConnectString()))) << live.Last().message;

  ASSERT_EQ(0u, Run(kBackup)) << Console();
  const sqlany::ClusterCopy first = ClusterCopyOfFile(copyFile);
  ASSERT_FALSE(first.root.empty());
  EXPECT_EQ(db.Name(), DatabaseOf(copyFile));
  EXPECT_EQ(before, liveDatabases());
  EXPECT_EQ("first", CopyValue(copyFile, "SELECT box FROM voice"));
  // The copy's server runs as for a database thrown away after use; the
  // live engine keeps its own settings.
  const std::string settings =
      "SELECT string_agg(name || '=' || setting, ',' ORDER BY name) FROM pg_settings WHERE name IN "
      "('fsync', 'full_page_writes', 'synchronous_commit', 'wal_level', 'max_wal_senders')";
  EXPECT_EQ("fsync=off,full_page_writes=off,max_wal_senders=0,synchronous_commit=off,wal_level=minimal",
            CopyValue(copyFile, settings));
  EXPECT_EQ("replica", TestEngine::Get().Value("postgres", "SELECT current_setting('wal_level')"));
  db.Exec("UPDATE voice SET box = 'second'");
  EXPECT_EQ("first", CopyValue(copyFile, "SELECT box FROM voice"));

  // A run that fails while copying leaves the previous copy as it was.
  machine_.SetChildFaults("DatabaseCopy=5\n");
  EXPECT_NE(0u, Run(kBackup));
  machine_.ClearChildFaults();
  EXPECT_EQ(first.root, ClusterCopyOfFile(copyFile).root);
  EXPECT_EQ("first", CopyValue(copyFile, "SELECT box FROM voice"));

  // A good run swaps to its new copy; the old one's server and folder go.
  // The server's end is told by its pid: its socket goes with the folder.
  const pid_t firstServer = sqlany::ClusterCopyServerPid(first);
  ASSERT_GT(firstServer, 0);
  const pid_t firstWatcher = svtest::ParentOf(firstServer);
  ASSERT_EQ(0u, Run(kBackup)) << Console();
  const sqlany::ClusterCopy second = ClusterCopyOfFile(copyFile);
  ASSERT_FALSE(second.root.empty());
  EXPECT_NE(first.root, second.root);
  EXPECT_FALSE(std::filesystem::exists(first.root));
  EXPECT_TRUE(svtest::Ended(firstServer)) << "the old copy's server runs on";
  EXPECT_TRUE(svtest::EndsWithin(firstWatcher, std::chrono::seconds(5))) << "its watcher runs on";
  EXPECT_EQ("second", CopyValue(copyFile, "SELECT box FROM voice"));

  // Held open while connected to; then it goes whole with its file.
  {
    OdbcSession copy;
    ASSERT_TRUE(SQL_SUCCEEDED(copy.Connect(std::string("DRIVER={Adaptive Server Anywhere 7.0};UID=dba;PWD=kvt;DBF=") + copyFile)))
        << copy.Last().message;
    EXPECT_FALSE(win::DeleteFileA(copyFile));
    EXPECT_EQ(win::ERROR_SHARING_VIOLATION, win::GetLastError());
  }
  const pid_t secondServer = sqlany::ClusterCopyServerPid(second);
  ASSERT_GT(secondServer, 0);
  EXPECT_TRUE(win::DeleteFileA(copyFile));
  EXPECT_FALSE(std::filesystem::exists(second.root));
  EXPECT_TRUE(svtest::Ended(secondServer)) << "the deleted copy's server runs on";
  EXPECT_EQ("second", db.Value("SELECT box FROM voice"));

  // dberase of such a copy removes the copy, and the live database stays.
  ASSERT_EQ(0u, Run(kBackup)) << Console();
  const sqlany::ClusterCopy third = ClusterCopyOfFile(copyFile);
  ASSERT_FALSE(third.root.empty());
  EXPECT_EQ(0u, Run(std::string("d:\\sqlany\\win32\\dberase.exe -y ") + copyFile));
  EXPECT_FALSE(machine_.Exists(copyFile));
  EXPECT_FALSE(std::filesystem::exists(third.root));
  EXPECT_EQ("second", db.Value("SELECT box FROM voice"));
  EXPECT_EQ(before, liveDatabases());
}

// What runs that died leave behind: a streaming base backup of an earlier
// kind, whose WAL streamer outlived it, writing the live WAL into its copy
// and holding a WAL sender and a slot of the live engine; and a run that
// died with its claim, whose session still holds its slot. The next backup
// sweeps both and copies as ever; a copy that its file names stays.
TEST_F(ToolsTest, DbbackupSweepsWhatRunsThatDiedLeftBehind) {
  TestDatabase db(machine_);
  ServeByDefault(db);
  db.Exec("CREATE TABLE voice (id int PRIMARY KEY, box text); INSERT INTO voice VALUES (1, 'first')");
  OdbcSession live;
  ASSERT_TRUE(SQL_SUCCEEDED(live.Connect(db.ConnectString()))) << live.Last().message;
  const sqlany::EngineHome home = sqlany::HomeOfMachine(machine_.Root());
  const std::string socket = TestEngine::Get().SocketDir();

  const sqlany::ClusterCopy streamed = sqlany::ClusterCopyOf(home, "0ddba11");
  std::filesystem::create_directories(streamed.ClusterDir());
  const std::string bin = sqlany::PostgresBinDir() + "/pg_basebackup";
  const pid_t backup = ::fork();
  if (backup == 0) {
    ::execl(bin.c_str(), bin.c_str(), "-h", socket.c_str(), "-U", sqlany::kAdminRole, "-D",
            streamed.ClusterDir().c_str(), "-X", "stream", "--max-rate=32", "--no-sync", "--no-manifest",
            "--no-password", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(backup, 0);
  ASSERT_TRUE(EngineReaches("SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'", "1"));
  ::kill(backup, SIGKILL);
  ::waitpid(backup, nullptr, 0);
  const std::vector<pid_t> strays = svtest::ProcessesNaming(streamed.root);
  ASSERT_EQ(strays.size(), 1u) << "the streamer outlives its base backup";

  const sqlany::ClusterCopy claimed = sqlany::ClusterCopyOf(home, "0dead");
  std::filesystem::create_directories(claimed.ClusterDir());
  std::ofstream(claimed.ClaimFile()).put('\n');
  std::string error;
  auto holder = sqlany::AdminSession::Connect(socket, "postgres", &error, claimed.BaseBackupTag());
  ASSERT_TRUE(holder && holder->Query("SELECT pg_create_physical_replication_slot($1, true, true)",
                                      {claimed.BaseBackupTag()}, nullptr, &error))
      << error;

  ASSERT_EQ(0u, Run(kBackup)) << Console();
  for (pid_t pid : strays) EXPECT_TRUE(svtest::Ended(pid)) << "the streamer runs on";
  EXPECT_FALSE(std::filesystem::exists(streamed.root));
  EXPECT_FALSE(std::filesystem::exists(claimed.root));
  EXPECT_FALSE(std::filesystem::exists(claimed.ClaimFile()));
  EXPECT_FALSE(holder->Query("SELECT 1", {}, nullptr, &error)) << "the dead run's session holds on";
  EXPECT_TRUE(EngineReaches("SELECT count(*) FROM pg_stat_replication", "0")) << "a WAL sender is held";
  EXPECT_TRUE(EngineReaches("SELECT count(*) FROM pg_replication_slots", "0")) << "a slot is held";

  const char* copyFile = "D:\\Orvane\\backup\\vorndat1.db";
  const sqlany::ClusterCopy made = ClusterCopyOfFile(copyFile);
  auto leftInTheEngineFolder = [&] {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(home.root))
      if (entry.path().filename().string().rfind("copy-", 0) == 0) names += entry.path().string() + " ";
    return names;
  };
  EXPECT_EQ(leftInTheEngineFolder(), made.root + " ");
  EXPECT_EQ("first", CopyValue(copyFile, "SELECT box FROM voice"));
  // Deleting another database file sweeps again; the copy its file names stays.
  machine_.WriteFile("D:\\Orvane\\backup\\Backupvorndat1.db", machine_.ReadFile(db.File()));
  EXPECT_TRUE(win::DeleteFileA("D:\\Orvane\\backup\\Backupvorndat1.db"));
  EXPECT_EQ(leftInTheEngineFolder(), made.root + " ");
  EXPECT_EQ("first", CopyValue(copyFile, "SELECT box FROM voice"));
  EXPECT_TRUE(win::DeleteFileA(copyFile));
}

// A copy's server that a connection with ASTOP=YES started stops once its
// last connection has gone, and not between a connection closed and one
// opened at once; the copy stays for a later connection. One started
// without it serves until the copy goes, or its watcher ends.
TEST_F(ToolsTest, ACopysServerStartedWithAstopStopsWhenItsLastConnectionHasGone) {
  TestDatabase db(machine_);
  ServeByDefault(db);
  db.Exec("CREATE TABLE voice (id int PRIMARY KEY, box text); INSERT INTO voice VALUES (1, 'first')");
  OdbcSession live;
  ASSERT_TRUE(SQL_SUCCEEDED(live.Connect(db.ConnectString()))) << live.Last().message;
  ASSERT_EQ(0u, Run(kBackup)) << Console();
  const char* copyFile = "D:\\Orvane\\backup\\vorndat1.db";
  const sqlany::ClusterCopy copy = ClusterCopyOfFile(copyFile);
  auto connect = [&](OdbcSession& session, const char* astop) {
    return SQL_SUCCEEDED(session.Connect(std::string("DRIVER={Adaptive Server Anywhere 7.0};UID=dba;PWD=kvt;DBF=") +
                                         copyFile + ";ASTOP=" + astop));
  };

  pid_t server = 0;
  {
    OdbcSession session;
    ASSERT_TRUE(connect(session, "NO")) << session.Last().message;
    server = sqlany::ClusterCopyServerPid(copy);
  }
  ASSERT_GT(server, 0);
  std::this_thread::sleep_for(sqlany::kIdleGrace + sqlany::kRequestGrace + std::chrono::seconds(2));
  EXPECT_FALSE(svtest::Ended(server)) << "a server started without ASTOP stopped";
  const pid_t watcher = svtest::ParentOf(server);
  ASSERT_EQ(svtest::ChildrenRunning(watcher, "postgres"), std::vector<pid_t>{server});
  ::kill(watcher, SIGKILL);
  EXPECT_TRUE(svtest::EndsWithin(server, std::chrono::seconds(20))) << "the server outlived its watcher";

  {
    OdbcSession first;
    ASSERT_TRUE(connect(first, "YES")) << first.Last().message;
    server = sqlany::ClusterCopyServerPid(copy);
    OdbcSession second;
    ASSERT_TRUE(connect(second, "YES")) << second.Last().message;
  }
  {
    OdbcSession again;
    ASSERT_TRUE(connect(again, "YES")) << again.Last().message;
    EXPECT_EQ(again.Value("SELECT box FROM voice"), "first");
    EXPECT_EQ(sqlany::ClusterCopyServerPid(copy), server) << "a connection opened at once met a new server";
  }
  const pid_t autoWatcher = svtest::ParentOf(server);
  EXPECT_TRUE(svtest::EndsWithin(server, std::chrono::seconds(20))) << "the server outlived its last connection";
  EXPECT_TRUE(svtest::EndsWithin(autoWatcher, std::chrono::seconds(5))) << "its watcher runs on";
  ASSERT_TRUE(std::filesystem::exists(copy.ClusterDir())) << "the copy goes only with its file";
  {
    OdbcSession later;
    ASSERT_TRUE(connect(later, "YES")) << later.Last().message;
    EXPECT_EQ(later.Value("SELECT box FROM voice"), "first");
    server = sqlany::ClusterCopyServerPid(copy);
  }
  EXPECT_TRUE(win::DeleteFileA(copyFile));
  EXPECT_FALSE(std::filesystem::exists(copy.root));
  EXPECT_TRUE(svtest::Ended(server));
}

TEST_F(ToolsTest, DbinitMakesADatabaseThatDbupgradAndDbisqlcUseAndDberaseRemoves) {
  TestEngine& engine = TestEngine::Get();
  engine.Attach(machine_);
  // DBPath and DBFileName are the installer's values; the database takes the file's name.
  const std::string name = "tools_init_" + std::to_string(::getpid());
  const std::string fileWin = "D:\\Orvane\\database\\" + name + ".db";
  const std::string init = "d:\\sqlany\\win32\\dbinit.exe -i -j  -q -p 4096 D:\\Orvane\\database\\" + name +
                           ".db -t D:\\Orvane\\database\\vornlog1.log";
  auto databases = [&] {
    return engine.Value("postgres", "SELECT count(*) FROM pg_database WHERE datname = '" + name + "'");
  };

  EXPECT_NE(0u, Run("d:\\sqlany\\win32\\dbinit.exe -i -j  -q -p 3000 " + fileWin));  // bad page size
  EXPECT_EQ("0", databases());
  EXPECT_FALSE(machine_.Exists(fileWin));

  ASSERT_EQ(0u, Run(init));
  EXPECT_EQ("1", databases());
  EXPECT_TRUE(machine_.Exists("D:\\Orvane\\database\\vornlog1.log"));
  std::string error;
  sqlany::DatabaseFileHeader header;
  ASSERT_TRUE(sqlany::ReadDatabaseFile(machine_.HostPath(fileWin), &header, &error)) << error;
  EXPECT_EQ(name, header.database);
  EXPECT_EQ(4096u, header.pageSize);
  EXPECT_EQ("D:\\Orvane\\database\\vornlog1.log", header.logPath);
  EXPECT_NE(0u, Run(init));  // never over an existing database

  EXPECT_NE(0u, Run("dbupgrad.exe -i -j -q -c \"uid=dba;pwd=nope;dbf=D:\\Orvane\\database\\" + name + ".db\" "));
  EXPECT_EQ(std::nullopt, engine.Value(name, "SELECT current_setting('sqlany.file_format', true)"));
  EXPECT_EQ(0u, Run("dbupgrad.exe -i -j -q -c \"uid=dba;pwd=kvt;dbf=D:\\Orvane\\database\\" + name + ".db\" "));
  EXPECT_EQ("7", engine.Value(name, "SELECT current_setting('sqlany.file_format', true)"));

  // The checkpoint goes to the database the engine serves to logins naming none.
  const std::string state = sqlany::HomeOfMachine(machine_.Root()).StateFile();
  sqlany::EngineState running;
  ASSERT_TRUE(sqlany::ReadEngineState(state, &running));
  running.database = name;
  ASSERT_TRUE(sqlany::WriteEngineState(state, running));
  EXPECT_EQ(0u, Run("d:\\sqlany\\win32\\dbisqlc.exe -q -c \"UID=dba;PWD=kvt\" checkpoint checkpoint "));
  EXPECT_NE(0u, Run("d:\\sqlany\\win32\\dbisqlc.exe -q -c \"UID=dba;PWD=kvt\" drop database x"));
  EXPECT_NE(0u, Run("d:\\sqlany\\win32\\dbisqlc.exe -q -c \"UID=dba;PWD=bad\" checkpoint checkpoint "));

  machine_.WriteFile("D:\\Orvane\\database\\foreign.db", "some other file");
  EXPECT_NE(0u, Run("d:\\sqlany\\win32\\dberase.exe -q -y D:\\Orvane\\database\\foreign.db"));
  EXPECT_TRUE(machine_.Exists("D:\\Orvane\\database\\foreign.db"));
  EXPECT_EQ(0u, Run("d:\\sqlany\\win32\\dberase.exe -q -y D:\\Orvane\\database\\" + name + ".db"));
  EXPECT_EQ("0", databases());
  EXPECT_FALSE(machine_.Exists(fileWin));
  EXPECT_FALSE(machine_.Exists("D:\\Orvane\\database\\vornlog1.log"));
  EXPECT_EQ(std::string::npos, Console().find("kvt"));
}

}  // namespace
