// The machine's serial ports as the install records them: DOS devices named
// "COM1" to "COM9" whose first target is a serial line of the system's own
// driver or of the product's line concentrator.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace schemora {

enum DosDeviceCode : int {
  kDosDeviceNoMemory = 200,
  kDosDeviceQueryFailed = 201,
};

// myQueryDosDevice: every DOS device name (null `name`), or that device's
// target paths: 0, kDosDeviceNoMemory or kDosDeviceQueryFailed. The buffer
// grows until the list fits and two queries agree.
int myQueryDosDevice(const char16_t* name, std::vector<std::u16string>& list);

// The port number of a serial-port candidate: "COM" and decimal digits
// whose value is 1 to 9; nullopt for any other name.
std::optional<int> SerialPortNumber(const std::u16string& name);
// Whether a device's first target is a serial line.
bool IsSerialTarget(const std::u16string& target);

}  // namespace schemora
