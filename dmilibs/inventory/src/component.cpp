// CDmiComponent: a component's header, group list and type, as the
// provider lists them.
#include "invenkit/component.h"

#include <strings.h>

#include <cstring>

#include "dmi/mifcall.h"
#include "dmi_memory.h"
#include "dmi_text.h"

using classlib::ObjectBase;

CLASSLIB_IMPLEMENT_RUNTIME(CDmiComponent, ObjectBase)

namespace {

// Seek uses these prefixes to set the type: each is compared case-insensitively with the start of
// a group's class name.
constexpr const char* kSoftwareClass = "DMTF|Software Component Information";  // 35 characters
constexpr const char* kMakerClass = "ORVANE|Installation Info";                // 24 characters

// Copies the class name up to its size or its first NUL, whichever comes first, so the body is
// never read past its size. It then compares the prefix's length ignoring case, so a shorter name
// fails. A null name or body never matches.
bool ClassBegins(const DmiGroupInfo_t& group, const char* prefix) {
  const DmiString_t* name = group.className;
  if (name == nullptr || name->body == nullptr) return false;
  std::string text(name->body, strnlen(name->body, name->size));
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// A null list, a null entries array or a size of 0 all give false.
bool AnyGroupBegins(const DmiGroupList_t* groups, const char* prefix) {
  for (DmiUnsigned_t i = 0; groups && groups->list && i < groups->size; ++i)
    if (ClassBegins(groups->list[i], prefix)) return true;
  return false;
}

}  // namespace

// An ID of 0 means the component is not loaded, which is what IsLoaded reports.
CDmiComponent::CDmiComponent()
    : m_componentID(0), m_groupList(nullptr), m_type(DMI_COMPTYPE_NONE) {}

// Frees the group list the component owns.
CDmiComponent::~CDmiComponent() { CDmiComponent::Clear(); }

DmiId_t CDmiComponent::ComponentID() const { return m_componentID; }
std::u16string CDmiComponent::Name() const { return m_name; }
std::u16string CDmiComponent::Pragma() const { return m_pragma; }
std::u16string CDmiComponent::Description() const { return m_description; }
int CDmiComponent::IsLoaded() const { return m_componentID != 0; }
DmiCompType_t CDmiComponent::Type() const { return m_type; }
CDmiLanguage CDmiComponent::DefaultLanguage() const { return m_defaultLanguage; }
CDmiLanguage CDmiComponent::CurrentLanguage() const { return m_currentLanguage; }

int CDmiComponent::DefaultIsUnicode() const {
  return m_defaultLanguage.Encoding() == DMI_ENCODING_UNICODE;
}
int CDmiComponent::CurrentIsUnicode() const {
  return m_currentLanguage.Encoding() == DMI_ENCODING_UNICODE;
}

void CDmiComponent::Dump(classlib::DumpContext& dc) const {
  dc << "\nComponent header\n";
  dc << "Component ID:   " << static_cast<long long>(m_componentID) << "\n";
  dc << "Component name: " << m_name << "\n";
  dc << "Component desc: " << m_description << "\n";
  dc << "Component prag: " << m_pragma << "\n";
}

// Resets the component to its unloaded state but keeps both languages.
void CDmiComponent::Clear() {
  m_componentID = 0;
  m_name.clear();
  m_description.clear();
  m_pragma.clear();
  m_type = DMI_COMPTYPE_NONE;
  DmiFreeGroupList(m_groupList, nullptr);
  m_groupList = nullptr;
}

// A linear search that returns the first match. The pointer stays valid only until the next Seek
// or Clear frees the list.
const DmiGroupInfo_t* CDmiComponent::FindGroupInfo(DmiId_t groupId) const {
  for (DmiUnsigned_t i = 0; m_groupList && m_groupList->list && i < m_groupList->size; ++i)
    if (m_groupList->list[i].id == groupId) return &m_groupList->list[i];
  return nullptr;
}

// The reply must hold exactly one component; any other count returns DMI_UNEXPECTED_COUNT before
// any field is changed.
DmiErrorStatus_t CDmiComponent::Seek(std::int32_t id, DmiHandle_t handle) {
  invenkit::DmiReply<DmiComponentList_t> components;
  DmiErrorStatus_t rc =
      DmiListComponents(handle, DMI_UNIQUE, 1, 1, 1, static_cast<DmiId_t>(id), components.Out());
  if (rc != DMI_OK) return rc;
  if (components.get() == nullptr || components->size != 1) return DMI_UNEXPECTED_COUNT;
  const DmiComponentInfo_t& info = components->list[0];
  m_componentID = info.id;
  m_name = invenkit::TextFromDmiString(info.name, CurrentIsUnicode());
  m_description = invenkit::TextFromDmiString(info.description, CurrentIsUnicode());
  m_pragma = invenkit::TextFromDmiString(info.pragma, DefaultIsUnicode());
  components.reset();

  // The old list is freed first. If the group call fails, the header fields are already set, so
  // IsLoaded is true while the group list is null.
  DmiFreeGroupList(m_groupList, nullptr);
  m_groupList = nullptr;
  rc = DmiListGroups(handle, DMI_FIRST, 0, 1, 1, m_componentID, 0, &m_groupList);
  if (rc != DMI_OK) {
    m_groupList = nullptr;
    return rc;
  }
  // No software-class group gives OTHER. A software group together with a maker group gives
  // MAKER_SW, and a software group alone gives DMTF_SW.
  m_type = DMI_COMPTYPE_OTHER;
  if (AnyGroupBegins(m_groupList, kSoftwareClass))
    m_type =
        AnyGroupBegins(m_groupList, kMakerClass) ? DMI_COMPTYPE_MAKER_SW : DMI_COMPTYPE_DMTF_SW;
  return DMI_OK;
}

// Uses the stored ID, which is 0 on a component that has not been loaded.
DmiErrorStatus_t CDmiComponent::DeleteGroup(DmiId_t groupId, DmiHandle_t handle) {
  return DmiDeleteGroup(handle, m_componentID, groupId);
}
