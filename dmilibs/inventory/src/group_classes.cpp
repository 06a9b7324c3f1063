// The single-row groups: their field tables, accessors and the Installation
// Info group's writer.
#include <iterator>

#include "dmi/groups.h"
#include "dmi_memory.h"
#include "field_table.h"
#include "invenkit/groups.h"

namespace invenkit {

using IdGroup = CDmiSWComponentIDGroup;
using InfoGroup = CDmiSWComponentInfoGroup;
using MaintenanceGroup = CDmiSWMaintenanceGroup;
using InstallInfoGroup = CDmiSWInstallInfoGroup;

// The texts of this table are decoded under the default language: LoadFields takes
// defaultIsUnicode for them because kTextsUnderDefault is true here, and every other table in
// these files keeps false. The table declares no kStored, so when a maker rule rewrites the
// manufacturer or version, the text the database held is not kept.
template <>
struct FieldTable<IdGroup> : TableDefaults {
  // DumpFields writes the title as it stands, so its leading newline sets the group's dump apart
  // from whatever came before it.
  static constexpr const char* kTitle = "\nComponent ID Group\n";
  static constexpr bool kTextsUnderDefault = true;
  // LoadFields matches the reply's values by attribute id and data type, so the reply may list
  // them in any order. The one exception is the version, which is rewritten only when the
  // manufacturer's value came earlier in the same reply.
  static constexpr Field<IdGroup> kFields[] = {
      TextField(1, &IdGroup::m_manufacturer, "Manufacturer:   ", Rule::MakerName),
      TextField(2, &IdGroup::m_product, "Product:        "),
      TextField(3, &IdGroup::m_version, "Version:        ", Rule::MakerVersion),
      TextField(4, &IdGroup::m_serial, "Serial:         "),
      DateField(5, &IdGroup::m_installDate, "Installed:      "),
      EnumField(6, &IdGroup::m_verify, &IdGroup::m_verifyDesc, "Verify:         "),
  };
};

// The texts here are read under the current language. Each of the three enumerated fields gets its
// description from EnumText, looked up in the attribute list passed to Load.
template <>
struct FieldTable<InfoGroup> : TableDefaults {
  static constexpr const char* kTitle = "\nSoftware Component Info Group\n";
  static constexpr Field<InfoGroup> kFields[] = {
      TextField(1, &InfoGroup::m_majorVersion, "Maj version:    "),
      TextField(2, &InfoGroup::m_minorVersion, "Min verison:    "),
      TextField(3, &InfoGroup::m_revision, "Revision:       "),
      TextField(4, &InfoGroup::m_build, "Build:          "),
      EnumField(5, &InfoGroup::m_targetOS, &InfoGroup::m_targetOSDesc, "Target OS:      "),
      TextField(6, &InfoGroup::m_language, "Language:       "),
      TextField(7, &InfoGroup::m_partNumber, "Part number:    "),
      EnumField(8, &InfoGroup::m_installableState, &InfoGroup::m_installableStateDesc,
                "Inst state:     "),
      EnumField(9, &InfoGroup::m_executableState, &InfoGroup::m_executableStateDesc,
                "Exec state:     "),
  };
};

// The manufacturer is loaded through MakerName, so a short maker name becomes the full one. The
// version is then checked against the fixes under that full name.
template <>
struct FieldTable<MaintenanceGroup> : TableDefaults {
  static constexpr const char* kTitle = "\nMaintenance Group\n";
  static constexpr Field<MaintenanceGroup> kFields[] = {
      TextField(1, &MaintenanceGroup::m_manufacturer, "Manufacturer:   ", Rule::MakerName),
      TextField(2, &MaintenanceGroup::m_product, "Product:        "),
      TextField(3, &MaintenanceGroup::m_version, "Version:        ", Rule::MakerVersion),
      IntField(4, &MaintenanceGroup::m_componentID, "Component ID:   "),
  };
};

// This is the only group with a writer. Load and Dump run over kFields, while Store uses kWritten,
// because StoreFields would write every field in kFields, the build mode included.
template <>
struct FieldTable<InstallInfoGroup> : TableDefaults {
  using G = InstallInfoGroup;
  static constexpr const char* kTitle = "\nInstallation Info Group\n";
  // LoadFields skips reply values whose ids are absent here, such as 3 or 4. Each enumerated
  // description is filled only by Load.
  static constexpr Field<G> kFields[] = {
      EnumField(1, &G::m_isInstalled, &G::m_isInstalledDesc, "Installed?:     "),
      IntField(2, &G::m_suiteCompID, "Suite comp ID:  "),
      EnumField(5, &G::m_installFailed, &G::m_installFailedDesc, "Inst failed?:   "),
      EnumField(6, &G::m_upgradeFromFailed, &G::m_upgradeFromFailedDesc, "Upgr fr failed?:"),
      EnumField(7, &G::m_upgradeToFailed, &G::m_upgradeToFailedDesc, "Upgr to failed?:"),
      EnumField(8, &G::m_uninstallFailed, &G::m_uninstallFailedDesc, "Uninst failed?: "),
      EnumField(9, &G::m_patchFailed, &G::m_patchFailedDesc, "Patch failed?:  "),
      EnumField(20, &G::m_buildMode, &G::m_buildModeDesc, "Build mode:     "),
  };
  // What Store writes: every flag the provider lets a caller set, the patch
  // failure included (the read-only build mode is left out).
  struct Written {
    // The attribute id under which Store places the value in the set request.
    DmiId_t id;
    // The member that Store reads through this->*. Every entry is an integer, so Store builds each
    // value with SetIntegerValue.
    std::int32_t G::*value;
  };
  // Value i of the row that Store sends is entry i of this list. There are seven entries, so Store
  // allocates seven values.
  static constexpr Written kWritten[] = {
      {1, &G::m_isInstalled},       {2, &G::m_suiteCompID},     {5, &G::m_installFailed},
      {6, &G::m_upgradeFromFailed}, {7, &G::m_upgradeToFailed}, {8, &G::m_uninstallFailed},
      {9, &G::m_patchFailed},
  };
};

}  // namespace invenkit

