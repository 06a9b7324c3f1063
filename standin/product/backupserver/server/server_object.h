// One object of the backup/restore server: the version-2 class answers the
// version-2 and version-3 interfaces, the older class only the older one;
// both answer ISupportErrorInfo for their interfaces. Each interface is a
// table pointer followed by a pointer back to the object.
#pragma once
#include <atomic>

#include "rescuvault/backup_server.h"
#include "win/com_error.h"

namespace backupserver {

// {5E8C1D42-7A3B-4F19-A6D2-3C4B5A697802}, ProgID "Sonavault.BackupRestore2"
inline constexpr win::CLSID CLSID_BackupRestore2 = {
    0x5E8C1D42, 0x7A3B, 0x4F19, {0xA6, 0xD2, 0x3C, 0x4B, 0x5A, 0x69, 0x78, 0x02}};
// {5E8C1D42-7A3B-4F19-A6D2-3C4B5A697801}, ProgID "Sonavault.BackupRestore"
inline constexpr win::CLSID CLSID_BackupRestore = {
    0x5E8C1D42, 0x7A3B, 0x4F19, {0xA6, 0xD2, 0x3C, 0x4B, 0x5A, 0x69, 0x78, 0x01}};

struct ServerObject;

template <class Interface>
struct InterfacePart {
  Interface iface;
  ServerObject* owner;
};

struct ServerObject {
  InterfacePart<rescuvault::IQMBackupRestore> older;
  InterfacePart<rescuvault::IQMBackupRestore2> version2;
  InterfacePart<rescuvault::IQMBackupRestore3> version3;
  InterfacePart<win::ISupportErrorInfo> errorInfo;
  std::atomic<win::ULONG> references{1};
  bool modern = false;       // the version-2 class
  bool initialized = false;  // Initialize has succeeded
};

template <class Interface>
ServerObject* ObjectOf(Interface* self) {
  return reinterpret_cast<InterfacePart<Interface>*>(self)->owner;
}

// A new object of one of the two classes (one reference, the caller's).
ServerObject* NewServerObject(bool modern);
win::HRESULT QueryServer(ServerObject* object, const win::IID& iid, void** out);
win::ULONG AddRefServer(ServerObject* object);
win::ULONG ReleaseServer(ServerObject* object);
// Objects alive in this process (DllCanUnloadNow).
win::ULONG LiveServerObjects();

// The method tables (server_methods.cpp).
extern const rescuvault::IQMBackupRestoreVtbl kOlderTable;
extern const rescuvault::IQMBackupRestore2Vtbl kVersion2Table;
extern const rescuvault::IQMBackupRestore3Vtbl kVersion3Table;

}  // namespace backupserver
