// The database install through svinstall, a process of its own as the
// installer runs it, on an engine of this program's own (stage 4 changes
// the engine administrator's cluster-wide password): a clean install from
// the install kit against the release's baseline, the resume after a kill
// at every stage entry and inside the stages, and the other requests on
// baselines. Each run gets its own database file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "build_program.h"
#include "database_file.h"
#include "legacy_server.h"
#include "release_database.h"
#include "side_by_side.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/machine.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTarget = "04.04.04.02";
constexpr std::uint32_t kInstalled = 20;

std::u16string W(const std::string& text) { return win::FromUtf8(text); }

void SetValue(const std::string& key, const std::string& name, win::DWORD type, const void* data, win::DWORD size) {
  win::HKEY k = nullptr;
  ASSERT_EQ(win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, W(key).c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &k,
                                 nullptr),
            0);
  EXPECT_EQ(win::RegSetValueExW(k, W(name).c_str(), 0, type, static_cast<const win::BYTE*>(data), size), 0);
  win::RegCloseKey(k);
}
void SetString(const std::string& key, const std::string& name, const std::string& value) {
  std::u16string v = W(value);
  SetValue(key, name, win::REG_SZ, v.c_str(), static_cast<win::DWORD>((v.size() + 1) * 2));
}
void SetDword(const std::string& key, const std::string& name, win::DWORD value) {
  SetValue(key, name, win::REG_DWORD, &value, sizeof value);
}
std::optional<std::string> Value(const std::string& key, const std::string& name) {
  win::HKEY k = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, W(key).c_str(), 0, win::KEY_READ, &k) != 0) return std::nullopt;
  win::BYTE data[512];
  win::DWORD size = sizeof data, type = 0;
  win::LONG rc = win::RegQueryValueExW(k, W(name).c_str(), nullptr, &type, data, &size);
  win::RegCloseKey(k);
  if (rc != 0) return std::nullopt;
  return std::string(reinterpret_cast<char*>(data), size);
}

// The engine tools and the install kit on the current machine.
void StageKit(const svtest::TestMachine& machine) {
  for (const char* tool : {"dbinit", "dberase", "dbupgrad", "dbdsn", "dbisqlc", "dbbackup", "dblog", "dbvalid"})
    machine.WriteFile(std::string("D:\\SQLANY\\win32\\") + tool + ".exe", std::string("#!sv @bin/") + tool + "\n");
  fs::path kit = fs::path(SV_SOURCE_DIR) / "machines" / "install-kit" / "drives";
  for (const auto& entry : fs::recursive_directory_iterator(kit)) {
    if (!entry.is_regular_file()) continue;
    fs::path target = fs::path(machine.Root()) / "drives" / fs::relative(entry.path(), kit);
    fs::create_directories(target.parent_path());
    fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
  }
}

// A machine that the product's installer has staged: the engine tools, the
// install kit in D:\Orvane\Data\sqlany and D:\Orvane\zelk\Data, the
// configuration naming this run's database file, and "sysops" over it.
class InstallMachine {
 public:
  explicit InstallMachine(const std::string& name) : name_(name), file_("D:\\Orvane\\database\\" + name + ".db") {
    StageKit(machine);
    svtest::TestEngine::Get().Attach(machine);
    const std::string key = "Software\\Orvane\\Database";
    SetString(key, "DBPath", "D:\\Orvane\\database");
    SetString(key, "DBFileName", name + ".db");
    SetDword(key, "DBFileSize", 8u << 20);
    SetDword(key, "DBPageSize", 4096);
    svtest::AddDataSource("sysops", {{"EngineName", svtest::TestEngine::kEngineName},
                                     {"DatabaseName", name},
                                     {"DatabaseFile", file_},
                                     {"AutoStop", "No"},
                                     {"Integrated", "No"}});
  }

