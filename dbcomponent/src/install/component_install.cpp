// ComponentInstall: the database install's resumable stage machine. The
// stage being worked on is stored when it is entered, so a call that stops
// (a failure, or the process killed) is repeated and resumes there; every
// statement of the scripts passes through ExecuteIfAbsent, so work that
// committed before the stop is not done twice.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "boundary.h"
#include "engine_tools.h"
#include "install_helpers.h"
#include "install_log.h"
#include "install_stage.h"
#include "kitwright/registry_values.h"
#include "legacy_migrations.h"
#include "message_buffer.h"
#include "schemora.h"
#include "schemora/database_login.h"
#include "schemora/database_user_attributes.h"
#include "special_processing.h"
#include "sql_helpers.h"
#include "sql_script.h"
#include "upgrade_sql.h"
#include "win/file_info.h"
#include "win/files.h"
#include "win/last_error.h"
#include "win/nls.h"
#include "win/secrets.h"
#include "win/text.h"

namespace schemora {

namespace {

// Every script and list of the install is read from one of these two folders, and a listed script
// name is joined to its own list's folder.
constexpr char16_t kScriptFolder[] = u"d:\\orvane\\data\\sqlany\\";
constexpr char16_t kZelkFolder[] = u"d:\\orvane\\zelk\\data\\";
constexpr char kInstallKeyText[] = "Software\\Orvane\\Database";
// The transaction log's working size, in pages.
constexpr std::uint64_t kLogPages = 30729;

// `InstallFailureCode`: what a failing step raises; the handler turns it
// into the caller's message.
enum InstallFailureCode : int {
  // Each code is a distinct hundred, so FailureMessage picks its sentence by an exact case, and an
  // unknown code falls to its default.
  kConfigUnreadable = 100,
  kEraseNotStarted = 200,
  kCreateNotStarted = 300,
  kStageNotStored = 400,
  kFileNotOpened = 500,
  kConvertNotStarted = 600,
  kUpgradeFailed = 700,
  kNoStageAction = 800,
  kReleaseUnreadable = 900,
  kEnvironmentFailed = 1000,  // never raised
  kLoginFailed = 1100,
  kExpandFailed = 1200,
  kPasswordNotSet = 1300,
  kUserNotSetUp = 1400,
  kScriptFailed = 1500,
  kCustomFailed = 1600,
};

// Thrown by a failing step and caught only in Run, which hands the code to HandleFailure.
struct InstallFailure {
  int code;
};



std::string Narrow(const char16_t* text) { return win::ToNarrow(text).value_or("?"); }

// Lower-case hex with no prefix, so a last_ of 255 prints as ff; 16 chars hold any 32-bit value.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// One open script or list, closed when it goes out of scope.
class OpenScript {
 public:
  OpenScript() = default;
  OpenScript(const OpenScript&) = delete;
  OpenScript& operator=(const OpenScript&) = delete;
  ~OpenScript() { Close(); }
  bool Open(const std::u16string& path) {
    Close();
    file_ = win::OpenFileW(path.c_str(), "rb");
    return file_ != nullptr;
  }
  void Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }
  std::FILE* Get() const { return file_; }

 private:
  std::FILE* file_ = nullptr;
};

// The working state of one call.
class InstallCall {
 public:
  InstallCall(MessageBuffer& message, std::uint32_t request) : message_(message), request_(request) {}
  int Run();

 private:
  void Start();
  void Loop();
  void RunStage();
  int HandleFailure(int code);
  std::string FailureMessage(int code) const;

  // Steps that raise.
  void Check(int result, int failure) {
    last_ = static_cast<std::uint32_t>(result);
    if (result != 0) throw InstallFailure{failure};
  }
  void EnterStage(std::uint32_t stage) {
    // stage_ changes before the store, so a failed store reports the stage it was trying to enter.
    stage_ = stage;
    Check(SetInstallStage(stage), kStageNotStored);
  }
  void Login(int row) { Check(LoginDatabaseAs(row), kLoginFailed); }
  void LoginAsEngineAdministrator();
  void Statement(const std::u16string& sql, int failure);
  void RunScript(const std::u16string& folder, const std::u16string& name);
  void RunScriptList(const std::u16string& folder, const std::u16string& name);
  void RunScriptFile(OpenScript& slot, const std::u16string& path);
  void InTransaction(int failure, int (*step)());
  void StoreLogins();
  void CreateFile();
  void Expand(const char16_t* dbspace, const std::u16string& file, std::uint64_t targetPages);
  void RequirePageSize();
  void ExpandFile();
  void ExpandLog();
  void SetupUsers();
  void RebuildTableList();
  void UpgradeInPlace();
  void CustomActions();
  void Uninstall();
  EngineCommandValues ToolValues() const;

