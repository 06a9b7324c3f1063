// COM: apartments, ProgID -> CLSID -> InprocServer32 -> DllGetClassObject
// with each failure on the way, class objects of the process, GUID text,
// task memory with its live count, BSTRs and error info.
#include <gtest/gtest.h>

#include <thread>

#include "com_server/com_test_server.h"
#include "test_machine.h"
#include "win/com.h"
#include "win/com_error.h"
#include "win/com_memory.h"

using namespace win;
using comtest::ICounter;

namespace {

// The test server registered as an installer would register it.
constexpr const char* kCounterRegistration = R"(Windows Registry Editor Version 5.00

[HKEY_CLASSES_ROOT\SvTest.Counter\CLSID]
@="{6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5F}"

[HKEY_CLASSES_ROOT\CLSID\{6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5F}\InprocServer32]
@="C:\\Program Files\\SvTest\\comtestserver.dll"
)";

// One COM initialisation for a test's thread.
struct ComScope {
  // EXPECT rather than ASSERT, since a constructor cannot return early; the destructor
  // uninitialises unconditionally.
  ComScope() { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  ~ComScope() { CoUninitialize(); }
};

// Goes the client's way: ProgID to CLSID through the registry, then in-process activation; *hr
// holds the first failure, and the result is null unless both steps succeed.
ICounter* CreateCounter(HRESULT* hr) {
  CLSID clsid{};
  ICounter* counter = nullptr;
  *hr = CLSIDFromProgID(u"SvTest.Counter", &clsid);
  if (SUCCEEDED(*hr))
    *hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, comtest::kCounterIid,
                           reinterpret_cast<void**>(&counter));
  return counter;
}

