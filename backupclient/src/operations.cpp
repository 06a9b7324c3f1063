// The server's long operations: backup, restore, status, cancel, tape
// retension and tape directory.
#include <string>

#include "client_log.h"
#include "device_ready.h"
#include "export_frame.h"
#include "field_text.h"
#include "module_state.h"
#include "rescuvault.h"
#include "server_call.h"
#include "win/registry.h"

using namespace rescuvault;

namespace {

// Key whose 4-byte value "Type" picks the backup specification; the tests write it with a registry
// import, and a missing key or value stops the backup before any server call.
constexpr const char16_t* kPlatformKey = u"SOFTWARE\\Orvane\\Base\\Configuration\\Platform";
constexpr const char16_t* kNoPlatformType =
    u"The backup operation could not be started. Unable to retreive the platform type from the registry.";
// The backup id and the suffix fit a buffer of 80 characters.
constexpr std::size_t kRestoreIdChars = 80;

// The backup spec a platform type asks for: 3 and 4 the one, the rest the other.
const char16_t* SpecificationFor(win::DWORD platformType) {
  // In the tests, type 4 gives kQraSystemBackup and type 1 gives kWlxSystemBackup.
  return platformType == 3 || platformType == 4 ? kQraSystemBackup : kWlxSystemBackup;
}

// An operation of the tape device "PrimaryServerTape": the device readied,
// then `start`(server, kept record) on the interface in use.
template <class Start>
std::int32_t OnReadiedTape(Export id, char16_t* message, const char16_t* successLine, Start&& start) {
  // The tape device is readied first, so a device that cannot be readied returns its code and
  // `start` is never called; FreeKeptDevices is handed to RunExport as the cleanup.
  return RunExport(
      id, message,
      [&]() -> std::int32_t {
        // CheckDeviceReady writes its own message, so its code is passed on unchanged.
        if (const std::int32_t ready = CheckDeviceReady(kTapeDeviceName, message); ready != BACKUP_CLIENT_SUCCESS)
          return ready;
        OnInterfaceInUse(start);
        LogText(successLine);
        return BACKUP_CLIENT_SUCCESS;
      },
      []() noexcept { FreeKeptDevices(); });
}

}  // namespace

// Reads the platform type from the registry, readies the device, then asks the bound interface for
// the specification of that type and starts the backup with it; in the tests a failing server call
// answers 400 with "The backup operation could not be started." and logs the server's description.
SV_API std::int32_t WINAPI QMAOSBR_StartSystemBackup(const char16_t* device, std::int16_t overwrite,
                                                     char16_t* message) {
  // Declared outside the body so the cleanup lambda can release what the body acquired; both start
  // null, so a body that returns early leaves nothing to release.
  win::HKEY platform = nullptr;
  BackupSpecification* specification = nullptr;
  return RunExport(
      Export::StartSystemBackup, message,
      [&]() -> std::int32_t {
        // The name is checked before any registry or server access; the tests see
        // BACKUP_CLIENT_INVALID_ARGUMENT as 401.
        if (TextLength(device) == 0) {
          WriteMessage(message,
                       u"Calling QMAOSBR_StartSystemBackup function failed because device name is invalid.");
          return BACKUP_CLIENT_INVALID_ARGUMENT;
        }
        Log(u"Attempting to start a system backup. Device Name = %s, OverWrite = %d", device,
            static_cast<int>(overwrite));
        if (const win::LONG rc = win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlatformKey, 0, win::KEY_READ, &platform);
            rc != win::ERROR_SUCCESS) {
          // Reset on failure so the cleanup never closes a handle the call did not open.
          platform = nullptr;
          Log(u"QMAOSBR_StartSystemBackup. The RegOpenKeyEx Win API failed. Rc = %u", static_cast<unsigned>(rc));
          WriteMessage(message, kNoPlatformType);
          return BACKUP_CLIENT_FAILURE;
        }
        // size starts at 4 bytes, so a larger value, such as the string the tests write under
        // Type, makes the query fail and the backup is refused with the same text as a missing
        // key.
        win::DWORD type = 0, size = sizeof type, valueType = 0;
        if (const win::LONG rc = win::RegQueryValueExW(platform, u"Type", nullptr, &valueType,
                                                       reinterpret_cast<win::BYTE*>(&type), &size);
            rc != win::ERROR_SUCCESS) {
          Log(u"QMAOSBR_StartSystemBackup. The RegQueryValueEx Win API failed. Rc = %u", static_cast<unsigned>(rc));
          WriteMessage(message, kNoPlatformType);
          return BACKUP_CLIENT_FAILURE;
        }
        // The device is readied only once the platform type is known, so a registry failure never
        // reaches the server.
        if (const std::int32_t ready = CheckDeviceReady(device, message); ready != BACKUP_CLIENT_SUCCESS)
          return ready;
        const bool bound = OnInterfaceInUse([&](auto* server, auto*& kept) {
          // GetBackupSpec hands back a record that the cleanup frees with FreeTaskMemory;
          // StartBackup then takes it with the kept device record of the same interface.
          Check(server, server->lpVtbl->GetBackupSpec(server, kContext, SpecificationFor(type), &specification));
          // overwrite is passed for both of the last two parameters; the platform-type-4 test sees
          // 1 recorded for it.
          Check(server, server->lpVtbl->StartBackup(server, kContext, specification, kept, overwrite, overwrite));
        });
        // False only when neither interface is bound.
        if (!bound) {
          WriteMessage(message, kInvalidInterface);
          return BACKUP_CLIENT_FAILURE;
        }
        LogText(u"The backup operation has been started successfully.");
        return BACKUP_CLIENT_SUCCESS;
      },
      [&]() noexcept {
        // The key is closed only when it was opened; the specification and the kept device records
        // are freed after it.
        if (platform) win::RegCloseKey(platform);
        FreeTaskMemory(specification);
        FreeKeptDevices();
      });
}

