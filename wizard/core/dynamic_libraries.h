// The real Libraries port: each library is loaded by name (lib<name>.so from
// the build's library folder) at the first call of one of its functions and
// never unloaded; each entry is looked up by name once.
#pragma once
#include <map>
#include <string>

#include "bindings.h"

namespace readystep {

// Finds libraries and entries and keeps them for the rest of the process.
class LibraryBinder {
 public:
  // dir: the folder holding lib<name>.so; empty: the loader's search path.
  explicit LibraryBinder(std::string dir);
  // Throws RuntimeError kErrorLibraryNotFound / kErrorEntryNotFound.
  void* Resolve(const std::string& library, const char* entry);

 private:
  std::string dir_;
  std::map<std::string, void*> libraries_;
  std::map<std::string, void*> entries_;
};

// The build's library folder (SV_LIB_DIR when set), where every deliverable lies.
std::string DefaultLibraryDir();

class DynamicLibraries : public Libraries {
 public:
  explicit DynamicLibraries(std::string dir = DefaultLibraryDir()) : binder_(std::move(dir)) {}

  std::int32_t QMSI_WriteToInstallLogFile(const char16_t* source, const char16_t* message, std::int32_t severity,
                                          std::int32_t audience) override;
  std::int32_t QMSI_SetRegKeyValue(win::HKEY root, const char16_t* keyPath, const char16_t* valueName,
                                   const char16_t* keyClass, win::DWORD type, const win::BYTE* data,
                                   win::DWORD size, std::int32_t keepExisting) override;
  std::int32_t QMSI_GetFreeDiskSpaceHelper(std::uint32_t* freeMB, const char16_t* rootPath) override;
  std::int32_t getPlatformValidationStatus(std::int32_t mode, PlatformCheckResult* record) override;
  std::int32_t getDatabaseSize(std::uint32_t* sizeBytes) override;
  std::int16_t IsSufficientMemory(MemoryRequirement* requirement) override;
  std::int32_t checkComputerNameStatus(std::int16_t* outOfSync) override;
  std::int32_t ResyncDBServiceName() override;
  std::int32_t DeletedbValidlogFile() override;
  std::int32_t ComponentInstallPreCheck(char* message, std::uint32_t request) override;
  std::int32_t UpdateDatabase(char* message, std::int16_t continueOnError) override;
  std::int32_t BackupDatabaseFileA() override;
  std::int32_t UpgradeDatabase(char* message, std::int16_t continueOnError, std::int16_t onBackupCopy) override;
  std::int32_t DeleteDSNandBackupFiles() override;
  std::int32_t ValidateDatabase(std::int16_t mode) override;
  std::int32_t QMAOSBR_INIT(char16_t* message) override;
  std::int32_t QMAOSBR_End(char16_t* message) override;
  std::int32_t QMAOSBR_TapeRetension(char16_t* message) override;
  std::int32_t QMAOSBR_CleanUpDeviceList(std::int32_t ignored) override;
  std::int32_t QMAOSBR_GetNumOfDevs(std::int32_t* count, char16_t* message) override;
  std::int32_t QMAOSBR_GetDeviceInfo(char16_t* name, char16_t* path, char16_t* message) override;
  std::int32_t QMAOSBR_StartSystemBackup(const char16_t* device, std::int16_t overwrite,
                                         char16_t* message) override;
  std::int32_t QMAOSBR_GetOperationStatus(char16_t* operation, std::int32_t* status, std::int32_t* completed,
                                          std::int32_t* total, std::int32_t* errors, char16_t* message) override;

 private:
  template <typename Fn>
  Fn Entry(const char* library, const char* name) {
    return reinterpret_cast<Fn>(binder_.Resolve(library, name));
  }
  LibraryBinder binder_;
};

}  // namespace readystep