  MessageBuffer& message_;
  std::uint32_t request_;
  std::uint32_t stage_ = 0;
  std::uint32_t last_ = 0;
  // row_ is the login or user row a loop is on, kept as a member so FailureMessage can name that
  // role.
  int row_ = 0;
  DatabaseConfigInfo config_{};
  std::u16string scriptPath_;
  // Two slots: script_ holds a list open while listed_ opens each script it names, and
  // HandleFailure closes both.
  OpenScript script_, listed_;
};

void InstallCall::Statement(const std::u16string& sql, int failure) {
  int rc = ExecSql(sql);
  last_ = static_cast<std::uint32_t>(rc);
  // Both 0 and 1 count as success here, so a statement that answers 1 does not fail the stage,
  // where Check would.
  if (rc != 0 && rc != 1) throw InstallFailure{failure};
}

// Opens, runs in a transaction of its own and commits one script; a commit
// that fails fails the script.
void InstallCall::RunScriptFile(OpenScript& slot, const std::u16string& path) {
  // Recorded before the open so that kFileNotOpened and kScriptFailed messages name this file.
  scriptPath_ = path;
  if (!slot.Open(path)) throw InstallFailure{kFileNotOpened};
  classlib::OdbcConnection& connection = *InstallConnection().connection;
  connection.BeginTransaction();
  Check(RunSqlScript(slot.Get(), 1), kScriptFailed);
  // A failed commit is logged with the path and forced through Check with -1, so the message shows
  // rc=ffffffff.
  if (!connection.Commit()) {
    LogError(kDatabaseSource, std::string("Fail to commit ") + Narrow(path.c_str()));
    Check(-1, kScriptFailed);
  }
  slot.Close();
}

void InstallCall::RunScript(const std::u16string& folder, const std::u16string& name) {
  RunScriptFile(script_, folder + name);
}

void InstallCall::RunScriptList(const std::u16string& folder, const std::u16string& name) {
  scriptPath_ = folder + name;
  // The list itself goes in script_; each non-blank line, with leading blanks cut but trailing
  // ones kept, names a script in the same folder run through listed_.
  if (!script_.Open(scriptPath_)) throw InstallFailure{kFileNotOpened};
  while (std::optional<std::u16string> line = ReadScriptLine(script_.Get())) {
    std::size_t first = line->find_first_not_of(u" \t\r\f\v");
    if (first == std::u16string::npos) continue;
    RunScriptFile(listed_, folder + line->substr(first));
  }
  script_.Close();
}

// Same shape as RunScriptFile for a function step: begin, Check the step's answer, then fail with
// -1 when the commit does not go through.
void InstallCall::InTransaction(int failure, int (*step)()) {
  classlib::OdbcConnection& connection = *InstallConnection().connection;
  connection.BeginTransaction();
  Check(step(), failure);
  if (!connection.Commit()) Check(-1, failure);
}

void InstallCall::StoreLogins() {
  // Only the first kStoredDatabaseLogins rows are stored, and row_ stays at a failing row for the
  // message.
  for (row_ = 0; row_ < kStoredDatabaseLogins; ++row_) {
    const DatabaseLogin& login = kDatabaseLogins[row_];
    std::optional<std::u16string> password = DatabaseLoginPassword(row_);
    // A missing password fails with the last Windows error, or with 2 when that error is 0.
    if (!password) Check(static_cast<int>(win::GetLastError()) ? static_cast<int>(win::GetLastError()) : 2,
                         kPasswordNotSet);
    int rc = StoreLoginCredentials(login.roleName, login.userId, *password);
    // The plain password is wiped once stored, whatever the store answered.
    std::fill(password->begin(), password->end(), u'\0');
    Check(rc, kPasswordNotSet);
  }
}

// Every engine tool of this file runs as the installed engine administrator against the configured
// path, file and page size.
EngineCommandValues InstallCall::ToolValues() const {
  EngineCommandValues values;
  values.loginRow = kEngineAdminLogin;
  values.dbPath = config_.DBPath;
  values.dbFile = config_.DBFileName;
  values.pageSize = config_.DBPageSize;
  return values;
}

void InstallCall::CreateFile() {
  char16_t language[251] = {};
  // At most 250 chars are written into a buffer of 251, so the closing zero survives; last_ gets
  // the length, not an error, and a failed call leaves the name empty.
  int length = win::GetLocaleInfoW(win::LOCALE_SYSTEM_DEFAULT, win::LOCALE_SENGLANGUAGE, language, 250);
  last_ = static_cast<std::uint32_t>(length);
  EngineCommandValues values = ToolValues();
  // Only a system language named Japanese adds the SJIS collation switch; every other language
  // passes none.
  values.collation = std::u16string(language) == u"Japanese" ? u"-z SJIS" : u"";
  if (!RunEngineCommand(EngineCommand::Dbinit, values, kDatabaseSource)) throw InstallFailure{kCreateNotStarted};
}

// The engine's administrator still has its factory password until stage 4
// has changed it; once it has, only the installed one logs in.
void InstallCall::LoginAsEngineAdministrator() {
  // The factory password is tried first; when it is refused the installed one is, and a refusal of
  // both fails as kLoginFailed.
  if (LoginDatabaseAs(kEngineFactoryAdminLogin) == 0) return;
  Login(kEngineAdminLogin);
}

// The file's size now, in whole pages (a part page counts as one); 0 when
// the size cannot be read.
std::uint64_t PagesOf(const std::u16string& path, std::uint32_t pageSize) {
  win::WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!win::GetFileAttributesExW(path.c_str(), win::GetFileExInfoStandard, &data)) return 0;
  // The two halves make one 64-bit size; rounding up, 10000 bytes at a page size of 4096 give
  // (10000 + 4095) / 4096 = 3 pages.
  std::uint64_t bytes = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return (bytes + pageSize - 1) / pageSize;
}

