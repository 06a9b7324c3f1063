// The fixed texts of each export's frame: its entry line, the line for a
// server error, the line for any other error, and its user text (the
// message for a server error; with " Unexpected exception." appended, the
// message for any other error).
#pragma once
#include <cstddef>

namespace rescuvault {

enum class Export {
  Init,
  End,
  GetNumOfDevs,
  GetDeviceInfo,
  AddBackupDevice,
  CheckBackupDevices,
  CheckDeviceReady,
  GetNumOfBkps,
  GetBackupInfo,
  StartSystemBackup,
  StartSystemRestore,
  GetOperationStatus,
  CancelOperation,
  TapeRetension,
  ListTape,
  kCount
};

struct ExportTexts {
  Export id;
  const char16_t* entryLine;        // null: none
  const char16_t* serverErrorLine;  // null: the export calls no failing method
  const char16_t* unexpectedLine;
  const char16_t* userText;
};

const ExportTexts& TextsOf(Export id);

// Messages that several exports share.
inline constexpr const char16_t* kInvalidInterface = u"Invalid backup/restore interface.";
inline constexpr const char16_t* kUnexpectedSuffix = u" Unexpected exception.";

}  // namespace rescuvault
