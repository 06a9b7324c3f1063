// ComponentPostInstallCheck: what the installer calls after ComponentInstall.
// It checks that the install finished, tunes the engine's service (cache
// size from the hardware layer, options from the registry), grows the
// database file to its working size and records it with the fill
// thresholds, sets the service to start automatically and starts it, and
// records the database patch level. There is no rollback: a failure leaves
// what the earlier steps did.
#include <cstdio>
#include <optional>
#include <string>

#include "boundary.h"
#include "install_helpers.h"
#include "install_log.h"
#include "install_stage.h"
#include "kitwright/registry_values.h"
#include "kitwright/services.h"
#include "message_buffer.h"
#include "schemora.h"
#include "schemora/database_login.h"
#include "sql_helpers.h"
#include "tabulor.h"
#include "vuzor.h"
#include "win/file_info.h"
#include "win/last_error.h"
#include "win/registry.h"
#include "win/text.h"

namespace schemora {

namespace {

// The computer name stored here makes the engine's service name "ASANYs_<name>_SQLANY"
// (ReadServiceFacts), which both the service options key and the start-up calls use.
constexpr char16_t kComputerNameKey[] = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
// Put into the failure text when VUzor_cfgAcquireInterface returns no handle, because that call
// gives no code of its own.
constexpr std::uint32_t kHalNotAcquired = 34715;
// In bytes. A database file at or above this size is not grown; a smaller one is grown to just
// past it (Expand).
constexpr std::uint64_t kExpansionTarget = 500000000;
// The fixed 88 % and 92 % thresholds that RecordSize stores, whatever size the file actually has.
constexpr std::uint32_t kDBSize88 = 1000000000;
constexpr std::uint32_t kDBSize92 = 1040000000;
// Platform types whose database is not expanded.
constexpr std::uint32_t kUnexpandedPlatforms[] = {2618, 5317};
// The length passed to QMSI_GetNewServerVersion; the buffer in RecordPatchLevel holds one more
// character.
constexpr int kServerVersionChars = 40;

// Lowercase hex with no prefix, used for every code in the failure texts: 41405 gives "a1bd", and
// -1 cast to 32 bits gives "ffffffff".
std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}
std::string Decimal(std::uint64_t value) { return std::to_string(value); }
// "?" stands in the log text when the UTF-16 text cannot be converted.
std::string Narrow(const char16_t* text) { return win::ToNarrow(text).value_or("?"); }
// Whole MiB, truncated: the 500,000,000-byte target logs as 476.
std::string MBytes(std::uint64_t bytes) { return Decimal(bytes / 1048576); }

// Thrown only by PostInstallCheck::Fail and caught only in Run, which writes the message to both
// the caller's buffer and the log.
struct CheckFailed {
  std::string message;
};

// A registry text of at most `bytes` bytes: 0 or kitwright's read code.
int ReadText(const char16_t* key, const char16_t* value, std::u16string& text, win::DWORD bytes) {
  // Half the byte count, plus one character, so a value that fills all `bytes` still ends in a
  // terminator. For 520 bytes that is 261 characters; c_str() then cuts at the first null.
  std::u16string buffer(bytes / 2 + 1, u'\0');
  // `size` goes in as the room given and comes back as the bytes read.
  win::DWORD type = 0, size = bytes;
  int rc = QMSI_GetRegValue(HKEY_LOCAL_MACHINE, key, value, &type, reinterpret_cast<win::BYTE*>(buffer.data()), &size);
  // `text` is left as it was unless the read succeeds.
  if (rc == 0) text = buffer.c_str();
  return rc;
}

// A REG_SZ value with its terminator: 0 or kitwright's write code.
int WriteText(const std::u16string& key, const char16_t* value, const std::u16string& text) {
  // The length counts the terminator: "abc" is written as (3 + 1) * 2 = 8 bytes.
  return QMSI_SetRegKeyValue(HKEY_LOCAL_MACHINE, key.c_str(), value, nullptr, win::REG_SZ,
                             reinterpret_cast<const win::BYTE*>(text.c_str()),
                             static_cast<win::DWORD>((text.size() + 1) * sizeof(char16_t)), 0);
}

// A DWORD under the install's key, or nullopt when it is not stored.
std::optional<std::uint32_t> StoredDword(const char16_t* value) {
  win::HKEY key = nullptr;
  // A key that cannot be opened is treated the same as a value that is not stored.
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKeyPath, 0, win::KEY_READ, &key) != 0) return std::nullopt;
  std::uint32_t data = 0;
  win::DWORD type = 0, size = sizeof data;
  win::LONG rc = win::RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<win::BYTE*>(&data), &size);
  win::RegCloseKey(key);
  // A value of another type or size also counts as not stored, so the caller falls back to its
  // default.
  if (rc != 0 || type != win::REG_DWORD || size != sizeof data) return std::nullopt;
  return data;
}

