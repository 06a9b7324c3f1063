// CDmiSession: the session with the provider, the language guard around
// every operation on a component, listing, seeking and the group accessors.
#include "invenkit/session.h"

#include "boundary.h"
#include "dmi/mifcall.h"
#include "dmi_memory.h"
#include "dmi_text.h"
#include "win/nls.h"

using classlib::ObjectBase;

// Wraps one registration with a DMI provider: OpenSession builds a node address and registers it
// to get m_handle, which every later call passes to the provider and which CloseSession clears.
// m_language mirrors the language the provider was last told to use. InLanguage and SeekWith
// switch it to a component's language for a single operation, switch back afterwards and report
// DMI_OK_LANGUAGE_SWITCHED. Listing walks the provider's components one at a time, seeking each
// into a scratch CDmiSWComponent and filtering it. Group loads, stores and row edits check that
// the session is open and the component loaded, then hand the work to CDmiSWComponent under that
// component's current language.
CLASSLIB_IMPLEMENT_RUNTIME(CDmiSession, ObjectBase)

using invenkit::DmiPtr;
using invenkit::DmiReply;
using invenkit::Guarded;

namespace {

// Turns the int status that the DmiNew* constructors report through their out-parameter into the
// status type these methods return.
DmiErrorStatus_t StatusOf(int status) { return static_cast<DmiErrorStatus_t>(status); }

using invenkit::TextBytes;

}  // namespace

// A zero handle means no registration; IsOpen and CloseSession both rely on that.
CDmiSession::CDmiSession() : m_handle(0), m_nodeAddress(nullptr) {}

CDmiSession::~CDmiSession() {
  // Ends any registration before the node address is freed; with a zero handle this does nothing.
  CloseSession();
  DmiFreeNodeAddress(m_nodeAddress, nullptr);
}

// ---- Opening and closing ---------------------------------------------------------

DmiErrorStatus_t CDmiSession::OpenSession(const char* address, const char* rpc,
                                          const char* transport) {
  // Reopening first drops any earlier registration and address. On a failure after that,
  // m_nodeAddress is left null, and a failed registration also resets m_handle to zero.
  return Guarded([&]() -> DmiErrorStatus_t {
    CloseSession();
    DmiFreeNodeAddress(m_nodeAddress, nullptr);
    m_nodeAddress = nullptr;
    int built = DMI_OK;
    // built receives the constructor's status, which becomes the return value when no address is
    // made.
    m_nodeAddress = DmiNewNodeAddress(address, rpc, transport, nullptr, &built);
    if (m_nodeAddress == nullptr) return StatusOf(built);
    DmiErrorStatus_t rc = DmiRemoteRegister(&m_handle, m_nodeAddress);
    if (rc != DMI_OK) {
      m_handle = 0;
      DmiFreeNodeAddress(m_nodeAddress, nullptr);
      m_nodeAddress = nullptr;
      return rc;
    }
    // The provider's current language seeds m_language; if it cannot be read, the session still
    // opens and m_language is left as it was.
    DmiReply<DmiString_t> language;
    if (DmiGetConfig(m_handle, language.Out()) == DMI_OK && language.get() != nullptr) {
      m_language.SetLanguage(TextBytes(language.get()).c_str());
    }
    return DMI_OK;
  });
}

DmiErrorStatus_t CDmiSession::OpenSession(const char16_t* address, const char16_t* rpc,
                                          const char16_t* transport) {
  return Guarded([&]() -> DmiErrorStatus_t {
    // Null arguments become empty strings before narrowing, so the narrow overload never receives
    // a null pointer from here.
    auto narrow = [](const char16_t* text) { return invenkit::NarrowText(text ? text : u""); };
    return OpenSession(narrow(address).c_str(), narrow(rpc).c_str(), narrow(transport).c_str());
  });
}

// Empty address and transport, with rpc set to local.
DmiErrorStatus_t CDmiSession::OpenSession() { return OpenSession("", "local", ""); }

