// The device exports and CheckDeviceReady.
#include <stdexcept>

#include "client_log.h"
#include "device_ready.h"
#include "export_frame.h"
#include "field_text.h"
#include "module_state.h"
#include "rescuvault.h"
#include "server_call.h"

using namespace rescuvault;

namespace {

// Overloads pick the device list field that matches the interface's pointer type, so one generic
// lambda writes to the right list.
BackupDeviceRecord*& KeptList(IQMBackupRestore*) { return State().deviceList1; }
BackupDeviceRecord2*& KeptList(IQMBackupRestore2*) { return State().deviceList2; }

constexpr const char16_t* kNameInvalid =
    u"Calling QMAOSBR_AddBackupDevice function failed because device name is invalid.";
constexpr const char16_t* kPathInvalid =
    u"Calling QMAOSBR_AddBackupDevice function failed because device path is invalid.";

// The text must be non-empty and leave room for the NUL: with chars = 4, "abc" fits and "abcd"
// does not; a null text fails as empty.
bool Fits(const char16_t* text, std::size_t chars) {
  const std::size_t length = TextLength(text);
  return length > 0 && length < chars;
}

// A disk device record of the interface's kind with the caller's texts; the
// extra texts travel only in the version-2 record. False when an extra text
// is longer than its field.
bool Fill(BackupDeviceRecord& record, const char16_t* name, const char16_t* path, const char16_t*,
          const char16_t*) {
  // The first-version record has no extra fields, so the extra texts are ignored and cannot fail
  // here.
  record.type = BACKUP_DEVICE_DISK;
  return FitField(record.name, kDeviceNameChars, name) && FitField(record.path, kDevicePathChars, path);
}
bool Fill(BackupDeviceRecord2& record, const char16_t* name, const char16_t* path, const char16_t* extra1,
          const char16_t* extra2) {
  record.type = BACKUP_DEVICE_DISK;
  return FitField(record.name, kDeviceNameChars, name) && FitField(record.path, kDevicePathChars, path) &&
         FitField(record.extra1, kDeviceExtraChars, extra1) && FitField(record.extra2, kDeviceExtraChars, extra2);
}

// One device of the verification: deleted only when the server answered
// the verify call and said the device falls short.
void VerifyOne(BackupDeviceRecord2& record) noexcept {
  ModuleState& s = State();
  try {
    const std::u16string name(FieldText(record.name, kDeviceNameChars));
    std::int32_t ok = 1;
    // ok starts at 1, so a device counts as failing only when the server writes zero.
    const win::HRESULT verified = s.server3->lpVtbl->VerifyBackupDevice(s.server3, kContext, &record, &ok);
    // A failed verify call is only logged; the device is kept.
    if (win::FAILED(verified)) {
      Log(u"QMAOSBR_CheckBackupDevices. %s.",
          ServerDescription(reinterpret_cast<win::IUnknown*>(s.server3), IID_IQMBackupRestore3).c_str());
      return;
    }
    if (ok) {
      Log(u"QMAOSBR_CheckBackupDevices. The %s backup device passed verification.", name.c_str());
      return;
    }
    Log(u"QMAOSBR_CheckBackupDevices. The %s backup device does not meet the B&R requirements.", name.c_str());
    // Deletion goes through server2 even though verification went through server3.
    if (win::FAILED(s.server2->lpVtbl->DeleteBackupDevice(s.server2, kContext, &record)))
      Log(u"QMAOSBR_CheckBackupDevices. %s.",
          ServerDescription(reinterpret_cast<win::IUnknown*>(s.server2), IID_IQMBackupRestore2).c_str());
    else
      Log(u"QMAOSBR_CheckBackupDevices. The %s backup device has been deleted successfully.", name.c_str());
  } catch (...) {
    // Any exception is logged and stopped here, so one bad device does not end the loop over the
    // rest.
    LogText(u"QMAOSBR_CheckBackupDevices. An unexpected exception has been caught.");
  }
}

}  // namespace