// Checks the device and the backup id, readies the device, then asks the bound interface to
// restore the id with kUpgradeRestoreSuffix appended.
SV_API std::int32_t WINAPI QMAOSBR_StartSystemRestore(const char16_t* device, const char16_t* backupId,
                                                      char16_t* message) {
  return RunExport(
      Export::StartSystemRestore, message,
      [&]() -> std::int32_t {
        // Logged before any check, so refused calls are logged too.
        Log(u"Attempting to restore Backup ID = %s, from Device name = %s", backupId, device);
        if (TextLength(device) == 0) {
          WriteMessage(message,
                       u"Calling QMAOSBR_StartSystemRestore function failed because device name is invalid.");
          return BACKUP_CLIENT_INVALID_ARGUMENT;
        }
        const std::u16string suffix = kUpgradeRestoreSuffix;
        // With the tests' suffix "#upgraderestore" (15 characters), a 64-character id gives 79 and
        // passes, while 65 gives 80 and is refused.
        const std::size_t idLength = TextLength(backupId);
        // An id that would not leave room for the suffix is refused like an empty one.
        if (idLength == 0 || idLength + suffix.size() >= kRestoreIdChars) {
          WriteMessage(message, u"Calling QMAOSBR_StartSystemRestore function failed because Backup ID is invalid.");
          return BACKUP_CLIENT_INVALID_ARGUMENT;
        }
        // Readied only after both arguments pass, so a bad id never reaches the server.
        if (const std::int32_t ready = CheckDeviceReady(device, message); ready != BACKUP_CLIENT_SUCCESS)
          return ready;
        // restoreId lives until the body returns, so the pointer from c_str stays valid during the
        // server call.
        const std::u16string restoreId = std::u16string(backupId) + suffix;
        const bool bound = OnInterfaceInUse([&](auto* server, auto*& kept) {
          // The last argument is the literal 1, which the restore test checks.
          Check(server, server->lpVtbl->StartRestore(server, kContext, restoreId.c_str(), kept, 1));
        });
        if (!bound) {
          WriteMessage(message, kInvalidInterface);
          return BACKUP_CLIENT_FAILURE;
        }
        LogText(u"QMAOSBR_StartSystemRestore. Restore operation has been started successfully.");
        return BACKUP_CLIENT_SUCCESS;
      },
      []() noexcept { FreeKeptDevices(); });
}

