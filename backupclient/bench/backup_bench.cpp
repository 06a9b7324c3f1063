// rescuvault_bench: one system backup of the machine named by SV_MACHINE to a
// device, through rescuvault as the wizard starts and follows it; prints the
// seconds it took, the KB it stored and the backup's name. For
// scripts/bench-backup.sh; not a test.
//   rescuvault_bench <device name>
#include <chrono>
#include <cstdio>
#include <thread>

#include "rescuvault.h"
#include "win/com.h"
#include "win/machine.h"
#include "win/text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rescuvault_bench <device name>\n");
    return 2;
  }
  try {
    win::MachineRoot();
  } catch (const win::MachineError& e) {
    std::fprintf(stderr, "rescuvault_bench: %s\n", e.what());
    return 2;
  }
  win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
  char16_t message[200] = {};
  const std::u16string device = win::FromUtf8(argv[1]);
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "rescuvault_bench: %s: %s\n", what, win::ToUtf8(message).c_str());
    QMAOSBR_End(message);
    return 1;
  };
  if (QMAOSBR_INIT(message) != 0) return fail("QMAOSBR_INIT");
  const auto start = std::chrono::steady_clock::now();
  if (QMAOSBR_StartSystemBackup(device.c_str(), 1, message) != 0) return fail("QMAOSBR_StartSystemBackup");
  char16_t name[82] = {};
  std::int32_t status = 1, completed = 0, total = 0, errors = 0;
  while (status == 1 || status == 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (QMAOSBR_GetOperationStatus(name, &status, &completed, &total, &errors, message) != 0)
      return fail("QMAOSBR_GetOperationStatus");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  QMAOSBR_End(message);
  if (status != 4) {
    std::fprintf(stderr, "rescuvault_bench: the backup ended with status %d and %d errors\n", status, errors);
    return 1;
  }
  std::printf("seconds=%.3f\nkb=%d\nname=%s\n", seconds, completed, win::ToUtf8(name).c_str());
  return 0;
}