DmiErrorStatus_t CDmiSession::CloseSession() {
  if (m_handle == 0) return DMI_OK;
  // If unregistering fails the handle is kept, so IsOpen stays true and a later CloseSession or
  // the destructor calls DmiUnregister again.
  DmiErrorStatus_t rc = DmiUnregister(m_handle);
  if (rc == DMI_OK) m_handle = 0;
  return rc;
}

int CDmiSession::IsOpen() const { return m_handle != 0; }

// ---- Installing --------------------------------------------------------------------

namespace {

// A file-data list of one MIF path (with its NUL when withNul).
DmiFileDataList_t* PathList(const char16_t* path, bool withNul, int* status) {
  DmiPtr<DmiFileDataList_t> files(DmiNewFileDataList(1, nullptr, status));
  if (files == nullptr) return nullptr;
  std::string narrow = invenkit::NarrowText(path ? path : u"");
  files->list[0].fileType = DMI_MIF_FILE_NAME;
  // The octet string's length counts the terminator only with withNul: a path of 5 bytes becomes 6
  // bytes for InstallMIFFile and 5 for InstallAlternateLanguage.
  files->list[0].fileData =
      DmiNewOctetString(static_cast<DmiUnsigned_t>(narrow.size() + (withNul ? 1 : 0)),
                        narrow.c_str(), nullptr, status);
  if (files->list[0].fileData == nullptr) return nullptr;
  // release hands the finished list to the caller, who must free it.
  return files.release();
}

}  // namespace

DmiErrorStatus_t CDmiSession::InstallMIFFile(const char16_t* path, DmiId_t* newId) const {
  return Guarded([&]() -> DmiErrorStatus_t {
    if (!IsOpen()) return DMI_ILLEGAL_HANDLE;
    DmiId_t id = 0;
    // Zeroed up front so every failure path, including a failure to build the file list, reports
    // 0.
    if (newId != nullptr) *newId = 0;
    int built = DMI_OK;
    DmiPtr<DmiFileDataList_t> files(PathList(path, true, &built));
    if (files == nullptr) return StatusOf(built);
    // The provider's error strings are collected and then dropped; only the status reports the
    // outcome.
    DmiReply<DmiStringList_t> errors;
    DmiErrorStatus_t rc = DmiAddComponent(m_handle, files.get(), &id, errors.Out());
    if (newId != nullptr) *newId = rc == DMI_OK ? id : 0;
    return rc;
  });
}

DmiErrorStatus_t CDmiSession::InstallAlternateLanguage(const char16_t* path,
                                                       DmiId_t componentId) const {
  return Guarded([&]() -> DmiErrorStatus_t {
    if (!IsOpen()) return DMI_ILLEGAL_HANDLE;
    int built = DMI_OK;
    // The path without its NUL: the octet string's size is its length.
    DmiPtr<DmiFileDataList_t> files(PathList(path, false, &built));
    if (files == nullptr) return StatusOf(built);
    DmiReply<DmiStringList_t> errors;
    return DmiAddLanguage(m_handle, files.get(), componentId, errors.Out());
  });
}

// ---- Languages ---------------------------------------------------------------------

DmiErrorStatus_t CDmiSession::SetLanguage(const char* language, std::u16string& previous) {
  return Guarded([&]() -> DmiErrorStatus_t {
    if (!IsOpen()) return DMI_ILLEGAL_HANDLE;
    int built = DMI_OK;
    DmiPtr<DmiString_t> text(DmiNewString(language, nullptr, &built));
    if (text == nullptr) return StatusOf(built);
    // m_language and previous change only once the provider accepts the language, so a refused
    // switch leaves both untouched.
    DmiErrorStatus_t rc = DmiSetConfig(m_handle, text.get());
    if (rc == DMI_OK) {
      previous = m_language.LanguageString();
      m_language.SetLanguage(language);
    }
    return rc;
  });
}

