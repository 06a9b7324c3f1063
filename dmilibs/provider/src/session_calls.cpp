// Session, configuration, languages, the default node and the indication
// callbacks. The provider knows one session (handle 47802), one local node
// and one language.
#include "database.h"
#include "dmi/mifcall.h"
#include "dmi_log.h"
#include "session.h"
#include "structures.h"

namespace mifcall {

bool ValidHandle(DmiHandle_t handle, const char* call) {
  if (handle == kDmiSessionHandle) return true;
  LogFormat(0, "Invalid session handle %d in %s()", static_cast<int>(handle), call);
  return false;
}

DmiIndicationFuncs_t& Callbacks() {
  static DmiIndicationFuncs_t callbacks{};
  return callbacks;
}

DmiNodeAddress_t* NewLocalNode(int* status) {
  return DmiNewNodeAddress("", "local", "", nullptr, status);
}

namespace {

constexpr const char* kDmiLevel = "DMI 2.0";
constexpr const char* kDmiDescription = "Intel DMI Service Provider (Win32) V2.32";

// A new string into *out; the constructor's status.
DmiErrorStatus_t NewStringInto(const char* text, DmiString_t** out) {
  int status = DMI_OK;
  *out = NewDmiString(text, &status);
  return static_cast<DmiErrorStatus_t>(status);
}

bool IsLocalNode(const DmiNodeAddress_t& node) {
  return TextOf(node.address).empty() && EqualNoCase(TextOf(node.rpc), "local") &&
         TextOf(node.transport).empty();
}

// Installs a non-null callback, handing the one it replaces to *old.
template <class Func>
void Install(Func& current, Func incoming, Func* old) {
  if (incoming == nullptr) return;
  if (old != nullptr) *old = current;
  current = incoming;
}

DmiErrorStatus_t Register(DmiHandle_t* handle) {
  if (handle == nullptr) return DMI_BAD_ARGUMENT;
  DmiErrorStatus_t rc = OpenDatabase();
  if (rc == DMI_OK) *handle = kDmiSessionHandle;
  return rc;
}

DmiErrorStatus_t Unimplemented(DmiHandle_t handle, const char* call) {
  if (!ValidHandle(handle, call)) return DMI_ILLEGAL_HANDLE;
  LogFormat(0, "Unimplemented function %s() was called", call);
  return DMI_NOT_IMPLEMENTED;
}

}  // namespace

}  // namespace mifcall

using namespace mifcall;

SV_API void WINAPI CliDmiMain(void) {}

SV_API DmiErrorStatus_t WINAPI DmiRegister(DmiHandle_t* handle) {
  return Guarded([&] { return Register(handle); });
}

SV_API DmiErrorStatus_t WINAPI DmiRemoteRegister(DmiHandle_t* handle, DmiNodeAddress_t*) {
  return Guarded([&] { return Register(handle); });
}

SV_API DmiErrorStatus_t WINAPI DmiUnregister(DmiHandle_t handle) {
  if (!ValidHandle(handle, "DmiUnregister")) return DMI_ILLEGAL_HANDLE;
  CloseDatabase();
  return DMI_OK;
}

SV_API DmiErrorStatus_t WINAPI DmiGetVersion(DmiHandle_t handle, DmiString_t** level,
                                             DmiString_t** description,
                                             DmiFileTypeList_t** fileTypes) {
  if (!ValidHandle(handle, "DmiGetVersion")) return DMI_ILLEGAL_HANDLE;
  if (level != nullptr)
    if (DmiErrorStatus_t rc = NewStringInto(kDmiLevel, level); rc != DMI_OK) return rc;
  if (description != nullptr)
    if (DmiErrorStatus_t rc = NewStringInto(kDmiDescription, description); rc != DMI_OK) return rc;
  if (fileTypes != nullptr) {
    int status = DMI_OK;
    *fileTypes = DmiNewFileTypeList(1, nullptr, &status);
    if (*fileTypes == nullptr) return static_cast<DmiErrorStatus_t>(status);
    (*fileTypes)->list[0] = DMI_MIF_FILE_NAME;
  }
  return DMI_OK;
}

