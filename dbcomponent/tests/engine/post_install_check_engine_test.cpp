// ComponentPostInstallCheck on a temporary server whose engine service is
// the test service program: the stage it requires, the service's options
// and start, the database file's size (plain files of the sizes that
// matter, and a real database that grows), the thresholds and the patch
// level, and its failures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "release_database.h"
#include "schemora.h"
#include "test_machine.h"
#include "win/machine.h"
#include "win/registry.h"
#include "win/secrets.h"
#include "win/services.h"
#include "win/text.h"

namespace {

// The engine service's registry key name, built from the computer name PITEST01 that the fixture
// imports; ServiceState and the Start and Parameters checks all look the service up by it.
constexpr const char* kService = "ASANYs_PITEST01_SQLANY";
// The message a successful run leaves. Tests expect it even when the answer is 1 or a warning was
// logged, so it reflects the service step rather than the whole result.
constexpr const char* kDone = "Successfully change Database Service to Automatic";

// Prepends the .reg header so ImportReg gets a complete file. In .reg syntax a value written as -
// deletes that value, and a [-key] section deletes the whole key.
std::string Reg(const std::string& body) { return "Windows Registry Editor Version 5.00\n\n" + body; }

// Formats a value as .reg dword data with eight hex digits, e.g. 50000000 becomes dword:02faf080;
// 24 chars leave room for the 14 characters and the terminator.
std::string DwordText(std::uint32_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "dword:%08x", v);
  return text;
}