  svtest::ProgramRun Run(const std::string& request) const {
    Use();
    return svtest::RunBuildProgram("svinstall", {request});
  }
  // Makes this machine the test's current one (several may be alive).
  void Use() const {
    ::setenv("SV_MACHINE", machine.Root().c_str(), 1);
    win::SetMachineRootForTest(machine.Root());
    svtest::TestEngine::Get().Attach(machine);
  }
  // The end of the install log, to show with a failure.
  std::string LogTail() const {
    std::vector<std::string> lines = machine.InstallLogLines();
    std::string tail;
    for (std::size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i) tail += lines[i] + "\n";
    return tail;
  }
  std::optional<std::uint32_t> Stage() const {
    std::optional<std::string> v = Value("Software\\Orvane\\Database", "DBInstallStage");
    if (!v || v->size() != 4) return std::nullopt;
    std::uint32_t stage;
    std::memcpy(&stage, v->data(), 4);
    return stage;
  }
  // The database the file names ("" when there is none).
  std::string Database() const {
    sqlany::DatabaseFileHeader header;
    std::string error;
    return sqlany::ReadDatabaseFile(machine.HostPath(file_), &header, &error) ? header.database : "";
  }
  // Every stored login's two values, as they are in the registry.
  std::map<std::string, std::string> StoredLogins() const {
    std::map<std::string, std::string> logins;
    for (const char* role : {"zeph", "sso_sa", "operator", "security", "admin", "support", "zephtsp1", "pdauser1",
                             "vxreporter", "LDAPLogical", "sa"})
      for (const char* value : {"Value1", "Value2"})
        logins[std::string(role) + "/" + value] =
            Value(std::string("Software\\Orvane\\Database\\") + role, value).value_or("(none)");
    return logins;
  }
  void KillAt(const std::string& point) const { machine.SetChildFaults("kill-after:" + point + "\n"); }
  void NoKill() const { machine.ClearChildFaults(); }
  const std::string& File() const { return file_; }

  svtest::TestMachine machine{"demo"};

 private:
  std::string name_, file_;
};

// What a finished run leaves: its answer and message, the stage, the
// catalog and the stored logins.
struct Outcome {
  int exit = -1;
  std::string out;
  std::optional<std::uint32_t> stage;
  std::string database;
  std::map<std::string, std::string> logins;
};

Outcome Finish(const InstallMachine& m, const std::string& request) {
  svtest::ProgramRun run = m.Run(request);
  if (run.exit != 0) run.out += "\n" + m.LogTail();
  return {run.exit, run.out, m.Stage(), m.Database(), m.StoredLogins()};
}

// `catalog`: the clean install's, read before (a part side by side has an
// engine of its own).
void ExpectLikeACleanInstall(const Outcome& run, const Outcome& clean, const svcatalog::Fingerprint& catalog,
                             const std::string& what) {
  EXPECT_EQ(run.exit, clean.exit) << what << "\n" << run.out;
  EXPECT_EQ(run.stage, kInstalled) << what;
  ASSERT_FALSE(run.database.empty()) << what;
  auto differences = svcatalog::Compare(svtest::CatalogFingerprint(run.database), catalog);
  EXPECT_TRUE(differences.empty()) << what << ": " << svcatalog::Describe(differences, run.database, clean.database);
  EXPECT_EQ(run.logins, clean.logins) << what;
}

