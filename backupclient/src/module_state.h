// rescuvault's process-wide state, zero at load: the server's interfaces,
// the kept device lists and records, and the backup list with its cursors.
// Every list and record is server task memory, freed with CoTaskMemFree.
#pragma once
#include "rescuvault/backup_server.h"

namespace rescuvault {

struct ModuleState {
  IQMBackupRestore3* server3 = nullptr;  // queried from server2
  IQMBackupRestore2* server2 = nullptr;  // used whenever bound
  IQMBackupRestore* server1 = nullptr;   // the older interface, else
  BackupDeviceRecord* deviceList1 = nullptr;   // g_pDeviceList1
  BackupDeviceRecord2* deviceList2 = nullptr;  // g_pDeviceList2
  win::ULONG deviceCount = 0;
  win::ULONG deviceCursor = 0;
  // The device readied last, kept for the next server call of the export.
  BackupDeviceRecord* keptDevice1 = nullptr;
  BackupDeviceRecord2* keptDevice2 = nullptr;
  BackupListItem* backupList = nullptr;
  win::ULONG backupCount = 0;
  win::ULONG backupCursor = 0;
};

ModuleState& State();

// Frees and clears each kept thing that is present.
void FreeKeptDevices() noexcept;
void FreeDeviceLists() noexcept;
void FreeBackupList() noexcept;
// Releases the interfaces and frees everything kept: the state is zero again.
void ReleaseAll() noexcept;

// Frees task memory and clears the pointer.
template <class T>
void FreeTaskMemory(T*& block) noexcept {
  win::CoTaskMemFree(block);
  block = nullptr;
}

}  // namespace rescuvault