// Grows a dbspace to `targetPages` from the size its file has now, so that
// a stage that runs again (a resume after a kill, a stored stage that
// counts as none) adds only what is missing. A file the original engine has
// just made holds 533 pages and its log none, which gives the install's
// classic figures.
void InstallCall::Expand(const char16_t* dbspace, const std::u16string& file, std::uint64_t targetPages) {
  std::uint64_t pages = PagesOf(file, config_.DBPageSize);
  // Example: a file of 533 pages and a target of 2000 adds 1467, while a target at or below the
  // current size adds nothing.
  if (pages >= targetPages) {
    LogInfo(kDatabaseSource, "The dbspace " + Narrow(dbspace) + " needs no more pages");
    return;
  }
  Statement(std::u16string(u"ALTER DBSPACE ") + dbspace + u" ADD " + win::ToWide(std::to_string(targetPages - pages)),
            kExpandFailed);
}

void InstallCall::RequirePageSize() {
  // A zero page size would divide by zero in PagesOf and in ExpandFile's target, so it fails the
  // stage first with last_ at -1.
  if (config_.DBPageSize != 0) return;
  LogError(kDatabaseSource, std::string("The database page size DBPageSize is 0"));
  Check(-1, kExpandFailed);
}

void InstallCall::ExpandFile() {
  LoginAsEngineAdministrator();
  RequirePageSize();
  // The target is the configured size over the page size: a DBFileSize of 8192000 and a DBPageSize
  // of 4096 give 2000 pages.
  Expand(u"SYSTEM", std::u16string(config_.DBPath) + u"\\" + config_.DBFileName,
         config_.DBFileSize / config_.DBPageSize);
}

void InstallCall::ExpandLog() {
  LoginAsEngineAdministrator();
  RequirePageSize();
  Expand(u"TRANSLOG", std::u16string(config_.DBPath) + u"\\vornlog1.log", kLogPages);
}