TEST(Install, ACleanInstallMakesTheReleasesSchemaAndResumesAfterAKillAtEveryPoint) {
  std::string baseline;
  {
    // The baseline first: it is made with the engine's factory password,
    // which the install changes.
    svtest::TestMachine scratch("demo");
    svtest::TestEngine::Get().Attach(scratch);
    baseline = svtest::ReleaseImage(kTarget);
  }
  // The password change happens once per engine: the first install kills
  // itself right after it, and resumes once the reference is made.
  InstallMachine password("install_kill_password");
  password.KillAt("Statement:SP_PASSWORD=1");
  svtest::ProgramRun killedAtPassword = password.Run("install");
  EXPECT_TRUE(killedAtPassword.exit == -1 || killedAtPassword.exit == 137) << killedAtPassword.out;
  EXPECT_EQ(password.Stage(), 4u);
  password.NoKill();
  Outcome resumedAfterPassword = Finish(password, "install");

  // The scripts' part is the release's schema and rows; the custom actions
  // then write what they find on the machine.
  InstallMachine clean("install_clean");
  clean.KillAt("RegSetValueEx:DBInstallStage=13");
  clean.Run("install");
  ASSERT_EQ(clean.Stage(), 19u);
  ASSERT_FALSE(clean.Database().empty());
  EXPECT_TRUE(svtest::SameCatalog(clean.Database(), baseline));
  clean.NoKill();
  Outcome reference = Finish(clean, "install");
  ASSERT_EQ(reference.exit, 0) << reference.out;
  EXPECT_EQ(reference.stage, kInstalled);
  for (const auto& [login, value] : reference.logins) EXPECT_NE(value, "(none)") << login;

  const svcatalog::Fingerprint catalog = svtest::CatalogFingerprint(reference.database);
  ExpectLikeACleanInstall(resumedAfterPassword, reference, catalog, "right after the administrator's password changed");

  // A second run over the finished work changes nothing.
  Outcome again = Finish(clean, "install");
  ExpectLikeACleanInstall(again, reference, catalog, "the rerun of a clean install");

  struct KillPoint {
    const char* point;
    int stage;  // where the killed run stops
    const char* what;
  };
  // Stage writes: 1 to 12 and 19 are entered in this order.
  const KillPoint kKillPoints[] = {
      {"RegSetValueEx:DBInstallStage=1", 1, "entering stage 1"},
      {"RegSetValueEx:DBInstallStage=2", 2, "entering stage 2, the file made"},
      {"RegSetValueEx:DBInstallStage=3", 3, "entering stage 3"},
      {"RegSetValueEx:DBInstallStage=4", 4, "entering stage 4"},
      {"RegSetValueEx:DBInstallStage=5", 5, "entering stage 5"},
      {"Statement:CREATE=40", 5, "inside the schema script's transaction"},
      {"RegSetValueEx:DBInstallStage=6", 6, "entering stage 6"},
      {"RegSetValueEx:DBInstallStage=7", 7, "entering stage 7"},
      {"Statement:CREATE=76", 7, "inside the procedures' transaction"},
      {"RegSetValueEx:DBInstallStage=8", 8, "entering stage 8"},
      {"Statement:DO=3", 8, "inside the triggers' transaction"},
      {"RegSetValueEx:DBInstallStage=9", 9, "entering stage 9"},
      {"Statement:GRANT=15", 9, "between the group memberships"},
      {"RegSetValueEx:DBInstallStage=10", 10, "entering stage 10"},
      {"Statement:GRANT=40", 10, "among the table grants"},
      {"RegSetValueEx:DBInstallStage=11", 11, "entering stage 11"},
      {"Statement:INSERT=5", 11, "inside the first script of the list"},
      {"Statement:INSERT=17", 11, "between the scripts of the list: the second one's first row"},
      {"RegSetValueEx:DBInstallStage=12", 12, "entering stage 12"},
      {"Statement:INSERT=109", 12, "between the scripts of the Sona Vault list"},
      {"RegSetValueEx:DBInstallStage=13", 19, "entering stage 19"},
      {"Statement:UPDATE=2", 19, "inside the custom actions' transaction"},
      {"RegSetValueEx:DBInstallStage=14", 20, "entering stage 20"},
  };
  // Each kill point side by side on a machine of its own and an engine of
  // its own: the installs' logins and the administrator's password are the
  // engine's, and installs on one engine take them from each other.
  std::vector<svtest::Part> parts;
  int n = 0;
  for (const KillPoint& k : kKillPoints)
    parts.push_back({k.what, [&reference, &catalog, k, n = ++n] {
                       svtest::TestEngine::Own engine;
                       InstallMachine m("install_kill_" + std::to_string(n));
                       m.KillAt(k.point);
                       svtest::ProgramRun killed = m.Run("install");
                       EXPECT_TRUE(killed.exit == -1 || killed.exit == 137)
                           << k.point << " did not kill the run:\n" << killed.out;
                       EXPECT_EQ(m.Stage(), static_cast<std::uint32_t>(k.stage)) << k.point;
                       m.NoKill();
                       ExpectLikeACleanInstall(Finish(m, "install"), reference, catalog, k.what);
                     }});
  svtest::RunSideBySide(parts);

  // The installer's next call on the finished install: the post-install
  // check grows the file, records its size and the patch level, and starts
  // the engine's service (here the test service program: the test engine
  // serves the database).
  clean.Use();
  clean.machine.WriteFile("C:\\Svc\\svctest.exe", "#!sv @bin/sv_testservice\n");
  clean.machine.ImportReg("Windows Registry Editor Version 5.00\n\n"
                          "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ASANYs_SVDEMO01_SQLANY]\n"
                          "\"ImagePath\"=\"C:\\\\Svc\\\\svctest.exe\"\n");
  svtest::ProgramRun checked = svtest::RunBuildProgram("svinstall", {"check", "install"});
  EXPECT_EQ(checked.exit, 0) << checked.out << "\n" << clean.LogTail();
  EXPECT_NE(checked.out.find("Successfully change Database Service to Automatic"), std::string::npos) << checked.out;
  std::uint64_t size = fs::file_size(clean.machine.HostPath(clean.File()));
  EXPECT_GE(size, 500000000u);
  std::optional<std::string> recorded = Value("Software\\Orvane\\Database", "DBFileSize");
  ASSERT_TRUE(recorded && recorded->size() == 4);
  std::uint32_t dbFileSize = 0;
  std::memcpy(&dbFileSize, recorded->data(), 4);
  EXPECT_EQ(dbFileSize, size);
  EXPECT_EQ(Value("Software\\Orvane\\Database", "DBQFXVersion"),
            std::string("0\0" "4\0.\0" "0\0" "4\0.\0" "0\0" "4\0.\0" "0\0" "2\0-\0" "0\0" "0\0\0\0", 30));
  clean.machine.EndProcesses();
}

