// The DMI groups of the software inventory: group ids, class strings,
// attribute ids and enumeration values, shared by the service provider, the
// inventory classes, the dependency engine and the pre-upgrade checks. The
// provider knows exactly the seven groups below; the definitions it holds
// (names, types, access, enumeration texts) are its built-in group table.
#pragma once
#include "dmi/types.h"

namespace dmi {

// Group ids. Group 0 is the component's own [Component] MIF section.
enum : DmiId_t {
  kGroupComponent = 0,
  kGroupComponentId = 1,
  kGroupSoftwareComponentInfo = 2,
  kGroupMaintenance = 7,
  kGroupSubcomponents = 9,
  kGroupComponentDependencies = 10,
  kGroupInstallationInfo = 420,
};

// Groups the inventory classes know but the provider does not: it cannot
// install, list or store them, and refuses a stream that names one.
enum : DmiId_t {
  kGroupSignatures = 3,
  kGroupLocations = 4,
  kGroupFileList = 12,
  kGroupInstallations = 13,
  kGroupInstallationLogFiles = 14,
  kGroupSupport = 15,
  kGroupRegistrySettings = 421,
  kGroupExtendedSignatures = 422,
};

// Class strings, as stored and returned ("DTMF" in three of them is how the
// table has always spelt them; nothing compares them).
constexpr const char* kClassComponentId = "DMTF|ComponentID|001";
constexpr const char* kClassSoftwareComponentInfo = "DMTF|Software Component Information|002";
constexpr const char* kClassMaintenance = "DTMF|Maintenance|001";
constexpr const char* kClassSubcomponents = "DTMF|Subcomponents|001";
constexpr const char* kClassComponentDependencies = "DTMF|Component Dependencies|001";
constexpr const char* kClassInstallationInfo = "ORVANE|Installation Info|001";

// Attribute ids, group by group.
namespace component_id {
enum : DmiId_t {
  kManufacturer = 1,
  kProduct = 2,
  kVersion = 3,
  kSerialNumber = 4,
  kInstallation = 5
};
}
namespace software_component_info {
enum : DmiId_t {
  kMajorVersion = 1,
  kMinorVersion = 2,
  kRevision = 3,
  kBuild = 4,
  kTargetOperatingSystem = 5,
  kLanguageEdition = 6,
  kIdentificationCode = 7,
  kInstallableState = 8,
  kExecutableState = 9,
};
}
namespace maintenance {
enum : DmiId_t { kManufacturer = 1, kProduct = 2, kVersion = 3, kComponentId = 4 };
}
namespace subcomponents {
enum : DmiId_t {
  kManufacturer = 1,
  kProduct = 2,
  kVersion = 3,
  kComponentId = 4,
  kInstallationInformation = 5,
};
}
namespace component_dependencies {
enum : DmiId_t {
  kIndex = 1,
  kManufacturer = 2,
  kProduct = 3,
  kMinimumVersion = 4,
  kMaximumVersion = 5,
  kDependencyType = 6,
  kSetNumber = 7,
};
}
namespace installation_info {
enum : DmiId_t {
  kIsInstalled = 1,
  kSuiteComponentId = 2,
  kInstallFailed = 5,
  kUpgradeFromFailed = 6,
  kUpgradeToFailed = 7,
  kUninstallFailed = 8,
  kPatchFailed = 9,
  kBuildType = 20,
};
}

// Enumeration values.
enum OperatingSystem : DmiInteger_t {
  kOsOther = 0,
  kOsDos = 1,
  kOsMacOs = 2,
  kOsOs2 = 3,
  kOsUnix = 4,
  kOsWin16 = 5,
  kOsWin32 = 6,
  kOsOpenVms = 7,
  kOsNetWare = 8,
  kOsWin9x = 9,
  kOsWinNt = 10,
};
enum InstallableState : DmiInteger_t { kInsUnknown = 1, kInstallable = 2, kNotInstallable = 3 };
enum ExecutableState : DmiInteger_t { kExeUnknown = 1, kExecutable = 2, kNotExecutable = 3 };
enum DependencyType : DmiInteger_t { kDepExcluded = 1, kDepRequired = 2, kDepOneOfSetRequired = 3 };
enum TriState : DmiInteger_t { kTriUnknown = -1, kTriFalse = 0, kTriTrue = 1 };
enum RunState : DmiInteger_t { kBuildDebug = 0, kBuildRelease = 1 };

}  // namespace dmi