void InstallCall::SetupUsers() {
  LoginAsEngineAdministrator();
  // Every user row is set up again on each run of stage 4, and row_ then points at the
  // administrator for any later message.
  for (row_ = 0; row_ < kDatabaseUserCount; ++row_) Check(SetupDatabaseUser(row_), kUserNotSetUp);
  row_ = kEngineAdminLogin;
  // The connection is logged in with the installed password, so the factory one no longer works
  // and there is nothing to change.
  if (InstallConnection().loginRow == kEngineAdminLogin) {
    LogInfo(kDatabaseSource, std::string("The engine administrator's password has been changed before"));
    return;
  }
  std::optional<std::u16string> factory = DatabaseLoginPassword(kEngineFactoryAdminLogin);
  std::optional<std::u16string> installed = DatabaseLoginPassword(kEngineAdminLogin);
  if (!factory || !installed || installed->empty()) {
    LogError(kDatabaseSource, std::string("The passwords of settings ") + kDatabaseLogins[11].passwordSetting + " and " +
                                  kDatabaseLogins[10].passwordSetting + " cannot be put into a statement");
    Check(-1, kPasswordNotSet);
  }
  std::u16string sql = std::u16string(u"SP_PASSWORD ") + SqlString(*factory) + u", " + SqlString(*installed) + u", " +
                       SqlString(kDatabaseLogins[kEngineAdminLogin].userId);
  Statement(sql, kPasswordNotSet);
  // The statement held both passwords in plain text and is wiped after it runs.
  std::fill(sql.begin(), sql.end(), u'\0');
}

void InstallCall::RebuildTableList() {
  // Work is done only when CreatedTableList is empty, as in a process that has not run
  // vxdbschm.sql; the script is then read again through RunSqlScript with 0, outside a transaction
  // of its own, before GrantTableAccess walks the list.
  if (!CreatedTableList().empty()) return;
  scriptPath_ = std::u16string(kScriptFolder) + u"vxdbschm.sql";
  if (!script_.Open(scriptPath_)) throw InstallFailure{kFileNotOpened};
  Check(RunSqlScript(script_.Get(), 0), kScriptFailed);
  script_.Close();
}

void InstallCall::UpgradeInPlace() {
  char16_t installed[40] = {};
  if (QMSI_GetVersionUpgradeFrom(installed, 40) != 1) throw InstallFailure{kReleaseUnreadable};
  if (QMSI_CompareVersions(installed, u"02.01.11.04") == -1) {
    LogInfo(kDatabaseSource, std::string("Converting database file format"));
    if (!RunEngineCommand(EngineCommand::Dbupgrad, ToolValues(), kDatabaseSource))
      throw InstallFailure{kConvertNotStarted};
  }
  char text[kMessageBufferSize] = {};
  // The upgrade's own text goes to the caller's message whether it succeeded or not, before its
  // answer is checked.
  int rc = UpgradeDatabase(text, 0, 0);
  message_.Write(text);
  Check(rc, kUpgradeFailed);
  Login(kSecurityLogin);
  RunScript(kScriptFolder, u"vxdbschs.sql");
  if (QMSI_CompareVersions(installed, u"02.01.01.01") != -1) return;
  Login(kSchemaOwnerLogin);
  LogInfo(kDatabaseSource, std::string("Migrating Access database"));
  InTransaction(kCustomFailed, MigrateTspTables);
  LogInfo(kDatabaseSource, std::string("Migrating customer profile from KORD"));
  InTransaction(kCustomFailed, MigrateKordCustomerProfile);
  LogInfo(kDatabaseSource, std::string("Migrating LDAP Suffix from slapd.odbc.conf file"));
  MigrateLdapSuffix();  // its answer is not the stage's
}

void InstallCall::CustomActions() {
  Login(kSchemaOwnerLogin);
  classlib::OdbcConnection& connection = *InstallConnection().connection;
  connection.BeginTransaction();
  Check(SpecialProcessing(static_cast<ComponentRequest>(request_)), kCustomFailed);
  if (!connection.Commit()) Check(-1, kCustomFailed);
}

void InstallCall::Uninstall() {
  LogInfo(kDatabaseSource, std::string("Erasing database file"));
  if (!RunEngineCommand(EngineCommand::Dberase, ToolValues(), kDatabaseSource)) throw InstallFailure{kEraseNotStarted};
  EnterStage(kNotInstalledStage);
}