using invenkit::FieldTable;

using classlib::ObjectBase;

CLASSLIB_IMPLEMENT_RUNTIME(CDmiSWComponentIDGroup, ObjectBase)
CLASSLIB_IMPLEMENT_RUNTIME(CDmiSWComponentInfoGroup, ObjectBase)
CLASSLIB_IMPLEMENT_RUNTIME(CDmiSWMaintenanceGroup, ObjectBase)
CLASSLIB_IMPLEMENT_RUNTIME(CDmiSWInstallInfoGroup, ObjectBase)

// ---- Component ID ------------------------------------------------------------

CDmiSWComponentIDGroup::CDmiSWComponentIDGroup() : m_installDate{}, m_verify(0) {}
CDmiSWComponentIDGroup::~CDmiSWComponentIDGroup() = default;
// These getters return what the last Load set. Before any Load, the texts are empty and the date
// and verify value are zeroed by the constructor.
std::u16string CDmiSWComponentIDGroup::Manufacturer() const { return m_manufacturer; }
std::u16string CDmiSWComponentIDGroup::Product() const { return m_product; }
std::u16string CDmiSWComponentIDGroup::Version() const { return m_version; }
std::u16string CDmiSWComponentIDGroup::Serial() const { return m_serial; }
DmiTimestamp_t CDmiSWComponentIDGroup::InstallDate() const { return m_installDate; }
std::int32_t CDmiSWComponentIDGroup::Verify() const { return m_verify; }
std::u16string CDmiSWComponentIDGroup::VerifyDesc() const { return m_verifyDesc; }

// Enumerated fields are shown as the number followed by the description in parentheses. The
// description is empty until a Load has run.
void CDmiSWComponentIDGroup::Dump(classlib::DumpContext& dc) const {
  invenkit::DumpFields(*this, dc);
}

// This uses the loaded texts, so a manufacturer that MakerName rewrote shows its full name here.
void CDmiSWComponentIDGroup::DumpShortIdent(classlib::DumpContext& dc) const {
  dc << m_manufacturer << "/" << m_product << "/" << m_version;
}

// Only the reply's first row is read. The int flags become bools for LoadFields, so any nonzero
// value means Unicode.
DmiErrorStatus_t CDmiSWComponentIDGroup::Load(DmiMultiRowData_t* reply,
                                              DmiAttributeList_t* attributes, int defaultIsUnicode,
                                              int currentIsUnicode) {
  return invenkit::LoadFields(*this, reply, attributes, defaultIsUnicode, currentIsUnicode);
}

// All arguments are ignored, and no DMI call is made.
DmiErrorStatus_t CDmiSWComponentIDGroup::Store(DmiHandle_t, DmiId_t, int, int) {
  return DMI_ILLEGAL_TO_SET;  // read-only
}

// ---- Software Component Information -------------------------------------------

CDmiSWComponentInfoGroup::CDmiSWComponentInfoGroup()
    : m_targetOS(0), m_installableState(0), m_executableState(0) {}