// A test machine with the engine service, the server release and the database settings in the
// registry, plus a platform file; each test changes one of these, then calls Check.
class PostInstallCheck : public ::testing::Test {
 protected:
  // The service starts disabled (Start 4), so ExpectServiceStartedAutomatically can see the check
  // switch it to automatic (2) and run it. The size settings get known values so tests can tell
  // which ones the check rewrote.
  PostInstallCheck() {
    machine.WriteFile("C:\\Svc\\svctest.exe", "#!sv @bin/sv_testservice\n");
    machine.ImportReg(Reg(
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName]\n"
        "\"ComputerName\"=\"PITEST01\"\n\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ASANYs_PITEST01_SQLANY]\n"
        "\"Type\"=dword:00000010\n\"Start\"=dword:00000004\n\"ImagePath\"=\"C:\\\\Svc\\\\svctest.exe\"\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Setup\\svserver]\n\"AttemptInstVersion\"=\"04.04.04.02\"\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Database]\n"
        "\"DBParameters\"=\"-c 8M -x tcpip -n PITEST01_SQLANY\"\n\"DBInstallStage\"=dword:00000014\n"
        "\"DBPath\"=\"D:\\\\Orvane\\\\database\"\n\"DBFileName\"=\"vorndat1.db\"\n"
        "\"DBFileSize\"=dword:12c00000\n\"DBPageSize\"=dword:00001000\n"
        "\"DBSize88\"=dword:10800000\n\"DBSize92\"=dword:11400000\n"
        "\"DBSize95\"=dword:11d00000\n\"DBSize98\"=dword:12600000\n"));
    // 7392 is the default platform type; the expansion log lines name it, and tests that need
    // another model call Platform again.
    Platform(7392);
  }
  // Ends any process the check started, such as the service program, so it does not outlive the
  // machine.
  ~PostInstallCheck() override { machine.EndProcesses(); }

  // Each call rewrites hardware.json, replacing the earlier platform. The cacheOption 32000 is
  // what appears as -ch 32000 in the service parameters. hal, when given, is raw JSON spliced in
  // as the hal member; the failure cases use it to break the hardware layer.
  void Platform(unsigned type, const std::string& hal = "") {
    std::ofstream(win::MachinePath("hardware.json"))
        << R"({"platform": {"family": 1, "type": )" << type << R"(, "cacheOption": 32000})"
        << (hal.empty() ? "" : ", \"hal\": " + hal) << "}";
  }
  // Writes one value of the Database key. data is .reg syntax: strings carry their own quotes,
  // dwords come from DwordText, and - deletes the value.
  void Set(const std::string& name, const std::string& data) {
    machine.ImportReg(Reg("[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Database]\n\"" + name + "\"=" + data + "\n"));
  }
  // A plain file of `bytes` bytes as the database file.
  void DatabaseFile(std::uint64_t bytes) {
    // Creates the file empty and then resizes it on the host, so sizes past 4 GiB need no written
    // data. The path matches the fixture's DBPath and DBFileName.
    machine.WriteFile("D:\\Orvane\\database\\vorndat1.db", "");
    std::filesystem::resize_file(machine.HostPath("D:\\Orvane\\database\\vorndat1.db"), bytes);
  }
  // Seeds message with a marker so a test can tell a call that wrote nothing from one that wrote
  // any text.
  int Check(unsigned request) {
    std::strcpy(message, "(untouched)");
    return ComponentPostInstallCheck(message, request);
  }

  // Reads a string value through the wide API. The buffer is zeroed and size excludes its last two
  // bytes, so a value that fills it still ends in a null. A missing key or value gives nullopt.
  std::optional<std::string> Text(const std::string& key, const std::string& value) const {
    win::HKEY k = nullptr;
    if (win::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_READ, &k) != 0) return std::nullopt;
    char16_t data[512] = {};
    win::DWORD size = sizeof data - 2, type = 0;
    win::LONG rc = win::RegQueryValueExW(k, win::ToWide(value).c_str(), nullptr, &type,
                                         reinterpret_cast<win::BYTE*>(data), &size);
    win::RegCloseKey(k);
    if (rc != 0) return std::nullopt;
    return win::ToUtf8(data);
  }
  // Reads four bytes without checking the value's type. A missing key or value gives nullopt, so
  // tests can tell an absent value from 0.
  std::optional<std::uint32_t> Dword(const std::string& key, const std::string& value) const {
    win::HKEY k = nullptr;
    if (win::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_READ, &k) != 0) return std::nullopt;
    std::uint32_t data = 0;
    win::DWORD size = sizeof data, type = 0;
    win::LONG rc = win::RegQueryValueExA(k, value.c_str(), nullptr, &type, reinterpret_cast<win::BYTE*>(&data), &size);
    win::RegCloseKey(k);
    if (rc != 0) return std::nullopt;
    return data;
  }
  std::optional<std::uint32_t> Database(const std::string& value) const {
    return Dword("Software\\Orvane\\Database", value);
  }
  // Matches the install log layout, so text must be the whole message between "Database |" and "
  // || DESIGNER", not just a prefix of it.
  bool Logged(const std::string& severity, const std::string& text) const {
    for (const auto& line : machine.InstallLogLines())
      if (line.find(" | " + severity + " || Database | " + text + " || DESIGNER") != std::string::npos) return true;
    return false;
  }
  win::DWORD ServiceState() const { return svtest::TestMachine::ServiceState(win::ToWide(kService).c_str()); }
  // Success means automatic start (2), a running service, and Parameters holding the platform's
  // -ch 32000 ahead of the DBParameters text.
  void ExpectServiceStartedAutomatically() const {
    EXPECT_EQ(Dword(std::string("SYSTEM\\CurrentControlSet\\Services\\") + kService, "Start"), 2u);
    EXPECT_EQ(ServiceState(), win::SERVICE_RUNNING);
    EXPECT_EQ(Text(std::string("SYSTEM\\CurrentControlSet\\Services\\") + kService + "\\Parameters", "Parameters"),
              "-ch 32000 -c 8M -x tcpip -n PITEST01_SQLANY");
  }

  svtest::TestMachine machine;
  char message[400] = {};
};

