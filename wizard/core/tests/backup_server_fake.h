// The backup/restore server as rescuvault shows it to the wizard, scripted:
// each backup export answers from the script (0, or a code with a message in
// the caller's buffer, as rescuvault leaves it), and what the wizard asked is
// recorded. The other libraries answer as FakeLibraries does.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"

namespace readystep::testing {

class ScriptedBackupServer : public FakeLibraries {
 public:
  struct Answer {
    // (Constructors, not an aggregate: GCC 12 warns falsely of a defaulted
    // one left out of a designated initializer.)
    Answer() {}
    Answer(std::int32_t code, std::u16string text) : result(code), message(std::move(text)) {}
    std::int32_t result = 0;
    std::u16string message;  // written into the buffer when result is not 0
  };
  struct Device {
    std::u16string name;
    std::u16string path;
  };
  // What one GetOperationStatus answers. rescuvault writes its failure text
  // even when it answers 0 (a status other than 1 to 4, or errors).
  struct Poll {
    std::int32_t result = 0;
    std::u16string operation;
    std::int32_t status = 1;
    std::int32_t completed = 0;
    std::int32_t total = 0;
    std::int32_t errors = 0;
    std::u16string message;  // written into the buffer when not empty
  };

  Answer init;
  Answer numberOfDevices;
  std::optional<std::int32_t> deviceCount;  // the count answered; else devices.size()
  std::vector<Device> devices;
  std::optional<std::size_t> deviceInfoFailsAt;  // the GetDeviceInfo call that fails (from 0)
  Answer deviceInfoFailure{400, u"Could not get the backup device details. Unexpected exception."};
  std::int32_t cleanUpResult = 0;
  Answer retension;
  std::deque<Answer> starts;  // StartSystemBackup takes the next; none left: 0
  std::deque<Poll> polls;     // GetOperationStatus takes the next; the last one stays

  // What the wizard asked for.
  std::vector<std::pair<std::u16string, std::int16_t>> started;  // device, overwrite
  int pollCount = 0;

  std::int32_t QMAOSBR_INIT(char16_t* message) override;
  std::int32_t QMAOSBR_TapeRetension(char16_t* message) override;
  std::int32_t QMAOSBR_CleanUpDeviceList(std::int32_t ignored) override;
  std::int32_t QMAOSBR_GetNumOfDevs(std::int32_t* count, char16_t* message) override;
  std::int32_t QMAOSBR_GetDeviceInfo(char16_t* name, char16_t* path, char16_t* message) override;
  std::int32_t QMAOSBR_StartSystemBackup(const char16_t* device, std::int16_t overwrite,
                                         char16_t* message) override;
  std::int32_t QMAOSBR_GetOperationStatus(char16_t* operation, std::int32_t* status, std::int32_t* completed,
                                          std::int32_t* total, std::int32_t* errors, char16_t* message) override;

 private:
  std::size_t deviceCursor_ = 0;
};

// Each backup start dumps the network configuration (cmd running ipconfig)
// without the wizard waiting for it. Tests wait until no such program of the
// machine is left running before they read its file or end their machine.
void WaitForNetworkConfigurationDump();

}  // namespace readystep::testing
