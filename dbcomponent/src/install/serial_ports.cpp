// The DOS device listing and the serial-port test.
#include "serial_ports.h"

#include <new>

#include "install_log.h"
#include "win/drives.h"
#include "win/last_error.h"

namespace schemora {

namespace {

// The buffer grows by this many characters each round.
constexpr win::DWORD kListStep = 10240;     // characters
constexpr win::DWORD kListLimit = 1 << 24;  // a listing that never fits ends here

// Prefixes for the first target: the product's line concentrator and the system's own serial
// driver.
constexpr const char16_t* kSerialTargets[] = {u"\\Device\\qxall3Line1Concentrator1Port", u"\\Device\\Serial"};

// The listing is a run of null-terminated items closed by an empty one. It stops at `count` or at
// that empty item: "COM1\0LPT1\0\0" gives {"COM1", "LPT1"}.
std::vector<std::u16string> Split(const std::u16string& buffer, win::DWORD count) {
  std::vector<std::u16string> items;
  std::size_t at = 0;
  while (at < count && buffer[at] != u'\0') {
    std::size_t end = buffer.find(u'\0', at);
    items.push_back(buffer.substr(at, end - at));
    at = end + 1;
  }
  return items;
}

}  // namespace

// Asks, then grows and asks again until an answer fits and has the same count as the one before,
// or the limit is reached. On the first round `previous` is 0, so another error giving count 0
// ends the loop at once and is reported as a failure.
int myQueryDosDevice(const char16_t* name, std::vector<std::u16string>& list) {
  win::DWORD size = kListStep, previous = 0, count = 0;
  std::u16string buffer;
  for (;;) {
    try {
      // One character beyond the size passed to QueryDosDeviceW, so the buffer always ends in a
      // null.
      buffer.assign(size + 1, u'\0');
    } catch (const std::bad_alloc&) {
      LogInfo(kDatabaseSource, std::string("myQueryDosDevice(): Failed to allocate memorey for Dos Devices list "));
      return kDosDeviceNoMemory;
    }
    count = win::QueryDosDeviceW(name, buffer.data(), size);
    // A list that does not fit answers nothing: grow and ask again.
    bool tooSmall = count == 0 && win::GetLastError() == win::ERROR_INSUFFICIENT_BUFFER;
    if (!tooSmall && count == previous) break;
    if (size >= kListLimit) break;
    size += kListStep;
    // Only a fitting answer becomes the count that the next one must match.
    if (!tooSmall) previous = count;
  }
  if (count == 0) {
    LogError(kDatabaseSource,
             "QueryDosDevice() failed: GetLastError returned " + std::to_string(win::GetLastError()) + "\n");
    return kDosDeviceQueryFailed;
  }
  list = Split(buffer, count);
  return 0;
}

// "COM3" gives 3. "COM", "COM0", "COM10" and "COMA" all give nullopt: the third is caught as soon
// as the value reaches 10.
std::optional<int> SerialPortNumber(const std::u16string& name) {
  if (name.size() < 4 || name.compare(0, 3, u"COM") != 0) return std::nullopt;
  int number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return std::nullopt;
    number = number * 10 + (name[i] - u'0');
    if (number >= 10) return std::nullopt;
  }
  return number >= 1 ? std::optional<int>(number) : std::nullopt;
}

bool IsSerialTarget(const std::u16string& target) {
  for (const char16_t* prefix : kSerialTargets)
    if (target.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace schemora