std::int32_t rescuvault::CheckDeviceReady(const char16_t* deviceName, char16_t* message) noexcept {
  bool ready = false;
  return RunExport(
      Export::CheckDeviceReady, message,
      [&]() -> std::int32_t {
        // Kept records from an earlier call are freed first, because GetBackupDevice writes a new
        // one into the same pointer.
        FreeKeptDevices();
        const bool bound = OnInterfaceInUse([&](auto* server, auto*& kept) {
          Check(server, server->lpVtbl->GetBackupDevice(server, kContext, deviceName, &kept));
          if (!kept) throw std::runtime_error("the server gave no device record");
          Check(server, server->lpVtbl->PrepareBackupDevice(server, kContext, kept));
        });
        if (!bound) {
          WriteMessage(message, kInvalidInterface);
          return BACKUP_CLIENT_FAILURE;
        }
        // ready is set only after every step succeeds; on any other path, including exceptions,
        // the cleanup frees the kept records again.
        ready = true;
        return BACKUP_CLIENT_SUCCESS;
      },
      [&]() noexcept {
        if (!ready) FreeKeptDevices();
      });
}

SV_API std::int32_t WINAPI QMAOSBR_GetNumOfDevs(std::int32_t* count, char16_t* message) {
  bool listed = false;
  return RunExport(
      Export::GetNumOfDevs, message,
      [&]() -> std::int32_t {
        ModuleState& s = State();
        // Both lists are freed and the counters cleared before the server writes a new list into
        // the field picked by KeptList.
        FreeDeviceLists();
        s.deviceCount = 0;
        s.deviceCursor = 0;
        win::ULONG n = 0;
        const bool bound = OnInterfaceInUse([&](auto* server, auto*&) {
          Check(server, server->lpVtbl->GetBackupDevices(server, kContext, &n, &KeptList(server)));
        });
        if (!bound) {
          WriteMessage(message, kInvalidInterface);
          return BACKUP_CLIENT_FAILURE;
        }
        if (!s.deviceList1 && !s.deviceList2) n = 0;  // a count without a list lists nothing
        s.deviceCount = n;
        if (count) *count = static_cast<std::int32_t>(n);
        Log(u"QMAOSBR_GetNumOfDevs function has been called successfully. Number of devices = %u.", n);
        listed = true;
        return BACKUP_CLIENT_SUCCESS;
      },
      [&]() noexcept {
        // On failure the partly filled lists are freed, so GetDeviceInfo then reports them as not
        // initialized.
        if (!listed) FreeDeviceLists();
      });
}

SV_API std::int32_t WINAPI QMAOSBR_GetDeviceInfo(char16_t* name, char16_t* path, char16_t* message) {
  return RunExport(Export::GetDeviceInfo, message, [&]() -> std::int32_t {
    ModuleState& s = State();
    if (!s.deviceList1 && !s.deviceList2) {
      constexpr const char16_t* kNotInitialized =
          u"Could not get the backup device details. The list of backup devices is not initialized.";
      Log(u"QMAOSBR_GetDeviceInfo. %s", kNotInitialized);
      WriteMessage(message, kNotInitialized);
      return BACKUP_CLIENT_FAILURE;
    }
    // Past the count there is no record: the read is refused, not made.
    if (s.deviceCursor >= s.deviceCount) throw std::out_of_range("past the device list");
    // The lambda takes either record type, because both have name and path fields of the same
    // sizes.
    auto copy = [&](const auto& record) {
      const std::u16string_view deviceName = FieldText(record.name, kDeviceNameChars);
      const std::u16string_view devicePath = FieldText(record.path, kDevicePathChars);
      WriteText(name, deviceName);
      WriteText(path, devicePath);
      ++s.deviceCursor;
      Log(u"QMAOSBR_GetDeviceInfo function has been called successfully. Device Name = %s, Device Path = %s",
          std::u16string(deviceName).c_str(), std::u16string(devicePath).c_str());
    };
    // When both lists exist, deviceList1 is the one read.
    if (s.deviceList1)
      copy(s.deviceList1[s.deviceCursor]);
    else
      copy(s.deviceList2[s.deviceCursor]);
    return BACKUP_CLIENT_SUCCESS;
  });
}

