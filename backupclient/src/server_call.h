// Calling the server: the fixed context, the interface in use, and the
// error a failed call raises (the HRESULT and, when the interface supports
// error info, the server's description).
#pragma once
#include <string>

#include "module_state.h"
#include "rescuvault/backup_server.h"

namespace rescuvault {

inline constexpr BackupRestoreContext kContext{};

class ServerError {
 public:
  ServerError(win::HRESULT hr, std::u16string description) : hr_(hr), description_(std::move(description)) {}
  win::HRESULT Result() const { return hr_; }
  const std::u16string& Description() const { return description_; }

 private:
  win::HRESULT hr_;
  std::u16string description_;
};

// The description the server left for a failure of its interface `iid`
// ("" when it leaves none).
std::u16string ServerDescription(win::IUnknown* server, const win::IID& iid);

template <class Interface>
constexpr const win::IID& IidOf();
template <>
constexpr const win::IID& IidOf<IQMBackupRestore>() { return IID_IQMBackupRestore; }
template <>
constexpr const win::IID& IidOf<IQMBackupRestore2>() { return IID_IQMBackupRestore2; }
template <>
constexpr const win::IID& IidOf<IQMBackupRestore3>() { return IID_IQMBackupRestore3; }

// Raises ServerError for a failed HRESULT of a method of `server`.
template <class Interface>
void Check(Interface* server, win::HRESULT hr) {
  if (win::FAILED(hr))
    throw ServerError(hr, ServerDescription(reinterpret_cast<win::IUnknown*>(server), IidOf<Interface>()));
}

// Runs body(server, keptDevice) on the version-2 interface when it is bound,
// else on the older one (keptDevice: that interface's kept record). False
// when neither is bound.
template <class Body>
bool OnInterfaceInUse(Body&& body) {
  ModuleState& s = State();
  if (s.server2) {
    body(s.server2, s.keptDevice2);
    return true;
  }
  if (s.server1) {
    body(s.server1, s.keptDevice1);
    return true;
  }
  return false;
}

}  // namespace rescuvault
