/*
 * Holds one row of fixed texts per export and finds a row by the export's id. TextsOf indexes the
 * table by the enum value, so row order is the lookup, and a compile-time check keeps that order
 * and the row count in step with Export.
 */
#include "export_texts.h"

#include <iterator>

namespace rescuvault {
namespace {

// A null entry line means no entry line is logged, as for CheckDeviceReady and GetOperationStatus;
// a null server-error line sends server errors to the unexpected-error line.
constexpr ExportTexts kTexts[] = {
    {Export::Init, u"QMAOSBR_INIT function is being called.", u"QMAOSBR_INIT. A COM exception has been caught.",
     u"QMAOSBR_INIT. An unexpected exception has been caught.",
     u"The backup/restore COM server could not be initialized."},
    {Export::End, u"QMAOSBR_End function is being called.", nullptr,
     u"QMAOSBR_End. An unexpected exception has been caught.",
     u"The backup/restore server could not be correctly released."},
    {Export::GetNumOfDevs, u"QMAOSBR_GetNumOfDevs function is being called.",
     u"QMAOSBR_GetNumOfDevs. A COM exception has been caught.",
     u"QMAOSBR_GetNumOfDevs. An unexpected exception has been caught.",
     u"The list of backup devices could not be retrieved."},
    {Export::GetDeviceInfo, u"QMAOSBR_GetDeviceInfo function is being called.", nullptr,
     u"QMAOSBR_GetDeviceInfo. An unexpected exception has been caught.",
     u"Could not get the backup device details."},
    {Export::AddBackupDevice, u"QMAOSBR_AddBackupDevice function is being called.",
     u"QMAOSBR_AddBackupDevice. The AddBackupDevice function failed.",
     u"QMAOSBR_AddBackupDevice. Unexpected exception has been caught.", u"Could not add the backup device."},
    {Export::CheckBackupDevices, u"QMAOSBR_CheckBackupDevices function is being called.",
     u"QMAOSBR_CheckBackupDevices. A COM exception has been caught.",
     u"QMAOSBR_CheckBackupDevices. An unexpected exception has been caught.",
     u"The verification of the backup devices was not complited successfully."},
    {Export::CheckDeviceReady, nullptr, u"CheckDeviceReady. A COM exception has been caught.",
     u"CheckDeviceReady. An unexpected exception has been caught.", u"Could not access the backup device."},
    {Export::GetNumOfBkps, u"The QMAOSBR_GetNumOfBkps function is being called.",
     u"QMAOSBR_GetNumOfBkps. A COM exception has been caught.",
     u"QMAOSBR_GetNumOfBkps. An unexpected exception has been caught.",
     u"Could not get the list of backups from the backup device."},
    {Export::GetBackupInfo, u"QMAOSBR_GetBackupInfo function is being called.", nullptr,
     u"MAOSBR_GetBackupInfo. Unexpected exception has been caught.", u"Could not get details of a system backup."},
    {Export::StartSystemBackup, u"QMAOSBR_StartSystemBackup function is being called.",
     u"QMAOSBR_StartSystemBackup. A COM exception has been caught.",
     u"QMAOSBR_StartSystemBackup. An unexpected exception has been caught.",
     u"The backup operation could not be started."},
    {Export::StartSystemRestore, u"QMAOSBR_StartSystemRestore function is being called.",
     u"QMAOSBR_StartSystemRestore. A COM exception has been caught.",
     u"QMAOSBR_StartSystemRestore. An unexpected exception has been caught.",
     u"The restore operation could not be started."},
    {Export::GetOperationStatus, nullptr, u"QMAOSBR_GetOperationStatus. A COM exception has been caught.",
     u"QMAOSBR_GetOperationStatus. An unexpected exception has been caught.",
     u"Could not get the status of the operation."},
    {Export::CancelOperation, u"QMAOSBR_CancelOperation function is being called.",
     u"QMAOSBR_CancelOperation. A COM exception has been caught.",
     u"QMAOSBR_CancelOperation. An unexpected exception has been caught.",
     u"The operation could not be cancelled."},
    {Export::TapeRetension, u"QMAOSBR_TapeRetension function is being called.",
     u"QMAOSBR_TapeRetension. A COM exception has been caught.",
     u"QMAOSBR_TapeRetension. An unexpected exception has been caught.",
     u"The retension of the tape could not be started."},
    {Export::ListTape, u"QMAOSBR_ListTape function is being called.",
     u"QMAOSBR_ListTape. The GetBackupDeviceDirectoryAsync function failed.",
     u"QMAOSBR_ListTape. Unexpected exception has been caught.", u"Could not list the tape."},
};

// Each row's id must equal its index and the row count must equal kCount, so an Export added
// without its row, or a row out of place, fails the build.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < std::size(kTexts); ++i)
    if (static_cast<std::size_t>(kTexts[i].id) != i) return false;
  return std::size(kTexts) == static_cast<std::size_t>(Export::kCount);
}
static_assert(InOrder(), "one row a frame, in the order of Export");

}  // namespace

// There is no check at run time; the static_assert above is what makes every Export below kCount a
// valid index.
const ExportTexts& TextsOf(Export id) { return kTexts[static_cast<std::size_t>(id)]; }

}  // namespace rescuvault