CDmiSWComponentInfoGroup::~CDmiSWComponentInfoGroup() = default;
std::u16string CDmiSWComponentInfoGroup::MajorVersion() const { return m_majorVersion; }
std::u16string CDmiSWComponentInfoGroup::MinorVersion() const { return m_minorVersion; }
std::u16string CDmiSWComponentInfoGroup::Revision() const { return m_revision; }
std::u16string CDmiSWComponentInfoGroup::Build() const { return m_build; }
std::int32_t CDmiSWComponentInfoGroup::TargetOS() const { return m_targetOS; }
std::u16string CDmiSWComponentInfoGroup::TargetOSDesc() const { return m_targetOSDesc; }
std::u16string CDmiSWComponentInfoGroup::Language() const { return m_language; }
std::u16string CDmiSWComponentInfoGroup::PartNumber() const { return m_partNumber; }
std::int32_t CDmiSWComponentInfoGroup::InstallableState() const { return m_installableState; }
std::u16string CDmiSWComponentInfoGroup::InstallableStateDesc() const {
  return m_installableStateDesc;
}
std::int32_t CDmiSWComponentInfoGroup::ExecutableState() const { return m_executableState; }
std::u16string CDmiSWComponentInfoGroup::ExecutableStateDesc() const {
  return m_executableStateDesc;
}

void CDmiSWComponentInfoGroup::Dump(classlib::DumpContext& dc) const {
  invenkit::DumpFields(*this, dc);
}

// Unlike the Component ID group, the texts here are decoded with currentIsUnicode.
DmiErrorStatus_t CDmiSWComponentInfoGroup::Load(DmiMultiRowData_t* reply,
                                                DmiAttributeList_t* attributes,
                                                int defaultIsUnicode, int currentIsUnicode) {
  return invenkit::LoadFields(*this, reply, attributes, defaultIsUnicode, currentIsUnicode);
}

DmiErrorStatus_t CDmiSWComponentInfoGroup::Store(DmiHandle_t, DmiId_t, int, int) {
  return DMI_ILLEGAL_TO_SET;  // read-only
}

// ---- Maintenance ---------------------------------------------------------------

CDmiSWMaintenanceGroup::CDmiSWMaintenanceGroup() : m_componentID(0) {}
CDmiSWMaintenanceGroup::~CDmiSWMaintenanceGroup() = default;
std::u16string CDmiSWMaintenanceGroup::Manufacturer() const { return m_manufacturer; }
std::u16string CDmiSWMaintenanceGroup::Product() const { return m_product; }
std::u16string CDmiSWMaintenanceGroup::Version() const { return m_version; }
std::int32_t CDmiSWMaintenanceGroup::ComponentID() const { return m_componentID; }

void CDmiSWMaintenanceGroup::Dump(classlib::DumpContext& dc) const {
  invenkit::DumpFields(*this, dc);
}

// The component ID is an integer attribute and is copied as is.
DmiErrorStatus_t CDmiSWMaintenanceGroup::Load(DmiMultiRowData_t* reply,
                                              DmiAttributeList_t* attributes, int defaultIsUnicode,
                                              int currentIsUnicode) {
  return invenkit::LoadFields(*this, reply, attributes, defaultIsUnicode, currentIsUnicode);
}

DmiErrorStatus_t CDmiSWMaintenanceGroup::Store(DmiHandle_t, DmiId_t, int, int) {
  return DMI_ILLEGAL_TO_SET;  // read-only
}

// ---- Installation Info -----------------------------------------------------------

CDmiSWInstallInfoGroup::CDmiSWInstallInfoGroup()
    : m_isInstalled(1),
      m_suiteCompID(0),
      m_installFailed(0),
      m_upgradeFromFailed(0),
      m_upgradeToFailed(0),
      m_uninstallFailed(0),
      m_patchFailed(0),
      m_buildMode(0) {}