TEST(ComApartment, CallsBeforeCoInitializeExFailAndEachThreadInitialisesItsOwn) {
  svtest::TestMachine machine;
  machine.ImportReg(kCounterRegistration);
  CLSID clsid{};
  void* object = nullptr;
  // Without CoInitializeEx on this thread, each call fails with CO_E_NOTINITIALIZED and the out
  // pointer stays null.
  EXPECT_EQ(CLSIDFromProgID(u"SvTest.Counter", &clsid), CO_E_NOTINITIALIZED);
  EXPECT_EQ(CoCreateInstance(comtest::kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, comtest::kCounterIid, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(CoGetClassObject(comtest::kCounterClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);

  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  // A repeat in the same mode returns S_FALSE but still counts as an initialisation that must be
  // undone.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  // Asking for another mode is refused with RPC_E_CHANGED_MODE and is not counted.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(CLSIDFromProgID(u"SvTest.Counter", &clsid), S_OK);
  HRESULT other = S_OK;
  // Initialisation is per thread, so a fresh thread sees COM as uninitialised.
  std::thread([&] { other = CLSIDFromProgID(u"SvTest.Counter", &clsid); }).join();
  EXPECT_EQ(other, CO_E_NOTINITIALIZED);
  CoUninitialize();
  // The S_OK and S_FALSE initialisations each need a CoUninitialize before calls fail again.
  EXPECT_EQ(CLSIDFromProgID(u"SvTest.Counter", &clsid), S_OK);  // one initialisation is left
  CoUninitialize();
  EXPECT_EQ(CLSIDFromProgID(u"SvTest.Counter", &clsid), CO_E_NOTINITIALIZED);
}

TEST(ComActivation, CreatesAnInProcessServerByProgIdThroughItsLibrary) {
  svtest::TestMachine machine;
  machine.ImportReg(kCounterRegistration);
  ComScope com;
  HRESULT hr = E_FAIL;
  ICounter* counter = CreateCounter(&hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_NE(counter, nullptr);
  ULONG value = 0;
  EXPECT_EQ(counter->lpVtbl->Next(counter, &value), S_OK);
  // Next counts from 1 for each object.
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(counter->lpVtbl->Next(counter, &value), S_OK);
  EXPECT_EQ(value, 2u);
  void* unknown = nullptr;
  // The counter does not expose IClassFactory, and the failed query nulls the out pointer.
  EXPECT_EQ(counter->lpVtbl->QueryInterface(counter, IID_IClassFactory, &unknown), E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
  // The caller held the only reference, so this release returns 0 and frees the object.
  EXPECT_EQ(counter->lpVtbl->Release(counter), 0u);
}

TEST(ComActivation, EachBrokenLinkOfTheRegistrationHasItsOwnFailure) {
  // Each case breaks one step of activation: no ProgID, an unreadable CLSID, no InprocServer32
  // key, an absent library, a library without the export, and a CLSID the library rejects.
  struct Case {
    const char* what;
    const char* reg;  // after the header
    HRESULT expected;
  } cases[] = {
      {"unknown ProgID", "", CO_E_CLASSSTRING},
      {"malformed CLSID", "[HKEY_CLASSES_ROOT\\SvTest.Counter\\CLSID]\n@=\"{6B1C3B2A-8F0E}\"\n", CO_E_CLASSSTRING},
      {"no InprocServer32",
       "[HKEY_CLASSES_ROOT\\SvTest.Counter\\CLSID]\n@=\"{6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5F}\"\n",
       REGDB_E_CLASSNOTREG},
      {"missing library",
       "[HKEY_CLASSES_ROOT\\SvTest.Counter\\CLSID]\n@=\"{6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5F}\"\n"
       "[HKEY_CLASSES_ROOT\\CLSID\\{6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5F}\\InprocServer32]\n@=\"nosuch.dll\"\n",
       CO_E_DLLNOTFOUND},
      {"library without DllGetClassObject",
       "[HKEY_CLASSES_ROOT\\SvTest.Counter\\CLSID]\n@=\"{6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5F}\"\n"
       "[HKEY_CLASSES_ROOT\\CLSID\\{6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5F}\\InprocServer32]\n@=\"riviz.dll\"\n",
       CO_E_ERRORINDLL},
      {"a class its library does not serve",
       "[HKEY_CLASSES_ROOT\\SvTest.Counter\\CLSID]\n@=\"{00000000-8F0E-4C55-9B1D-0A1B2C3D4E5F}\"\n"
       "[HKEY_CLASSES_ROOT\\CLSID\\{00000000-8F0E-4C55-9B1D-0A1B2C3D4E5F}\\InprocServer32]\n"
       "@=\"comtestserver.dll\"\n",
       CLASS_E_CLASSNOTAVAILABLE},
  };
  // Each case gets a fresh machine and COM scope, so registrations do not carry over between
  // cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    svtest::TestMachine machine;
    machine.ImportReg(std::string("Windows Registry Editor Version 5.00\n\n") + c.reg);
    ComScope com;
    HRESULT hr = S_OK;
    EXPECT_EQ(CreateCounter(&hr), nullptr);
    EXPECT_EQ(hr, c.expected);
  }
}

TEST(ComActivation, ClassObjectsOfTheProcessComeBeforeTheRegistry) {
  svtest::TestMachine machine;  // nothing registered
  ComScope com;
  // The test server's own class object, taken from its library once.
  machine.ImportReg(kCounterRegistration);
  IUnknown* classObject = nullptr;
  // Loads the server library through the registry and keeps its class object.
  ASSERT_EQ(CoGetClassObject(comtest::kCounterClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                             reinterpret_cast<void**>(&classObject)),
            S_OK);
  // The "[-" section deletes the class's whole CLSID key, leaving the ProgID in place.
  machine.ImportReg("Windows Registry Editor Version 5.00\n\n"
                    "[-HKEY_CLASSES_ROOT\\CLSID\\{6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5F}]\n");
  void* object = nullptr;
  // Holding the class object does not make the class creatable once its registration is gone.
  EXPECT_EQ(CoCreateInstance(comtest::kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, comtest::kCounterIid, &object),
            REGDB_E_CLASSNOTREG);

  DWORD cookie = 0;
  // Class objects registered in the process are found before the registry, so creation works again
  // with no CLSID key.
  ASSERT_EQ(CoRegisterClassObject(comtest::kCounterClsid, classObject, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie),
            S_OK);
  classObject->lpVtbl->Release(classObject);
  ASSERT_EQ(CoCreateInstance(comtest::kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, comtest::kCounterIid, &object),
            S_OK);
  auto* counter = static_cast<ICounter*>(object);
  counter->lpVtbl->Release(counter);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // A cookie can be revoked once; the second revoke reports CO_E_OBJNOTREG.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  // With the class object revoked, creation falls back to the registry, which still lacks the
  // class.
  EXPECT_EQ(CoCreateInstance(comtest::kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, comtest::kCounterIid, &object),
            REGDB_E_CLASSNOTREG);
}

TEST(ComGuid, ReadsTheBracedFormOnlyAndWritesItInUpperCase) {
  CLSID clsid{};
  // Lower-case hex digits are accepted on input.
  ASSERT_EQ(CLSIDFromString(u"{6b1c3b2a-8f0e-4c55-9b1d-0a1b2c3d4e5f}", &clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, comtest::kCounterClsid));
  char16_t text[39];
  // 38 characters plus the terminator, and the returned count includes the terminator.
  EXPECT_EQ(StringFromGUID2(clsid, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5F}");
  // One character short of room, nothing is converted and the result is 0.
  EXPECT_EQ(StringFromGUID2(clsid, text, 38), 0);
  // Rejected in turn: no braces, no closing brace, a missing dash, a non-hex digit, trailing text,
  // and an empty string.
  for (const char16_t* bad : {u"6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5F", u"{6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5F",
                              u"{6B1C3B2A-8F0E-4C55-9B1D0A1B2C3D4E5F}", u"{6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5G}",
                              u"{6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5F}x", u""})
    EXPECT_EQ(CLSIDFromString(bad, &clsid), CO_E_CLASSSTRING);
}

TEST(ComTaskMemory, CountsLiveBlocksThroughReallocationAndBstrs) {
  // Counts are checked relative to the value on entry, so blocks allocated earlier in the process
  // do not matter.
  const std::size_t before = CoTaskMemLiveBlocks();
  // A zero-size request still yields a live block.
  void* block = CoTaskMemAlloc(0);
  ASSERT_NE(block, nullptr);
  // Growing keeps it one live block, and its last byte is writable.
  block = CoTaskMemRealloc(block, 4096);
  ASSERT_NE(block, nullptr);
  static_cast<char*>(block)[4095] = 'x';
  // Reallocating null acts as an allocation and adds a second live block.
  void* other = CoTaskMemRealloc(nullptr, 16);
  EXPECT_EQ(CoTaskMemLiveBlocks(), before + 2);
  // Reallocating to zero frees the block and returns null.
  EXPECT_EQ(CoTaskMemRealloc(other, 0), nullptr);
  CoTaskMemFree(block);
  // Freeing null is a no-op and leaves the count alone.
  CoTaskMemFree(nullptr);
  EXPECT_EQ(CoTaskMemLiveBlocks(), before);

  const char16_t withNul[] = {u'a', 0, u'b'};
  // BSTRs come from the same allocator and appear in the live count.
  BSTR counted = SysAllocStringLen(withNul, 3);
  BSTR plain = SysAllocString(u"QCE_System");
  EXPECT_EQ(CoTaskMemLiveBlocks(), before + 2);
  EXPECT_EQ(SysStringLen(counted), 3u);
  // The byte length is twice the character count.
  EXPECT_EQ(SysStringByteLen(counted), 6u);
  EXPECT_EQ(counted[1], 0);
  // Embedded NULs are kept, and a terminator follows the counted length.
  EXPECT_EQ(counted[3], 0);
  EXPECT_EQ(std::u16string(plain), u"QCE_System");
  EXPECT_EQ(SysStringLen(plain), 10u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  // A null source gives zero-filled characters, followed by the terminator.
  BSTR zeros = SysAllocStringLen(nullptr, 2);
  EXPECT_EQ(zeros[0] | zeros[1] | zeros[2], 0);
  SysFreeString(counted);
  SysFreeString(plain);
  SysFreeString(zeros);
  SysFreeString(nullptr);
  EXPECT_EQ(CoTaskMemLiveBlocks(), before);
}

TEST(ComTaskMemory, FreeingABlockTheAllocatorDidNotHandOutEndsTheProcess) {
  alignas(16) static char foreign[64] = {};
  // A pointer the allocator never returned aborts the process with this message instead of being
  // freed.
  EXPECT_DEATH(CoTaskMemFree(foreign + 16), "not a live block");
}

TEST(ComErrorInfo, AServerDescriptionReachesTheClientOnceAndOnlyWhenSupported) {
  svtest::TestMachine machine;
  machine.ImportReg(kCounterRegistration);
  ComScope com;
  HRESULT hr = S_OK;
  ICounter* counter = CreateCounter(&hr);
  ASSERT_NE(counter, nullptr);
  IErrorInfo* info = nullptr;
  // Before any failure the thread holds no error info: S_FALSE and a null pointer.
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
  EXPECT_EQ(info, nullptr);

  EXPECT_EQ(counter->lpVtbl->Fail(counter, u"The tape is write-protected."), E_FAIL);
  ISupportErrorInfo* support = nullptr;
  ASSERT_EQ(counter->lpVtbl->QueryInterface(counter, IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)),
            S_OK);
  EXPECT_EQ(support->lpVtbl->InterfaceSupportsErrorInfo(support, comtest::kCounterIid), S_OK);
  EXPECT_EQ(support->lpVtbl->InterfaceSupportsErrorInfo(support, IID_IClassFactory), S_FALSE);
  support->lpVtbl->Release(support);
  // The description the server set during Fail is now this thread's error info.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  EXPECT_EQ(info->lpVtbl->GetDescription(info, &description), S_OK);
  EXPECT_EQ(std::u16string(description), u"The tape is write-protected.");
  SysFreeString(description);
  info->lpVtbl->Release(info);
  // GetErrorInfo hands over the object and clears it from the thread.
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);  // taken once

  // Set on one thread, the object is not seen on another.
  EXPECT_EQ(counter->lpVtbl->Fail(counter, u"again"), E_FAIL);
  HRESULT elsewhere = S_OK;
  std::thread([&] {
    IErrorInfo* none = nullptr;
    elsewhere = GetErrorInfo(0, &none);
  }).join();
  EXPECT_EQ(elsewhere, S_FALSE);
  // Clearing with null removes the info still pending from the second Fail on this thread.
  EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
  counter->lpVtbl->Release(counter);
}

}  // namespace
