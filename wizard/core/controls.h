// The named controls of the wizard window. Names are those the window's
// code uses; labels that only carry a fixed text or a string-table id have no
// name (Ctl::None) and are reached through the form's texts alone.
#pragma once
#include <cstdint>

namespace readystep {

enum class Ctl : std::uint16_t {
  None,
  // Bottom bar: the control array cmdNav, indices 1 to 4.
  cmdNavCancel,
  cmdNavBack,
  cmdNavNext,
  cmdNavFinish,
  // Step 1: platform validity check.
  cmdPlatformCheck,
  ListViewPVC,
  lblPlatformType,
  lblPFCheck_Migration,
  lblPlatformCheckResult,
  lblPF_LogTitle,
  lblPF_LogLocation,
  cmdPF_ViewLog,
  // Steps 5 and 16: RAID items that are not ok.
  UnsupportedRaidComponents,
  preventBackUp,
  // Steps 6 to 8: computer name, disk space, memory.
  lblCOMPNAME_Result,
  lblDISKSPACE_Link,
  lblMemCheck,
  // Step 10: its heading depends on the platform series.
  lblStep10,
  // Step 12: data validity check.
  cmdDB_Retry,
  ProgressBarDB,
  lblDB_Result,
  lblDB_LogTitle,
  lblDB_LogLocation,
  cmdDB_ViewLog,
  TimerDB,
  // Step 13: the planned upgrade the technician gave on the command line.
  lblUpgradeInputs,
  // Step 14: image CD.
  txtPType,
  lblPT_Result,
  // Step 17: backup medium.
  optBackupToTape,
  optBackupToDisk,
  lblBUMediumStatus,
  lblBUMediumWarning,
  // Step 18: backup devices.
  cmdListBU,
  lblBU_OpName,
  lblBU_OpStatus,
  lblBU_Result,
  ListViewBU,
  lblBU_LogTitle,
  lblBU_LogLocation,
  cmdBU_ViewLog,
  // Step 19: system backup.
  cmdSysBU,
  ProgressBarSysBU,
  lblSysBU_OpName,
  lblSysBU_OpStatus,
  lblSysBU_PercentDone,
  lblSysBU_NumErrors,
  lblSysBU_Result,
  cmdSysBU_ViewSLog,
  cmdSysBU_ViewDLog,
  lblSysBU_LogTitle,
  lblSysBU_LogLocation,
  cmdSysBU_ViewLog,
  TimerSysBU,
};

}  // namespace readystep
