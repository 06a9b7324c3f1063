// The error object (IErrorInfo and ICreateErrorInfo over one record) and the
// thread's current error object.
#include <atomic>
#include <new>
#include <string>

#include "win/com_error.h"

namespace win {
namespace {

struct ErrorObject;
// Each interface of the object: its table pointer first, then the object.
struct InfoPart {
  // The table pointer sits first, so an interface pointer is also a pointer to its part. FromInfo
  // and FromCreate depend on this to reach owner.
  IErrorInfo iface;
  ErrorObject* owner;
};
struct CreatePart {
  ICreateErrorInfo iface;
  ErrorObject* owner;
};

struct ErrorObject {
  // QueryInterface for IUnknown always answers with info.iface, so both interfaces give the same
  // identity pointer.
  InfoPart info;  // the object's identity
  CreatePart create;
  // The count is shared by both interfaces and starts at 1, for the reference that CreateErrorInfo
  // hands out.
  std::atomic<ULONG> refs{1};
  GUID guid{};
  std::u16string source, description, helpFile;
  DWORD helpContext = 0;
};

ErrorObject* FromInfo(IErrorInfo* self) { return reinterpret_cast<InfoPart*>(self)->owner; }
ErrorObject* FromCreate(ICreateErrorInfo* self) { return reinterpret_cast<CreatePart*>(self)->owner; }

// On success, one reference is added to the shared count, whichever interface was asked for.
HRESULT Query(ErrorObject* o, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IErrorInfo)
    *object = &o->info.iface;
  else if (iid == IID_ICreateErrorInfo)
    *object = &o->create.iface;
  else
    return E_NOINTERFACE;
  ++o->refs;
  return S_OK;
}

// The object is deleted when the last reference through either interface is released.
ULONG Release(ErrorObject* o) {
  ULONG left = --o->refs;
  if (left == 0) delete o;
  return left;
}

// Each call returns a fresh BSTR copy, which the caller owns and frees with SysFreeString.
HRESULT Text(const std::u16string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT Assign(std::u16string& field, LPOLESTR text) {
  try {
    // A null text sets the field to the empty string.
    field = text ? text : u"";
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The entries must follow IErrorInfo's slot order: QueryInterface, AddRef, Release, GetGUID,
// GetSource, GetDescription, GetHelpFile, GetHelpContext.
const IErrorInfoVtbl kInfoTable = {
    [](IErrorInfo* self, const IID& iid, void** object) { return Query(FromInfo(self), iid, object); },
    [](IErrorInfo* self) -> ULONG { return ++FromInfo(self)->refs; },
    [](IErrorInfo* self) { return Release(FromInfo(self)); },
    [](IErrorInfo* self, GUID* guid) {
      if (!guid) return E_POINTER;
      *guid = FromInfo(self)->guid;
      return S_OK;
    },
    [](IErrorInfo* self, BSTR* out) { return Text(FromInfo(self)->source, out); },
    [](IErrorInfo* self, BSTR* out) { return Text(FromInfo(self)->description, out); },
    [](IErrorInfo* self, BSTR* out) { return Text(FromInfo(self)->helpFile, out); },
    [](IErrorInfo* self, DWORD* context) {
      if (!context) return E_POINTER;
      *context = FromInfo(self)->helpContext;
      return S_OK;
    },
};

// The entries must follow ICreateErrorInfo's slot order, with the setters in the same order as the
// IErrorInfo getters.
const ICreateErrorInfoVtbl kCreateTable = {
    [](ICreateErrorInfo* self, const IID& iid, void** object) { return Query(FromCreate(self), iid, object); },
    [](ICreateErrorInfo* self) -> ULONG { return ++FromCreate(self)->refs; },
    [](ICreateErrorInfo* self) { return Release(FromCreate(self)); },
    [](ICreateErrorInfo* self, const GUID& guid) {
      FromCreate(self)->guid = guid;
      return S_OK;
    },
    [](ICreateErrorInfo* self, LPOLESTR text) { return Assign(FromCreate(self)->source, text); },
    [](ICreateErrorInfo* self, LPOLESTR text) { return Assign(FromCreate(self)->description, text); },
    [](ICreateErrorInfo* self, LPOLESTR text) { return Assign(FromCreate(self)->helpFile, text); },
    [](ICreateErrorInfo* self, DWORD context) {
      FromCreate(self)->helpContext = context;
      return S_OK;
    },
};

// The thread's error object; the reference is held here.
struct CurrentError {
  IErrorInfo* info = nullptr;
  // The error object a thread leaves behind is released when that thread exits.
  ~CurrentError() {
    if (info) info->lpVtbl->Release(info);
  }
};
thread_local CurrentError current;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  auto* o = new (std::nothrow) ErrorObject;
  if (!o) return E_OUTOFMEMORY;
  // Both parts point back at the same object, so the two interfaces read and write one record.
  o->info = {{&kInfoTable}, o};
  o->create = {{&kCreateTable}, o};
  *object = &o->create.iface;
  return S_OK;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
  if (reserved != 0) return E_INVALIDARG;
  // The new object is AddRef'd before the old one is released, so setting the same object again
  // cannot free it in between.
  if (info) info->lpVtbl->AddRef(info);
  IErrorInfo* old = current.info;
  current.info = info;
  if (old) old->lpVtbl->Release(old);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
  if (reserved != 0 || !info) return E_INVALIDARG;
  *info = current.info;
  current.info = nullptr;
  return *info ? S_OK : S_FALSE;
}

}  // namespace win
