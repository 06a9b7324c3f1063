// QMAOSBR_INIT and QMAOSBR_End: binding the server and releasing it.
#include "client_log.h"
#include "export_frame.h"
#include "module_state.h"
#include "rescuvault.h"
#include "server_call.h"

using namespace rescuvault;

namespace {

// Creates the class of a ProgID in process for one interface.
template <class Interface>
win::HRESULT Create(const char16_t* progId, Interface** server) {
  win::CLSID clsid{};
  win::HRESULT hr = win::CLSIDFromProgID(progId, &clsid);
  if (win::SUCCEEDED(hr))
    hr = win::CoCreateInstance(clsid, nullptr, win::CLSCTX_INPROC_SERVER, IidOf<Interface>(),
                               reinterpret_cast<void**>(server));
  // On any failure the out-pointer is nulled, so Bind and later checks see the interface as
  // unbound.
  if (win::FAILED(hr)) *server = nullptr;
  return hr;
}

// The version-2 server with its version-3 interface, else the older one.
win::HRESULT Bind(ModuleState& s) {
  // Success with the version-2 class ends the search; server1 is then left null.
  win::HRESULT hr = Create(kProgIdVersion2, &s.server2);
  if (win::SUCCEEDED(hr)) {
    const win::HRESULT query = s.server2->lpVtbl->QueryInterface(s.server2, IID_IQMBackupRestore3,
                                                                 reinterpret_cast<void**>(&s.server3));
    // A missing version-3 interface does not fail INIT; it only disables what needs server3, such
    // as CheckBackupDevices.
    if (win::FAILED(query)) {
      s.server3 = nullptr;
      Log(u"QMAOSBR_INIT. Unable to query the IQMBackupRestore3 interface. hr = %u.",
          static_cast<unsigned>(query));
    }
    return hr;
  }
  // Only when the version-2 class cannot be created is the older one tried, and its result becomes
  // INIT's result.
  return Create(kProgIdOlder, &s.server1);
}

}  // namespace

SV_API std::int32_t WINAPI QMAOSBR_INIT(char16_t* message) {
  // What an earlier INIT bound is released, not forgotten.
  ReleaseAll();
  // Bind's failure is reported here, before any Initialize call, with the export's user text.
  return RunExport(Export::Init, message, [&]() -> std::int32_t {
    ModuleState& s = State();
    if (const win::HRESULT hr = Bind(s); win::FAILED(hr)) {
      Log(u"QMAOSBR_INIT. The CoCreateInstance or CLSIDFromProgID win API failed. Win32 error code = %u",
          static_cast<unsigned>(hr));
      WriteMessage(message, TextsOf(Export::Init).userText);
      return BACKUP_CLIENT_FAILURE;
    }
    // Initialize goes to the interface in use; its failing HRESULT becomes a ServerError that the
    // frame turns into 400.
    OnInterfaceInUse([](auto* server, auto*&) { Check(server, server->lpVtbl->Initialize(server, kContext)); });
    LogText(u"QMAOSBR_INIT function has been called successfully.");
    return BACKUP_CLIENT_SUCCESS;
  });
}

SV_API std::int32_t WINAPI QMAOSBR_End(char16_t* message) {
  return RunExport(Export::End, message, []() -> std::int32_t {
    // Releasing everything cannot throw, so End answers success unless the frame itself reports
    // otherwise.
    ReleaseAll();
    return BACKUP_CLIENT_SUCCESS;
  });
}