// The file's whole size (all 64 bits), or the Windows error.
std::optional<std::uint64_t> FileSize(const std::u16string& path, win::DWORD* error) {
  win::WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!win::GetFileAttributesExW(path.c_str(), win::GetFileExInfoStandard, &data)) {
    *error = win::GetLastError();
    return std::nullopt;
  }
  // Both halves are combined, so files of 4 GiB and more keep their real size here (RecordSize
  // clamps it later).
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The platform information, read once; the interface is released again.
struct PlatformFacts {
  std::uint32_t type = 0;
  std::uint32_t cacheOption = 0;
};

// Each step either completes or throws through Fail, and Run calls them in order. Later steps read
// what earlier ones stored: the service name and parameters from ReadServiceFacts, platform_ from
// ReadPlatform, and config_ and filePath_ from ReadFileConfig.
class PostInstallCheck {
 public:
  PostInstallCheck(MessageBuffer& message, std::uint32_t request) : message_(message), request_(request) {}
  int Run();

 private:
  [[noreturn]] void Fail(const std::string& text) { throw CheckFailed{text}; }
  bool CheckStage();
  void ReadServiceFacts();
  void ReadPlatform();
  void WriteServiceOptions();
  void ReadFileConfig();
  std::uint64_t DatabaseFileSize(const std::string& failure);
  void Expand(std::uint64_t size);
  void RecordSize();
  void CheckSizeAgainstSetting();
  void StartServiceAutomatically();
  int RecordPatchLevel();

  MessageBuffer& message_;
  std::uint32_t request_;
  // Read by CheckStage and logged again by Run.
  std::uint32_t stage_ = 0;
  std::u16string serviceName_, parameters_, filePath_;
  PlatformFacts platform_;
  // Filled by ReadFileConfig and read again, overwriting it, by CheckSizeAgainstSetting on UPGRADE
  // and REINSTALL.
  DatabaseConfigInfo config_{};
};

bool PostInstallCheck::CheckStage() {
  // An unreadable stage counts as not installed, so an uninstall passes and every other request
  // fails the check.
  if (ReadInstallStage(stage_) != 0) stage_ = kNotInstalledStage;
  LogInfo(kDatabaseSource, std::string("Received ") + RequestText(request_) + " request while " + StageText(stage_));
  // UNINSTALL must have reached stage 0 and every other request stage 20. The check answers false
  // only for UNINSTALL, so Run then returns 0 without touching the service.
  std::uint32_t required = request_ == kUninstallRequest ? kNotInstalledStage : kInstalledStage;
  if (stage_ != required) Fail("Install result does not match, stage=" + Hex(stage_));
  return request_ != kUninstallRequest;
}

void PostInstallCheck::ReadServiceFacts() {
  std::u16string computer;
  // 520 bytes is 260 UTF-16 characters.
  if (int rc = ReadText(kComputerNameKey, u"ComputerName", computer, 520))
    Fail("Fail to read computer name from registry " + Narrow(kComputerNameKey) + "\\ComputerName, rc=" + Hex(rc));
  serviceName_ = u"ASANYs_" + computer + u"_SQLANY";
  if (int rc = ReadText(kInstallKeyPath, u"DBParameters", parameters_, 520))
    Fail("Fail to read database parameters from registry " + Narrow(kInstallKeyPath) + "\\DBParameters, rc=" + Hex(rc));
}

void PostInstallCheck::ReadPlatform() {
  // The interface is released before `rc` is checked, so a failing info call does not keep it.
  VUZOR_HANDLE hal = VUzor_cfgAcquireInterface(0, 0);
  if (!hal) Fail("Fail to acquire HAL interface, rc=" + Hex(kHalNotAcquired));
  VUZOR_PLATFORM_INFO info{};
  info.dwSize = sizeof info;
  std::int32_t rc = VUzor_cfgPlatformGetInfo(hal, &info);
  VUzor_cfgReleaseInterface(hal);
  if (rc != 0) Fail("Fail to obtain platform info on database cache, rc=" + Hex(static_cast<std::uint32_t>(rc)));
  platform_ = {info.dwPlatformType, info.dwCacheOption};
}

void PostInstallCheck::WriteServiceOptions() {
  // The cache option goes first, then the stored parameters: cache option 256 with parameters "-x
  // tcpip" gives "-ch 256 -x tcpip".
  std::u16string options = u"-ch " + win::ToWide(Decimal(platform_.cacheOption)) + u" " + parameters_;
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Services\\" + serviceName_ + u"\\Parameters";
  if (int rc = WriteText(key, u"Parameters", options)) Fail("Fail to modify database service parameters, rc=" + Hex(rc));
}

