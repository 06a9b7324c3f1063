// "svmachine database": the demo server's product database made with the
// engine tools against its real engine, and the reader of schema scripts.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "build_program.h"
#include "engine_home.h"
#include "machine_database.h"
#include "machine_engine.h"
#include "schema_script.h"
#include "schemora/database_login.h"
#include "tabulor.h"
#include "tabulor/stored_login.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/clock.h"
#include "win/machine.h"
#include "win/secrets.h"
#include "win/services.h"
#include "win/text.h"
#include "../../standin/sqlany/tests/odbc_session.h"

namespace {

namespace fs = std::filesystem;
using sqlany_test::OdbcSession;
using svtest::TestMachine;

constexpr const char16_t* kService = u"ASANYs_SVDEMO01_SQLANY";
constexpr const char* kDatabaseFile = "D:\\Orvane\\database\\vorndat1.db";
constexpr const char* kLogFile = "D:\\Orvane\\database\\vornlog1.log";

std::string ReleaseSchema() { return svtest::SourceDir() + "/machines/schemas/03.03.06.02.sql"; }

// ------------------------------------------------------------ the script reader

struct SplitCase {
  const char* name;
  const char* script;
  std::vector<std::pair<int, std::string>> statements;  // first line, text
  const char* error;                                     // part of the message, or null
};

const SplitCase kSplitCases[] = {
    {"go lines in any case and blanks end statements",
     "CREATE TABLE a (x int)\ngo\n\n  insert a values (1)\n  GO  \nDELETE a\r\nGo\r\n",
     {{1, "CREATE TABLE a (x int)"}, {4, "  insert a values (1)"}, {6, "DELETE a"}},
     nullptr},
    {"a leading comment keeps the statement's first line; comment-only blocks are skipped",
     "/* header\n   go\n*/\ngo\n-- note\nSELECT 1\ngo\n",
     {{6, "-- note\nSELECT 1"}},
     nullptr},
    {"go inside quoted text or a body ends nothing",
     "insert t values ('a\ngo\nb')\ngo\nCREATE FUNCTION f() RETURNS int AS $body$\ngo\n$body$\ngo\n",
     {{1, "insert t values ('a\ngo\nb')"}, {5, "CREATE FUNCTION f() RETURNS int AS $body$\ngo\n$body$"}},
     nullptr},
    {"words that begin with go are not go lines", "SELECT 1\ngoto x\ngone\ngo\n",
     {{1, "SELECT 1\ngoto x\ngone"}}, nullptr},
    {"a doubled quote stays inside the text", "insert t values ('it''s\ngo')\ngo\n",
     {{1, "insert t values ('it''s\ngo')"}}, nullptr},
    {"text after the last go line", "SELECT 1\ngo\n\nSELECT 2\n", {}, "line 4: the statement"},
    {"a comment never closed", "SELECT 1\ngo\n/* open\ngo\n", {}, "line 3: the comment"},
    {"quoted text never closed", "SELECT 'x\ngo\n", {}, "line 1: the quoted text"},
};

TEST(SchemaScript, SplitsAtGoLinesAndNamesTheLineOfWhatIsLeftOpen) {
  for (const auto& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    std::vector<svtool::ScriptStatement> statements;
    std::string error;
    bool ok = svtool::SplitSchemaScript(c.script, &statements, &error);
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(statements.size(), c.statements.size());
    for (std::size_t i = 0; i < statements.size(); ++i) {
      EXPECT_EQ(statements[i].line, c.statements[i].first);
      EXPECT_EQ(statements[i].text, c.statements[i].second);
    }
  }
}

TEST(SchemaScript, SetUserNamesTheLoginOfWhatFollows) {
  struct Case {
    const char* text;
    std::optional<std::string> login;
  } cases[] = {
      {"SETUSER vxss", std::string("vxss")},
      {"/* the security login's tables */\nsetuser \"vxss\"", std::string("vxss")},
      {"SETUSER", std::string()},
      {"SETUSER vxss vorn", std::nullopt},
      {"SELECT 'SETUSER vxss'", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(svtool::SetUserOf({1, c.text}), c.login) << c.text;
}

// ------------------------------------------------------------ the verb

TEST(MachineDatabaseRequest, NamesTheChainOfARelease) {
  svtool::DatabaseRequest request;
  std::string error;
  ASSERT_TRUE(svtool::ParseDatabaseRequest({"03.03.06.01", "--population", "20", "--faults", "admin-at-40,orphan-rows"},
                                           &request, &error))
      << error;
  EXPECT_EQ(request.release, "03.03.06.01");
  ASSERT_EQ(request.files.size(), 4u);
  EXPECT_EQ(fs::path(request.files.back()).filename(), "03.03.06.00.sql");
  EXPECT_EQ(request.population, 20);
  EXPECT_EQ(request.faults, (std::vector<std::string>{"admin-at-40", "orphan-rows"}));

  // A file of the ledger's folder makes its own release; any other runs alone.
  ASSERT_TRUE(svtool::ParseDatabaseRequest({ReleaseSchema()}, &request, &error)) << error;
  EXPECT_EQ(request.release, "03.03.06.02");
  EXPECT_EQ(request.files.size(), 5u);
  TestMachine machine;
  std::ofstream(machine.Root() + "/alone.sql") << "SELECT 1\ngo\n";
  ASSERT_TRUE(svtool::ParseDatabaseRequest({machine.Root() + "/alone.sql"}, &request, &error)) << error;
  EXPECT_EQ(request.release, "");
  EXPECT_EQ(request.files, (std::vector<std::string>{machine.Root() + "/alone.sql"}));
  // Beside a README that is no ledger's, a script still runs alone; a
  // folder whose README carries the releases' section is read as a ledger.
  std::ofstream(machine.Root() + "/README.md") << "# Notes\n\n| group | release | baseline |\n";
  ASSERT_TRUE(svtool::ParseDatabaseRequest({machine.Root() + "/alone.sql"}, &request, &error)) << error;
  EXPECT_EQ(request.files, (std::vector<std::string>{machine.Root() + "/alone.sql"}));
  std::ofstream(machine.Root() + "/README.md") << "# Notes\n\n## Releases and their baselines\n\nnone yet\n";
  EXPECT_FALSE(svtool::ParseDatabaseRequest({machine.Root() + "/alone.sql"}, &request, &error));
  EXPECT_NE(error.find("the table must list the ladder's releases"), std::string::npos) << error;

  struct Bad {
    std::vector<std::string> args;
    const char* message;
  } bad[] = {
      {{}, "name a release"},
      {{"03.05.00.00"}, "knows no release 03.05.00.00"},
      {{"03.03.06.02", "--population", "0"}, "above 0"},
      {{"03.03.06.02", "--population", "12x"}, "above 0"},
      {{"03.03.06.02", "--faults", "admin-at-40,bogus"}, "no fault overlay is named \"bogus\""},
      {{"03.03.06.02", "04.04.04.02"}, "unexpected \"04.04.04.02\""},
      {{"03.03.06.02", "--verbose"}, "unexpected \"--verbose\""},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(svtool::ParseDatabaseRequest(b.args, &request, &error));
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
  }
}

TEST(MachineDatabaseCommandLines, AreTheInstallsByteForByte) {
  EXPECT_EQ(svtool::DbinitCommandLine("D:\\Orvane\\database", "vorndat1.db", 4096),
            "d:\\sqlany\\win32\\dbinit.exe -i -j  -q -p 4096 D:\\Orvane\\database\\vorndat1.db "
            "-t D:\\Orvane\\database\\vornlog1.log");
  EXPECT_EQ(svtool::DberaseCommandLine("D:\\Orvane\\database", "vorndat1.db"),
            "d:\\sqlany\\win32\\dberase.exe -q -y D:\\Orvane\\database\\vorndat1.db");
}

using Outcome = svtest::ProgramRun;

// svmachine <verb> <args> on the machine of SV_MACHINE (the test's).
Outcome Svmachine(const std::string& verb, std::vector<std::string> args) {
  args.insert(args.begin(), verb);
  return svtest::RunBuildProgram("svmachine", args);
}

Outcome MakeDatabase(const std::string& script) { return Svmachine("database", {script}); }

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

win::DWORD ServiceState() { return svtest::TestMachine::ServiceState(kService); }

bool ControlEngine(bool start) {
  win::SC_HANDLE manager = win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_CONNECT);
  win::SC_HANDLE service = win::OpenServiceW(manager, kService, win::SERVICE_START | win::SERVICE_STOP);
  win::SERVICE_STATUS status{};
  bool sent = start ? win::StartServiceW(service, 0, nullptr)
                    : win::ControlService(service, win::SERVICE_CONTROL_STOP, &status);
  win::CloseServiceHandle(service);
  win::CloseServiceHandle(manager);
  win::DWORD wanted = start ? win::SERVICE_RUNNING : win::SERVICE_STOPPED;
  for (int i = 0; sent && i < 600 && ServiceState() != wanted; ++i) win::Sleep(50);
  return sent && ServiceState() == wanted;
}

// Stops the engine whatever the test's outcome, so no server outlives it.
struct StopAtEnd {
  ~StopAtEnd() {
    if (ServiceState() != win::SERVICE_STOPPED) ControlEngine(false);
  }
};

std::string Connect(const std::string& user, const std::string& password) {
  std::string pwd;
  for (char c : password) pwd += c == '}' ? std::string("}}") : std::string(1, c);
  return "DRIVER={Adaptive Server Anywhere 7.0};UID=" + user + ";PWD={" + pwd + "};DBF=" + kDatabaseFile;
}

class MachineDatabase : public ::testing::Test {
 protected:
  void SetUp() override { svtest::UseOdbcOf(machine_); }

  void ExpectEngineStopped() const {
    EXPECT_EQ(ServiceState(), win::SERVICE_STOPPED);
    EXPECT_FALSE(fs::exists(machine_.Root() + "/engine/state.ini"));
  }
  // Whatever a person or a log could read after the verb.
  std::string Readable(const std::vector<Outcome>& runs) const {
    std::string all =
        ReadHost(machine_.Root() + "/run/console.log") + ReadHost(machine_.Root() + "/engine/server.log");
    for (const auto& r : runs) all += r.out;
    return all;
  }
  std::string WriteScript(const std::string& name, const std::string& text) const {
    std::string path = machine_.Root() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  TestMachine machine_{"demo"};
};

// One machine for the whole story: its engine's first start makes its
// cluster, which is what takes time.
TEST_F(MachineDatabase, MakesTheInstalledDatabaseAndUndoesAFailedRun) {
  StopAtEnd stop;
  ASSERT_FALSE(machine_.Exists(kDatabaseFile)) << "the fixture comes without its database";

  // A tool that fails is named with what it printed.
  const std::string pageSize = "Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Database]\r\n\"DBPageSize\"=dword:";
  machine_.ImportReg(pageSize + "00000bb8\r\n");  // 3000
  Outcome refused = MakeDatabase(ReleaseSchema());
  EXPECT_EQ(refused.exit, 1);
  EXPECT_NE(refused.out.find("dbinit.exe failed (exit code 1): dbinit: page size must be"), std::string::npos)
      << refused.out;
  ExpectEngineStopped();
  machine_.ImportReg(pageSize + "00001000\r\n");

  // A failing statement is named by its line; the run leaves nothing behind.
  const std::string bad = WriteScript("bad.sql",
                                      "CREATE TABLE vorn.First (a integer)\n"
                                      "go\n"
                                      "/* a row */\n"
                                      "insert vorn.First values (1)\n"
                                      "go\n"
                                      "\n"
                                      "insert vorn.Missing values (1)\n"
                                      "go\n"
                                      "CREATE TABLE vorn.Never (a integer)\n"
                                      "go\n");
  Outcome failed = MakeDatabase(bad);
  EXPECT_EQ(failed.exit, 1);
  EXPECT_NE(failed.out.find("bad.sql: line 7: "), std::string::npos) << failed.out;
  EXPECT_NE(failed.out.find("-141"), std::string::npos) << "the engine's code of a missing table: " << failed.out;
  EXPECT_NE(failed.out.find("erased again"), std::string::npos) << failed.out;
  ExpectEngineStopped();
  EXPECT_FALSE(machine_.Exists(kDatabaseFile));
  EXPECT_FALSE(machine_.Exists(kLogFile));

  // The release's schema, with passwords that a careless connection string
  // or statement would break on.
  const std::string dbaPassword = "n3w;pw}d'x", ownerPassword = "own'er;}";
  ASSERT_EQ(win::SetSecret(kDatabaseLogins[kEngineAdminLogin].passwordSetting, win::FromUtf8(dbaPassword)), 0u);
  ASSERT_EQ(win::SetSecret(kDatabaseLogins[kSchemaOwnerLogin].passwordSetting, win::FromUtf8(ownerPassword)), 0u);
  Outcome made = MakeDatabase(ReleaseSchema());
  ASSERT_EQ(made.exit, 0) << made.out;
  EXPECT_NE(made.out.find("product database D:\\Orvane\\database\\vorndat1.db made"), std::string::npos) << made.out;
  EXPECT_TRUE(machine_.Exists(kDatabaseFile));
  EXPECT_TRUE(machine_.Exists(kLogFile));
  EXPECT_NE(machine_.ReadFile(kDatabaseFile).find("page_size=4096"), std::string::npos);
  ExpectEngineStopped();

  ASSERT_TRUE(ControlEngine(true));
  {
    OdbcSession factory;
    EXPECT_EQ(factory.Connect(Connect("dba", "kvt")), SQL_ERROR) << "the factory password is replaced";
    OdbcSession dba;
    ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(Connect("dba", dbaPassword)))) << dba.Last().message;
    // Every table belongs to vorn and holds the release's rows; the failed run's table is gone.
    auto tables = dba.Rows("SELECT t.table_name, u.user_name, t.count FROM sys.systable t "
                           "JOIN sys.sysuserperm u ON u.user_id = t.creator ORDER BY t.table_name");
    std::map<std::string, std::string> counts;
    for (const auto& row : tables) {
      bool security = *row[0] == "qmenctype" || *row[0] == "qmmasterkey";
      EXPECT_EQ(row[1], security ? "vxss" : "vorn") << *row[0];
      counts[*row[0]] = *row[2];
    }
    EXPECT_EQ(counts.count("first"), 0u);
    EXPECT_EQ(counts["qmcos"], "6");
    EXPECT_NE(counts["qmcounter"], "0");
    EXPECT_EQ(dba.Value("SELECT UserType FROM vorn.QMMBoxUser WHERE UserID = 0x20e2b463f919cf11abfd0020af3dfd34"),
              "1024");

    OdbcSession vorn;
    ASSERT_TRUE(SQL_SUCCEEDED(vorn.Connect(Connect("vorn", ownerPassword)))) << vorn.Last().message;
    EXPECT_EQ(vorn.Value("SELECT MailBoxID FROM QMMBoxUser WHERE MailBoxNum = '9999'"), "11");
    EXPECT_EQ(vorn.Exec("insert vorn.QMMBoxUser (MailBoxID, UserID, COSID) values (99, 0x01, 77)"), SQL_ERROR);
    EXPECT_EQ(vorn.Last().native, -194) << "the mailbox's class of service is a foreign key";
  }
  ASSERT_TRUE(ControlEngine(false));

  // A database that is no longer new is never touched again.
  std::string header = machine_.ReadFile(kDatabaseFile);
  Outcome again = MakeDatabase(ReleaseSchema());
  EXPECT_EQ(again.exit, 1) << again.out;
  EXPECT_NE(again.out.find("erase it first"), std::string::npos) << again.out;
  EXPECT_EQ(machine_.ReadFile(kDatabaseFile), header);
  ExpectEngineStopped();

  std::string readable = Readable({refused, failed, made, again});
  for (const std::string& secret : {dbaPassword, ownerPassword, std::string("kvt")})
    EXPECT_EQ(readable.find(secret), std::string::npos) << "a password shows: " << secret;
}

// A release by name with a population and faults: the logins of the
// install with their privileges, the logins stored for tabulor, and the
// fingerprint verb on the result.
TEST_F(MachineDatabase, MakesAReleaseWithItsLoginsPopulationAndFaults) {
  StopAtEnd stop;
  Outcome made = Svmachine("database", {"04.04.04.02", "--population", "150", "--faults",
                                        "admin-at-40,reserved-13-taken"});
  ASSERT_EQ(made.exit, 0) << made.out;
  EXPECT_NE(made.out.find("made with the engine tools at release 04.04.04.02: "), std::string::npos) << made.out;
  EXPECT_NE(made.out.find("population: 150 mailboxes in "), std::string::npos) << made.out;
  EXPECT_NE(made.out.find("faults laid: admin-at-40 reserved-13-taken"), std::string::npos) << made.out;
  ExpectEngineStopped();
  EXPECT_GT(fs::file_size(machine_.HostPath(kDatabaseFile)), 10u * 1024 * 1024)
      << "the file is as large as the database";

  // Stored as the install stores them, for tabulor to read by role.
  char16_t user[kStoredLoginChars] = {}, password[kStoredLoginChars] = {};
  ASSERT_EQ(VXdb_GetLogin(u"zeph", user, password), 0);
  EXPECT_EQ(std::u16string(user), u"vorn");
  EXPECT_EQ(std::u16string(password), u"_tqx41");
  ASSERT_EQ(VXdb_GetLogin(u"sa", user, password), 0);
  EXPECT_EQ(std::u16string(password), u"_jub24") << "row 10, never the factory one";

  Outcome saved = Svmachine("fingerprint", {});
  ASSERT_EQ(saved.exit, 0) << saved.out;
  EXPECT_NE(saved.out.find("row vorn.qmmboxuser(13): "), std::string::npos);
  std::string savedFile = WriteScript("saved.txt", saved.out);
  Outcome same = Svmachine("fingerprint", {"--compare", savedFile});
  EXPECT_EQ(same.exit, 0) << same.out;
  EXPECT_NE(same.out.find("no difference"), std::string::npos) << same.out;

  ASSERT_TRUE(ControlEngine(true));
  {
    OdbcSession vorn;
    ASSERT_TRUE(SQL_SUCCEEDED(vorn.Connect(Connect("vorn", "_tqx41")))) << vorn.Last().message;
    EXPECT_EQ(vorn.Value("SELECT UserType FROM QMMBoxUser WHERE MailBoxID = 40"), "1024");
    EXPECT_EQ(vorn.Value("SELECT MailBoxNum FROM QMMBoxUser WHERE MailBoxID = 41"), "010101");
    EXPECT_EQ(vorn.Value("SELECT count(*) FROM QMMBoxUser WHERE MailBoxID > 100"), "150");
    EXPECT_TRUE(vorn.Ok("UPDATE QMCounter SET Counter = 7 WHERE CounterID = 3"));
    // A login with the select privilege only reads.
    OdbcSession admin;
    ASSERT_TRUE(SQL_SUCCEEDED(admin.Connect(Connect("sysadmin", "_kel__")))) << admin.Last().message;
    EXPECT_EQ(admin.Value("SELECT count(*) FROM vorn.QMCOS"), "6");
    EXPECT_EQ(admin.Exec("UPDATE vorn.QMCOS SET Counter = 0"), SQL_ERROR);
    OdbcSession security;
    EXPECT_TRUE(SQL_SUCCEEDED(security.Connect(Connect("vxss", "_lom38")))) << security.Last().message;
    EXPECT_EQ(security.Value("SELECT count(*) FROM vxss.QMMasterKey WHERE Type = 'Latest'"), "0");
  }
  ASSERT_TRUE(ControlEngine(false));
  Outcome changed = Svmachine("fingerprint", {"--compare", savedFile});
  EXPECT_EQ(changed.exit, 3) << changed.out;
  EXPECT_NE(changed.out.find("1 difference between"), std::string::npos) << changed.out;
  EXPECT_NE(changed.out.find("~ row vorn.qmcounter(3)\n      - counter=250,"), std::string::npos) << changed.out;
  ExpectEngineStopped();
}

// The engine as a person starts it from a shell, which no service knows of;
// ended (and waited for) with the test.
class DirectEngine {
 public:
  DirectEngine() {
    std::string program = svtest::BuildDir() + "/bin/dbsrv7";
    std::string option = "-hvASANYs_SVDEMO01_SQLANY";
    char* argv[] = {program.data(), option.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = 0;
  }
  ~DirectEngine() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  pid_t Pid() const { return pid_; }
  // The state the engine publishes ("" status when there is none).
  static sqlany::EngineState State() {
    sqlany::EngineState state;
    if (!sqlany::ReadEngineState(sqlany::HomeOfMachine(win::MachineRoot()).StateFile(), &state)) state.status = "";
    return state;
  }
  bool WaitUntilServing() const {
    for (int i = 0; pid_ > 0 && i < 1200; ++i) {
      if (State().status == "running") return true;
      win::Sleep(50);
    }
    return false;
  }

 private:
  pid_t pid_ = 0;
};

// An engine that serves already is used as it is and left serving: the
// verbs start and stop the service only when no engine serves.
TEST_F(MachineDatabase, TheVerbsUseAnEngineThatServesAndLeaveItServing) {
  StopAtEnd stop;
  DirectEngine engine;
  ASSERT_TRUE(engine.WaitUntilServing()) << ReadHost(machine_.Root() + "/run/console.log");
  auto expectStillServing = [&] {
    EXPECT_EQ(ServiceState(), win::SERVICE_STOPPED) << "the service was never started";
    sqlany::EngineState state = DirectEngine::State();
    EXPECT_EQ(state.status, "running");
    EXPECT_EQ(state.pid, engine.Pid()) << "the engine that served still publishes itself";
  };

  Outcome made = MakeDatabase(WriteScript("small.sql", "CREATE TABLE vorn.Small (a integer PRIMARY KEY)\ngo\n"));
  ASSERT_EQ(made.exit, 0) << made.out;
  expectStillServing();
  {
    OdbcSession vorn;
    ASSERT_TRUE(SQL_SUCCEEDED(vorn.Connect(Connect("vorn", "_tqx41")))) << vorn.Last().message;
    EXPECT_EQ(vorn.Value("SELECT count(*) FROM vorn.Small"), "0") << "made on the engine that serves";
  }
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    Outcome printed = Svmachine("fingerprint", {});
    EXPECT_EQ(printed.exit, 0) << printed.out;
    EXPECT_NE(printed.out.find("table vorn.small\n"), std::string::npos) << printed.out;
    expectStillServing();
  }