// Each case does its stage's work and then stores the next stage, so a throw leaves the stored
// stage on the unfinished one and the next call repeats it; a fresh install runs 1 through 12 and
// then the custom actions, while upgrade and reinstall do the upgrade stage and rejoin at 11.
void InstallCall::RunStage() {
  switch (stage_) {
    case 1: CreateFile(); return EnterStage(2);
    case 2: ExpandFile(); return EnterStage(3);
    case 3: ExpandLog(); return EnterStage(4);
    case 4: SetupUsers(); return EnterStage(5);
    case 5:
      Login(kSchemaOwnerLogin);
      RunScript(kScriptFolder, u"vxdbschm.sql");
      Login(kSecurityLogin);
      RunScript(kScriptFolder, u"vxdbschs.sql");
      return EnterStage(6);
    case 6: Login(kSchemaOwnerLogin); RunScript(kScriptFolder, u"vxdbview.sql"); return EnterStage(7);
    case 7: Login(kSchemaOwnerLogin); RunScript(kScriptFolder, u"vxdbproc.sql"); return EnterStage(8);
    case 8: Login(kSchemaOwnerLogin); RunScript(kScriptFolder, u"vxdbtrig.sql"); return EnterStage(9);
    case 9:
      Login(kInstallerLogin);
      for (row_ = 0; row_ < kDatabaseUserCount; ++row_) Check(SetupUserGroup(row_), kUserNotSetUp);
      return EnterStage(10);
    case 10:
      // Logged in first: a new process resuming here has no connection yet,
      // and the data source holds no password.
      Login(kInstallerLogin);
      RebuildTableList();
      for (row_ = 0; row_ < kDatabaseUserCount; ++row_) Check(GrantTableAccess(row_), kUserNotSetUp);
      return EnterStage(11);
    case 11:
      Login(kSchemaOwnerLogin);
      // The install request reads the populate lists; every other request reaching this stage
      // reads the upgrade ones.
      RunScriptList(kScriptFolder, request_ == kInstallRequest ? u"vxpoptab.txt" : u"vxupgtab.txt");
      return EnterStage(12);
    case 12:
      Login(kSchemaOwnerLogin);
      RunScriptList(kZelkFolder, request_ == kInstallRequest ? u"qmpoptab.txt" : u"qmupgtab.txt");
      return EnterStage(kCustomActionsStage);
    case kUpgradeStage: UpgradeInPlace(); return EnterStage(11);
    case kCustomActionsStage: CustomActions(); return EnterStage(kInstalledStage);
    // A stage with no case, which the loop in Run would otherwise repeat without end, fails the
    // call as kNoStageAction.
    default: throw InstallFailure{kNoStageAction};
  }
}

void InstallCall::Start() {
  last_ = static_cast<std::uint32_t>(ReadDatabaseConfig(config_));
  // An unreadable configuration fails every request but uninstall, which goes on with whatever was
  // read.
  if (last_ != 0 && request_ != kUninstallRequest) throw InstallFailure{kConfigUnreadable};
  std::uint32_t stored = 0;
  last_ = static_cast<std::uint32_t>(ReadInstallStage(stored));
  // A stage that was never stored, or one no install stores, is no stage.
  stage_ = last_ == 0 && stored <= kInstalledStage ? stored : kNotInstalledStage;
  LogInfo(kDatabaseSource, std::string("Received ") + RequestText(request_) + " request while " + StageText(stage_));
}

int InstallCall::Run() {
  try {
    Start();
    switch (request_) {
      case kInstallRequest:
        // A new install starts at file creation, and a stored stage resumes where the last call
        // stopped; the logins are stored again on each install call.
        if (stage_ == kNotInstalledStage) stage_ = kCreateFileStage;
        StoreLogins();
        break;
      case kUpgradeRequest:
      // Upgrade and reinstall always begin at the upgrade stage, whatever was stored.
      case kReinstallRequest: stage_ = kUpgradeStage; break;
      // Uninstall returns before any connection is made, and on success ComponentInstallWith skips
      // the cleanup too.
      case kUninstallRequest: Uninstall(); return 0;
      default: break;
    }
    // The starting stage is stored before any work, so even the first stage is resumed on a later
    // call.
    EnterStage(stage_);
    LogInfo(kDatabaseSource, std::string("Processing ") + RequestText(request_) + " request while " + StageText(stage_));
    // A new, unopened connection with no login row, so the first Login of any stage opens it.
    InstallConnection().loginRow = kNoLoginRow;
    InstallConnection().connection = std::make_unique<classlib::OdbcConnection>();
    while (stage_ < kInstalledStage) RunStage();
  } catch (const InstallFailure& failure) {
    return HandleFailure(failure.code);
  }
  // On success last_ holds 0 from the last EnterStage, since every path to here ends with one.
  return static_cast<int>(last_);
}

