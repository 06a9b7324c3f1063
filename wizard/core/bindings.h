// The functions the wizard calls in kitwright, vettora, schemora and
// rescuvault, as their libraries export them (all stdcall), and the port
// through which the wizard calls them.
#pragma once
#include <cstdint>

#include "records.h"
#include "sv_export.h"
#include "win/registry.h"
#include "win/types.h"

namespace readystep {

namespace entry {
// kitwright
using QMSI_WriteToInstallLogFile = std::int32_t(WINAPI*)(const char16_t* source, const char16_t* message,
                                                         std::int32_t severity, std::int32_t audience);
using QMSI_SetRegKeyValue = std::int32_t(WINAPI*)(win::HKEY root, const char16_t* keyPath,
                                                  const char16_t* valueName, const char16_t* keyClass,
                                                  win::DWORD type, const win::BYTE* data, win::DWORD size,
                                                  std::int32_t keepExisting);
using QMSI_GetFreeDiskSpaceHelper = std::int32_t(WINAPI*)(std::uint32_t* freeMB, const char16_t* rootPath);
// vettora
using getPlatformValidationStatus = std::int32_t(WINAPI*)(std::int32_t mode, PlatformCheckResult* record);
using getDatabaseSize = std::int32_t(WINAPI*)(std::uint32_t* sizeBytes);
using IsSufficientMemory = std::int16_t(WINAPI*)(MemoryRequirement* requirement);
using checkComputerNameStatus = std::int32_t(WINAPI*)(std::int16_t* outOfSync);
using ResyncDBServiceName = std::int32_t(WINAPI*)();
// schemora (8-bit message buffers)
using NoArgument = std::int32_t(WINAPI*)();
using ComponentInstallPreCheck = std::int32_t(WINAPI*)(char* message, std::uint32_t request);
using UpdateDatabase = std::int32_t(WINAPI*)(char* message, std::int16_t continueOnError);
using UpgradeDatabase = std::int32_t(WINAPI*)(char* message, std::int16_t continueOnError,
                                              std::int16_t onBackupCopy);
using ValidateDatabase = std::int32_t(WINAPI*)(std::int16_t mode);
// rescuvault (UTF-16 message buffers)
using MessageOnly = std::int32_t(WINAPI*)(char16_t* message);
using QMAOSBR_CleanUpDeviceList = std::int32_t(WINAPI*)(std::int32_t ignored);
using QMAOSBR_GetNumOfDevs = std::int32_t(WINAPI*)(std::int32_t* count, char16_t* message);
using QMAOSBR_GetDeviceInfo = std::int32_t(WINAPI*)(char16_t* name, char16_t* path, char16_t* message);
using QMAOSBR_StartSystemBackup = std::int32_t(WINAPI*)(const char16_t* device, std::int16_t overwrite,
                                                        char16_t* message);
using QMAOSBR_GetOperationStatus = std::int32_t(WINAPI*)(char16_t* operation, std::int32_t* status,
                                                         std::int32_t* completed, std::int32_t* total,
                                                         std::int32_t* errors, char16_t* message);
}  // namespace entry

// The wizard's calls into the four libraries. The real port binds each
// library by name at its first call and throws RuntimeError when a library
// or an entry cannot be found; tests substitute fakes.
class Libraries {
 public:
  // The virtual destructor lets an owner delete a fake or the real port through a Libraries
  // pointer.
  virtual ~Libraries() = default;

  // kitwright
  virtual std::int32_t QMSI_WriteToInstallLogFile(const char16_t* source, const char16_t* message,
                                                  std::int32_t severity, std::int32_t audience) = 0;
  // Mirrors entry::QMSI_SetRegKeyValue parameter for parameter; data points to size bytes of a
  // value of the given registry type.
  virtual std::int32_t QMSI_SetRegKeyValue(win::HKEY root, const char16_t* keyPath, const char16_t* valueName,
                                           const char16_t* keyClass, win::DWORD type, const win::BYTE* data,
                                           win::DWORD size, std::int32_t keepExisting) = 0;
  // The result arrives through freeMB.
  virtual std::int32_t QMSI_GetFreeDiskSpaceHelper(std::uint32_t* freeMB, const char16_t* rootPath) = 0;

  // vettora
  virtual std::int32_t getPlatformValidationStatus(std::int32_t mode, PlatformCheckResult* record) = 0;
  // The result arrives through sizeBytes.
  virtual std::int32_t getDatabaseSize(std::uint32_t* sizeBytes) = 0;
  // Returns a 16-bit value, unlike its neighbours, to match entry::IsSufficientMemory; the
  // requirement record is passed by pointer, not by value.
  virtual std::int16_t IsSufficientMemory(MemoryRequirement* requirement) = 0;
  virtual std::int32_t checkComputerNameStatus(std::int16_t* outOfSync) = 0;
  virtual std::int32_t ResyncDBServiceName() = 0;

  // schemora
  virtual std::int32_t DeletedbValidlogFile() = 0;
  // message is an 8-bit buffer owned by the caller; no length is passed, so the caller must supply
  // one large enough for what the library writes.
  virtual std::int32_t ComponentInstallPreCheck(char* message, std::uint32_t request) = 0;
  virtual std::int32_t UpdateDatabase(char* message, std::int16_t continueOnError) = 0;
  // Takes no arguments, matching the entry::NoArgument signature.
  virtual std::int32_t BackupDatabaseFileA() = 0;
  virtual std::int32_t UpgradeDatabase(char* message, std::int16_t continueOnError, std::int16_t onBackupCopy) = 0;
  // Takes no arguments, like BackupDatabaseFileA.
  virtual std::int32_t DeleteDSNandBackupFiles() = 0;
  virtual std::int32_t ValidateDatabase(std::int16_t mode) = 0;

  // rescuvault
  virtual std::int32_t QMAOSBR_INIT(char16_t* message) = 0;
  virtual std::int32_t QMAOSBR_End(char16_t* message) = 0;
  virtual std::int32_t QMAOSBR_TapeRetension(char16_t* message) = 0;
  // The argument is named ignored in entry::QMAOSBR_CleanUpDeviceList as well.
  virtual std::int32_t QMAOSBR_CleanUpDeviceList(std::int32_t ignored) = 0;
  // The device count arrives through count, beside the usual message buffer.
  virtual std::int32_t QMAOSBR_GetNumOfDevs(std::int32_t* count, char16_t* message) = 0;
  // name and path are output buffers supplied by the caller, with no lengths passed.
  virtual std::int32_t QMAOSBR_GetDeviceInfo(char16_t* name, char16_t* path, char16_t* message) = 0;
  virtual std::int32_t QMAOSBR_StartSystemBackup(const char16_t* device, std::int16_t overwrite,
                                                 char16_t* message) = 0;
  // Reports through five out-parameters plus the message buffer, all of which the caller must
  // supply.
  virtual std::int32_t QMAOSBR_GetOperationStatus(char16_t* operation, std::int32_t* status,
                                                  std::int32_t* completed, std::int32_t* total,
                                                  std::int32_t* errors, char16_t* message) = 0;
};

}  // namespace readystep