  // Without an engine the verb starts the service and stops it again (the
  // database verb does the same in the tests before).
  ::kill(engine.Pid(), SIGTERM);
  for (int i = 0; i < 1200 && fs::exists(machine_.Root() + "/engine/state.ini"); ++i) win::Sleep(50);
  Outcome alone = Svmachine("fingerprint", {});
  EXPECT_EQ(alone.exit, 0) << alone.out;
  EXPECT_NE(alone.out.find("table vorn.small\n"), std::string::npos) << alone.out;
  ExpectEngineStopped();
}

// An engine its service runs already is used as it is and left running:
// the verbs stop only a service they started.
TEST_F(MachineDatabase, TheVerbsUseTheRunningEngineServiceAndLeaveItRunning) {
  StopAtEnd stop;
  ASSERT_TRUE(ControlEngine(true));
  const sqlany::EngineState serving = DirectEngine::State();
  ASSERT_EQ(serving.status, "running");
  auto expectStillRunning = [&] {
    EXPECT_EQ(ServiceState(), win::SERVICE_RUNNING);
    EXPECT_EQ(DirectEngine::State().pid, serving.pid) << "the engine the service started still serves";
  };

  Outcome made = MakeDatabase(WriteScript("small.sql", "CREATE TABLE vorn.Small (a integer PRIMARY KEY)\ngo\n"));
  ASSERT_EQ(made.exit, 0) << made.out;
  expectStillRunning();
  Outcome printed = Svmachine("fingerprint", {});
  EXPECT_EQ(printed.exit, 0) << printed.out;
  EXPECT_NE(printed.out.find("table vorn.small\n"), std::string::npos) << printed.out;
  expectStillRunning();
  OdbcSession vorn;
  ASSERT_TRUE(SQL_SUCCEEDED(vorn.Connect(Connect("vorn", "_tqx41")))) << vorn.Last().message;
  EXPECT_EQ(vorn.Value("SELECT count(*) FROM vorn.Small"), "0") << "made on the engine that runs";
}

// The verbs reach the service itself only while its engine does not answer
// yet; then a service found running is not theirs to stop either.
TEST_F(MachineDatabase, AnEngineServiceFoundRunningIsLeftRunning) {
  StopAtEnd stop;
  ASSERT_TRUE(ControlEngine(true));
  const sqlany::EngineState serving = DirectEngine::State();
  std::string error;
  {
    svtool::EngineService service(win::ToUtf8(kService));
    ASSERT_TRUE(service.StartUnlessRunning(&error)) << error;
    EXPECT_TRUE(service.Stop(&error)) << error;
  }
  EXPECT_EQ(ServiceState(), win::SERVICE_RUNNING);
  EXPECT_EQ(DirectEngine::State().pid, serving.pid) << "the engine the service started still serves";
}

TEST_F(MachineDatabase, RefusesBeforeStartingTheEngine) {
  // A script that does not parse, and a machine without a database configuration.
  Outcome open =
      MakeDatabase(WriteScript("open.sql", "CREATE TABLE vorn.T (a integer)\ngo\ninsert vorn.T values (1)\n"));
  EXPECT_EQ(open.exit, 1);
  EXPECT_NE(open.out.find("open.sql: line 3: "), std::string::npos) << open.out;
  Outcome missing = MakeDatabase(machine_.Root() + "/none.sql");
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.out.find("cannot read the schema script"), std::string::npos) << missing.out;
  machine_.ImportReg("Windows Registry Editor Version 5.00\r\n\r\n"
                     "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Database]\r\n");
  Outcome unconfigured = MakeDatabase(ReleaseSchema());
  EXPECT_EQ(unconfigured.exit, 1);
  EXPECT_NE(unconfigured.out.find("no database configuration"), std::string::npos) << unconfigured.out;
  EXPECT_FALSE(fs::exists(machine_.Root() + "/engine")) << "the engine was never started";
}

}  // namespace
