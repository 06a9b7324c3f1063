/*
 * Implements the reference-counted server object and the two class factories that create it.
 * DllGetClassObject picks one of two static factories by CLSID. The factory builds a ServerObject,
 * queries it for the requested interface, then drops its own creation reference, so the caller
 * ends up holding the only reference. Each interface part holds a table pointer and an owner
 * pointer, so every method finds the one object and its one shared count through ObjectOf. The
 * count of live objects and the factory lock count together decide DllCanUnloadNow.
 */
#include "server_object.h"

#include <new>

#include "backupserver.h"

namespace backupserver {
namespace {

// Objects allocated and not yet deleted; it rises only after a successful allocation and falls
// when the last reference is released.
std::atomic<win::ULONG> liveObjects{0};

const win::ISupportErrorInfoVtbl kErrorInfoTable = {
    [](win::ISupportErrorInfo* self, const win::IID& iid, void** out) { return QueryServer(ObjectOf(self), iid, out); },
    [](win::ISupportErrorInfo* self) { return AddRefServer(ObjectOf(self)); },
    [](win::ISupportErrorInfo* self) { return ReleaseServer(ObjectOf(self)); },
    [](win::ISupportErrorInfo* self, const win::IID& iid) {
      const ServerObject* o = ObjectOf(self);
      // A version-2 object claims error info only for version 2 and 3, an older object only for
      // the older interface; asking a version-2 object about the older IID gives S_FALSE.
      const bool mine = o->modern ? (iid == rescuvault::IID_IQMBackupRestore2 || iid == rescuvault::IID_IQMBackupRestore3)
                                  : iid == rescuvault::IID_IQMBackupRestore;
      return mine ? win::S_OK : win::S_FALSE;
    },
};

}  // namespace

ServerObject* NewServerObject(bool modern) {
  auto* o = new (std::nothrow) ServerObject;
  if (!o) return nullptr;
  // Every part points back at o, so ObjectOf on any of the four interface pointers reaches the
  // same object, whose count starts at 1.
  o->older = {{&kOlderTable}, o};
  o->version2 = {{&kVersion2Table}, o};
  o->version3 = {{&kVersion3Table}, o};
  o->errorInfo = {{&kErrorInfoTable}, o};
  o->modern = modern;
  ++liveObjects;
  return o;
}

win::HRESULT QueryServer(ServerObject* o, const win::IID& iid, void** out) {
  if (!out) return win::E_POINTER;
  *out = nullptr;
  // IUnknown always maps to one fixed part per class, so two IUnknown queries on one object return
  // the same pointer.
  if (iid == win::IID_IUnknown)
    *out = o->modern ? static_cast<void*>(&o->version2.iface) : static_cast<void*>(&o->older.iface);
  else if (o->modern && iid == rescuvault::IID_IQMBackupRestore2)
    *out = &o->version2.iface;
  else if (o->modern && iid == rescuvault::IID_IQMBackupRestore3)
    *out = &o->version3.iface;
  else if (!o->modern && iid == rescuvault::IID_IQMBackupRestore)
    *out = &o->older.iface;
  else if (iid == win::IID_ISupportErrorInfo)
    *out = &o->errorInfo.iface;
  else
    return win::E_NOINTERFACE;
  // A reference is added only on success; on E_NOINTERFACE *out stays null and the count is
  // untouched.
  AddRefServer(o);
  return win::S_OK;
}

win::ULONG AddRefServer(ServerObject* o) { return ++o->references; }

win::ULONG ReleaseServer(ServerObject* o) {
  // The atomic decrement yields the new value, so exactly one releasing thread sees 0 and deletes.
  const win::ULONG left = --o->references;
  if (left == 0) {
    delete o;
    --liveObjects;
  }
  return left;
}

win::ULONG LiveServerObjects() { return liveObjects.load(); }

}  // namespace backupserver

namespace {

using namespace backupserver;

// The class object of each class: static, so its references only count.
struct Factory {
  win::IClassFactory iface;
  bool modern;
};
std::atomic<win::ULONG> locks{0};

const win::IClassFactoryVtbl kFactoryTable = {
    [](win::IClassFactory* self, const win::IID& iid, void** out) {
      if (!out) return win::E_POINTER;
      *out = nullptr;
      if (!(iid == win::IID_IUnknown || iid == win::IID_IClassFactory)) return win::E_NOINTERFACE;
      *out = self;
      return win::S_OK;
    },
    [](win::IClassFactory*) -> win::ULONG { return 2; },
    [](win::IClassFactory*) -> win::ULONG { return 1; },
    [](win::IClassFactory* self, win::IUnknown* outer, const win::IID& iid, void** out) {
      if (!out) return win::E_POINTER;
      *out = nullptr;
      if (outer) return win::CLASS_E_NOAGGREGATION;
      // self points at iface, Factory's first member, so the cast reaches the factory and its
      // modern flag.
      ServerObject* o = NewServerObject(reinterpret_cast<Factory*>(self)->modern);
      if (!o) return win::E_OUTOFMEMORY;
      const win::HRESULT hr = QueryServer(o, iid, out);
      // This drops the creation reference: on success the count goes from 2 to 1, held by the
      // caller; on a failed query it goes from 1 to 0 and deletes the object.
      ReleaseServer(o);
      return hr;
    },
    [](win::IClassFactory*, win::BOOL lock) {
      // Unlocks beyond the number of locks are ignored, so the count never wraps below zero.
      if (lock)
        ++locks;
      else if (locks > 0)
        --locks;
      return win::S_OK;
    },
};

Factory version2Factory{{&kFactoryTable}, true};
Factory olderFactory{{&kFactoryTable}, false};

}  // namespace

win::HRESULT DllGetClassObject(const win::CLSID& clsid, const win::IID& iid, void** out) {
  if (!out) return win::E_POINTER;
  *out = nullptr;
  Factory* factory = clsid == CLSID_BackupRestore2 ? &version2Factory
                     : clsid == CLSID_BackupRestore ? &olderFactory
                                                    : nullptr;
  if (!factory) return win::CLASS_E_CLASSNOTAVAILABLE;
  // This returns the static factory's own iface, or E_NOINTERFACE for any other IID.
  return kFactoryTable.QueryInterface(&factory->iface, iid, out);
}

// The DLL may unload only when no object is alive and no LockServer(TRUE) is outstanding.
win::HRESULT DllCanUnloadNow() { return LiveServerObjects() == 0 && locks == 0 ? win::S_OK : win::S_FALSE; }