// Only a stage that belongs to the request lets the check go on. The message shows the stage in
// hex (20 as 14, 19 as 13) and shows an absent stage as 0. Request 2 with stage 0 answers 0 and
// writes nothing.
TEST_F(PostInstallCheck, TheStageMustBeTheRequestsOwn) {
  struct Case {
    unsigned request;
    std::optional<std::uint32_t> stage;
    int answer;
    const char* message;
  } cases[] = {
      {2, 0, 0, "(untouched)"},
      {2, 20, 2, "Install result does not match, stage=14"},
      {0, 19, 2, "Install result does not match, stage=13"},
      {1, std::nullopt, 2, "Install result does not match, stage=0"},
  };
  for (const auto& c : cases) {
    // "-" deletes the value, which gives the absent-stage case.
    if (c.stage) Set("DBInstallStage", DwordText(*c.stage));
    else Set("DBInstallStage", "-");
    EXPECT_EQ(Check(c.request), c.answer) << c.message;
    EXPECT_STREQ(message, c.message);
  }
  // No case got far enough to start the service or record a patch level.
  EXPECT_NE(ServiceState(), win::SERVICE_RUNNING);
  EXPECT_FALSE(Text("Software\\Orvane\\Database", "DBQFXVersion"));
}

// The file's whole size decides, not its low 32 bits: a file of 5,000,000,000
// bytes is no smaller than the target (its low bits are 705,032,704).
TEST_F(PostInstallCheck, AFileAtTheTargetSizeIsNotExpandedAndItsSizeIsRecorded) {
  // recorded is what DBFileSize must hold: the size itself when it fits in 32 bits, otherwise
  // 0xFFFFFFFF.
  struct Case {
    std::uint64_t bytes;
    std::uint32_t recorded;
    const char* line;
  } cases[] = {
      {500000000, 500000000, "Database already expanded to 476 MBytes on your 7392 platform, Expansion not required"},
      {5000000000, 0xFFFFFFFF, "Database already expanded to 4768 MBytes on your 7392 platform, Expansion not required"},
  };
  // The logged size is whole mebibytes, truncated: 500,000,000 / 1,048,576 gives 476, and
  // 5,000,000,000 gives 4768.
  for (const auto& c : cases) {
    DatabaseFile(c.bytes);
    ASSERT_EQ(Check(0), 0) << message;
    EXPECT_STREQ(message, kDone);
    EXPECT_TRUE(Logged("I", c.line)) << c.line;
    EXPECT_EQ(Database("DBFileSize"), c.recorded);
    // DBSize88 and DBSize92 are rewritten, while DBSize95 and DBSize98 keep the fixture's values.
    EXPECT_EQ(Database("DBSize88"), 1000000000u);
    EXPECT_EQ(Database("DBSize92"), 1040000000u);
    EXPECT_EQ(Database("DBSize95"), 0x11d00000u);  // kept
    EXPECT_EQ(Database("DBSize98"), 0x12600000u);
    ExpectServiceStartedAutomatically();
    // The patch level is the AttemptInstVersion text with -00 appended.
    EXPECT_EQ(Text("Software\\Orvane\\Database", "DBQFXVersion"), "04.04.04.02-00");
  }
  // This check follows the loop, so it covers both runs.
  EXPECT_FALSE(Logged("I", "Login database as sa")) << "no expansion, no login";
}