SV_API DmiErrorStatus_t WINAPI DmiGetConfig(DmiHandle_t handle, DmiString_t** language) {
  if (!ValidHandle(handle, "DmiGetConfig")) return DMI_ILLEGAL_HANDLE;
  if (language == nullptr) return DMI_BAD_ARGUMENT;
  return NewStringInto(kDmiDefaultLanguage, language);
}

SV_API DmiErrorStatus_t WINAPI DmiSetConfig(DmiHandle_t handle, DmiString_t*) {
  return Unimplemented(handle, "DmiSetConfig");
}

SV_API DmiErrorStatus_t WINAPI DmiListLanguages(DmiHandle_t handle, DmiUnsigned_t, DmiId_t,
                                                DmiStringList_t** reply) {
  if (!ValidHandle(handle, "DmiListLanguages")) return DMI_ILLEGAL_HANDLE;
  if (reply == nullptr) return DMI_BAD_ARGUMENT;
  int status = DMI_OK;
  DmiStringList_t* list = DmiNewStringList(1, nullptr, &status);
  if (list != nullptr && (list->list[0] = NewDmiString(kDmiDefaultLanguage, &status)) == nullptr) {
    DmiFreeStringList(list, nullptr);
    list = nullptr;
  }
  *reply = list;
  return static_cast<DmiErrorStatus_t>(status);
}

SV_API DmiErrorStatus_t WINAPI DmiAddLanguage(DmiHandle_t handle, DmiFileDataList_t*, DmiId_t,
                                              DmiStringList_t** errors) {
  if (errors != nullptr) *errors = nullptr;
  return Unimplemented(handle, "DmiAddLanguage");
}

SV_API DmiErrorStatus_t WINAPI DmiDeleteLanguage(DmiHandle_t handle, DmiString_t*, DmiId_t) {
  return Unimplemented(handle, "DmiDeleteLanguage");
}

SV_API DmiErrorStatus_t WINAPI DmiSetDefaultNode(DmiNodeAddress_t* node,
                                                 DmiNodeAddress_t** previous) {
  return Guarded([&]() -> DmiErrorStatus_t {
    if (node == nullptr) {
      LogMessage("DmiSetDefaultNode called with node = NULL");
      return DMI_BAD_ARGUMENT;
    }
    if (!IsLocalNode(*node)) {
      LogFormat(0, "DmiSetDefaultNode() called with address='%s', rpc='%s', transport='%s'",
                TextOf(node->address).c_str(), TextOf(node->rpc).c_str(),
                TextOf(node->transport).c_str());
      LogMessage("Non-local node addresses are not supported");
      return DMI_BAD_ARGUMENT;
    }
    if (previous == nullptr) return DMI_OK;
    int status = DMI_OK;
    *previous = NewLocalNode(&status);
    return static_cast<DmiErrorStatus_t>(status);
  });
}

SV_API DmiErrorStatus_t WINAPI DmiSetIndicationCallbacks(DmiIndicationFuncs_t* newFuncs,
                                                         DmiIndicationFuncs_t* oldFuncs) {
  if (newFuncs == nullptr) {
    LogMessage("\nDmiSetIndicationCallbacks indicationFuncs = NULL");
    return DMI_BAD_ARGUMENT;
  }
  if (oldFuncs == nullptr) LogMessage("\nDmiSetIndicationCallbacks oldIndicationFuncs = NULL");
  DmiIndicationFuncs_t& cb = Callbacks();
  DmiIndicationFuncs_t* o = oldFuncs;
  Install(cb.deliverEvent, newFuncs->deliverEvent, o ? &o->deliverEvent : nullptr);
  Install(cb.componentAdded, newFuncs->componentAdded, o ? &o->componentAdded : nullptr);
  Install(cb.componentDeleted, newFuncs->componentDeleted, o ? &o->componentDeleted : nullptr);
  Install(cb.languageAdded, newFuncs->languageAdded, o ? &o->languageAdded : nullptr);
  Install(cb.languageDeleted, newFuncs->languageDeleted, o ? &o->languageDeleted : nullptr);
  Install(cb.groupAdded, newFuncs->groupAdded, o ? &o->groupAdded : nullptr);
  Install(cb.groupDeleted, newFuncs->groupDeleted, o ? &o->groupDeleted : nullptr);
  Install(cb.subscriptionNotice, newFuncs->subscriptionNotice,
          o ? &o->subscriptionNotice : nullptr);
  return DMI_OK;
}