void PostInstallCheck::ReadFileConfig() {
  if (int rc = ReadDatabaseConfig(config_)) Fail("Fail to read database config data, rc=" + Hex(rc) + ", increasing db size");
  // A successful read can still leave the path or the name empty, and the file path would then be
  // wrong; either one fails the check.
  if (!config_.DBPath[0] || !config_.DBFileName[0])
    Fail("Database config registry name info invalid, increasing db size, rc=0");
  filePath_ = std::u16string(config_.DBPath) + u"\\" + config_.DBFileName;
  LogInfo(kDatabaseSource, "Database file name: " + Narrow(filePath_.c_str()));
}

std::uint64_t PostInstallCheck::DatabaseFileSize(const std::string& failure) {
  win::DWORD error = 0;
  std::optional<std::uint64_t> size = FileSize(filePath_, &error);
  // An empty `failure` picks the default text with the Windows error; otherwise the caller's text
  // is used as it stands.
  if (!size) Fail(failure.empty() ? "Unable to retrieve db file " + Narrow(filePath_.c_str()) +
                                        " size info. to increase db size, rc=" + Hex(error)
                                  : failure);
  return *size;
}

// Grows the file to the target, and removes the scheduled system backups of
// the older platform.
void PostInstallCheck::Expand(std::uint64_t size) {
  std::string platform = Decimal(platform_.type);
  if (size >= kExpansionTarget) {
    LogInfo(kDatabaseSource, "Database already expanded to " + MBytes(size) + " MBytes on your " + platform +
                                 " platform, Expansion not required");
    return;
  }
  // A page size of 0 would make the division below divide by zero.
  if (config_.DBPageSize == 0) Fail("Fail to increase db size using Alter DBSpace, rc=0 (DBPageSize is 0)");
  // Rounds up, and adds one page even when the gap divides exactly. For a 300,000,000-byte file
  // with 4096-byte pages: 200,000,000 / 4096 = 48828, plus 1 gives 48829 pages, which is
  // 200,003,584 bytes.
  std::uint64_t pages = (kExpansionTarget - size) / config_.DBPageSize + 1;
  LogInfo(kDatabaseSource, "Expanding the database for to " + MBytes(kExpansionTarget) + " MBytes on your " +
                               platform + " platform");
  // A fresh connection with no login row, so LoginDatabaseAs really logs in. The Release guard
  // drops both on every way out, a throw included.
  InstallConnectionState& install = InstallConnection();
  install.loginRow = kNoLoginRow;
  install.connection = std::make_unique<classlib::OdbcConnection>();
  struct Release {
    ~Release() { InstallConnection().connection.reset(); InstallConnection().loginRow = kNoLoginRow; }
  } release;
  if (int rc = LoginDatabaseAs(kEngineAdminLogin))
    Fail("Fail to log into database as SA to increase db size, rc=" + Hex(static_cast<std::uint32_t>(rc)));
  int rc = ExecSql(u"ALTER DBSPACE SYSTEM ADD " + win::ToWide(Decimal(pages)));
  // ExecSql's 1 is accepted as well as 0; any other code fails the check.
  if (rc != 0 && rc != 1) Fail("Fail to increase db size using Alter DBSpace, rc=" + Hex(static_cast<std::uint32_t>(rc)));
  rc = ExecSql(u"DELETE FROM vorn.VXSystemScheduleJob where command like '%QRASystemBackup%'");
  if (rc != 0 && rc != 1)
    Fail("DELETE FROM VXSystemScheduleJob where command like '%QRASystemBackup%', rc=" +
         Hex(static_cast<std::uint32_t>(rc)));
  LogInfo(kDatabaseSource, "Database successfully expanded to " + MBytes(kExpansionTarget) + " MBytes on your " +
                               platform + " platform");
}

void PostInstallCheck::RecordSize() {
  // Read again after Expand, so the grown size is what gets recorded.
  std::uint64_t size = DatabaseFileSize("");
  LogInfo(kDatabaseSource, std::string("Updating Database registry settings size, 88% and 92%"));
  DatabaseConfigInfo record = config_;
  // Clamped to 32 bits: a 5,000,000,000-byte file is recorded as 4294967295.
  record.DBFileSize = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
  record.DBSize88 = kDBSize88;
  record.DBSize92 = kDBSize92;
  // A threshold not stored yet takes the one below it: none lies under 92 %.
  record.DBSize95 = StoredDword(u"DBSize95").value_or(kDBSize92);
  // Falls back to DBSize95 as just chosen, which may itself be the 92 % default.
  record.DBSize98 = StoredDword(u"DBSize98").value_or(record.DBSize95);
  if (int rc = VXdb_SetDatabaseConfigInfo(record))
    Fail("Fail to set new database size info in registry, rc=" + Hex(static_cast<std::uint32_t>(rc)) +
         ", increasing db size");
}