TEST_F(PostInstallCheck, TheModelsThatSkipTheExpansionStillCheckTheSizeOnUpgrade) {
  DatabaseFile(100000000);
  for (unsigned type : {5317u, 2618u}) {
    Platform(type);
    // A recorded size of 50,000,000 against a 100,000,000-byte file. On request 1 the check warns
    // that the size exceeds the setting, but leaves the setting and the thresholds as they were.
    Set("DBFileSize", DwordText(50000000));
    ASSERT_EQ(Check(1), 0) << message;
    EXPECT_TRUE(Logged("I", "Not Expanding the database on your " + std::to_string(type) + " platform, Not Required"));
    EXPECT_EQ(Database("DBFileSize"), 50000000u) << "no threshold update";
    EXPECT_EQ(Database("DBSize88"), 0x10800000u);
    EXPECT_TRUE(Logged("W", "Database size exceeds Max Setting, call support to fix"));
    EXPECT_STREQ(message, kDone);  // the service text comes after the warning
    ExpectServiceStartedAutomatically();
  }
  // A file within the setting: no warning (INSTALL never checks).
  Platform(5317);
  Set("DBFileSize", DwordText(100000000));
  // Counting lines first limits the scan to what this call logs, since the loop's warnings are
  // still in the log.
  const auto before = machine.InstallLogLines().size();
  ASSERT_EQ(Check(3), 0);
  auto lines = machine.InstallLogLines();
  for (std::size_t i = before; i < lines.size(); ++i) EXPECT_EQ(lines[i].find(" | W || "), std::string::npos) << lines[i];
}

TEST_F(PostInstallCheck, ASmallDatabaseGrowsByTheMissingPagesAndLosesItsScheduledSystemBackups) {
  svtest::ReleaseDatabase db(machine, "04.04.04.02", {}, "sysops");
  ASSERT_EQ(win::SetSecret("DatabaseLogin10Password", u"kvt"), 0u);  // the test engine's administrator
  // Only the file name after the last backslash goes into DBFileName, wrapped in .reg quotes.
  std::string file = db.File();
  std::string quoted("\"");
  quoted.append(file, file.rfind('\\') + 1).append("\"");
  Set("DBFileName", quoted);
  // Two jobs above 900: 901's command names QRASystemBackup and 902's does not, so only 901 must
  // be removed.
  db.Exec("INSERT INTO vorn.vxsystemschedulejob (jobid, jobname, command) VALUES "
          "(901, 'backup', 'run QRASystemBackup nightly'), (902, 'purge', 'run Purge')");
  std::uint64_t before = std::filesystem::file_size(machine.HostPath(file));
  ASSERT_LT(before, 500000000u);
  // Growth is in whole 4096-byte pages, enough to pass 500,000,000 bytes. For a 10,000,000-byte
  // file that is 490,000,000 / 4096 = 119,628, plus 1, giving 119,629 pages; the +1 applies even
  // when the gap divides exactly.
  std::uint64_t pages = (500000000 - before) / 4096 + 1;

  ASSERT_EQ(Check(0), 0) << message;
  std::uint64_t after = std::filesystem::file_size(machine.HostPath(file));
  EXPECT_EQ(after, before + pages * 4096);
  EXPECT_TRUE(Logged("I", "Expanding the database for to 476 MBytes on your 7392 platform"));
  EXPECT_TRUE(Logged("I", "Database successfully expanded to 476 MBytes on your 7392 platform"));
  EXPECT_EQ(Database("DBFileSize"), after);
  // string_agg joins the jobs that remain above 900; only "902" may be left.
  EXPECT_EQ(db.Value("SELECT string_agg(jobid::text, ',') FROM vorn.vxsystemschedulejob WHERE jobid > 900"), "902");
  // Run again: already expanded.
  ASSERT_EQ(Check(0), 0) << message;
  EXPECT_EQ(std::filesystem::file_size(machine.HostPath(file)), after);
}

// Removing AttemptInstVersion breaks only the patch-level step. The answer is 1, the service is
// still started, an error is logged and no DBQFXVersion is written.
TEST_F(PostInstallCheck, WithoutTheServerReleaseOnlyThePatchLevelIsMissing) {
  DatabaseFile(500000000);
  machine.ImportReg(Reg("[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Setup\\svserver]\n\"AttemptInstVersion\"=-\n"));
  EXPECT_EQ(Check(0), 1);
  EXPECT_STREQ(message, kDone);
  ExpectServiceStartedAutomatically();
  EXPECT_TRUE(Logged("E", "Failed to get version of Sonavault server , QMSI_GetServerVersion returned 7598."));
  EXPECT_FALSE(Text("Software\\Orvane\\Database", "DBQFXVersion"));
}