SV_API std::int32_t WINAPI QMAOSBR_CleanUpDeviceList(std::int32_t) {
  ModuleState& s = State();
  // Only one list is freed per call, with deviceList1 checked first.
  if (s.deviceList1) {
    FreeTaskMemory(s.deviceList1);
    LogText(u"QMAOSBR_CleanUpDeviceList. The g_pDeviceList1 has been cleaned up successfully.");
  } else if (s.deviceList2) {
    FreeTaskMemory(s.deviceList2);
    LogText(u"QMAOSBR_CleanUpDeviceList. The g_pDeviceList2 has been cleaned up successfully.");
  } else {
    LogText(u"QMAOSBR_CleanUpDeviceList. The list of backup devices is not initialized.");
  }
  s.deviceCursor = 0;
  // The count is cleared only once neither list remains.
  if (!s.deviceList1 && !s.deviceList2) s.deviceCount = 0;
  return BACKUP_CLIENT_SUCCESS;
}

SV_API std::int32_t WINAPI QMAOSBR_AddBackupDevice(const char16_t* name, const char16_t* path,
                                                   const char16_t* extra1, const char16_t* extra2,
                                                   char16_t* message) {
  return RunExport(Export::AddBackupDevice, message, [&]() -> std::int32_t {
    // Name and path are checked before any server call, so an invalid argument answers 401 without
    // touching the server.
    if (!Fits(name, kDeviceNameChars)) {
      WriteMessage(message, kNameInvalid);
      return BACKUP_CLIENT_INVALID_ARGUMENT;
    }
    if (!Fits(path, kDevicePathChars)) {
      WriteMessage(message, kPathInvalid);
      return BACKUP_CLIENT_INVALID_ARGUMENT;
    }
    Log(u"Backup device name is %s, device path is \n%s", name, path);
    std::int32_t result = BACKUP_CLIENT_SUCCESS;
    const bool bound = OnInterfaceInUse([&](auto* server, auto*& kept) {
      // The record's type is taken from the kept pointer's type, so it matches the bound
      // interface; value-initialization zeroes every field Fill does not write.
      std::remove_reference_t<decltype(*kept)> record{};
      if (!Fill(record, name, path, extra1, extra2)) {
        LogText(u"QMAOSBR_AddBackupDevice. An extra text of the device is longer than 256 characters.");
        WriteMessage(message, TextsOf(Export::AddBackupDevice).userText);
        // The lambda's return only leaves the lambda, so the 401 travels out through result.
        result = BACKUP_CLIENT_INVALID_ARGUMENT;
        return;
      }
      Check(server, server->lpVtbl->AddBackupDevice(server, kContext, &record));
    });
    if (!bound) {
      WriteMessage(message, kInvalidInterface);
      return BACKUP_CLIENT_FAILURE;
    }
    if (result == BACKUP_CLIENT_SUCCESS)
      LogText(u"QMAOSBR_AddBackupDevice. Backup device has been added successfully.");
    return result;
  });
}

SV_API std::int32_t WINAPI QMAOSBR_CheckBackupDevices(char16_t* message) {
  // A separate list keeps this export from disturbing what GetNumOfDevs listed; the cleanup frees
  // it on every path.
  BackupDeviceRecord2* devices = nullptr;  // a list of its own, not the kept one
  return RunExport(
      Export::CheckBackupDevices, message,
      [&]() -> std::int32_t {
        ModuleState& s = State();
        // Both interfaces are needed: server3 verifies and server2 lists and deletes.
        if (!s.server3 || !s.server2) {
          WriteMessage(message, kInvalidInterface);
          return BACKUP_CLIENT_FAILURE;
        }
        win::ULONG n = 0;
        Check(s.server2, s.server2->lpVtbl->GetBackupDevices(s.server2, kContext, &n, &devices));
        // A null list stops the loop even when n is not zero.
        for (win::ULONG i = 0; devices && i < n; ++i) VerifyOne(devices[i]);
        LogText(u"QMAOSBR_CheckBackupDevices function has been called successfully.");
        return BACKUP_CLIENT_SUCCESS;
      },
      [&]() noexcept { FreeTaskMemory(devices); });
}
