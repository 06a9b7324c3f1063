/*
 * Stands in for the backup/restore COM server by building each interface as a bare array of
 * function pointers, filled slot by slot by position number. A Factory registered as the process's
 * class object makes one Instance per creation. Each Instance has four Parts, one per table, that
 * share a reference count and the FakeServer. Every slot function gets a Part as self and reaches
 * the server's canned answers through it. Enter records each call in the server and applies any
 * failure set for that position. Results are handed back in task memory the client must free.
 */
#include "server_fake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>

#include "win/com_error.h"
#include "win/com_memory.h"
#include "win/text.h"

namespace rvtest {
namespace {

using rescuvault::BackupDeviceRecord;
using rescuvault::BackupDeviceRecord2;
using rescuvault::BackupListItem;
using rescuvault::BackupRestoreContext;
using rescuvault::OperationStatusRecord;
using win::HRESULT;
using win::ULONG;

// A slot of a raw table: any function, cast to its real type by the caller.
using Slot = void (*)();

struct Instance;
// Each interface pointer the client holds is a Part, whose first member is the table, so a call
// through lpVtbl reaches a slot function that gets this Part back as self. From it the function
// finds the shared Instance and which table the call came through.
struct Part {
  const Slot* table;  // what the client sees as lpVtbl
  Instance* instance;
  FakeKind through;
};
// One object with four faces sharing a single reference count; the count starts at 1 for the
// creation reference that the factory drops after its QueryInterface.
struct Instance {
  Part older, version2, version3, errorInfo;
  int references = 1;
  FakeServer* server;
};

// Valid only for the self of a slot function in the tables below, where self is always a Part.
Instance* Of(void* self) { return static_cast<Part*>(self)->instance; }
FakeServer& ServerOf(void* self) { return *Of(self)->server; }
FakeKind Through(void* self) { return static_cast<Part*>(self)->through; }

// {F0F0F0F0-0000-4000-8000-000000000001} and ...02: the fake's two classes.
constexpr win::CLSID kOlderClass = {0xF0F0F0F0, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr win::CLSID kVersion2Class = {0xF0F0F0F0, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

// Leaves a thread error object carrying the description, the way a failing server does, so the
// client can fetch the text with GetErrorInfo; both local references are released once
// SetErrorInfo holds its own.
void LeaveError(const std::u16string& description) {
  win::ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(win::CreateErrorInfo(&create), win::S_OK);
  create->lpVtbl->SetDescription(create, const_cast<char16_t*>(description.c_str()));
  win::IErrorInfo* info = nullptr;
  create->lpVtbl->QueryInterface(create, win::IID_IErrorInfo, reinterpret_cast<void**>(&info));
  win::SetErrorInfo(0, info);
  info->lpVtbl->Release(info);
  create->lpVtbl->Release(create);
}

// Every method starts here: the call is recorded, and a failure set for its
// position is answered (with error info).
HRESULT Enter(void* self, int position, const BackupRestoreContext& context, FakeCall call = {}) {
  FakeServer& server = ServerOf(self);
  // Sticky: one nonzero word in any call's context sets the flag for the rest of the test, and it
  // is never cleared here.
  if (context.words[0] || context.words[1] || context.words[2]) server.contextNotZero = true;
  call.position = position;
  call.through = Through(self);
  // The call is stored before the failure lookup, so calls answered with a set failure still show
  // up in calls and CallsAt.
  server.calls.push_back(call);
  auto failure = server.failures.find(position);
  // Positions absent from failures succeed; for example, failures[8] = E_FAIL makes every
  // GetBackupDevices call return E_FAIL with errorDescription as error info.
  if (failure == server.failures.end()) return win::S_OK;
  LeaveError(server.errorDescription);
  return failure->second;
}

// Memory comes from CoTaskMemAlloc, so the client frees it with CoTaskMemFree just as with the
// real server; the value fill zeroes every record, which keeps fixed text fields terminated.
template <class T>
T* Allocate(std::size_t count = 1) {
  auto* block = static_cast<T*>(win::CoTaskMemAlloc(sizeof(T) * count));
  std::fill(block, block + count, T{});
  return block;
}

template <class Record>
void Fill(const FakeDevice& device, Record* record) {
  // At most capacity minus one characters are copied into the zeroed record, so a name longer than
  // the field is cut short and its last character stays zero.
  device.name.copy(record->name, std::min<std::size_t>(device.name.size(), rescuvault::kDeviceNameChars - 1));
  record->type = device.type;
  device.path.copy(record->path, std::min<std::size_t>(device.path.size(), rescuvault::kDevicePathChars - 1));
}

// Records a null argument as the visible text "(null)" instead of building a string from a null
// pointer.
std::u16string Str(const char16_t* text) { return text ? text : u"(null)"; }

// Reads a fixed-size field up to its first zero; a field filled to the end with no zero yields all
// chars characters.
std::u16string Text(const char16_t* field, std::size_t chars) {
  std::size_t n = 0;
  while (n < chars && field[n]) ++n;
  return std::u16string(field, n);
}

template <class Record>
std::u16string NameOf(const Record* record) {
  return record ? Text(record->name, rescuvault::kDeviceNameChars) : u"(null)";
}

// ---- IUnknown -----------------------------------------------------------

HRESULT QueryInterface(void* self, const win::IID& iid, void** out) {
  // The answer depends on the server's kind, not on the Part the call came through, so any face
  // can be asked for any interface.
  Instance* instance = Of(self);
  const FakeKind kind = instance->server->Kind();
  *out = nullptr;
  // IUnknown always yields the same Part for a given kind, the older one or the version-2 one,
  // which keeps the object's identity stable across queries.
  if (iid == win::IID_IUnknown)
    *out = kind == FakeKind::Older ? &instance->older : &instance->version2;
  else if (kind == FakeKind::Older && iid == rescuvault::IID_IQMBackupRestore)
    *out = &instance->older;
  else if (kind != FakeKind::Older && iid == rescuvault::IID_IQMBackupRestore2)
    *out = &instance->version2;
  else if (kind == FakeKind::Version3 && iid == rescuvault::IID_IQMBackupRestore3)
    *out = &instance->version3;
  else if (iid == win::IID_ISupportErrorInfo)
    *out = &instance->errorInfo;
  else
    return win::E_NOINTERFACE;
  // Each successful query adds one reference to the shared count; a failed one leaves the count
  // untouched and *out null.
  ++instance->references;
  return win::S_OK;
}

ULONG AddRef(void* self) { return static_cast<ULONG>(++Of(self)->references); }

// All four Parts share one count, so whichever face drops the last reference deletes the whole
// Instance and lowers liveObjects. That lets tests check the client released everything.
ULONG Release(void* self) {
  Instance* instance = Of(self);
  const int left = --instance->references;
  if (left == 0) {
    --instance->server->liveObjects;
    delete instance;
  }
  return static_cast<ULONG>(left);
}

// Toggled by the test to check how the client behaves when the object declines error info; S_FALSE
// still counts as success.
HRESULT InterfaceSupportsErrorInfo(void* self, const win::IID&) {
  return ServerOf(self).supportsErrorInfo ? win::S_OK : win::S_FALSE;
}

// ---- the methods, by position -------------------------------------------

HRESULT GetBackupSpec(void* self, BackupRestoreContext context, const char16_t* name,
                      rescuvault::BackupSpecification** out) {
  // The specification is an opaque zeroed block of four 64-bit words in task memory; the client
  // only passes it on to StartBackup.
  if (HRESULT hr = Enter(self, 4, context, {.text = Str(name)})) return hr;
  *out = reinterpret_cast<rescuvault::BackupSpecification*>(Allocate<std::uint64_t>(4));
  return win::S_OK;
}

template <class Record>
HRESULT GetBackupDevices(void* self, BackupRestoreContext context, ULONG* count, Record** list) {
  // Record picks the older or the version-2 device layout, so one body serves both tables.
  if (HRESULT hr = Enter(self, 8, context)) return hr;
  const auto& devices = ServerOf(self).devices;
  *count = static_cast<ULONG>(devices.size());
  *list = devices.empty() ? nullptr : Allocate<Record>(devices.size());
  for (std::size_t i = 0; i < devices.size(); ++i) Fill(devices[i], &(*list)[i]);
  return win::S_OK;
}

template <class Record>
HRESULT GetBackupDevice(void* self, BackupRestoreContext context, const char16_t* name, Record** out) {
  if (HRESULT hr = Enter(self, 9, context, {.text = Str(name)})) return hr;
  // Names are matched exactly; an unknown name fails with E_INVALIDARG plus error info and leaves
  // *out unset.
  for (const auto& device : ServerOf(self).devices)
    if (device.name == name) {
      *out = Allocate<Record>();
      Fill(device, *out);
      return win::S_OK;
    }
  LeaveError(u"No such device.");
  return win::E_INVALIDARG;
}

HRESULT AddBackupDevice1(void* self, BackupRestoreContext context, BackupDeviceRecord* record) {
  // Recording only: neither add variant changes devices, so a later listing shows what the test
  // set, not what the client added.
  return Enter(self, 11, context, {.text = NameOf(record), .deviceType = record->type});
}

HRESULT AddBackupDevice2(void* self, BackupRestoreContext context, BackupDeviceRecord2* record) {
  return Enter(self, 11, context,
               {.text = NameOf(record),
                .extra1 = Text(record->extra1, rescuvault::kDeviceExtraChars),
                .extra2 = Text(record->extra2, rescuvault::kDeviceExtraChars),
                .deviceType = record->type});
}

template <class Record>
HRESULT DeleteBackupDevice(void* self, BackupRestoreContext context, Record* record) {
  if (HRESULT hr = Enter(self, 12, context, {.text = NameOf(record)})) return hr;
  auto& devices = ServerOf(self).devices;
  // Removes every device whose name equals the record's exactly; the record's name is re-read for
  // each device compared.
  std::erase_if(devices, [&](const FakeDevice& d) { return d.name == NameOf(record); });
  return win::S_OK;
}

template <class Record>
HRESULT GetBackupDeviceDirectoryAsync(void* self, BackupRestoreContext context, Record* record) {
  return Enter(self, 15, context, {.text = NameOf(record)});
}

// Null when there are no backups, matching a zero count; otherwise text fields are copied into
// zeroed items.
BackupListItem* BackupList(const FakeServer& server) {
  if (server.backups.empty()) return nullptr;
  BackupListItem* items = Allocate<BackupListItem>(server.backups.size());
  for (std::size_t i = 0; i < server.backups.size(); ++i) {
    const auto& b = server.backups[i];
    b.id.copy(items[i].id, b.id.size());
    b.date.copy(items[i].date, b.date.size());
    b.version.copy(items[i].version, b.version.size());
    items[i].result = b.result;
  }
  return items;
}

template <class Record>
HRESULT GetTapeBackupList(void* self, BackupRestoreContext context, Record* record, win::BSTR backupClass,
                          ULONG* count, BackupListItem** list, ULONG* tapeFiles) {
  // The recorded text joins the backup class and the device name as "class@name", so one field
  // checks both arguments.
  if (HRESULT hr = Enter(self, 16, context, {.text = std::u16string(backupClass) + u"@" + NameOf(record)})) return hr;
  *count = static_cast<ULONG>(ServerOf(self).backups.size());
  *list = BackupList(ServerOf(self));
  *tapeFiles = 7;
  return win::S_OK;
}

template <class Record>
HRESULT StartBackup(void* self, BackupRestoreContext context, rescuvault::BackupSpecification* spec, Record* record,
                    std::int16_t overwrite, std::int16_t overwriteAgain) {
  // The two overwrite arguments must agree; the value is recorded in number for the test to check.
  EXPECT_NE(spec, nullptr);
  EXPECT_EQ(overwrite, overwriteAgain);
  return Enter(self, 21, context, {.text = NameOf(record), .number = overwrite});
}

template <class Record>
HRESULT StartRestore(void* self, BackupRestoreContext context, const char16_t* restoreId, Record* record,
                     std::int32_t one) {
  // A restore must always name its device; the restore id goes into text and the last argument
  // into number.
  EXPECT_NE(record, nullptr);
  return Enter(self, 22, context, {.text = Str(restoreId), .number = one});
}

HRESULT GetOperationStatus(void* self, BackupRestoreContext context, OperationStatusRecord** out) {
  if (HRESULT hr = Enter(self, 23, context)) return hr;
  const auto& status = ServerOf(self).status;
  *out = nullptr;
  // With no status set, the call still succeeds but hands back a null record.
  if (status) {
    *out = Allocate<OperationStatusRecord>();
    **out = *status;
  }
  return win::S_OK;
}

HRESULT CancelOperation(void* self, BackupRestoreContext context) { return Enter(self, 24, context); }

template <class Record>
HRESULT RetensionTape(void* self, BackupRestoreContext context, Record* record) {
  return Enter(self, 27, context, {.text = NameOf(record)});
}

HRESULT Initialize(void* self, BackupRestoreContext context) { return Enter(self, 31, context); }

template <class Record>
HRESULT GetDiskBackupList(void* self, BackupRestoreContext context, win::BSTR backupClass, Record* record,
                          ULONG* count, BackupListItem** list) {
  if (HRESULT hr = Enter(self, 35, context, {.text = std::u16string(backupClass) + u"@" + NameOf(record)})) return hr;
  *count = static_cast<ULONG>(ServerOf(self).backups.size());
  *list = BackupList(ServerOf(self));
  return win::S_OK;
}

template <class Record>
HRESULT PrepareBackupDevice(void* self, BackupRestoreContext context, Record* record) {
  return Enter(self, 36, context, {.text = NameOf(record)});
}

HRESULT VerifyBackupDevice(void* self, BackupRestoreContext context, BackupDeviceRecord2* record, std::int32_t* ok) {
  if (HRESULT hr = Enter(self, 39, context, {.text = NameOf(record)})) return hr;
  // *ok is set before verifyFails is checked, so a failed verification still writes the device's
  // truth value; an unknown name fails without error info.
  for (const auto& device : ServerOf(self).devices)
    if (device.name == NameOf(record)) {
      *ok = device.meetsRequirements;
      if (win::FAILED(device.verifyFails)) {
        LeaveError(u"The share cannot be reached");
        return device.verifyFails;
      }
      return win::S_OK;
    }
  return win::E_INVALIDARG;
}

// A position nobody should call: recorded, and it fails.
template <int Position>
HRESULT Unexpected(void* self) {
  // Declared with self alone, since the client's extra arguments are ignored. The call is recorded
  // with a zero context, so it never sets contextNotZero, and it fails the running test.
  ADD_FAILURE() << "the client called position " << Position;
  Enter(self, Position, BackupRestoreContext{});
  return win::E_NOTIMPL;
}

template <class F>
Slot S(F function) {
  // Erases a function's type so tables of mixed signatures fit one array; the client casts each
  // slot back by position.
  return reinterpret_cast<Slot>(function);
}

template <std::size_t N, std::size_t... I>
std::array<Slot, N> UnexpectedSlots(std::index_sequence<I...>) {
  return {S(&Unexpected<static_cast<int>(I)>)...};
}

// The older and the version-2 table: one position at a time.
template <class Record>
std::array<Slot, 37> MethodTable(HRESULT (*add)(void*, BackupRestoreContext, Record*)) {
  // Starts with every slot unexpected and overwrites only the implemented positions; position 11
  // takes the add function whose record type matches Record.
  auto t = UnexpectedSlots<37>(std::make_index_sequence<37>());
  t[0] = S(&QueryInterface);
  t[1] = S(&AddRef);
  t[2] = S(&Release);
  t[4] = S(&GetBackupSpec);
  t[8] = S(&GetBackupDevices<Record>);
  t[9] = S(&GetBackupDevice<Record>);
  t[11] = S(add);
  t[12] = S(&DeleteBackupDevice<Record>);
  t[15] = S(&GetBackupDeviceDirectoryAsync<Record>);
  t[16] = S(&GetTapeBackupList<Record>);
  t[21] = S(&StartBackup<Record>);
  t[22] = S(&StartRestore<Record>);
  t[23] = S(&GetOperationStatus);
  t[24] = S(&CancelOperation);
  t[27] = S(&RetensionTape<Record>);
  t[31] = S(&Initialize);
  t[35] = S(&GetDiskBackupList<Record>);
  t[36] = S(&PrepareBackupDevice<Record>);
  return t;
}

std::array<Slot, 40> Version3Table() {
  // Forty slots so that position 39 exists; apart from IUnknown it is the only method the
  // version-3 face offers.
  auto t = UnexpectedSlots<40>(std::make_index_sequence<40>());
  t[0] = S(&QueryInterface);
  t[1] = S(&AddRef);
  t[2] = S(&Release);
  t[39] = S(&VerifyBackupDevice);
  return t;
}

// Built once during static initialization and shared by every Instance, which only points at them.
const std::array<Slot, 37> kOlderTable = MethodTable<BackupDeviceRecord>(&AddBackupDevice1);
const std::array<Slot, 37> kVersion2Table = MethodTable<BackupDeviceRecord2>(&AddBackupDevice2);
const std::array<Slot, 40> kVersion3Table = Version3Table();
// The ISupportErrorInfo face: IUnknown's three slots plus its single method at position 3.
const std::array<Slot, 4> kErrorInfoTable = {S(&QueryInterface), S(&AddRef), S(&Release),
                                             S(&InterfaceSupportsErrorInfo)};

// The class object of the fake's class.
struct Factory {
  // iface comes first, so the IClassFactory* the client holds is also the Factory's address, which
  // the lambdas below cast back.
  win::IClassFactory iface;
  FakeServer* server;
  int references;
};

const win::IClassFactoryVtbl kFactoryTable = {
    [](win::IClassFactory* self, const win::IID&, void** out) {
      *out = self;
      // Any interface id yields the factory itself with one more reference.
      ++reinterpret_cast<Factory*>(self)->references;
      return win::S_OK;
    },
    [](win::IClassFactory* self) -> ULONG { return ++reinterpret_cast<Factory*>(self)->references; },
    [](win::IClassFactory* self) -> ULONG {
      auto* f = reinterpret_cast<Factory*>(self);
      const int left = --f->references;
      // The factory deletes itself when its last reference goes.
      if (left == 0) delete f;
      return static_cast<ULONG>(left);
    },
    [](win::IClassFactory* self, win::IUnknown*, const win::IID& iid, void** out) {
      FakeServer* server = reinterpret_cast<Factory*>(self)->server;
      // The new object starts with one reference; if the query fails, the Release below brings it
      // to zero and deletes it.
      auto* instance = new Instance;
      instance->server = server;
      instance->older = {kOlderTable.data(), instance, FakeKind::Older};
      instance->version2 = {kVersion2Table.data(), instance, FakeKind::Version2};
      instance->version3 = {kVersion3Table.data(), instance, FakeKind::Version3};
      // The error-info face records no calls of its own, so its through value just follows the
      // server's kind.
      instance->errorInfo = {kErrorInfoTable.data(), instance, server->Kind()};
      ++server->liveObjects;
      // Counting references: creation 1, a successful query 2, then the Release below 1, so the
      // client ends up holding the only reference.
      const HRESULT hr = QueryInterface(&instance->version2, iid, out);
      Release(&instance->version2);
      return hr;
    },
    [](win::IClassFactory*, win::BOOL) { return win::S_OK; },
};

}  // namespace

// Readable kind names, for example for test parameter labels; a value outside the enum gives "?".
const char* KindName(FakeKind kind) {
  switch (kind) {
    case FakeKind::Older: return "older interface only";
    case FakeKind::Version2: return "version 2 only";
    case FakeKind::Version3: return "version 2 and 3";
  }
  return "?";
}

// Importing the registry text maps the kind's ProgID to its CLSID on the test machine, so the
// client finds the class by name; the older kind uses a class and ProgID of its own.
FakeServer::FakeServer(svtest::TestMachine& machine, FakeKind kind) : kind_(kind) {
  const bool older = kind == FakeKind::Older;
  const win::CLSID& clsid = older ? kOlderClass : kVersion2Class;
  const char* progId = older ? "Sonavault.BackupRestore" : "Sonavault.BackupRestore2";
  machine.ImportReg(std::string("Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\") + progId +
                    "\\CLSID]\n@=\"" + win::ToUtf8(win::GuidText(clsid)) + "\"\n");
  // Created with one reference, which the Release after registration drops. From then on the
  // factory lives on the reference the registration holds, until the destructor revokes it.
  auto* factory = new Factory{{&kFactoryTable}, this, 1};
  win::DWORD cookie = 0;
  EXPECT_EQ(win::CoRegisterClassObject(clsid, reinterpret_cast<win::IUnknown*>(factory), win::CLSCTX_INPROC_SERVER,
                                       win::REGCLS_MULTIPLEUSE, &cookie),
            win::S_OK);
  factory->iface.lpVtbl->Release(&factory->iface);
  cookies_.push_back(cookie);
}

FakeServer::~FakeServer() {
  // Revoking the class objects lets the last factory reference go; objects the client still holds
  // stay alive and are counted in liveObjects.
  for (win::DWORD cookie : cookies_) win::CoRevokeClassObject(cookie);
}

// Built on CallsAt, so it copies the matching calls just to test for emptiness.
bool FakeServer::CalledAt(int position) const { return !CallsAt(position).empty(); }

std::vector<FakeCall> FakeServer::CallsAt(int position) const {
  std::vector<FakeCall> found;
  for (const auto& c : calls)
    if (c.position == position) found.push_back(c);
  return found;
}

// The record starts zeroed, so a name shorter than its field stays terminated and every field not
// set here is zero.
rescuvault::OperationStatusRecord Status(const std::u16string& name, std::int32_t status, std::int32_t completed,
                                         std::int32_t total, std::int32_t errors) {
  rescuvault::OperationStatusRecord record{};
  name.copy(record.name, name.size());
  record.status = status;
  record.completed = completed;
  record.total = total;
  record.errors = errors;
  return record;
}

}  // namespace rvtest