CDmiSWInstallInfoGroup::~CDmiSWInstallInfoGroup() = default;
std::int32_t CDmiSWInstallInfoGroup::IsInstalled() const { return m_isInstalled; }
std::u16string CDmiSWInstallInfoGroup::IsInstalledDesc() const { return m_isInstalledDesc; }
std::int32_t CDmiSWInstallInfoGroup::SuiteCompID() const { return m_suiteCompID; }
std::int32_t CDmiSWInstallInfoGroup::InstallFailed() const { return m_installFailed; }
std::u16string CDmiSWInstallInfoGroup::InstallFailedDesc() const { return m_installFailedDesc; }
std::int32_t CDmiSWInstallInfoGroup::UpgradeFromFailed() const { return m_upgradeFromFailed; }
std::u16string CDmiSWInstallInfoGroup::UpgradeFromFailedDesc() const {
  return m_upgradeFromFailedDesc;
}
std::int32_t CDmiSWInstallInfoGroup::UpgradeToFailed() const { return m_upgradeToFailed; }
std::u16string CDmiSWInstallInfoGroup::UpgradeToFailedDesc() const { return m_upgradeToFailedDesc; }
std::int32_t CDmiSWInstallInfoGroup::UninstallFailed() const { return m_uninstallFailed; }
std::u16string CDmiSWInstallInfoGroup::UninstallFailedDesc() const { return m_uninstallFailedDesc; }
std::int32_t CDmiSWInstallInfoGroup::PatchFailed() const { return m_patchFailed; }
std::u16string CDmiSWInstallInfoGroup::PatchFailedDesc() const { return m_patchFailedDesc; }
std::int32_t CDmiSWInstallInfoGroup::BuildMode() const { return m_buildMode; }
std::u16string CDmiSWInstallInfoGroup::BuildModeDesc() const { return m_buildModeDesc; }

// Returns 1 when any of the five failure flags is nonzero. The installed flag, the suite component
// ID and the build mode play no part. For example, m_uninstallFailed = 3 with the rest 0 gives 1,
// and all five at 0 give 0.
int CDmiSWInstallInfoGroup::SomethingFailed() const {
  return m_installFailed != 0 || m_upgradeFromFailed != 0 || m_upgradeToFailed != 0 ||
         m_uninstallFailed != 0 || m_patchFailed != 0;
}

// The description was derived from the old value by the last Load. Clearing it keeps Dump from
// showing it beside the new number until the next Load.
void CDmiSWInstallInfoGroup::IsInstalled(std::int32_t value) {
  m_isInstalled = value;
  m_isInstalledDesc.clear();
}
// The setters change only the object. The database sees the values only when Store is called.
void CDmiSWInstallInfoGroup::SuiteCompID(std::int32_t value) { m_suiteCompID = value; }
void CDmiSWInstallInfoGroup::InstallFailed(std::int32_t value) { m_installFailed = value; }
void CDmiSWInstallInfoGroup::UpgradeFromFailed(std::int32_t value) { m_upgradeFromFailed = value; }
void CDmiSWInstallInfoGroup::UpgradeToFailed(std::int32_t value) { m_upgradeToFailed = value; }
void CDmiSWInstallInfoGroup::UninstallFailed(std::int32_t value) { m_uninstallFailed = value; }
void CDmiSWInstallInfoGroup::PatchFailed(std::int32_t value) { m_patchFailed = value; }

void CDmiSWInstallInfoGroup::Dump(classlib::DumpContext& dc) const {
  invenkit::DumpFields(*this, dc);
}

DmiErrorStatus_t CDmiSWInstallInfoGroup::Load(DmiMultiRowData_t* reply,
                                              DmiAttributeList_t* attributes, int defaultIsUnicode,
                                              int currentIsUnicode) {
  return invenkit::LoadFields(*this, reply, attributes, defaultIsUnicode, currentIsUnicode);
}

// Sends one row holding the seven kWritten values for the given component's Installation Info
// group through DmiSetMultiple with DMI_SET. The two trailing int arguments are ignored. If a
// constructor fails, its status is returned and nothing is sent.
DmiErrorStatus_t CDmiSWInstallInfoGroup::Store(DmiHandle_t handle, DmiId_t componentId, int, int) {
  using Table = FieldTable<CDmiSWInstallInfoGroup>;
  // The count is taken from kWritten, so the allocated list and the loop below always match the
  // table's length.
  constexpr auto count = static_cast<DmiUnsigned_t>(std::size(Table::kWritten));
  int built = DMI_OK;
  invenkit::DmiPtr<DmiMultiRowData_t> rows(DmiNewMultiRowData(1, nullptr, &built));
  if (rows == nullptr) return static_cast<DmiErrorStatus_t>(built);
  DmiRowData_t& row = rows->list[0];
  row.compId = componentId;
  // No key list is set on the row: it is addressed only by component ID and group ID.
  row.groupId = dmi::kGroupInstallationInfo;
  row.values = DmiNewAttributeValues(count, nullptr, &built);
  if (row.values == nullptr) return static_cast<DmiErrorStatus_t>(built);
  // Index i takes entry i of kWritten. For example, index 6 carries id 9 with m_patchFailed.
  for (DmiUnsigned_t i = 0; i < count; ++i)
    invenkit::SetIntegerValue(row.values, i, Table::kWritten[i].id,
                              this->*Table::kWritten[i].value);
  return DmiSetMultiple(handle, DMI_SET, rows.get());
}