// One failure case: what names the instance and prints it, arrange breaks one input on the
// fixture, and message must appear both in the buffer and in the error log.
struct FailingStep {
  const char* what;
  void (*arrange)(PostInstallCheck&);
  const char* message;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const FailingStep& step, std::ostream* out) { *out << step.what; }

class PostInstallFailure : public PostInstallCheck, public ::testing::WithParamInterface<FailingStep> {
  friend struct FailingStepArrangements;
};

// These plain functions fill FailingStep::arrange. Friendship lets them reach the fixture's
// protected members through the cast, which is valid because the test passes *this, a
// PostInstallFailure.
struct FailingStepArrangements {
  // The [-key] section deletes the whole ComputerName key, so the name cannot be read.
  static void NoComputerName(PostInstallCheck& t) {
    static_cast<PostInstallFailure&>(t).machine.ImportReg(
        Reg("[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName]\n"));
  }
  static void NoEngineOptions(PostInstallCheck& t) { static_cast<PostInstallFailure&>(t).Set("DBParameters", "-"); }
  static void NoHardwareLayer(PostInstallCheck& t) {
    static_cast<PostInstallFailure&>(t).Platform(7392, R"({"acquireFails": true})");
  }
  static void NoPlatformInformation(PostInstallCheck& t) {
    static_cast<PostInstallFailure&>(t).Platform(7392, R"({"results": {"VUzor_cfgPlatformGetInfo": 26}})");
  }
  static void NoDatabaseFile(PostInstallCheck& t) { static_cast<PostInstallFailure&>(t).Set("DBFileName", "\"gone.db\""); }
  static void NoEngineService(PostInstallCheck& t) {
    static_cast<PostInstallFailure&>(t).machine.ImportReg(
        Reg("[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ASANYs_PITEST01_SQLANY]\n"));
  }
};

TEST_P(PostInstallFailure, AnswersTwoWithItsMessage) {
  // The file already has the target size, so no expansion runs and only the arranged step fails.
  DatabaseFile(500000000);
  GetParam().arrange(*this);
  EXPECT_EQ(Check(0), 2);
  EXPECT_STREQ(message, GetParam().message);
  EXPECT_TRUE(Logged("E", GetParam().message));
  EXPECT_FALSE(Text("Software\\Orvane\\Database", "DBQFXVersion"));
}

// Each instance is named by its what field.
INSTANTIATE_TEST_SUITE_P(
    Steps, PostInstallFailure,
    ::testing::Values(
        FailingStep{"ComputerName", &FailingStepArrangements::NoComputerName,
                    "Fail to read computer name from registry SYSTEM\\CurrentControlSet\\Control\\ComputerName\\"
                    "ComputerName\\ComputerName, rc=7599"},
        FailingStep{"DBParameters", &FailingStepArrangements::NoEngineOptions,
                    "Fail to read database parameters from registry Software\\Orvane\\Database\\DBParameters, rc=7598"},
        FailingStep{"Acquire", &FailingStepArrangements::NoHardwareLayer, "Fail to acquire HAL interface, rc=879b"},
        FailingStep{"PlatformInfo", &FailingStepArrangements::NoPlatformInformation,
                    "Fail to obtain platform info on database cache, rc=1a"},
        FailingStep{"FileSize", &FailingStepArrangements::NoDatabaseFile,
                    "Unable to retrieve db file D:\\Orvane\\database\\gone.db size info. to increase db size, rc=2"},
        FailingStep{"Service", &FailingStepArrangements::NoEngineService,
                    "Fail to change Database Service to Automatic, rc=759f"}),
    [](const ::testing::TestParamInfo<FailingStep>& info) { return std::string(info.param.what); });

}  // namespace