// status, completed, total and errors are each written only when non-null; when the server gives
// no record, no output and no message is written and the call still succeeds.
SV_API std::int32_t WINAPI QMAOSBR_GetOperationStatus(char16_t* operation, std::int32_t* status,
                                                      std::int32_t* completed, std::int32_t* total,
                                                      std::int32_t* errors, char16_t* message) {
  // Kept outside the body so the cleanup can free the server's record with FreeTaskMemory.
  OperationStatusRecord* record = nullptr;
  return RunExport(
      Export::GetOperationStatus, message,
      [&]() -> std::int32_t {
        // The status call takes no kept device record, so the second parameter goes unnamed.
        const bool bound = OnInterfaceInUse([&](auto* server, auto*&) {
          Check(server, server->lpVtbl->GetOperationStatus(server, kContext, &record));
        });
        if (!bound) {
          WriteMessage(message, kInvalidInterface);
          return BACKUP_CLIENT_FAILURE;
        }
        // With no record the outputs keep whatever the caller put in them; the tests fill them
        // with -7 and "before" and find them unchanged.
        if (!record) return BACKUP_CLIENT_SUCCESS;
        const std::u16string name(FieldText(record->name, kOperationNameChars));
        WriteText(operation, name);
        if (completed) *completed = record->completed;
        if (total) *total = record->total;
        if (errors) *errors = record->errors;
        if (status) *status = record->status;
        // Statuses from OPERATION_RUNNING through OPERATION_SUCCEEDED count as normal; the tests
        // treat 1 as running and 4 as completed, and status 5 falls outside this range.
        const bool fine = record->status >= OPERATION_RUNNING && record->status <= OPERATION_SUCCEEDED;
        // A normal status still counts as a failure when errors is non-zero; in both cases only
        // the message and the log carry the failure, and the call itself answers success.
        if (!fine || record->errors != 0) {
          Log(u"QMAOSBR_GetOperationStatus. An error occured. Operation name = %s, Current status = %d, Number of "
              u"errors = %d, Completed size = %d, Total Size = %d",
              name.c_str(), record->status, record->errors, record->completed, record->total);
          WriteMessage(message,
                       u"Backup/Restore failed. Detailed information can be viewed in the Backup/Restore log files.");
        }
        return BACKUP_CLIENT_SUCCESS;
      },
      [&]() noexcept { FreeTaskMemory(record); });
}

// No cleanup is passed, since a cancel holds no kept device record or server record.
SV_API std::int32_t WINAPI QMAOSBR_CancelOperation(char16_t* message) {
  return RunExport(Export::CancelOperation, message, [&]() -> std::int32_t {
    const bool bound = OnInterfaceInUse(
        [&](auto* server, auto*&) { Check(server, server->lpVtbl->CancelOperation(server, kContext)); });
    if (!bound) {
      WriteMessage(message, kInvalidInterface);
      return BACKUP_CLIENT_FAILURE;
    }
    LogText(u"QMAOSBR_CancelOperation function has been called successfully.");
    return BACKUP_CLIENT_SUCCESS;
  });
}

// Goes through OnReadiedTape, so the retension starts only once the tape device is readied.
SV_API std::int32_t WINAPI QMAOSBR_TapeRetension(char16_t* message) {
  return OnReadiedTape(Export::TapeRetension, message, u"QMAOSBR_TapeRetension function has been called successfully.",
                       [](auto* server, auto*& kept) {
                         Check(server, server->lpVtbl->RetensionTape(server, kContext, kept));
                       });
}

// Same readiness path as the retension; here the server is asked only for the tape's directory,
// and the tests show a failure reported with its own line.
SV_API std::int32_t WINAPI QMAOSBR_ListTape(char16_t* message) {
  return OnReadiedTape(Export::ListTape, message,
                       u"QMAOSBR_ListTape. The GetBackupDeviceDirectoryAsync has been called successfully.",
                       [](auto* server, auto*& kept) {
                         Check(server, server->lpVtbl->GetBackupDeviceDirectoryAsync(server, kContext, kept));
                       });
}
