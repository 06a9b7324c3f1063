// The single-row groups of a software component: ComponentID (1), Software
// Component Information (2), Maintenance (7) and the maker's Installation Info
// (420). A component holds one object of each group it has; they load
// themselves from a provider reply (texts of unexpected type are skipped,
// enumerated values get their description) and dump themselves. Only the
// Installation Info group can be written back: the others answer 262.
//
// On load the product's data rules apply to groups 1 and 7: a manufacturer
// "Orvane" reads as "Orvane Networks", and three old version texts of the
// maker's components read as their corrected values (the database is never
// changed by these rules).
#pragma once
#include <cstdint>
#include <string>

#include "classlib/object.h"
#include "dmi/status.h"
#include "dmi/types.h"
#include "invenkit/fields.h"
#include "sv_export.h"

class CDmiSWComponent;

// Loading and storing, reached through the component that holds the group:
// Load takes the values of the reply's first row (always 0); Store writes the
// group back (262 for the read-only groups).
#define INVENKIT_GROUP_MEMBERS                                                          \
 private:                                                                               \
  friend class CDmiSWComponent;                                                         \
  DmiErrorStatus_t Load(DmiMultiRowData_t* reply, DmiAttributeList_t* attributes,       \
                        int defaultIsUnicode, int currentIsUnicode);                    \
  DmiErrorStatus_t Store(DmiHandle_t handle, DmiId_t componentId, int defaultIsUnicode, \
                         int currentIsUnicode);

class SV_CLASS_API CDmiSWComponentIDGroup : public classlib::ObjectBase {
  INVENKIT_FIELDS(CDmiSWComponentIDGroup)

 public:
  CDmiSWComponentIDGroup();
  ~CDmiSWComponentIDGroup() override;
  std::u16string Manufacturer() const;
  std::u16string Product() const;
  std::u16string Version() const;
  std::u16string Serial() const;
  DmiTimestamp_t InstallDate() const;
  std::int32_t Verify() const;
  std::u16string VerifyDesc() const;
  void Dump(classlib::DumpContext& dc) const override;
  // Manufacturer/Product/Version, without a line end.
  void DumpShortIdent(classlib::DumpContext& dc) const;

  INVENKIT_GROUP_MEMBERS

  std::u16string m_manufacturer;
  std::u16string m_product;
  std::u16string m_version;
  std::u16string m_serial;
  DmiTimestamp_t m_installDate;
  std::int32_t m_verify;
  std::u16string m_verifyDesc;
};

class SV_CLASS_API CDmiSWComponentInfoGroup : public classlib::ObjectBase {
  INVENKIT_FIELDS(CDmiSWComponentInfoGroup)

 public:
  CDmiSWComponentInfoGroup();
  ~CDmiSWComponentInfoGroup() override;
  std::u16string MajorVersion() const;
  std::u16string MinorVersion() const;
  std::u16string Revision() const;
  std::u16string Build() const;
  std::int32_t TargetOS() const;
  std::u16string TargetOSDesc() const;
  std::u16string Language() const;
  std::u16string PartNumber() const;
  std::int32_t InstallableState() const;
  std::u16string InstallableStateDesc() const;
  std::int32_t ExecutableState() const;
  std::u16string ExecutableStateDesc() const;
  void Dump(classlib::DumpContext& dc) const override;

  INVENKIT_GROUP_MEMBERS

  std::u16string m_majorVersion;
  std::u16string m_minorVersion;
  std::u16string m_revision;
  std::u16string m_build;
  std::int32_t m_targetOS;
  std::u16string m_targetOSDesc;
  std::u16string m_language;
  std::u16string m_partNumber;
  std::int32_t m_installableState;
  std::u16string m_installableStateDesc;
  std::int32_t m_executableState;
  std::u16string m_executableStateDesc;
};

class SV_CLASS_API CDmiSWMaintenanceGroup : public classlib::ObjectBase {
  INVENKIT_FIELDS(CDmiSWMaintenanceGroup)

 public:
  CDmiSWMaintenanceGroup();
  ~CDmiSWMaintenanceGroup() override;
  std::u16string Manufacturer() const;
  std::u16string Product() const;
  std::u16string Version() const;
  std::int32_t ComponentID() const;
  void Dump(classlib::DumpContext& dc) const override;

  INVENKIT_GROUP_MEMBERS

  std::u16string m_manufacturer;
  std::u16string m_product;
  std::u16string m_version;
  std::int32_t m_componentID;
};

// The maker's Installation Info group. A new object (and the object a
// component without the group reads as) says installed 1, nothing failed.
class SV_CLASS_API CDmiSWInstallInfoGroup : public classlib::ObjectBase {
  INVENKIT_FIELDS(CDmiSWInstallInfoGroup)

 public:
  CDmiSWInstallInfoGroup();
  ~CDmiSWInstallInfoGroup() override;
  std::int32_t IsInstalled() const;
  std::u16string IsInstalledDesc() const;
  std::int32_t SuiteCompID() const;
  std::int32_t InstallFailed() const;
  std::u16string InstallFailedDesc() const;
  std::int32_t UpgradeFromFailed() const;
  std::u16string UpgradeFromFailedDesc() const;
  std::int32_t UpgradeToFailed() const;
  std::u16string UpgradeToFailedDesc() const;
  std::int32_t UninstallFailed() const;
  std::u16string UninstallFailedDesc() const;
  std::int32_t PatchFailed() const;
  std::u16string PatchFailedDesc() const;
  std::int32_t BuildMode() const;
  std::u16string BuildModeDesc() const;
  // 1 when any failure flag is nonzero (-1, unknown, counts as failed).
  int SomethingFailed() const;

  void IsInstalled(std::int32_t value);  // empties IsInstalledDesc
  void SuiteCompID(std::int32_t value);
  // The failure setters leave their descriptions as they were.
  void InstallFailed(std::int32_t value);
  void UpgradeFromFailed(std::int32_t value);
  void UpgradeToFailed(std::int32_t value);
  void UninstallFailed(std::int32_t value);
  void PatchFailed(std::int32_t value);
  void Dump(classlib::DumpContext& dc) const override;

  // Store writes the installed flag, the suite component id and the five
  // failure flags (not the read-only build mode) with DmiSetMultiple.
  INVENKIT_GROUP_MEMBERS

  std::int32_t m_isInstalled;
  std::u16string m_isInstalledDesc;
  std::int32_t m_suiteCompID;
  std::int32_t m_installFailed;
  std::u16string m_installFailedDesc;
  std::int32_t m_upgradeFromFailed;
  std::u16string m_upgradeFromFailedDesc;
  std::int32_t m_upgradeToFailed;
  std::u16string m_upgradeToFailedDesc;
  std::int32_t m_uninstallFailed;
  std::u16string m_uninstallFailedDesc;
  std::int32_t m_patchFailed;
  std::u16string m_patchFailedDesc;
  std::int32_t m_buildMode;
  std::u16string m_buildModeDesc;
};

#undef INVENKIT_GROUP_MEMBERS
