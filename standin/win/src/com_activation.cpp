// Apartments, ProgIDs and activation of in-process servers (com.h).
#include <map>
#include <mutex>
#include <string>

#include "win/com.h"
#include "win/loader.h"
#include "win/registry_key.h"

namespace win {
namespace {

// The calling thread's COM initialisation.
struct Apartment {
  // count is the thread's nesting depth of successful initialisations; mode is the apartment bit
  // taken from the first of them.
  unsigned count = 0;
  DWORD mode = 0;
};
// Each thread has its own apartment state, so a thread that never initialised gets
// CO_E_NOTINITIALIZED even after another thread has initialised.
thread_local Apartment apartment;

bool Initialised() { return apartment.count > 0; }

// object holds a reference that CoRegisterClassObject takes and CoRevokeClassObject releases.
struct RegisteredClass {
  CLSID clsid;
  IUnknown* object;
  DWORD context;
};

// Class objects registered by this process, and the server libraries it
// loaded (kept for the life of the process: objects may outlive any call).
struct ClassTable {
  std::mutex lock;
  std::map<DWORD, RegisteredClass> registered;
  // Cookies start at 1 and only increase, so a cookie that has been revoked is never handed out
  // again in this process.
  DWORD nextCookie = 1;
  std::map<std::u16string, HMODULE> libraries;
};

ClassTable& Table() {
  static ClassTable* table = new ClassTable;  // never destroyed: servers stay loaded
  return *table;
}

// This takes the first entry in cookie order whose context shares a bit with the requested one. It
// AddRefs that entry under the lock, so a revoke on another thread cannot free the object while
// QueryInterface runs outside the lock. found reports a match even when QueryInterface fails, so
// that the caller stops there.
HRESULT FromRegistered(const CLSID& clsid, DWORD context, const IID& iid, void** object, bool* found) {
  IUnknown* classObject = nullptr;
  {
    ClassTable& t = Table();
    std::lock_guard guard(t.lock);
    for (const auto& [cookie, entry] : t.registered)
      if (entry.clsid == clsid && (entry.context & context) != 0) {
        classObject = entry.object;
        classObject->lpVtbl->AddRef(classObject);
        break;
      }
  }
  *found = classObject != nullptr;
  if (!classObject) return REGDB_E_CLASSNOTREG;
  HRESULT hr = classObject->lpVtbl->QueryInterface(classObject, iid, object);
  classObject->lpVtbl->Release(classObject);
  return hr;
}

HRESULT ServerEntry(const std::u16string& libraryPath, DllGetClassObjectProc* entry) {
  ClassTable& t = Table();
  std::lock_guard guard(t.lock);
  // operator[] inserts a null handle for a new path. The entry is erased on failure, so the next
  // activation tries to load the library again. The load happens under the table's lock.
  HMODULE& module = t.libraries[libraryPath];
  if (!module) module = LoadLibraryW(libraryPath.c_str());
  if (!module) {
    t.libraries.erase(libraryPath);
    return CO_E_DLLNOTFOUND;
  }
  *entry = reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(module, "DllGetClassObject"));
  // If the export is missing, the library still stays in the table, loaded.
  return *entry ? S_OK : CO_E_ERRORINDLL;
}

HRESULT FromInprocServer(const CLSID& clsid, const IID& iid, void** object) {
  RegistryKey key = RegistryKey::Open(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32");
  // The server path is the key's default value; a missing or empty value counts as an unregistered
  // class.
  std::optional<std::u16string> path = key.Text(nullptr);
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
  DllGetClassObjectProc entry = nullptr;
  if (HRESULT hr = ServerEntry(*path, &entry); FAILED(hr)) return hr;
  return entry(clsid, iid, object);
}

}  // namespace

HRESULT CoInitializeEx(void* reserved, DWORD coInit) {
  if (reserved) return E_INVALIDARG;
  // Only the apartment-threaded bit counts; all other flags are ignored. A thread first
  // initialised apartment-threaded that then asks for another mode gets RPC_E_CHANGED_MODE, and
  // its count stays the same.
  const DWORD mode = coInit & COINIT_APARTMENTTHREADED;
  if (Initialised()) {
    if (apartment.mode != mode) return RPC_E_CHANGED_MODE;
    ++apartment.count;
    return S_FALSE;
  }
  apartment.mode = mode;
  apartment.count = 1;
  return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // Extra calls at zero are ignored. The old mode is kept but is replaced by the next first
  // initialisation.
  if (apartment.count > 0) --apartment.count;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  if (!Initialised()) return CO_E_NOTINITIALIZED;
  // The CLSID's text is the default value of HKCR\<progId>\CLSID, parsed by CLSIDFromString.
  RegistryKey key = RegistryKey::Open(HKEY_CLASSES_ROOT, std::u16string(progId) + u"\\CLSID");
  std::optional<std::u16string> text = key.Text(nullptr);
  if (!text) return CO_E_CLASSSTRING;
  return CLSIDFromString(text->c_str(), clsid);
}

HRESULT CoGetClassObject(const CLSID& clsid, DWORD clsContext, void* serverInfo, const IID& iid,
                         void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (serverInfo) return E_INVALIDARG;
  if (!Initialised()) return CO_E_NOTINITIALIZED;
  bool found = false;
  HRESULT hr = FromRegistered(clsid, clsContext, iid, object, &found);
  // A class object registered in this process settles the request, even a failed one; the registry
  // is consulted only after that, and only for the in-process context.
  if (found) return hr;
  if ((clsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  return FromInprocServer(clsid, iid, object);
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD clsContext, const IID& iid,
                         void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, clsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->lpVtbl->CreateInstance(factory, outer, iid, object);
  factory->lpVtbl->Release(factory);
  // This clears the out pointer on failure, so the caller never keeps a partial result.
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

HRESULT CoRegisterClassObject(const CLSID& clsid, IUnknown* classObject, DWORD clsContext, DWORD,
                              DWORD* cookie) {
  if (!classObject || !cookie) return E_INVALIDARG;
  ClassTable& t = Table();
  std::lock_guard guard(t.lock);
  classObject->lpVtbl->AddRef(classObject);
  *cookie = t.nextCookie++;
  t.registered[*cookie] = RegisteredClass{clsid, classObject, clsContext};
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* object = nullptr;
  {
    ClassTable& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.registered.find(cookie);
    if (it == t.registered.end()) return CO_E_OBJNOTREG;
    object = it->second.object;
    t.registered.erase(it);
  }
  // Release happens outside the lock because the last release may run the object's own code, which
  // could call back into this table.
  object->lpVtbl->Release(object);
  return S_OK;
}

}  // namespace win
