/*
 * Routes each Libraries call to a function exported by a shared library that is opened at run
 * time. LibraryBinder keeps two caches for the rest of the process: open handles by library name
 * and resolved addresses by "library!entry". Each DynamicLibraries method names its library and
 * entry. Entry casts the resolved address to the pointer type from entry::, and the method calls
 * it with its own arguments and returns the result unchanged. A library that will not open, or an
 * entry that is not exported, throws RuntimeError out of the calling method before the function
 * runs.
 */
#include "dynamic_libraries.h"

#include <dlfcn.h>

#include "runtime_error.h"
#include "win/loader.h"
#include "win/text.h"

namespace readystep {

LibraryBinder::LibraryBinder(std::string dir) : dir_(std::move(dir)) {}

void* LibraryBinder::Resolve(const std::string& library, const char* entry) {
  // The key joins both names, so one entry name exported by two libraries gets two rows, e.g.
  // "vettora!getDatabaseSize".
  const std::string key = library + '!' + entry;
  // A cached address returns at once, so repeat calls cost one map lookup and no dlsym.
  if (auto found = entries_.find(key); found != entries_.end()) return found->second;

  // "kitwright" becomes "libkitwright.so"; the error messages below show this bare name, not the
  // full path.
  const std::string file = "lib" + library + ".so";
  // operator[] inserts a null handle for a new name, and the reference lets the code below fill
  // that row in place, so a null value marks a library not yet opened.
  void*& handle = libraries_[library];
  if (handle == nullptr) {
    // An empty dir leaves the bare file name, which dlopen looks up along the loader's search
    // path; otherwise a dir "/x" gives "/x/libvettora.so".
    const std::string path = dir_.empty() ? file : dir_ + '/' + file;
    // Never closed: the wizard keeps every library it bound for the run.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves every symbol of the library during the open, so an unmet dependency fails
    // here rather than at a later call; RTLD_LOCAL keeps its symbols out of those that later
    // libraries bind to.
    if (handle == nullptr) {
      // Drops the null row so the map holds only open handles; the next call for this library
      // tries the open again.
      libraries_.erase(library);
      throw RuntimeError(kErrorLibraryNotFound, u"File not found: " + win::FromUtf8(file));
    }
  }
  void* address = dlsym(handle, entry);
  // The library stays open and cached; only this entry is left out, so a later call looks it up
  // again.
  if (address == nullptr)
    throw RuntimeError(kErrorEntryNotFound, u"Can't find entry point " + win::FromUtf8(entry) + u" in " +
                                                win::FromUtf8(file));
  // Only found addresses are cached.
  entries_.emplace(key, address);
  return address;
}

// The folder comes from win::LibraryFolder; DynamicLibraries uses it when built without a dir.
std::string DefaultLibraryDir() { return win::LibraryFolder(); }

namespace {
// Library names as passed to Resolve; each maps to lib<name>.so and opens at the first call of any
// of its functions.
constexpr const char* kKitwright = "kitwright";
constexpr const char* kVettora = "vettora";
constexpr const char* kSchemora = "schemora";
constexpr const char* kRescuvault = "rescuvault";
}  // namespace

// Every wrapper has this shape. The reinterpret_cast in Entry checks nothing, so the entry:: type
// must match the exported function's real signature, or the call is undefined behaviour.
std::int32_t DynamicLibraries::QMSI_WriteToInstallLogFile(const char16_t* source, const char16_t* message,
                                                          std::int32_t severity, std::int32_t audience) {
  return Entry<entry::QMSI_WriteToInstallLogFile>(kKitwright, "QMSI_WriteToInstallLogFile")(source, message,
                                                                                           severity, audience);
}
std::int32_t DynamicLibraries::QMSI_SetRegKeyValue(win::HKEY root, const char16_t* keyPath,
                                                   const char16_t* valueName, const char16_t* keyClass,
                                                   win::DWORD type, const win::BYTE* data, win::DWORD size,
                                                   std::int32_t keepExisting) {
  return Entry<entry::QMSI_SetRegKeyValue>(kKitwright, "QMSI_SetRegKeyValue")(root, keyPath, valueName, keyClass,
                                                                             type, data, size, keepExisting);
}
std::int32_t DynamicLibraries::QMSI_GetFreeDiskSpaceHelper(std::uint32_t* freeMB, const char16_t* rootPath) {
  return Entry<entry::QMSI_GetFreeDiskSpaceHelper>(kKitwright, "QMSI_GetFreeDiskSpaceHelper")(freeMB, rootPath);
}

std::int32_t DynamicLibraries::getPlatformValidationStatus(std::int32_t mode, PlatformCheckResult* record) {
  return Entry<entry::getPlatformValidationStatus>(kVettora, "getPlatformValidationStatus")(mode, record);
}
std::int32_t DynamicLibraries::getDatabaseSize(std::uint32_t* sizeBytes) {
  return Entry<entry::getDatabaseSize>(kVettora, "getDatabaseSize")(sizeBytes);
}
std::int16_t DynamicLibraries::IsSufficientMemory(MemoryRequirement* requirement) {
  return Entry<entry::IsSufficientMemory>(kVettora, "IsSufficientMemory")(requirement);
}
std::int32_t DynamicLibraries::checkComputerNameStatus(std::int16_t* outOfSync) {
  return Entry<entry::checkComputerNameStatus>(kVettora, "checkComputerNameStatus")(outOfSync);
}
std::int32_t DynamicLibraries::ResyncDBServiceName() {
  return Entry<entry::ResyncDBServiceName>(kVettora, "ResyncDBServiceName")();
}

// Entries with no arguments share the NoArgument pointer type, as do BackupDatabaseFileA and
// DeleteDSNandBackupFiles.
std::int32_t DynamicLibraries::DeletedbValidlogFile() {
  return Entry<entry::NoArgument>(kSchemora, "DeletedbValidlogFile")();
}
std::int32_t DynamicLibraries::ComponentInstallPreCheck(char* message, std::uint32_t request) {
  return Entry<entry::ComponentInstallPreCheck>(kSchemora, "ComponentInstallPreCheck")(message, request);
}
std::int32_t DynamicLibraries::UpdateDatabase(char* message, std::int16_t continueOnError) {
  return Entry<entry::UpdateDatabase>(kSchemora, "UpdateDatabase")(message, continueOnError);
}
std::int32_t DynamicLibraries::BackupDatabaseFileA() {
  return Entry<entry::NoArgument>(kSchemora, "BackupDatabaseFileA")();
}
std::int32_t DynamicLibraries::UpgradeDatabase(char* message, std::int16_t continueOnError,
                                               std::int16_t onBackupCopy) {
  return Entry<entry::UpgradeDatabase>(kSchemora, "UpgradeDatabase")(message, continueOnError, onBackupCopy);
}
std::int32_t DynamicLibraries::DeleteDSNandBackupFiles() {
  return Entry<entry::NoArgument>(kSchemora, "DeleteDSNandBackupFiles")();
}
std::int32_t DynamicLibraries::ValidateDatabase(std::int16_t mode) {
  return Entry<entry::ValidateDatabase>(kSchemora, "ValidateDatabase")(mode);
}

// The three calls that take only a message buffer share the MessageOnly type.
std::int32_t DynamicLibraries::QMAOSBR_INIT(char16_t* message) {
  return Entry<entry::MessageOnly>(kRescuvault, "QMAOSBR_INIT")(message);
}
std::int32_t DynamicLibraries::QMAOSBR_End(char16_t* message) {
  return Entry<entry::MessageOnly>(kRescuvault, "QMAOSBR_End")(message);
}
std::int32_t DynamicLibraries::QMAOSBR_TapeRetension(char16_t* message) {
  return Entry<entry::MessageOnly>(kRescuvault, "QMAOSBR_TapeRetension")(message);
}
std::int32_t DynamicLibraries::QMAOSBR_CleanUpDeviceList(std::int32_t ignored) {
  return Entry<entry::QMAOSBR_CleanUpDeviceList>(kRescuvault, "QMAOSBR_CleanUpDeviceList")(ignored);
}
std::int32_t DynamicLibraries::QMAOSBR_GetNumOfDevs(std::int32_t* count, char16_t* message) {
  return Entry<entry::QMAOSBR_GetNumOfDevs>(kRescuvault, "QMAOSBR_GetNumOfDevs")(count, message);
}
std::int32_t DynamicLibraries::QMAOSBR_GetDeviceInfo(char16_t* name, char16_t* path, char16_t* message) {
  return Entry<entry::QMAOSBR_GetDeviceInfo>(kRescuvault, "QMAOSBR_GetDeviceInfo")(name, path, message);
}
std::int32_t DynamicLibraries::QMAOSBR_StartSystemBackup(const char16_t* device, std::int16_t overwrite,
                                                         char16_t* message) {
  return Entry<entry::QMAOSBR_StartSystemBackup>(kRescuvault, "QMAOSBR_StartSystemBackup")(device, overwrite,
                                                                                          message);
}
std::int32_t DynamicLibraries::QMAOSBR_GetOperationStatus(char16_t* operation, std::int32_t* status,
                                                          std::int32_t* completed, std::int32_t* total,
                                                          std::int32_t* errors, char16_t* message) {
  // One call fills all five out pointers and the message buffer.
  return Entry<entry::QMAOSBR_GetOperationStatus>(kRescuvault, "QMAOSBR_GetOperationStatus")(
      operation, status, completed, total, errors, message);
}

}  // namespace readystep