DmiErrorStatus_t CDmiSession::SetLanguage(const char* language) {
  std::u16string previous;
  return SetLanguage(language, previous);
}

DmiErrorStatus_t CDmiSession::SetLanguage(const char16_t* language, std::u16string& previous) {
  return Guarded([&]() -> DmiErrorStatus_t {
    // A null language becomes empty; the narrow overload runs its own Guarded wrapper inside this
    // one.
    return SetLanguage(invenkit::NarrowText(language ? language : u"").c_str(), previous);
  });
}

DmiErrorStatus_t CDmiSession::SetLanguage(const char16_t* language) {
  std::u16string previous;
  return SetLanguage(language, previous);
}

DmiErrorStatus_t CDmiSession::SwitchLanguage(const std::u16string& language,
                                             std::u16string& previous) const {
  // const_cast lets const operations such as InLanguage and SeekWith switch the provider's
  // language, and it does change m_language.
  return const_cast<CDmiSession*>(this)->SetLanguage(language.c_str(), previous);
}

DmiErrorStatus_t CDmiSession::GetLanguage(std::u16string& language) const {
  return Guarded([&]() -> DmiErrorStatus_t {
    language = m_language.LanguageString();
    return DMI_OK;
  });
}

DmiErrorStatus_t CDmiSession::ListLanguages(DmiId_t componentId,
                                            std::vector<std::string>** languages) {
  return Guarded([&]() -> DmiErrorStatus_t {
    // *languages is null on every failure; on success it points to a new vector that the caller
    // owns and must delete.
    if (languages == nullptr) return DMI_BAD_ARGUMENT;
    *languages = nullptr;
    DmiReply<DmiStringList_t> listed;
    DmiErrorStatus_t rc = DmiListLanguages(m_handle, 0, componentId, listed.Out());
    if (rc != DMI_OK) return rc;
    auto out = std::make_unique<std::vector<std::string>>();
    // A null reply or a null list yields an empty vector rather than an error.
    for (DmiUnsigned_t i = 0; listed.get() && listed->list && i < listed->size; ++i)
      out->push_back(TextBytes(listed->list[i]));
    *languages = out.release();
    return DMI_OK;
  });
}

DmiErrorStatus_t CDmiSession::DeleteLanguage(DmiId_t componentId, const char16_t* language) {
  return Guarded([&]() -> DmiErrorStatus_t {
    int built = DMI_OK;
    std::string narrow = invenkit::NarrowText(language ? language : u"");
    DmiPtr<DmiString_t> text(DmiNewString(narrow.c_str(), nullptr, &built));
    if (text == nullptr) return StatusOf(built);
    return DmiDeleteLanguage(m_handle, text.get(), componentId);
  });
}

// Runs operation with the provider set to language. When language already equals m_language
// nothing is switched. Otherwise it switches, runs, switches back to the previous language and
// turns a DMI_OK into DMI_OK_LANGUAGE_SWITCHED. A failed first switch returns its error without
// running operation; a failed switch back is not reported.
template <class Operation>
DmiErrorStatus_t CDmiSession::InLanguage(const CDmiLanguage& language,
                                         Operation&& operation) const {
  std::u16string previous;
  const bool switched = m_language != language;
  if (switched) {
    DmiErrorStatus_t rc = SwitchLanguage(language.LanguageString(), previous);
    if (rc != DMI_OK) return rc;
  }
  DmiErrorStatus_t rc = operation();
  if (switched) {
    std::u16string ignored;
    SwitchLanguage(previous, ignored);
    if (rc == DMI_OK) rc = DMI_OK_LANGUAGE_SWITCHED;
  }
  return rc;
}

// ---- Listing and seeking ----------------------------------------------------------

