// The server's methods and their three tables. Each method runs in Guard:
// a ServerFault becomes its HRESULT and the thread's error info, anything
// else E_OUTOFMEMORY or E_UNEXPECTED; nothing escapes. Devices are always
// taken from the server's own definition by the record's name: a record
// only names the device.
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "backup_catalog.h"
#include "devices.h"
#include "operation_start.h"
#include "server_config.h"
#include "server_fault.h"
#include "server_object.h"
#include "specifications.h"
#include "win/clock.h"
#include "win/format.h"
#include "win/processes.h"
#include "win/text.h"

namespace backupserver {
namespace {

using rescuvault::BackupDeviceRecord;
using rescuvault::BackupDeviceRecord2;
using rescuvault::BackupListItem;
using rescuvault::BackupRestoreContext;
using rescuvault::BackupSpecification;
using rescuvault::OperationStatusRecord;

void LeaveErrorInfo(const win::IID& iid, const std::u16string& description) {
  win::ICreateErrorInfo* create = nullptr;
  if (win::FAILED(win::CreateErrorInfo(&create))) return;
  create->lpVtbl->SetGUID(create, iid);
  create->lpVtbl->SetSource(create, const_cast<char16_t*>(u"Sonavault.BackupRestore"));
  create->lpVtbl->SetDescription(create, const_cast<char16_t*>(description.c_str()));
  win::IErrorInfo* info = nullptr;
  if (win::SUCCEEDED(create->lpVtbl->QueryInterface(create, win::IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    win::SetErrorInfo(0, info);
    info->lpVtbl->Release(info);
  }
  create->lpVtbl->Release(create);
}

template <class Interface>
constexpr const win::IID& IidOf() {
  if constexpr (std::is_same_v<Interface, rescuvault::IQMBackupRestore>)
    return rescuvault::IID_IQMBackupRestore;
  else if constexpr (std::is_same_v<Interface, rescuvault::IQMBackupRestore2>)
    return rescuvault::IID_IQMBackupRestore2;
  else
    return rescuvault::IID_IQMBackupRestore3;
}

// Runs a method's body: S_OK, or the failure with its error info.
template <class Interface, class Body>
win::HRESULT Guard(Interface* self, bool needsInitialize, Body&& body) noexcept {
  const win::IID& iid = IidOf<Interface>();
  try {
    win::SetErrorInfo(0, nullptr);
    if (needsInitialize && !ObjectOf(self)->initialized)
      Fail(BR_E_NOT_INITIALIZED, u"The backup/restore server has not been initialized.");
    body();
    return win::S_OK;
  } catch (const ServerFault& fault) {
    LeaveErrorInfo(iid, fault.Description());
    return fault.Result();
  } catch (const std::bad_alloc&) {
    return win::E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    LeaveErrorInfo(iid, win::FromUtf8(e.what()));
    return win::E_UNEXPECTED;
  }
}

template <class T>
T* Allocate(std::size_t count) {
  void* block = win::CoTaskMemAlloc(count * sizeof(T));
  if (!block) throw std::bad_alloc();
  return static_cast<T*>(block);
}

void Put(char16_t* field, std::size_t chars, const std::u16string& text) {
  const std::size_t n = std::min(text.size(), chars - 1);
  text.copy(field, n);
  field[n] = 0;
}

std::u16string Take(const char16_t* field, std::size_t chars) {
  std::size_t n = 0;
  while (n + 1 < chars && field[n]) ++n;
  return std::u16string(field, n);
}

void ToRecord(const Device& d, BackupDeviceRecord* r) {
  *r = BackupDeviceRecord{};
  Put(r->name, rescuvault::kDeviceNameChars, d.name);
  r->type = d.type;
  Put(r->path, rescuvault::kDevicePathChars, d.path);
}
void ToRecord(const Device& d, BackupDeviceRecord2* r) {
  *r = BackupDeviceRecord2{};
  Put(r->name, rescuvault::kDeviceNameChars, d.name);
  r->type = d.type;
  Put(r->path, rescuvault::kDevicePathChars, d.path);
  Put(r->extra1, rescuvault::kDeviceExtraChars, d.extra1);
  Put(r->extra2, rescuvault::kDeviceExtraChars, d.extra2);
}

Device FromRecord(const BackupDeviceRecord& r) {
  return {Take(r.name, rescuvault::kDeviceNameChars), r.type, Take(r.path, rescuvault::kDevicePathChars), {}, {}};
}
Device FromRecord(const BackupDeviceRecord2& r) {
  return {Take(r.name, rescuvault::kDeviceNameChars), r.type, Take(r.path, rescuvault::kDevicePathChars),
          Take(r.extra1, rescuvault::kDeviceExtraChars), Take(r.extra2, rescuvault::kDeviceExtraChars)};
}

template <class Record>
Device RequireDevice(const Record* record) {
  if (!record) Fail(win::E_POINTER, u"No device record was given.");
  const std::u16string name = Take(record->name, rescuvault::kDeviceNameChars);
  auto device = FindDevice(name);
  if (!device) Fail(BR_E_NO_SUCH_DEVICE, u"The backup device " + name + u" is not defined.");
  return *device;
}

Device RequireDevice(const char16_t* name) {
  auto device = FindDevice(name ? name : u"");
  if (!device) Fail(BR_E_NO_SUCH_DEVICE, u"The backup device " + std::u16string(name ? name : u"") + u" is not defined.");
  return *device;
}

void RequireType(const Device& device, win::DWORD type) {
  if (device.type != type)
    Fail(BR_E_BAD_DEVICE, u"The backup device " + device.name + (type == kTapeDevice ? u" is not a tape device."
                                                                                     : u" is not a disk device."));
}

std::u16string ClassOf(win::BSTR backupClass) {
  return backupClass ? std::u16string(backupClass, win::SysStringLen(backupClass)) : std::u16string();
}

std::vector<BackupEntry> BackupsOn(const Device& device, const std::u16string& backupClass) {
  if (device.type == kTapeDevice) {
    auto drive = TapeDriveOf(device);
    return drive ? TapeBackups(MediumFile(*drive), backupClass) : std::vector<BackupEntry>{};
  }
  return DiskBackups(DiskFolder(device), backupClass);
}

void HandOut(const std::vector<BackupEntry>& entries, win::ULONG* count, BackupListItem** list) {
  if (!count || !list) Fail(win::E_POINTER, u"No place for the list of backups was given.");
  *count = 0;
  *list = nullptr;
  if (entries.empty()) return;
  BackupListItem* items = Allocate<BackupListItem>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) FillListItem(entries[i], &items[i]);
  *list = items;
  *count = static_cast<win::ULONG>(entries.size());
}

// An operation of a tape device: its drive readied, then the worker started.
template <class Record>
void StartTapeOperation(Record* record, OperationKind kind, const char16_t* name) {
  const Device device = RequireDevice(record);
  RequireType(device, kTapeDevice);
  PrepareDevice(device);
  Operation op;
  op.kind = kind;
  op.name = name;
  op.device = device.name;
  StartOperation(op);
}

// "QRASystemBackup_20260314_1530": its last four characters are HHMM.
Operation BackupRequest(const Specification& spec, const Device& device, bool overwrite) {
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  Operation op;
  op.kind = OperationKind::Backup;
  op.device = device.name;
  op.specification = spec.name;
  op.overwrite = overwrite;
  op.backupId = spec.name + win::FormatW(u"_%04u%02u%02u_%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                                         now.wMinute);
  op.name = op.backupId;
  op.date = win::FormatW(u"%04u/%02u/%02u", now.wYear, now.wMonth, now.wDay);
  op.time = win::FormatW(u"%02u:%02u", now.wHour, now.wMinute);
  return op;
}

std::int32_t Clamp(std::int64_t value) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(value, 0), INT32_MAX));
}

// ---- the methods, over either device record --------------------------------

template <class Self>
win::HRESULT QueryInterface(Self* self, const win::IID& iid, void** out) {
  return QueryServer(ObjectOf(self), iid, out);
}
template <class Self>
win::ULONG AddRef(Self* self) {
  return AddRefServer(ObjectOf(self));
}
template <class Self>
win::ULONG Release(Self* self) {
  return ReleaseServer(ObjectOf(self));
}

// The slots of methods the server does not have.
win::HRESULT NotImplemented(void*) { return win::E_NOTIMPL; }

template <class Self>
win::HRESULT GetBackupSpec(Self* self, BackupRestoreContext, const char16_t* name, BackupSpecification** out) {
  return Guard(self, true, [&] {
    if (!out) Fail(win::E_POINTER, u"No place for the backup spec was given.");
    *out = nullptr;
    const Specification spec = RequireSpecification(name ? name : u"");
    BackupSpecification* record = Allocate<BackupSpecification>(1);
    *record = BackupSpecification{};
    Put(record->name, std::size(record->name), spec.name);
    Put(record->backupClass, std::size(record->backupClass), spec.backupClass);
    std::u16string drives;
    for (char letter : spec.drives) {
      if (!drives.empty()) drives += u';';
      drives += char16_t(letter);
      drives += u':';
    }
    Put(record->drives, std::size(record->drives), drives);
    record->withRegistry = spec.withRegistry;
    record->withDatabase = spec.withDatabase;
    *out = record;
  });
}

template <class Self, class Record>
win::HRESULT GetBackupDevices(Self* self, BackupRestoreContext, win::ULONG* count, Record** list) {
  return Guard(self, true, [&] {
    if (!count || !list) Fail(win::E_POINTER, u"No place for the list of devices was given.");
    *count = 0;
    *list = nullptr;
    const std::vector<Device> devices = ListDevices();
    if (devices.empty()) return;
    Record* records = Allocate<Record>(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) ToRecord(devices[i], &records[i]);
    *list = records;
    *count = static_cast<win::ULONG>(devices.size());
  });
}

template <class Self, class Record>
win::HRESULT GetBackupDevice(Self* self, BackupRestoreContext, const char16_t* name, Record** out) {
  return Guard(self, true, [&] {
    if (!out) Fail(win::E_POINTER, u"No place for the device was given.");
    *out = nullptr;
    const Device device = RequireDevice(name);
    Record* record = Allocate<Record>(1);
    ToRecord(device, record);
    *out = record;
  });
}

template <class Self, class Record>
win::HRESULT AddBackupDevice(Self* self, BackupRestoreContext, Record* record) {
  return Guard(self, true, [&] {
    if (!record) Fail(win::E_POINTER, u"No device record was given.");
    AddDevice(FromRecord(*record));
  });
}

template <class Self, class Record>
win::HRESULT DeleteBackupDevice(Self* self, BackupRestoreContext, Record* record) {
  return Guard(self, true, [&] { DeleteDevice(RequireDevice(record).name); });
}

template <class Self, class Record>
win::HRESULT GetBackupDeviceDirectoryAsync(Self* self, BackupRestoreContext, Record* record) {
  return Guard(self, true, [&] { StartTapeOperation(record, OperationKind::Directory, u"TapeDirectory"); });
}

template <class Self, class Record>
win::HRESULT GetTapeBackupList(Self* self, BackupRestoreContext, Record* record, win::BSTR backupClass,
                               win::ULONG* count, BackupListItem** list, win::ULONG* tapeFiles) {
  return Guard(self, true, [&] {
    const Device device = RequireDevice(record);
    RequireType(device, kTapeDevice);
    PrepareDevice(device);
    const std::vector<BackupEntry> all = BackupsOn(device, u"");
    HandOut(BackupsOn(device, ClassOf(backupClass)), count, list);
    if (tapeFiles) *tapeFiles = static_cast<win::ULONG>(all.size());
  });
}

template <class Self, class Record>
win::HRESULT StartBackup(Self* self, BackupRestoreContext, BackupSpecification* specification, Record* record,
                         std::int16_t overwrite, std::int16_t) {
  return Guard(self, true, [&] {
    if (!specification) Fail(win::E_POINTER, u"No backup specification was given.");
    const Specification spec = RequireSpecification(Take(specification->name, std::size(specification->name)));
    const Device device = RequireDevice(record);
    PrepareDevice(device);
    const Operation op = BackupRequest(spec, device, overwrite != 0);
    const std::vector<BackupEntry> present = BackupsOn(device, u"");
    if (device.type == kTapeDevice && !overwrite && !present.empty())
      Fail(BR_E_TAPE_NOT_EMPTY, u"The tape already holds the backup " + present.front().id + u".");
    for (const auto& entry : present)
      if (device.type == kDiskDevice && !overwrite && entry.id == op.backupId)
        Fail(BR_E_DEVICE_EXISTS, u"The device already holds a backup named " + entry.id + u".");
    StartOperation(op);
  });
}

template <class Self, class Record>
win::HRESULT StartRestore(Self* self, BackupRestoreContext, const char16_t* restoreId, Record* record, std::int32_t) {
  return Guard(self, true, [&] {
    std::u16string id = restoreId ? restoreId : u"";
    const std::u16string suffix = rescuvault::kUpgradeRestoreSuffix;
    const bool upgrade = id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (upgrade) id.resize(id.size() - suffix.size());
    const Device device = RequireDevice(record);
    PrepareDevice(device);
    bool listed = false;
    for (const auto& entry : BackupsOn(device, u"")) listed = listed || entry.id == id;
    if (!listed) Fail(BR_E_NO_SUCH_BACKUP, u"The device " + device.name + u" holds no backup " + id + u".");
    Operation op;
    op.kind = OperationKind::Restore;
    op.name = u"Restore_" + id;
    op.device = device.name;
    op.backupId = id;
    op.upgradeRestore = upgrade;
    StartOperation(op);
  });
}

template <class Self>
win::HRESULT GetOperationStatus(Self* self, BackupRestoreContext, OperationStatusRecord** out) {
  return Guard(self, true, [&] {
    if (!out) Fail(win::E_POINTER, u"No place for the status was given.");
    *out = nullptr;
    const Operation op = CurrentOperation();
    OperationStatusRecord* record = Allocate<OperationStatusRecord>(1);
    *record = OperationStatusRecord{};
    record->serverKind = static_cast<std::uint32_t>(op.kind);
    Put(record->name, rescuvault::kOperationNameChars, op.name);
    record->status = op.status;
    record->completed = Clamp(op.completedKB);
    record->total = Clamp(op.totalKB);
    record->errors = op.errors;
    *out = record;
  });
}

template <class Self>
win::HRESULT CancelOperation(Self* self, BackupRestoreContext) {
  return Guard(self, true, [&] { CancelCurrentOperation(); });
}

template <class Self, class Record>
win::HRESULT RetensionTape(Self* self, BackupRestoreContext, Record* record) {
  return Guard(self, true, [&] { StartTapeOperation(record, OperationKind::Retension, u"TapeRetension"); });
}

template <class Self>
win::HRESULT Initialize(Self* self, BackupRestoreContext) {
  return Guard(self, false, [&] {
    const ServerConfig config = LoadConfig();
    win::HostProgram program;
    if (win::ResolveProgram(config.worker, u"C:\\", &program) != win::ERROR_SUCCESS)
      Fail(BR_E_CONFIGURATION, u"The backup worker " + config.worker + u" is not installed.");
    ObjectOf(self)->initialized = true;
  });
}

template <class Self, class Record>
win::HRESULT GetDiskBackupList(Self* self, BackupRestoreContext, win::BSTR backupClass, Record* record,
                               win::ULONG* count, BackupListItem** list) {
  return Guard(self, true, [&] {
    const Device device = RequireDevice(record);
    RequireType(device, kDiskDevice);
    PrepareDevice(device);
    HandOut(BackupsOn(device, ClassOf(backupClass)), count, list);
  });
}

template <class Self, class Record>
win::HRESULT PrepareBackupDevice(Self* self, BackupRestoreContext, Record* record) {
  return Guard(self, true, [&] { PrepareDevice(RequireDevice(record)); });
}

win::HRESULT VerifyBackupDevice(rescuvault::IQMBackupRestore3* self, BackupRestoreContext, BackupDeviceRecord2* record,
                                std::int32_t* meetsRequirements) {
  return Guard(self, true, [&] {
    if (!meetsRequirements) Fail(win::E_POINTER, u"No place for the answer was given.");
    *meetsRequirements = MeetsRequirements(RequireDevice(record)) ? 1 : 0;
  });
}

template <class Self, class Record>
constexpr rescuvault::BackupRestoreMethods<Self, Record> MethodTable() {
  return {
      QueryInterface<Self>,                       // 0
      AddRef<Self>,                               // 1
      Release<Self>,                              // 2
      NotImplemented,                             // 3
      GetBackupSpec<Self>,                        // 4
      NotImplemented,                             // 5
      NotImplemented,                             // 6
      NotImplemented,                             // 7
      GetBackupDevices<Self, Record>,             // 8
      GetBackupDevice<Self, Record>,              // 9
      NotImplemented,                             // 10
      AddBackupDevice<Self, Record>,              // 11
      DeleteBackupDevice<Self, Record>,           // 12
      NotImplemented,                             // 13
      NotImplemented,                             // 14
      GetBackupDeviceDirectoryAsync<Self, Record>,  // 15
      GetTapeBackupList<Self, Record>,            // 16
      NotImplemented,                             // 17
      NotImplemented,                             // 18
      NotImplemented,                             // 19
      NotImplemented,                             // 20
      StartBackup<Self, Record>,                  // 21
      StartRestore<Self, Record>,                 // 22
      GetOperationStatus<Self>,                   // 23
      CancelOperation<Self>,                      // 24
      NotImplemented,                             // 25
      NotImplemented,                             // 26
      RetensionTape<Self, Record>,                // 27
      NotImplemented,                             // 28
      NotImplemented,                             // 29
      NotImplemented,                             // 30
      Initialize<Self>,                           // 31
      NotImplemented,                             // 32
      NotImplemented,                             // 33
      NotImplemented,                             // 34
      GetDiskBackupList<Self, Record>,            // 35
      PrepareBackupDevice<Self, Record>,          // 36
  };
}

constexpr rescuvault::IQMBackupRestore3Vtbl Version3Table() {
  rescuvault::IQMBackupRestore3Vtbl table{};
  table.QueryInterface = QueryInterface<rescuvault::IQMBackupRestore3>;
  table.AddRef = AddRef<rescuvault::IQMBackupRestore3>;
  table.Release = Release<rescuvault::IQMBackupRestore3>;
  for (auto& slot : table.inherited) slot = NotImplemented;  // reached through the version-2 interface
  table.VerifyBackupDevice = VerifyBackupDevice;
  return table;
}

}  // namespace

const rescuvault::IQMBackupRestoreVtbl kOlderTable = MethodTable<rescuvault::IQMBackupRestore, BackupDeviceRecord>();
const rescuvault::IQMBackupRestore2Vtbl kVersion2Table =
    MethodTable<rescuvault::IQMBackupRestore2, BackupDeviceRecord2>();
const rescuvault::IQMBackupRestore3Vtbl kVersion3Table = Version3Table();

}  // namespace backupserver