// A database file's size and its log's.
struct Sizes {
  std::uint64_t file = 0, log = 0;
  bool operator==(const Sizes&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Sizes& s) {
  return out << "file " << s.file << " bytes, log " << s.log << " bytes";
}

// The expansions of stages 2 and 3 are sized from the files as they are, so
// a stage that runs again adds nothing: after a kill right behind either
// statement, and with a stored stage that counts as none (which runs the
// whole install again), the file and its log are as a clean run left them.
TEST(Install, AnExpansionThatRunsAgainAddsOnlyWhatIsMissing) {
  constexpr std::uint64_t kPage = 4096;
  auto SizesOf = [](const InstallMachine& m) {
    std::error_code ec;
    Sizes s;
    s.file = fs::file_size(m.machine.HostPath(m.File()), ec);
    s.log = fs::file_size(m.machine.HostPath("D:\\Orvane\\database\\vornlog1.log"), ec);
    return s;
  };
  // Each run stops as it enters stage 4, before the log file goes at the
  // end of the call (a kill point counts the stage writes of the run).
  auto RunToStage4 = [](const InstallMachine& m, std::uint32_t from) {
    m.KillAt("RegSetValueEx:DBInstallStage=" + std::to_string(4 - from + 1));
    m.Run("install");
    EXPECT_EQ(m.Stage(), 4u);
  };
  InstallMachine clean("install_expand_clean");
  RunToStage4(clean, 1);
  const Sizes expanded = SizesOf(clean);
  EXPECT_EQ(expanded.file, (8u << 20) / kPage * kPage) << "DBFileSize";
  EXPECT_EQ(expanded.log, 30729 * kPage);

  struct Case {
    const char* point;
    std::uint32_t stage;
    const char* what;
  };
  const Case cases[] = {
      {"Statement:ALTER=1", 2, "killed behind the file's expansion"},
      {"Statement:ALTER=2", 3, "killed behind the log's expansion"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallMachine m("install_expand_" + std::to_string(++n));
    m.KillAt(c.point);
    m.Run("install");
    ASSERT_EQ(m.Stage(), c.stage);
    RunToStage4(m, c.stage);
    EXPECT_EQ(SizesOf(m), expanded);
  }

  // A stored stage no install stores runs the install from its start.
  clean.Use();
  SetDword("Software\\Orvane\\Database", "DBInstallStage", 21);
  RunToStage4(clean, 1);
  EXPECT_EQ(SizesOf(clean), expanded);
}

// The live database a copy of the release's baseline, as a server at that
// release has it, with its stored logins; the installed release that.
void StageBaseline(InstallMachine& m, const std::string& image) {
  m.Use();
  std::string live = svtest::TestEngine::Get().CreateDatabase(m.File(), image);
  svtest::AddDataSource("sysops", {{"DatabaseName", live}});
  SetString("Software\\Orvane\\ZELK", "Version", kTarget);
}

std::string Rows(const std::string& database, const std::string& sql) {
  return svtest::TestEngine::Get().Value(database, sql).value_or("(none)");
}

TEST(Install, TheOtherRequestsOnTheReleasesBaseline) {
  std::string image;
  {
    svtest::TestMachine scratch("demo");
    svtest::TestEngine::Get().Attach(scratch);
    image = svtest::ReleaseImage(kTarget);
  }
  InstallMachine clean("install_fresh");
  Outcome installed = Finish(clean, "install");
  ASSERT_EQ(installed.exit, 0) << installed.out;

  // UPGRADE: stage 15 (the upgrade finds nothing to do at this release), the
  // upgrade lists, the custom actions: the database a fresh install makes.
  InstallMachine upgraded("install_upgrade");
  StageBaseline(upgraded, image);
  upgraded.Use();
  SetDword("Software\\Orvane\\Database", "DBInstallStage", 7);
  Outcome upgrade = Finish(upgraded, "upgrade");
  EXPECT_EQ(upgrade.exit, 0) << upgrade.out;
  EXPECT_EQ(upgrade.stage, kInstalled);
  EXPECT_TRUE(svtest::SameCatalog(upgrade.database, installed.database));
  EXPECT_EQ(Rows(upgrade.database, "SELECT count(*) FROM vorn.vxsystemrecord WHERE serviceid = 1"),
            Rows(installed.database, "SELECT count(*) FROM vorn.vxsystemrecord WHERE serviceid = 1"));

  // REINSTALL also takes the machine's serial ports: COM1 on a serial
  // device, not COM3 (a modem) nor COM12 (above 9).
  InstallMachine reinstalled("install_reinstall");
  StageBaseline(reinstalled, image);
  reinstalled.Use();
  std::string hardware;
  {
    std::ifstream in(reinstalled.machine.Root() + "/hardware.json");
    hardware.assign(std::istreambuf_iterator<char>(in), {});
  }
  // In place of the demo's own serial ports.
  std::size_t devices = hardware.find("\"dosDevices\"");
  ASSERT_NE(devices, std::string::npos);
  hardware.replace(devices, hardware.find('}', devices) + 1 - devices,
                   R"("dosDevices": { "COM1": ["\\Device\\Serial0"], )"
                   R"("COM3": ["\\Device\\Modem0"], "COM12": ["\\Device\\Serial1"] })");
  std::ofstream(reinstalled.machine.Root() + "/hardware.json") << hardware;
  Outcome reinstall = Finish(reinstalled, "reinstall");
  EXPECT_EQ(reinstall.exit, 0) << reinstall.out;
  EXPECT_EQ(reinstall.stage, kInstalled);
  EXPECT_EQ(Rows(reinstall.database, "SELECT string_agg(resourceid || ':' || portnumber, ',') FROM vorn.vxhwresource"),
            "1:1");
  EXPECT_EQ(Rows(upgrade.database, "SELECT count(*) FROM vorn.vxhwresource"), "0");

  // UNINSTALL erases the file and its database and sets stage 0; the
  // stored logins stay.
  clean.Use();
  std::map<std::string, std::string> stored = clean.StoredLogins();
  Outcome uninstall = Finish(clean, "uninstall");
  EXPECT_EQ(uninstall.exit, 0) << uninstall.out;
  EXPECT_EQ(uninstall.stage, 0u);
  EXPECT_FALSE(fs::exists(clean.machine.HostPath(clean.File())));
  EXPECT_EQ(Rows("postgres", "SELECT count(*) FROM pg_database WHERE datname = '" + installed.database + "'"), "0");
  EXPECT_EQ(uninstall.logins, stored);
  EXPECT_EQ(stored, installed.logins);
}

// An upgrade from below 02.01.01.01 converts the file, upgrades, and
// migrates the old server's data in its stage, then goes on to the lists.
TEST(Install, AnUpgradeOfALegacyServerConvertsTheFileAndMigratesItsData) {
  svtest::LegacyServer server;
  StageKit(server.Machine());
  svtest::ProgramRun run = svtest::RunBuildProgram("svinstall", {"upgrade"});
  std::vector<std::string> lines = server.Machine().InstallLogLines();
  std::string log;
  for (const auto& line : lines) log += line + "\n";
  for (const char* step : {"Converting database file format", "Migrating Access database",
                           "Migrating customer profile from KORD", "Migrating LDAP Suffix from slapd.odbc.conf file"})
    EXPECT_NE(log.find(std::string("| Database | ") + step), std::string::npos) << step << "\n" << run.out << log;
  // The old schema lacks what the kit's Sona Vault rows need (the schema
  // steps from its release are not built): the message names the script's
  // failing line, and the stage stays where a rerun resumes.
  EXPECT_EQ(run.exit, 2);
  EXPECT_NE(run.out.find("Fail to process line 14 in file d:\\orvane\\zelk\\data\\qmpopapp.sql while Datafilling "
                         "Sona Vault table data, rc=ffffffff. (See install logs for more details)"),
            std::string::npos)
      << run.out;
  std::uint32_t stage = 12;
  EXPECT_EQ(Value("Software\\Orvane\\Database", "DBInstallStage"),
            std::string(reinterpret_cast<const char*>(&stage), sizeof stage));
  EXPECT_EQ(server.Database().Value("SELECT count(*) > 0 FROM vorn.VXATSPHost"), "t");
}

}  // namespace