template <class Seek>
DmiErrorStatus_t CDmiSession::SeekWith(CDmiComponent* component, DmiId_t id, Seek&& seek) const {
  // Lists the component's languages first: the first one listed becomes m_defaultLanguage, and a
  // default CDmiLanguage is used when none is listed.
  return Guarded([&]() -> DmiErrorStatus_t {
    if (component == nullptr) return DMI_BAD_ARGUMENT;
    if (!IsOpen()) return DMI_ILLEGAL_HANDLE;
    DmiReply<DmiStringList_t> languages;
    DmiErrorStatus_t rc = DmiListLanguages(m_handle, 0, id, languages.Out());
    if (rc != DMI_OK) return rc;
    std::vector<CDmiLanguage> listed;
    for (DmiUnsigned_t i = 0; languages.get() && languages->list && i < languages->size; ++i)
      listed.emplace_back(TextBytes(languages->list[i]).c_str());
    component->m_defaultLanguage = listed.empty() ? CDmiLanguage() : listed.front();
    bool known = false;
    // known is true when the session's language is among the component's languages.
    for (const CDmiLanguage& l : listed) known = known || l == m_language;
    // The session speaks the component's first language while seeking it.
    std::u16string previous;
    // Switches only when the component lists languages and none of them matches. For example, a
    // session in one language seeking a component that lists two others runs seek in the first of
    // those two.
    const bool switched = !known && !listed.empty();
    if (switched) {
      rc = SwitchLanguage(listed.front().LanguageString(), previous);
      if (rc != DMI_OK) return rc;
    }
    // The language list is released before seek runs.
    languages.reset();
    // Recorded after any switch, so the component keeps the language it was read in; later group
    // loads and writes reuse it through InLanguage.
    component->m_currentLanguage = m_language;
    rc = seek();
    if (switched) {
      std::u16string ignored;
      SwitchLanguage(previous, ignored);
      if (rc == DMI_OK) rc = DMI_OK_LANGUAGE_SWITCHED;
    }
    return rc;
  });
}

DmiErrorStatus_t CDmiSession::SeekComponent(CDmiSWComponent* component, DmiId_t id) const {
  // The software overload also works out the subtype; see CDmiSWComponent::Seek.
  return SeekWith(component, id, [&] { return component->Seek(id, m_handle); });
}

DmiErrorStatus_t CDmiSession::SeekComponent(CDmiComponent* component, DmiId_t id) const {
  return SeekWith(component, id,
                  [&] { return component->Seek(static_cast<std::int32_t>(id), m_handle); });
}

DmiErrorStatus_t CDmiSession::LoadComponent(CDmiSWComponent* component, DmiId_t id) const {
  // Seeks and then loads every group, all in the component's language.
  return SeekWith(component, id, [&] { return component->Load(id, m_handle); });
}

template <class Accept>
DmiErrorStatus_t CDmiSession::WalkComponents(Accept&& accept, std::vector<DmiId_t>** ids) const {
  // Walks the provider's list one entry at a time, DMI_FIRST and then DMI_NEXT after the last id.
  // It seeks each entry into one scratch component and keeps the ids that accept approves.
  return Guarded([&]() -> DmiErrorStatus_t {
    if (ids == nullptr) return DMI_BAD_ARGUMENT;
    *ids = nullptr;
    if (!IsOpen()) return DMI_ILLEGAL_HANDLE;
    DmiReply<DmiComponentList_t> listed;
    DmiErrorStatus_t rc = DmiListComponents(m_handle, DMI_FIRST, 1, 0, 0, 0, listed.Out());
    if (rc != DMI_OK && rc != DMI_OK_LANGUAGE_SWITCHED) return rc;
    auto found = std::make_unique<std::vector<DmiId_t>>();
    CDmiSWComponent working;
    for (;;) {
      // An empty or missing reply ends the walk just as the end of the list does.
      if (listed.get() == nullptr || listed->size == 0 || listed->list == nullptr) break;
      const DmiId_t id = listed->list[0].id;
      // A component that fails to seek stops the whole walk with its status, and *ids stays null.
      rc = SeekComponent(&working, id);
      listed.reset();
      if (rc != DMI_OK && rc != DMI_OK_LANGUAGE_SWITCHED) return rc;
      if (accept(working)) found->push_back(id);
      // Cleared so that no group or subtype of one component carries into the test of the next.
      working.Clear();
      rc = DmiListComponents(m_handle, DMI_NEXT, 1, 0, 0, id, listed.Out());
      if (rc == DMI_COMPONENT_NOT_FOUND) break;  // the end of the list
      if (rc != DMI_OK && rc != DMI_OK_LANGUAGE_SWITCHED) return rc;
    }
    // No match is reported as DMI_COMPONENT_NOT_FOUND with *ids null; otherwise the caller owns
    // the new vector.
    if (found->empty()) return DMI_COMPONENT_NOT_FOUND;
    *ids = found.release();
    return DMI_OK;
  });
}

