// The product's backup/restore server as rescuvault binds it: its ProgIDs,
// its three interfaces as tables of function pointers in the server's
// method order (positions count every entry from 0, IUnknown's three
// included; positions the client does not call are declared as unused
// slots so that the rest keep their place), and the records exchanged with
// it. Every method answers an HRESULT and takes the context first; records
// and lists a method hands out are task memory the caller frees with
// CoTaskMemFree.
#pragma once
#include <cstddef>
#include <cstdint>

#include "win/com.h"
#include "win/com_memory.h"

namespace rescuvault {

inline constexpr const char16_t* kProgIdVersion2 = u"Sonavault.BackupRestore2";
inline constexpr const char16_t* kProgIdOlder = u"Sonavault.BackupRestore";

// {3D8F38D4-0D04-11D5-B11F-00C04F50FCA7}
inline constexpr win::IID IID_IQMBackupRestore = {
    0x3D8F38D4, 0x0D04, 0x11D5, {0xB1, 0x1F, 0x00, 0xC0, 0x4F, 0x50, 0xFC, 0xA7}};
// {C7B04986-135A-4340-9D22-F3FB5AECBE6A}
inline constexpr win::IID IID_IQMBackupRestore2 = {
    0xC7B04986, 0x135A, 0x4340, {0x9D, 0x22, 0xF3, 0xFB, 0x5A, 0xEC, 0xBE, 0x6A}};
// {721A312F-A2F0-4DF6-961E-7C7742902A00}
inline constexpr win::IID IID_IQMBackupRestore3 = {
    0x721A312F, 0xA2F0, 0x4DF6, {0x96, 0x1E, 0x7C, 0x77, 0x42, 0x90, 0x2A, 0x00}};

// Fixed names of the server's world.
inline constexpr const char16_t* kTapeDeviceName = u"PrimaryServerTape";
inline constexpr const char16_t* kSystemBackupClass = u"QCE_System";
inline constexpr const char16_t* kQraSystemBackup = u"QRASystemBackup";
inline constexpr const char16_t* kWlxSystemBackup = u"WLXSystemBackup";
inline constexpr const char16_t* kUpgradeRestoreSuffix = u"#upgraderestore";

// Passed by value as the first argument of every method; always zero.
struct BackupRestoreContext {
  std::uint32_t words[3];
};
static_assert(sizeof(BackupRestoreContext) == 12);

enum BackupDeviceType : std::uint32_t {
  BACKUP_DEVICE_TAPE = 1,
  BACKUP_DEVICE_DISK = 2,
};

inline constexpr std::size_t kDeviceNameChars = 82;   // 81 and a NUL
inline constexpr std::size_t kDevicePathChars = 65;   // 64 and a NUL
inline constexpr std::size_t kDeviceExtraChars = 257;  // 256 and a NUL

// A device record of the older interface.
struct BackupDeviceRecord {
  char16_t name[kDeviceNameChars];
  std::uint32_t type;  // BackupDeviceType
  char16_t path[kDevicePathChars];
  std::uint8_t padding[2];
};
static_assert(offsetof(BackupDeviceRecord, name) == 0);
static_assert(offsetof(BackupDeviceRecord, type) == 164);
static_assert(offsetof(BackupDeviceRecord, path) == 168);
static_assert(sizeof(BackupDeviceRecord) == 300);

// A device record of the version-2 interface: the older one with two extra
// texts in place of its padding, which the server keeps as it is given.
struct BackupDeviceRecord2 {
  char16_t name[kDeviceNameChars];
  std::uint32_t type;
  char16_t path[kDevicePathChars];
  char16_t extra1[kDeviceExtraChars];
  char16_t extra2[kDeviceExtraChars];
  std::uint8_t padding[2];
};
static_assert(offsetof(BackupDeviceRecord2, name) == 0);
static_assert(offsetof(BackupDeviceRecord2, type) == 164);
static_assert(offsetof(BackupDeviceRecord2, path) == 168);
static_assert(offsetof(BackupDeviceRecord2, extra1) == 298);
static_assert(offsetof(BackupDeviceRecord2, extra2) == 812);
static_assert(sizeof(BackupDeviceRecord2) == 1328);

inline constexpr std::size_t kBackupVersionChars = 192;
inline constexpr std::size_t kBackupIdChars = 243;
inline constexpr std::size_t kBackupDateChars = 333;

// One backup of a device's list. The client reads only its version, id,
// date and result; the bytes around them are the server's own.
struct BackupListItem {
  std::uint8_t serverData[324];
  char16_t version[kBackupVersionChars];  // software release of the backup
  char16_t id[kBackupIdChars];            // its last four characters: HHMM
  char16_t date[kBackupDateChars];        // "yyyy/mm/dd"
  std::int32_t result;                    // the operation status it ended with
  std::uint8_t serverTail[28];
};
static_assert(offsetof(BackupListItem, version) == 324);
static_assert(offsetof(BackupListItem, id) == 708);
static_assert(offsetof(BackupListItem, date) == 1194);
static_assert(offsetof(BackupListItem, result) == 1860);
static_assert(sizeof(BackupListItem) == 1892);

enum OperationStatus : std::int32_t {
  OPERATION_NOT_RUNNING = 0,
  OPERATION_RUNNING = 1,
  OPERATION_CANCEL_PENDING = 2,
  OPERATION_CANCELED = 3,
  OPERATION_SUCCEEDED = 4,
  OPERATION_FAILED = 5,
  OPERATION_SOME_SKIPPED = 6,
  OPERATION_ALL_SKIPPED = 7,
  OPERATION_VERSION_MISMATCH = 8,
};

inline constexpr std::size_t kOperationNameChars = 82;  // 81 and a NUL

// The status of the server's current (or last) operation. Sizes are KB.
struct OperationStatusRecord {
  std::uint32_t serverKind;  // the server's own
  char16_t name[kOperationNameChars];  // for a backup, the backup's name
  std::int32_t status;       // OperationStatus
  std::int32_t completed;
  std::int32_t total;
  std::uint8_t serverData[24];
  std::int32_t errors;
  std::uint32_t serverTail;
};
static_assert(offsetof(OperationStatusRecord, name) == 4);
static_assert(offsetof(OperationStatusRecord, status) == 168);
static_assert(offsetof(OperationStatusRecord, completed) == 172);
static_assert(offsetof(OperationStatusRecord, total) == 176);
static_assert(offsetof(OperationStatusRecord, errors) == 204);
static_assert(sizeof(OperationStatusRecord) == 212);

// What a backup covers, as GetBackupSpec hands it out and StartBackup takes
// it back; its content is the server's business.
struct BackupSpecification;

// A position the client never calls.
using UnusedMethod = win::HRESULT (*)(void* self);

// The methods of the older and the version-2 interface: the same at every
// position, over the interface's own device record.
template <class Self, class Device>
struct BackupRestoreMethods {
  win::HRESULT (*QueryInterface)(Self* self, const win::IID& iid, void** object);  // 0
  win::ULONG (*AddRef)(Self* self);                                               // 1
  win::ULONG (*Release)(Self* self);                                              // 2
  UnusedMethod unused3;
  win::HRESULT (*GetBackupSpec)(Self* self, BackupRestoreContext context, const char16_t* name,  // 4
                                BackupSpecification** specification);
  UnusedMethod unused5;
  UnusedMethod unused6;
  UnusedMethod unused7;
  win::HRESULT (*GetBackupDevices)(Self* self, BackupRestoreContext context, win::ULONG* count,  // 8
                                   Device** list);
  win::HRESULT (*GetBackupDevice)(Self* self, BackupRestoreContext context, const char16_t* name,  // 9
                                  Device** device);
  UnusedMethod unused10;
  win::HRESULT (*AddBackupDevice)(Self* self, BackupRestoreContext context, Device* device);     // 11
  win::HRESULT (*DeleteBackupDevice)(Self* self, BackupRestoreContext context, Device* device);  // 12
  UnusedMethod unused13;
  UnusedMethod unused14;
  win::HRESULT (*GetBackupDeviceDirectoryAsync)(Self* self, BackupRestoreContext context,  // 15
                                                Device* device);
  win::HRESULT (*GetTapeBackupList)(Self* self, BackupRestoreContext context, Device* device,  // 16
                                    win::BSTR backupClass, win::ULONG* count, BackupListItem** list,
                                    win::ULONG* tapeFiles);
  UnusedMethod unused17;
  UnusedMethod unused18;
  UnusedMethod unused19;
  UnusedMethod unused20;
  win::HRESULT (*StartBackup)(Self* self, BackupRestoreContext context,  // 21
                              BackupSpecification* specification, Device* device, std::int16_t overwrite,
                              std::int16_t overwriteAgain);
  win::HRESULT (*StartRestore)(Self* self, BackupRestoreContext context, const char16_t* restoreId,  // 22
                               Device* device, std::int32_t one);
  win::HRESULT (*GetOperationStatus)(Self* self, BackupRestoreContext context,  // 23
                                     OperationStatusRecord** status);
  win::HRESULT (*CancelOperation)(Self* self, BackupRestoreContext context);  // 24
  UnusedMethod unused25;
  UnusedMethod unused26;
  win::HRESULT (*RetensionTape)(Self* self, BackupRestoreContext context, Device* device);  // 27
  UnusedMethod unused28;
  UnusedMethod unused29;
  UnusedMethod unused30;
  win::HRESULT (*Initialize)(Self* self, BackupRestoreContext context);  // 31
  UnusedMethod unused32;
  UnusedMethod unused33;
  UnusedMethod unused34;
  win::HRESULT (*GetDiskBackupList)(Self* self, BackupRestoreContext context, win::BSTR backupClass,  // 35
                                    Device* device, win::ULONG* count, BackupListItem** list);
  win::HRESULT (*PrepareBackupDevice)(Self* self, BackupRestoreContext context, Device* device);  // 36
};

struct IQMBackupRestore;
using IQMBackupRestoreVtbl = BackupRestoreMethods<IQMBackupRestore, BackupDeviceRecord>;
struct IQMBackupRestore {
  const IQMBackupRestoreVtbl* lpVtbl;
};

struct IQMBackupRestore2;
using IQMBackupRestore2Vtbl = BackupRestoreMethods<IQMBackupRestore2, BackupDeviceRecord2>;
struct IQMBackupRestore2 {
  const IQMBackupRestore2Vtbl* lpVtbl;
};

// The version-3 interface, queried from the version-2 object: positions 3
// to 38 repeat the version-2 interface, which the client calls through that
// interface; of its own it adds position 39.
struct IQMBackupRestore3;
struct IQMBackupRestore3Vtbl {
  win::HRESULT (*QueryInterface)(IQMBackupRestore3* self, const win::IID& iid, void** object);  // 0
  win::ULONG (*AddRef)(IQMBackupRestore3* self);                                               // 1
  win::ULONG (*Release)(IQMBackupRestore3* self);                                              // 2
  UnusedMethod inherited[36];                                                                  // 3-38
  // *meetsRequirements nonzero when the device meets the server's requirements.
  win::HRESULT (*VerifyBackupDevice)(IQMBackupRestore3* self, BackupRestoreContext context,  // 39
                                     BackupDeviceRecord2* device, std::int32_t* meetsRequirements);
};
struct IQMBackupRestore3 {
  const IQMBackupRestore3Vtbl* lpVtbl;
};

// Each method at its position, one pointer a slot.
#define RESCUVAULT_PIN(Table, method, position) \
  static_assert(offsetof(Table, method) == (position) * sizeof(void*), #method " is not at " #position)
#define RESCUVAULT_PIN_METHODS(Table)                      \
  RESCUVAULT_PIN(Table, QueryInterface, 0);                \
  RESCUVAULT_PIN(Table, Release, 2);                       \
  RESCUVAULT_PIN(Table, GetBackupSpec, 4);                 \
  RESCUVAULT_PIN(Table, GetBackupDevices, 8);              \
  RESCUVAULT_PIN(Table, GetBackupDevice, 9);               \
  RESCUVAULT_PIN(Table, AddBackupDevice, 11);              \
  RESCUVAULT_PIN(Table, DeleteBackupDevice, 12);           \
  RESCUVAULT_PIN(Table, GetBackupDeviceDirectoryAsync, 15); \
  RESCUVAULT_PIN(Table, GetTapeBackupList, 16);            \
  RESCUVAULT_PIN(Table, StartBackup, 21);                  \
  RESCUVAULT_PIN(Table, StartRestore, 22);                 \
  RESCUVAULT_PIN(Table, GetOperationStatus, 23);           \
  RESCUVAULT_PIN(Table, CancelOperation, 24);              \
  RESCUVAULT_PIN(Table, RetensionTape, 27);                \
  RESCUVAULT_PIN(Table, Initialize, 31);                   \
  RESCUVAULT_PIN(Table, GetDiskBackupList, 35);            \
  RESCUVAULT_PIN(Table, PrepareBackupDevice, 36);          \
  static_assert(sizeof(Table) == 37 * sizeof(void*))
RESCUVAULT_PIN_METHODS(IQMBackupRestoreVtbl);
RESCUVAULT_PIN_METHODS(IQMBackupRestore2Vtbl);
RESCUVAULT_PIN(IQMBackupRestore3Vtbl, VerifyBackupDevice, 39);
static_assert(sizeof(IQMBackupRestore3Vtbl) == 40 * sizeof(void*));
#undef RESCUVAULT_PIN_METHODS
#undef RESCUVAULT_PIN

}  // namespace rescuvault
