// The backups of a device: QMAOSBR_GetNumOfBkps, QMAOSBR_GetBackupInfo and
// QMAOSBR_CleanUpBackupList.
#include <stdexcept>
#include <string>

#include "client_log.h"
#include "export_frame.h"
#include "field_text.h"
#include "module_state.h"
#include "rescuvault.h"
#include "server_call.h"

using namespace rescuvault;

namespace {

// The backup class as the BSTR the list methods take.
class BackupClass {
 public:
  // Allocates the class text once per list call; a failed allocation throws bad_alloc, which the
  // export frame turns into a failure code, so the destructor only ever frees a real BSTR.
  BackupClass() : text_(win::SysAllocString(kSystemBackupClass)) {
    if (!text_) throw std::bad_alloc();
  }
  ~BackupClass() { win::SysFreeString(text_); }
  BackupClass(const BackupClass&) = delete;
  BackupClass& operator=(const BackupClass&) = delete;
  win::BSTR get() const { return text_; }

 private:
  win::BSTR text_;
};

// The device's system backups into *list, by the device's type; a type
// that is neither tape nor disk has none.
template <class Interface, class Device>
win::ULONG ListBackups(Interface* server, Device* device, BackupListItem** list) {
  // The class text lives until the switch ends, so it outlasts both server list calls that read
  // it.
  BackupClass backupClass;
  win::ULONG n = 0;
  switch (device->type) {
    case BACKUP_DEVICE_TAPE: {
      win::ULONG tapeFiles = 0;  // not used
      // The server allocates *list and sets n; Check throws on a failing HRESULT, so neither value
      // is used after a failed call.
      Check(server, server->lpVtbl->GetTapeBackupList(server, kContext, device, backupClass.get(), &n, list,
                                                      &tapeFiles));
      break;
    }
    case BACKUP_DEVICE_DISK:
      // A disk device is readied first, so the list call that follows reads a prepared device.
      Check(server, server->lpVtbl->PrepareBackupDevice(server, kContext, device));
      Check(server, server->lpVtbl->GetDiskBackupList(server, kContext, backupClass.get(), device, &n, list));
      break;
    default:
      break;
  }
  // A count without a list reads as zero, so callers never index a null list.
  return *list ? n : 0;
}

// "<date> HH:MM" with the hour and minute from the id's last four
// characters; an id too short to hold them leaves the date as it is.
std::u16string DateText(std::u16string_view date, std::u16string_view id) {
  // The date is copied as given; an id of three characters or fewer adds nothing.
  std::u16string text(date);
  if (id.size() >= 4) {
    text += u' ';
    // For an id ending in "1430", characters 4 and 3 from the end give "14" and the last two give
    // "30", so the result is "<date> 14:30".
    text += id.substr(id.size() - 4, 2);
    text += u':';
    text += id.substr(id.size() - 2, 2);
  }
  return text;
}

}  // namespace

SV_API std::int32_t WINAPI QMAOSBR_GetNumOfBkps(const char16_t* device, std::int32_t* count, char16_t* message) {
  ModuleState& s = State();
  // Count and cursor are cleared before the frame runs, so any failure below leaves GetBackupInfo
  // refusing to read.
  s.backupCount = 0;
  s.backupCursor = 0;
  if (count) *count = 0;
  return RunExport(
      Export::GetNumOfBkps, message,
      [&]() -> std::int32_t {
        if (TextLength(device) == 0) {
          WriteMessage(message, u"Calling QMAOSBR_GetNumOfBkps function failed because device name is invalid.");
          return BACKUP_CLIENT_INVALID_ARGUMENT;
        }
        // A list from an earlier call is freed first, because ListBackups writes a fresh one into
        // the same field.
        FreeBackupList();
        win::ULONG n = 0;
        const bool bound = OnInterfaceInUse([&](auto* server, auto*& kept) {
          // The device record kept by an earlier call is freed before GetBackupDevice writes a new
          // one into the same pointer.
          FreeTaskMemory(kept);
          Check(server, server->lpVtbl->GetBackupDevice(server, kContext, device, &kept));
          if (!kept) throw std::runtime_error("the server gave no device record");
          // `kept` is the record of whichever interface is bound, so the template resolves the
          // server's own record type.
          n = ListBackups(server, kept, &s.backupList);
        });
        if (!bound) {
          WriteMessage(message, kInvalidInterface);
          return BACKUP_CLIENT_FAILURE;
        }
        // The count is stored only on success; the cleanup below frees the kept device records on
        // every path, while the backup list stays for GetBackupInfo.
        s.backupCount = n;
        if (count) *count = static_cast<std::int32_t>(n);
        Log(u"The QMAOSBR_GetNumOfBkps function has been called successfully. Number of backups = %u.", n);
        return BACKUP_CLIENT_SUCCESS;
      },
      []() noexcept { FreeKeptDevices(); });
}

SV_API std::int32_t WINAPI QMAOSBR_GetBackupInfo(char16_t* id, char16_t* date, std::int32_t* result,
                                                 char16_t* version, char16_t* message) {
  return RunExport(Export::GetBackupInfo, message, [&]() -> std::int32_t {
    ModuleState& s = State();
    if (!s.backupList) {
      WriteMessage(message,
                   u"Could not get details of a system backup. The backup specification list is not initialized.");
      return BACKUP_CLIENT_FAILURE;
    }
    // Past the count there is no entry: the read is refused, not made.
    if (s.backupCursor >= s.backupCount) throw std::out_of_range("past the backup list");
    // backupCursor is below backupCount here, and backupCount never exceeds what the server
    // listed, so the entry exists.
    const BackupListItem& item = s.backupList[s.backupCursor];
    const std::u16string backupId(FieldText(item.id, kBackupIdChars));
    // The time comes from the id's text, not from the date field.
    const std::u16string dateText = DateText(FieldText(item.date, kBackupDateChars), backupId);
    const std::u16string backupVersion(FieldText(item.version, kBackupVersionChars));
    WriteText(id, backupId);
    WriteText(date, dateText);
    if (result) *result = item.result;
    WriteText(version, backupVersion);
    // The cursor advances only after every write, so each successful call returns the next entry
    // once.
    ++s.backupCursor;
    Log(u"MAOSBR_GetBackupInfo function has been called successfully. Backup ID = %s, Date = %s, Result = %d, "
        u"Version = %s",
        backupId.c_str(), dateText.c_str(), item.result, backupVersion.c_str());
    return BACKUP_CLIENT_SUCCESS;
  });
}

// The argument is ignored; the call always succeeds, even when there is no list.
SV_API std::int32_t WINAPI QMAOSBR_CleanUpBackupList(std::int32_t) {
  ModuleState& s = State();
  if (s.backupList) {
    FreeBackupList();
    LogText(u"QMAOSBR_CleanUpBackupList function has been called successfully.");
  } else {
    LogText(u"QMAOSBR_CleanUpBackupList. The backup specification list is not initialized.");
  }
  // Clearing both makes a later GetBackupInfo fail as not initialized until GetNumOfBkps runs
  // again.
  s.backupCursor = 0;
  s.backupCount = 0;
  return BACKUP_CLIENT_SUCCESS;
}
