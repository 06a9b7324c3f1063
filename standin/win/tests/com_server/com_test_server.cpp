// libcomtestserver.so: one class, ICounter with ISupportErrorInfo, served
// through DllGetClassObject as an in-process server library is.
#include <atomic>
#include <new>

#include "com_test_server.h"
#include "win/com_error.h"

using namespace win;
using comtest::ICounter;

namespace {

struct Counter;
// Each part begins with its interface, so an interface pointer is also a pointer to its part, from
// which Of() reaches the shared Counter.
struct CounterPart {
  ICounter iface;
  Counter* owner;
};
struct ErrorPart {
  ISupportErrorInfo iface;
  Counter* owner;
};
struct Counter {
  CounterPart counter;
  ErrorPart errors;
  // Starts at one for the creator; the factory drops that reference once the caller's reference is
  // taken.
  std::atomic<ULONG> refs{1};
  // Last value handed out by Next, so the first call yields 1.
  ULONG next = 0;
};

HRESULT Query(Counter* c, const IID& iid, void** object) {
  *object = nullptr;
  // IUnknown is answered with the ICounter part, so a query through either interface gives the
  // same IUnknown pointer.
  if (iid == IID_IUnknown || iid == comtest::kCounterIid)
    *object = &c->counter.iface;
  else if (iid == IID_ISupportErrorInfo)
    *object = &c->errors.iface;
  else
    return E_NOINTERFACE;
  // Every successful query adds a reference; a failed one leaves the count alone with *object
  // null.
  ++c->refs;
  return S_OK;
}
ULONG Release(Counter* c) {
  ULONG left = --c->refs;
  // The last release frees the whole Counter, both parts together.
  if (left == 0) delete c;
  return left;
}
Counter* Of(ICounter* self) { return reinterpret_cast<CounterPart*>(self)->owner; }
Counter* Of(ISupportErrorInfo* self) { return reinterpret_cast<ErrorPart*>(self)->owner; }

const comtest::ICounterVtbl kCounterTable = {
    [](ICounter* self, const IID& iid, void** object) { return Query(Of(self), iid, object); },
    [](ICounter* self) -> ULONG { return ++Of(self)->refs; },
    [](ICounter* self) { return Release(Of(self)); },
    [](ICounter* self, ULONG* value) {
      *value = ++Of(self)->next;
      return S_OK;
    },
    [](ICounter*, const char16_t* description) {
      ICreateErrorInfo* create = nullptr;
      // If error info cannot be created nothing is recorded, but the call still returns E_FAIL.
      if (SUCCEEDED(CreateErrorInfo(&create))) {
        create->lpVtbl->SetDescription(create, const_cast<char16_t*>(description));
        IErrorInfo* info = nullptr;
        create->lpVtbl->QueryInterface(create, IID_IErrorInfo, reinterpret_cast<void**>(&info));
        // Hands the error info to the calling thread before the local references are dropped.
        SetErrorInfo(0, info);
        info->lpVtbl->Release(info);
        create->lpVtbl->Release(create);
      }
      return E_FAIL;
    },
};

const ISupportErrorInfoVtbl kErrorTable = {
    [](ISupportErrorInfo* self, const IID& iid, void** object) { return Query(Of(self), iid, object); },
    [](ISupportErrorInfo* self) -> ULONG { return ++Of(self)->refs; },
    [](ISupportErrorInfo* self) { return Release(Of(self)); },
    [](ISupportErrorInfo*, const IID& iid) { return iid == comtest::kCounterIid ? S_OK : S_FALSE; },
};

// The class object: static, so its references only count.
std::atomic<ULONG> factoryRefs{0};
// Static, so its reference count never frees anything; DllGetClassObject sets its vtable before
// handing it out.
IClassFactory factory;
const IClassFactoryVtbl kFactoryTable = {
    [](IClassFactory* self, const IID& iid, void** object) {
      *object = nullptr;
      if (!(iid == IID_IUnknown || iid == IID_IClassFactory)) return E_NOINTERFACE;
      *object = self;
      ++factoryRefs;
      return S_OK;
    },
    [](IClassFactory*) -> ULONG { return ++factoryRefs; },
    [](IClassFactory*) -> ULONG { return --factoryRefs; },
    [](IClassFactory*, IUnknown* outer, const IID& iid, void** object) {
      *object = nullptr;
      // Aggregation is refused.
      if (outer) return CLASS_E_NOAGGREGATION;
      auto* c = new (std::nothrow) Counter;
      if (!c) return E_OUTOFMEMORY;
      c->counter = {{&kCounterTable}, c};
      c->errors = {{&kErrorTable}, c};
      // If the query fails, the Release below deletes the new object; on success only the caller's
      // reference remains.
      HRESULT hr = Query(c, iid, object);
      Release(c);
      return hr;
    },
    [](IClassFactory*, BOOL) { return S_OK; },
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid,
                                                                          void** object) {
  // Only the counter's class is served; every other CLSID gets CLASS_E_CLASSNOTAVAILABLE.
  if (!(clsid == comtest::kCounterClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  factory.lpVtbl = &kFactoryTable;
  return kFactoryTable.QueryInterface(&factory, iid, object);
}
