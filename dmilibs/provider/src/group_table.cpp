#include "group_table.h"


#include "dmi/groups.h"

namespace mifcall {

namespace {

using namespace dmi;

// ---- Enumerations -----------------------------------------------------------

constexpr EnumValue kOsValues[] = {
    {0, "Other"}, {1, "DOS"},     {2, "MACOS"},   {3, "OS2"},   {4, "UNIX"},   {5, "WIN16"},
    {6, "WIN32"}, {7, "OPENVMS"}, {8, "NetWare"}, {9, "WIN9x"}, {10, "WINNT"},
};
constexpr EnumValue kInsStateValues[] = {
    {1, "Unknown"}, {2, "Installable"}, {3, "Not installable"}};
constexpr EnumValue kExeStateValues[] = {{1, "Unknown"}, {2, "Executable"}, {3, "Not executable"}};
constexpr EnumValue kDependenciesValues[] = {
    {1, "Excluded"}, {2, "Required"}, {3, "One of a set required"}};
constexpr EnumValue kTriStateValues[] = {{-1, "Unknown"}, {0, "False"}, {1, "True"}};
constexpr EnumValue kRunStateValues[] = {{0, "Debug"}, {1, "Release"}};

constexpr EnumDef kOs{"OS", kOsValues};
constexpr EnumDef kInsState{"InsState", kInsStateValues};
constexpr EnumDef kExeState{"ExeState", kExeStateValues};
constexpr EnumDef kDependencies{"Dependencies", kDependenciesValues};
constexpr EnumDef kTriState{"TriState", kTriStateValues};
constexpr EnumDef kRunState{"RunState", kRunStateValues};

// ---- Attributes -------------------------------------------------------------
// Strings hold at most 64 bytes, integers 4, dates 28.

constexpr AttributeDef Str(DmiId_t id, const char* name, DmiUnsigned_t maxSize = 64) {
  return {id, name, MIF_COMMON, MIF_READ_ONLY, MIF_DISPLAYSTRING, maxSize, nullptr};
}
constexpr AttributeDef Int(DmiId_t id, const char* name, const EnumDef* e = nullptr,
                           DmiAccessMode_t access = MIF_READ_ONLY) {
  return {id, name, MIF_COMMON, access, MIF_INTEGER, 4, e};
}
constexpr AttributeDef IntRw(DmiId_t id, const char* name, const EnumDef* e = nullptr) {
  return Int(id, name, e, MIF_READ_WRITE);
}
constexpr AttributeDef Date(DmiId_t id, const char* name) {
  return {id, name, MIF_COMMON, MIF_READ_ONLY, MIF_DATE, 28, nullptr};
}

constexpr AttributeDef kComponentIdAttrs[] = {
    Str(1, "Manufacturer"),  Str(2, "Product"),       Str(3, "Version"),
    Str(4, "Serial Number"), Date(5, "Installation"),
};
constexpr AttributeDef kSoftwareInfoAttrs[] = {
    Str(1, "Major Version"),
    Str(2, "Minor Version"),
    Str(3, "Revision"),
    Str(4, "Build"),
    Int(5, "Target Operating System", &kOs),
    Str(6, "Language Edition", 32),
    Str(7, "Identification Code"),
    Int(8, "Installable State", &kInsState),
    Int(9, "Executable State", &kExeState),
};
constexpr AttributeDef kMaintenanceAttrs[] = {
    Str(1, "Manufacturer"),
    Str(2, "Product"),
    Str(3, "Version"),
    IntRw(4, "ComponentID"),
};
constexpr AttributeDef kSubcomponentAttrs[] = {
    Str(1, "Manufacturer"),
    Str(2, "Product"),
    Str(3, "Version"),
    IntRw(4, "ComponentID"),
    Str(5, "Installation Information"),
};
constexpr AttributeDef kDependencyAttrs[] = {
    Int(1, "Index"),           Str(2, "Manufacturer"),    Str(3, "Product"),
    Str(4, "Minimum Version"), Str(5, "Maximum Version"), Int(6, "Dependency Type", &kDependencies),
    Int(7, "Set Number"),
};
constexpr AttributeDef kInstallInfoAttrs[] = {
    IntRw(1, "Is Installed", &kTriState),      IntRw(2, "Suite Component ID"),
    IntRw(5, "Install Failed", &kTriState),    IntRw(6, "Upgrade From Failed", &kTriState),
    IntRw(7, "Upgrade To Failed", &kTriState), IntRw(8, "Uninstall Failed", &kTriState),
    IntRw(9, "Patch Failed", &kTriState),      Int(20, "Build Type", &kRunState),
};

constexpr DmiId_t kSubcomponentKeys[] = {1, 2, 3};
constexpr DmiId_t kDependencyKeys[] = {1};

// ---- Groups, in matching order ----------------------------------------------

const GroupDef kGroups[] = {
    {kGroupComponent, "Component", "", {}, {}},
    {kGroupComponentId, "ComponentID", kClassComponentId, {}, kComponentIdAttrs},
    {kGroupSoftwareComponentInfo,
     "Software Component Information",
     kClassSoftwareComponentInfo,
     {},
     kSoftwareInfoAttrs},
    {kGroupMaintenance, "Maintenance", kClassMaintenance, {}, kMaintenanceAttrs},
    {kGroupSubcomponents, "Subcomponents", kClassSubcomponents, kSubcomponentKeys,
     kSubcomponentAttrs},
    {kGroupComponentDependencies, "Component Dependencies", kClassComponentDependencies,
     kDependencyKeys, kDependencyAttrs},
    {kGroupInstallationInfo, "Installation Info", kClassInstallationInfo, {}, kInstallInfoAttrs},
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

std::span<const GroupDef> BuiltInGroups() { return kGroups; }

const GroupDef* FindGroupById(DmiId_t id) {
  for (const auto& g : kGroups)
    if (g.id == id) return &g;
  return nullptr;
}

const GroupDef* FindGroupByName(std::string_view name) {
  for (const auto& g : kGroups)
    if (EqualNoCase(g.name, name)) return &g;
  return nullptr;
}

int AttributeIndex(const GroupDef& group, DmiId_t attributeId) {
  for (std::size_t i = 0; i < group.attributes.size(); ++i)
    if (group.attributes[i].id == attributeId) return static_cast<int>(i);
  return -1;
}

const EnumValue* FindEnumValue(const EnumDef& enumeration, DmiInteger_t value) {
  for (const auto& v : enumeration.values)
    if (v.value == value) return &v;
  return nullptr;
}

const EnumValue* FindEnumName(const EnumDef& enumeration, std::string_view name) {
  for (const auto& v : enumeration.values)
    if (EqualNoCase(v.name, name)) return &v;
  return nullptr;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace mifcall