std::string InstallCall::FailureMessage(int code) const {
  std::string stage = StageText(stage_);
  std::string rc = Hex(last_);
  // row_ is guarded, not reset, so a value outside the login table gives an empty role.
  std::string role = row_ >= 0 && row_ < kDatabaseLoginCount ? Narrow(kDatabaseLogins[row_].roleName) : "";
  std::string file = Narrow(config_.DBPath) + "\\" + Narrow(config_.DBFileName);
  std::string details = ". (See install logs for more details)";
  switch (code) {
    case kConfigUnreadable:
      return std::string("Fail to read database configuration from registry key ") + kInstallKeyText + ", rc=" + rc;
    case kEraseNotStarted: return std::string("Fail to erase database file ") + file + ", rc=" + rc;
    case kCreateNotStarted: return std::string("Fail to create database file ") + file + ", rc=" + rc;
    case kStageNotStored: return std::string("Fail to advance to the stage <") + stage + ">, rc=" + rc;
    case kFileNotOpened: return std::string("Fail to open file ") + Narrow(scriptPath_.c_str()) + " while " + stage;
    case kConvertNotStarted: return "Fail to convert database file to new format";
    case kUpgradeFailed: return "Fail to complete the database upgrade";
    case kNoStageAction: return std::string("Invalid stage at ") + stage;
    case kReleaseUnreadable: return "Fail to read the current Sona Vault release from kitwright";
    case kEnvironmentFailed: return std::string("Fail to allocate ODBC environment, rc=") + rc;
    case kLoginFailed: {
      // The row named is the one LoginDatabaseAs last tried, which it records before the attempt.
      int login = InstallConnection().loginRow;
      std::string user = login >= 0 && login < kDatabaseLoginCount ? Narrow(kDatabaseLogins[login].roleName) : "";
      return std::string("Fail to connect to the database while ") + stage + ", user=" + user + ", rc=" + rc + details;
    }
    case kExpandFailed: return std::string("Fail to expand while ") + stage + ", rc=" + rc + details;
    case kPasswordNotSet: return std::string("Fail to set password for ") + role + " while " + stage + ", rc=" + rc + details;
    case kUserNotSetUp: return std::string("Fail to setup user ") + role + " while " + stage + ", rc=" + rc + details;
    case kScriptFailed:
      return std::string("Fail to process line ") + std::to_string(ScriptLineCounter()) + " in file " + Narrow(scriptPath_.c_str()) +
             std::string(" while ") + stage + ", rc=" + rc + details;
    case kCustomFailed: return std::string("Fail to do custom processing while ") + stage + ", rc=" + rc + details;
    default: return std::string("Unknown error while ") + stage + ", rc=" + rc;
  }
}

int InstallCall::HandleFailure(int code) {
  classlib::OdbcConnection* connection = InstallConnection().connection.get();
  // Only script and custom failures roll back, and only while a transaction is still open.
  if ((code == kScriptFailed || code == kCustomFailed) && connection && connection->InTransaction())
    connection->Rollback();
  std::string text = FailureMessage(code);
  LogError(kDatabaseSource, text);
  message_.Write(text);
  script_.Close();
  listed_.Close();
  last_ = SCHEMORA_FAILED;
  return SCHEMORA_FAILED;
}

}  // namespace

int ComponentInstallWith(MessageBuffer& message, std::uint32_t request) {
  int result = InstallCall(message, request).Run();
  // The uninstall makes no connection and keeps the log file.
  if (request == kUninstallRequest && result == 0) return 0;
  InstallConnectionState& install = InstallConnection();
  if (install.connection) install.connection->Close();
  install.connection.reset();
  install.loginRow = kNoLoginRow;
  DeleteDBLogFile();
  return result;
}

}  // namespace schemora

// The caller's message text is wrapped in a MessageBuffer and the call runs inside Boundary, so no
// exception leaves the export.
SV_API int WINAPI ComponentInstall(char* message, unsigned int request) {
  schemora::MessageBuffer buffer(message);
  return schemora::Boundary("ComponentInstall", schemora::kDatabaseSource, &buffer,
                            [&] { return schemora::ComponentInstallWith(buffer, request); });
}
