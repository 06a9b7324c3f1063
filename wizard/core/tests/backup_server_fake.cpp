/*
 * Scripts the backup server for the wizard's tests. Each export first passes the call on to
 * FakeLibraries, then answers from the public script fields, and writes any failure text into the
 * caller's buffer, cut to that buffer's size. One cursor walks the device list: GetNumOfDevs and
 * CleanUpDeviceList reset it, and each GetDeviceInfo takes the next entry. Starts are used up in
 * order and answer 0 once none are left. Polls are used up too, except the last one, which keeps
 * answering. A helper waits until the network configuration dump's programs have ended.
 */
#include "backup_server_fake.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "win/processes.h"

namespace readystep::testing {
namespace {

// A NUL-terminated UTF-16 text into a caller's buffer of `chars` characters.
void Put(char16_t* buffer, std::size_t chars, const std::u16string& text) {
  // Copies at most chars - 1 characters and always writes the terminator, so an overlong script
  // text is cut. For example, a 250-character message in a 200-character buffer keeps 199
  // characters.
  const std::size_t n = std::min(text.size(), chars - 1);
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = u'\0';
}

// Buffer sizes this helper assumes for the wizard's message, name and path buffers.
constexpr std::size_t kMessageChars = 200;
constexpr std::size_t kNameChars = 150;

// A zero result leaves the message buffer untouched, as the server does on success.
std::int32_t Answered(const ScriptedBackupServer::Answer& answer, char16_t* message) {
  if (answer.result != 0) Put(message, kMessageChars, answer.message);
  return answer.result;
}

}  // namespace

std::int32_t ScriptedBackupServer::QMAOSBR_INIT(char16_t* message) {
  FakeLibraries::QMAOSBR_INIT(message);
  return Answered(init, message);
}

std::int32_t ScriptedBackupServer::QMAOSBR_TapeRetension(char16_t* message) {
  FakeLibraries::QMAOSBR_TapeRetension(message);
  return Answered(retension, message);
}

std::int32_t ScriptedBackupServer::QMAOSBR_CleanUpDeviceList(std::int32_t ignored) {
  FakeLibraries::QMAOSBR_CleanUpDeviceList(ignored);
  // Resets the cursor so a later GetDeviceInfo starts again at the first device.
  deviceCursor_ = 0;
  return cleanUpResult;
}

std::int32_t ScriptedBackupServer::QMAOSBR_GetNumOfDevs(std::int32_t* count, char16_t* message) {
  FakeLibraries::QMAOSBR_GetNumOfDevs(count, message);
  deviceCursor_ = 0;
  // A scripted failure answers before *count is written, so the caller's count keeps its old
  // value.
  if (numberOfDevices.result != 0) return Answered(numberOfDevices, message);
  *count = deviceCount.value_or(static_cast<std::int32_t>(devices.size()));
  return 0;
}

std::int32_t ScriptedBackupServer::QMAOSBR_GetDeviceInfo(char16_t* name, char16_t* path, char16_t* message) {
  FakeLibraries::QMAOSBR_GetDeviceInfo(name, path, message);
  // The cursor moves on even when the call fails. The index past the last device, or the index
  // named in deviceInfoFailsAt, gets deviceInfoFailure.
  const std::size_t index = deviceCursor_++;
  if (deviceInfoFailsAt == index || index >= devices.size()) return Answered(deviceInfoFailure, message);
  Put(name, kNameChars, devices[index].name);
  Put(path, kNameChars, devices[index].path);
  return 0;
}

std::int32_t ScriptedBackupServer::QMAOSBR_StartSystemBackup(const char16_t* device, std::int16_t overwrite,
                                                             char16_t* message) {
  FakeLibraries::QMAOSBR_StartSystemBackup(device, overwrite, message);
  // Every start is recorded, including those scripted to fail.
  started.emplace_back(device, overwrite);
  if (starts.empty()) return 0;
  const Answer answer = starts.front();
  starts.pop_front();
  return Answered(answer, message);
}

std::int32_t ScriptedBackupServer::QMAOSBR_GetOperationStatus(char16_t* operation, std::int32_t* status,
                                                              std::int32_t* completed, std::int32_t* total,
                                                              std::int32_t* errors, char16_t* message) {
  FakeLibraries::QMAOSBR_GetOperationStatus(operation, status, completed, total, errors, message);
  ++pollCount;
  if (polls.empty()) return 0;  // the server gave no record: nothing changes
  const Poll poll = polls.front();
  // The last poll is never removed, so a script ending in status 1 keeps the wizard polling.
  if (polls.size() > 1) polls.pop_front();
  if (poll.result != 0) {
    Put(message, kMessageChars, poll.message);
    return poll.result;
  }
  Put(operation, kNameChars, poll.operation);
  *status = poll.status;
  *completed = poll.completed;
  *total = poll.total;
  *errors = poll.errors;
  // A poll that answers 0 writes its message only when it has one, since the server writes failure
  // text even on result 0.
  if (!poll.message.empty()) Put(message, kMessageChars, poll.message);
  return 0;
}

namespace {

bool EndsWithNoCase(std::u16string_view text, std::u16string_view end) {
  if (text.size() < end.size()) return false;
  // Compares the tail after setting bit 0x20 on both characters, so 'C' (0x43) matches 'c' (0x63).
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char16_t a, char16_t b) { return (a | 0x20) == (b | 0x20); });
}

bool DumpRunning() {
  std::array<win::DWORD, 1024> pids{};
  win::DWORD bytes = 0;
  // If enumeration fails, this reports nothing running, which ends the wait.
  if (!win::EnumProcesses(pids.data(), sizeof pids, &bytes)) return false;
  // EnumProcesses reports bytes written, so bytes / sizeof(DWORD) is the number of ids filled in.
  for (std::size_t i = 0; i < bytes / sizeof(win::DWORD); ++i) {
    const std::u16string image = win::MachineProcessImage(pids[i]);
    if (EndsWithNoCase(image, u"\\cmd.exe") || EndsWithNoCase(image, u"\\ipconfig.exe")) return true;
  }
  return false;
}

}  // namespace

void WaitForNetworkConfigurationDump() {
  // Checks every 10 ms, and gives up after 30 seconds even if the dump is still running.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (DumpRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace readystep::testing