DmiErrorStatus_t CDmiSession::ListComponents(int typeMask, int subtypeMask,
                                             std::vector<DmiId_t>** ids) const {
  return WalkComponents(
      [&](const CDmiSWComponent& c) {
        // Both masks must share a bit with the component. With typeMask 6, Type() 4 passes (6 & 4
        // = 4) and Type() 1 fails (6 & 1 = 0); the subtype mask is tested the same way.
        return (typeMask & c.Type()) != 0 && (subtypeMask & c.Subtype()) != 0;
      },
      ids);
}

DmiErrorStatus_t CDmiSession::ListComponentsByName(const char16_t* name,
                                                   std::vector<DmiId_t>** ids) const {
  const std::u16string wanted = name ? name : u"";
  return WalkComponents(
      [&](const CDmiSWComponent& c) { return win::EqualNoCase(c.Name(), wanted); }, ids);
}

// ---- Groups and rows ----------------------------------------------------------------

DmiErrorStatus_t CDmiSession::LoadComponentGroup(CDmiSWComponent* component,
                                                 DmiId_t groupId) const {
  return Guarded([&]() -> DmiErrorStatus_t {
    if (component == nullptr) return DMI_BAD_ARGUMENT;
    if (!IsOpen()) return DMI_ILLEGAL_HANDLE;
    if (!component->IsLoaded()) return DMI_ILLEGAL_TO_GET;
    // Reads the group in the language the component was sought in.
    return InLanguage(component->m_currentLanguage,
                      [&] { return component->LoadGroup(groupId, m_handle); });
  });
}

DmiErrorStatus_t CDmiSession::UnloadGroup(CDmiSWComponent* component, DmiId_t groupId) const {
  // Only drops the cached slot, so it needs no open session and no language switch.
  if (component == nullptr) return DMI_BAD_ARGUMENT;
  return component->UnloadGroup(groupId);
}

// Runs a store or row delete under the language guard.
#define INVENKIT_GUARDED_WRITE(component, call)                                \
  Guarded([&]() -> DmiErrorStatus_t {                                          \
    if ((component) == nullptr) return DMI_BAD_ARGUMENT;                       \
    if (!IsOpen()) return DMI_ILLEGAL_HANDLE;                                  \
    if (!(component)->IsLoaded()) return DMI_ILLEGAL_TO_SET;                   \
    return InLanguage((component)->m_currentLanguage, [&] { return (call); }); \
  })

// Each write returns DMI_BAD_ARGUMENT for a null component, DMI_ILLEGAL_HANDLE when closed and
// DMI_ILLEGAL_TO_SET when the component is not loaded; otherwise it returns the component's result
// under its current language.
DmiErrorStatus_t CDmiSession::StoreComponent(const CDmiSWComponent* component) const {
  // CDmiSWComponent::Store always answers DMI_BAD_ARGUMENT, so this yields that status or one of
  // the checks above.
  return INVENKIT_GUARDED_WRITE(component, component->Store(m_handle));
}

