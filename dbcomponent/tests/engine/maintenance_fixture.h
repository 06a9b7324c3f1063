// A machine whose live product database is served by the test engine as the
// engine service serves it on a server: D:\Orvane\database\vorndat1.db with
// its log vornlog1.log, the engine's default database, the data source
// "vorn" naming the engine, the engine tools in D:\SQLANY\win32, and the
// engine administrator's password (row 10) set to the test engine's. The
// live database is empty, or a product database at a release
// (release_database.h) with the built-in logins.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database_file.h"
#include "engine_home.h"
#include "release_database.h"
#include "served_databases.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/registry.h"
#include "win/secrets.h"
#include "win/text.h"

namespace schemora_test {

inline constexpr const char* kLiveFile = "D:\\Orvane\\database\\vorndat1.db";
inline constexpr const char* kLiveLog = "D:\\Orvane\\database\\vornlog1.log";
inline constexpr const char* kCopyFile = "D:\\Orvane\\backup\\vorndat1.db";
inline constexpr const char* kCopyLog = "D:\\Orvane\\backup\\vornlog1.log";
inline constexpr const char* kReport = "D:\\orvane\\database\\dbvalidate.log";

// The faults the repair pass meets on servers, one for each kind of fix-up,
// and the query that gives "t" once they are mended.
inline const svtest::ReleaseOptions kServerFaults{
    0, {"admin-at-40", "media-type-0", "default-lang-missing", "orphan-rows"}};
inline constexpr const char* kServerFaultsMended =
    "SELECT (SELECT usertype FROM vorn.qmmboxuser WHERE mailboxid = 11) = 1024 "
    "AND NOT EXISTS (SELECT 1 FROM vorn.vxmmapp WHERE mediatype = 0) "
    "AND NOT EXISTS (SELECT 1 FROM vorn.vxasdn WHERE coalesce(defaultlang, 0) < 1) "
    "AND NOT EXISTS (SELECT 1 FROM vorn.qmwebuserpref WHERE mailboxid NOT IN (SELECT mailboxid FROM vorn.qmmboxuser))";

class MaintenanceFixture : public ::testing::Test {
 protected:
  MaintenanceFixture() : MaintenanceFixture("") {}
  // The live database at `release` ("": an empty product database).
  explicit MaintenanceFixture(const std::string& release, const svtest::ReleaseOptions& options = {}) {
    for (const char* tool : {"dbbackup", "dbdsn", "dberase", "dbinit", "dbisqlc", "dblog", "dbupgrad", "dbvalid"})
      machine.WriteFile(std::string("D:\\SQLANY\\win32\\") + tool + ".exe", std::string("#!sv @bin/") + tool + "\n");
    engine.Attach(machine);
    live = engine.CreateDatabase(kLiveFile, release.empty() ? "" : svtest::ReleaseImage(release, options));
    std::string error;
    EXPECT_TRUE(sqlany::WriteDatabaseFile(machine.HostPath(kLiveFile), {live, 4096, kLiveLog}, &error)) << error;
    machine.WriteFile(kLiveLog, "");
    Serve(true);
    svtest::AddDataSource("vorn", {{"EngineName", svtest::TestEngine::kEngineName},
                                   {"DatabaseFile", kLiveFile},
                                   {"AutoStop", "No"},
                                   {"Integrated", "No"}});
    EXPECT_EQ(win::SetSecret("DatabaseLogin10Password", win::FromUtf8(svtest::TestEngine::kDbaPassword)), 0u);
  }

  ~MaintenanceFixture() override {
    engine.DropDatabase(live);
    for (const auto& d : DatabasesLike(CopyPrefix() + "%")) engine.DropDatabase(d);
  }

  // The installed release as kitwright reads it (nullptr: none installed).
  void SetInstalledRelease(const char* release) const {
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\ZELK", 0, nullptr, 0,
                                   win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    if (release) {
      std::u16string value = win::FromUtf8(release);
      win::RegSetValueExW(key, u"Version", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(value.c_str()),
                          static_cast<win::DWORD>((value.size() + 1) * 2));
    } else {
      win::RegDeleteValueW(key, u"Version");
    }
    win::RegCloseKey(key);
  }

  // The install's data source "sysops" over the live database, as the
  // upgrade on the live database logs in.
  void AddSysopsDataSource() const {
    svtest::AddDataSource("sysops", {{"EngineName", svtest::TestEngine::kEngineName},
                                     {"DatabaseFile", kLiveFile},
                                     {"AutoStop", "No"},
                                     {"Integrated", "No"}});
  }

  // Whether the engine serves the live database (holding its files open)
  // and answers logins that name no database with it.
  void Serve(bool serve) {
    sqlany::EngineHome home = sqlany::HomeOfMachine(machine.Root());
    sqlany::EngineState state;
    ASSERT_TRUE(sqlany::ReadEngineState(home.StateFile(), &state));
    state.database = serve ? live : "";
    ASSERT_TRUE(sqlany::WriteEngineState(home.StateFile(), state));
    if (serve)
      ASSERT_TRUE(sqlany::AddServedDatabase(home, live));
    else
      sqlany::RemoveServedDatabases(home);
  }

  std::vector<std::string> DatabasesLike(const std::string& pattern) const {
    std::vector<std::string> names;
    for (const auto& row : engine.Query(
             "postgres", "SELECT datname FROM pg_database WHERE datname LIKE '" + pattern + "' ORDER BY datname"))
      names.push_back(row[0].value_or(""));
    return names;
  }

  // The copies dbbackup makes of the live database are named after it.
  std::string CopyPrefix() const { return live.substr(0, 40) + "\\_bk\\_"; }

  // The database a file names ("" when it is none).
  std::string DatabaseOf(const std::string& windowsPath) const {
    sqlany::DatabaseFileHeader header;
    std::string error;
    return sqlany::ReadDatabaseFile(machine.HostPath(windowsPath), &header, &error) ? header.database : "";
  }
  std::string LogOf(const std::string& windowsPath) const {
    sqlany::DatabaseFileHeader header;
    std::string error;
    return sqlany::ReadDatabaseFile(machine.HostPath(windowsPath), &header, &error) ? header.logPath : "";
  }

  // Whether an install-log line of the source holds the text.
  bool Logged(const std::string& source, const std::string& text) const {
    auto lines = machine.InstallLogLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find("| " + source + " | " + text) != std::string::npos; });
  }

  svtest::TestMachine machine;
  svtest::TestEngine& engine = svtest::TestEngine::Get();
  std::string live;
};

}  // namespace schemora_test
