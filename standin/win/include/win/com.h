// COM of the simulated server: GUIDs, HRESULTs, IUnknown and class
// factories, apartments and activation.
//
// Interfaces are C layouts: an object's first word points at a table of
// function pointers in the interface's method order (IUnknown's three
// first), each taking the object as its first argument. No interface has a
// virtual destructor: under the Linux C++ ABI one takes two slots and would
// shift every method after it.
//
// Activation. CoCreateInstance and CoGetClassObject look first among the
// class objects this process registered (CoRegisterClassObject), then in
// HKCR "CLSID\{clsid}\InprocServer32" (default value: the Windows path of
// the server library, loaded by name through the loader, loader.h) and call
// its DllGetClassObject. A server library stays loaded for the life of the
// process. CLSIDFromProgID reads HKCR "<ProgID>\CLSID".
//
// Apartments. CoInitializeEx answers S_OK on a thread's first call, S_FALSE
// on later calls in the same mode and RPC_E_CHANGED_MODE in the other;
// every successful call is paired with CoUninitialize. Activation and
// ProgID lookup on a thread that has not initialised COM fail with
// CO_E_NOTINITIALIZED. Task memory and BSTRs (com_memory.h) and error info
// (com_error.h) need no apartment.
#pragma once
#include <cstring>
#include <string>

#include "win/types.h"

namespace win {

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;

inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// HRESULTs: negative is failure.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT MakeHResult(std::uint32_t value) { return static_cast<HRESULT>(value); }
// A Win32 error code as an HRESULT (0x8007xxxx; 0 stays S_OK).
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
  return code == 0 ? 0 : MakeHResult((code & 0xFFFFu) | 0x80070000u);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);
inline constexpr HRESULT CO_E_OBJNOTREG = MakeHResult(0x800401FB);
inline constexpr HRESULT RPC_E_CHANGED_MODE = MakeHResult(0x80010106);

enum : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
};

enum : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_ALL = 0x17,
};

enum : DWORD {
  REGCLS_SINGLEUSE = 0,
  REGCLS_MULTIPLEUSE = 1,
};

// IUnknown {00000000-0000-0000-C000-000000000046}
struct IUnknown;
struct IUnknownVtbl {
  HRESULT (*QueryInterface)(IUnknown* self, const IID& iid, void** object);  // 0
  ULONG (*AddRef)(IUnknown* self);                                          // 1
  ULONG (*Release)(IUnknown* self);                                         // 2
};
struct IUnknown {
  const IUnknownVtbl* lpVtbl;
};

// IClassFactory {00000001-0000-0000-C000-000000000046}
struct IClassFactory;
struct IClassFactoryVtbl {
  HRESULT (*QueryInterface)(IClassFactory* self, const IID& iid, void** object);      // 0
  ULONG (*AddRef)(IClassFactory* self);                                              // 1
  ULONG (*Release)(IClassFactory* self);                                             // 2
  HRESULT (*CreateInstance)(IClassFactory* self, IUnknown* outer, const IID& iid,    // 3
                            void** object);
  HRESULT (*LockServer)(IClassFactory* self, BOOL lock);                             // 4
};
struct IClassFactory {
  const IClassFactoryVtbl* lpVtbl;
};

extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;

// What an in-process server library exports.
using DllGetClassObjectProc = HRESULT (*)(const CLSID& clsid, const IID& iid, void** object);
using DllCanUnloadNowProc = HRESULT (*)();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (either case) into *guid: S_OK or
// CO_E_CLASSSTRING.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);
// The braced form in upper case into buffer: the characters written with
// the NUL (39), or 0 when `chars` is below 39.
int StringFromGUID2(const GUID& guid, LPOLESTR buffer, int chars);
std::u16string GuidText(const GUID& guid);

HRESULT CoInitializeEx(void* reserved, DWORD coInit);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// S_OK, CO_E_NOTINITIALIZED, E_INVALIDARG, or CO_E_CLASSSTRING when the
// ProgID is not registered or its CLSID is malformed.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// S_OK; CO_E_NOTINITIALIZED; REGDB_E_CLASSNOTREG (no registered object and
// no InprocServer32); CO_E_DLLNOTFOUND (the library cannot be loaded);
// CO_E_ERRORINDLL (it has no DllGetClassObject); else what the server says.
HRESULT CoGetClassObject(const CLSID& clsid, DWORD clsContext, void* serverInfo, const IID& iid,
                         void** object);
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD clsContext, const IID& iid,
                         void** object);

// Class objects of this process, found before the registry's servers.
// The table holds a reference until CoRevokeClassObject (CO_E_OBJNOTREG for
// an unknown cookie).
HRESULT CoRegisterClassObject(const CLSID& clsid, IUnknown* classObject, DWORD clsContext,
                              DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

}  // namespace win