DmiErrorStatus_t CDmiSession::StoreComponentGroup(const CDmiSWComponent* component,
                                                  DmiId_t groupId) const {
  return INVENKIT_GUARDED_WRITE(component, component->StoreGroup(groupId, m_handle));
}

DmiErrorStatus_t CDmiSession::StoreComponentRow(CDmiSWComponent* component, DmiId_t groupId,
                                                const void* row) const {
  // row must be an object of the group's row class, because CDmiSWComponent casts it to that
  // class.
  return INVENKIT_GUARDED_WRITE(component, component->StoreRow(groupId, m_handle, row));
}

DmiErrorStatus_t CDmiSession::DeleteComponentRow(CDmiSWComponent* component, DmiId_t groupId,
                                                 void* row) const {
  // As with stores, row must be of the group's row class; on success it is also detached from the
  // cached list.
  return INVENKIT_GUARDED_WRITE(component, component->DeleteRow(groupId, m_handle, row));
}
#undef INVENKIT_GUARDED_WRITE

DmiErrorStatus_t CDmiSession::DeleteComponent(DmiId_t id) const {
  if (!IsOpen()) return DMI_ILLEGAL_HANDLE;
  // Runs in the session's current language, with no switch.
  return Guarded([&] { return DmiDeleteComponent(m_handle, id); });
}

DmiErrorStatus_t CDmiSession::DeleteComponentGroup(CDmiComponent* component,
                                                   DmiId_t groupId) const {
  if (component == nullptr) return DMI_BAD_ARGUMENT;
  if (!IsOpen()) return DMI_ILLEGAL_HANDLE;
  // Like DeleteComponent, this runs without a language switch.
  return Guarded([&] { return component->DeleteGroup(groupId, m_handle); });
}

// ---- Group accessors -----------------------------------------------------------------

// Without a component there is no slot to answer: null, as for a failure.
#define INVENKIT_SESSION_ACCESSOR(name, type)                                          \
  type* CDmiSession::name(CDmiSWComponent* component) const {                          \
    if (component == nullptr) return nullptr;                                          \
    return invenkit::GuardedOr<type*>(nullptr, [&] { return component->name(this); }); \
  }
// Each accessor passes this session to the component, which loads the group through it on first
// use. A null component gives null, and GuardedOr is given nullptr as its fallback result.
INVENKIT_SESSION_ACCESSOR(ComponentIDGrp, CDmiSWComponentIDGroup)
INVENKIT_SESSION_ACCESSOR(ComponentInfoGrp, CDmiSWComponentInfoGroup)
INVENKIT_SESSION_ACCESSOR(SignatureListGrp, CDmiSWSignatureList)
INVENKIT_SESSION_ACCESSOR(LocationListGrp, CDmiSWLocationList)
INVENKIT_SESSION_ACCESSOR(MaintenanceGrp, CDmiSWMaintenanceGroup)
INVENKIT_SESSION_ACCESSOR(SubcomponentListGrp, CDmiSWSubcomponentList)
INVENKIT_SESSION_ACCESSOR(CompDependListGrp, CDmiSWCompDependList)
INVENKIT_SESSION_ACCESSOR(FileListGrp, CDmiSWFileList)
INVENKIT_SESSION_ACCESSOR(InstallationListGrp, CDmiSWInstallationList)
INVENKIT_SESSION_ACCESSOR(InstLogFileListGrp, CDmiSWInstLogFileList)
INVENKIT_SESSION_ACCESSOR(SupportListGrp, CDmiSWSupportList)
INVENKIT_SESSION_ACCESSOR(InstallInfoGrp, CDmiSWInstallInfoGroup)
INVENKIT_SESSION_ACCESSOR(RegSettingListGrp, CDmiSWRegSettingList)
INVENKIT_SESSION_ACCESSOR(ExtSignatureListGrp, CDmiSWExtSignatureList)
#undef INVENKIT_SESSION_ACCESSOR
