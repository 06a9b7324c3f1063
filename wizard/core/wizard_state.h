// The state of the wizard window, field by field in the order the window
// keeps it. It lives for one run and is reached only from the GUI thread.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "records.h"

namespace readystep {

// A caller-owned byte buffer a library writes into; aligned for UTF-16 text.
template <std::size_t N>
struct alignas(4) LibraryBuffer {
  std::array<unsigned char, N> bytes{};
  char* AsText() { return reinterpret_cast<char*>(bytes.data()); }
  char16_t* AsWideText() { return reinterpret_cast<char16_t*>(bytes.data()); }
  static constexpr std::size_t size() { return N; }
};

inline constexpr char16_t kWizardLogPath[] = u"D:\\Orvane\\Data\\readystep.log";

struct WizardState {
  std::int16_t currentStep = 0;
  bool finished = false;
  std::u16string wizardLogPath = kWizardLogPath;
  bool platformCheckPassed = false;
  PlatformCheckResult platformCheck{};
  bool migrationRequiredDisplay = false;
  std::u16string targetPlatformName;
  std::u16string targetConnectivity;
  bool tapeChosen = false;
  bool tapeRetensionDone = false;
  std::u16string selectedDeviceName;
  bool backupServerInitialised = false;
  bool raidUnsupported = false;
  LibraryBuffer<kMessageBufferBytes> message;
  bool deviceListingSucceeded = false;
  LibraryBuffer<kNameBufferBytes> deviceName;
  LibraryBuffer<kNameBufferBytes> devicePath;
  std::int16_t overwrite = 1;
  LibraryBuffer<kNameBufferBytes> operationName;
  std::int32_t operationStatus = 0;
  std::int32_t operationCompleted = 0;
  std::int32_t operationTotal = 0;
  std::int32_t operationErrors = 0;
  bool backupSucceeded = false;
  std::u16string softwareVersion;  // at most 64 characters
  bool dataCheckSucceeded = false;
  std::u16string imageCdIniPath;
  std::int16_t platformSeries = 0;
  std::u16string releaseMajor;  // characters 1-2 of the installed version
  std::u16string releaseMinor;  // characters 4-5
  std::u16string backupName;
  std::u16string summaryBackupLogName;
  std::u16string detailedBackupLogName;
  bool noConfirm = false;
  bool platformCheckError = false;
  std::int32_t requiredFreeDiskMB = 0;
  bool platformMigration = false;
  bool debugMode = false;
  std::u16string wizardVersion;
  MemoryRequirement memory{};
  bool boardLoadFileCopied = false;
  // Whether the poll of step 19 follows a backup or retension that has not
  // ended yet (the server's operation goes on when the wizard closes).
  bool backupRunning = false;
};

}  // namespace readystep