void PostInstallCheck::CheckSizeAgainstSetting() {
  // Only UPGRADE and REINSTALL compare the file against the stored maximum.
  if (request_ != kUpgradeRequest && request_ != kReinstallRequest) return;
  // Unlike ReadFileConfig, this read does not reject an empty path or file name.
  if (ReadDatabaseConfig(config_) != 0) Fail("Failed to read database config registry info ");
  filePath_ = std::u16string(config_.DBPath) + u"\\" + config_.DBFileName;
  std::uint64_t size = DatabaseFileSize("Unable to retrieve db file size info.");
  // An oversized file only gives a warning, in the buffer and the log; the check goes on.
  if (size <= config_.DBFileSize) return;
  const char* warning = "Database size exceeds Max Setting, call support to fix";
  message_.Write(warning);
  LogWarning(kDatabaseSource, warning);
}

void PostInstallCheck::StartServiceAutomatically() {
  // Only the start type changes, to "AUTO"; every other setting is passed as nullptr.
  if (int rc = QMSI_ChangeServiceSettings(serviceName_.c_str(), nullptr, nullptr, u"AUTO", nullptr, nullptr, nullptr,
                                          nullptr, nullptr))
    Fail("Fail to change Database Service to Automatic, rc=" + Hex(static_cast<std::uint32_t>(rc)));
  const char* done = "Successfully change Database Service to Automatic";
  message_.Write(done);
  LogInfo(kDatabaseSource, done);
  // A failed start fails the check but leaves the service set to start automatically.
  if (int rc = QMSI_StartService(serviceName_.c_str()))
    Fail("Fail to start database service, rc=" + Hex(static_cast<std::uint32_t>(rc)));
}

// The patch level: the server release being installed and "-00". A failure
// here is only logged (1).
int PostInstallCheck::RecordPatchLevel() {
  // The reader terminates at index `length`: the buffer holds one more.
  char16_t release[kServerVersionChars + 1] = {};
  if (int rc = QMSI_GetNewServerVersion(release, kServerVersionChars)) {
    LogError(kDatabaseSource, "Failed to get version of Sonavault server , QMSI_GetServerVersion returned " +
                                  Hex(static_cast<std::uint32_t>(rc)) + ".");
    // Returns 1 rather than SCHEMORA_FAILED, and nothing is written to the caller's buffer; every
    // earlier step has already been done.
    return 1;
  }
  // The stored value is the release text followed by "-00".
  if (int rc = WriteText(kInstallKeyPath, u"DBQFXVersion", std::u16string(release) + u"-00")) {
    LogError(kDatabaseSource, "Failed to update database version in the registry, rc=" +
                                  Hex(static_cast<std::uint32_t>(rc)) + ".");
    return 1;
  }
  return 0;
}

int PostInstallCheck::Run() {
  try {
    // An UNINSTALL that reached stage 0 ends here with 0.
    if (!CheckStage()) return 0;
    ReadServiceFacts();
    ReadPlatform();
    WriteServiceOptions();
    ReadFileConfig();
    bool expands = true;
    // Expands unless the platform type is one of kUnexpandedPlatforms.
    for (std::uint32_t type : kUnexpandedPlatforms) expands = expands && platform_.type != type;
    if (expands) {
      // Expand gets the size before growing, and RecordSize reads it again afterwards.
      Expand(DatabaseFileSize(""));
      RecordSize();
    } else {
      LogInfo(kDatabaseSource, "Not Expanding the database on your " + Decimal(platform_.type) +
                                   " platform, Not Required");
    }
    LogInfo(kDatabaseSource, std::string("ComponentPostInstallCheck: Received ") + RequestText(request_) +
                                 " request while " + StageText(stage_));
    // Runs after expansion, so it compares the grown file.
    CheckSizeAgainstSetting();
    StartServiceAutomatically();
    // On success, Run answers with the patch-level result, 0 or 1.
    return RecordPatchLevel();
  } catch (const CheckFailed& failure) {
    message_.Write(failure.message);
    LogError(kDatabaseSource, failure.message);
    // Every CheckFailed ends the run here; what the earlier steps changed stays.
    return SCHEMORA_FAILED;
  }
}

}  // namespace

}  // namespace schemora

// The request is passed on unchecked. One above 3 logs as "" and must find stage 20, as INSTALL
// must.
SV_API int WINAPI ComponentPostInstallCheck(char* message, unsigned int request) {
  schemora::MessageBuffer buffer(message);
  return schemora::Boundary("ComponentPostInstallCheck", schemora::kDatabaseSource, &buffer,
                            [&] { return schemora::PostInstallCheck(buffer, request).Run(); });
}
