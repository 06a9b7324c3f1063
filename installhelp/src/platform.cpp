// The platform family from the hardware layer, and its KORD volume table.
#include "kitwright/platform.h"

#include <cstring>

#include "hardware_layer.h"
#include "kitwright/services.h"
#include "kitwright_log.h"

namespace kitwright {
namespace {

// The answers QMSI_GetPlatform returns; they differ from the family numbers, which kFamilies maps:
// family 1 gives kQra (1), family 2 gives kWlx (0).
enum PlatformAnswer : int { kWlx = 0, kQra = 1, kUnknown = 2 };

struct Family {
  std::uint32_t family;
  const char16_t* name;
  int answer;
};
constexpr Family kFamilies[] = {{1, u"QRA", kQra}, {2, u"WLX", kWlx}};

// %S prints the 8-bit entry name inside the UTF-16 format, per the Windows meaning of the format
// letters.
void LogMissingEntry(const char* entry) {
  LogFormat(INSTALL_LOG_ERROR, u"Cannot find %S function in HAL.dll", entry);
}

// All three entries are bound before a handle is taken, so a missing one fails with nothing to
// release; after that every path releases the handle once.
int PlatformFamily(const HardwareLayer& layer) {
  auto acquire = layer.Entry<VUzor_cfgAcquireInterfaceProc>("VUzor_cfgAcquireInterface");
  if (!acquire) return LogMissingEntry("VUzor_cfgAcquireInterface"), kUnknown;
  auto getInfo = layer.Entry<VUzor_cfgPlatformGetInfoProc>("VUzor_cfgPlatformGetInfo");
  if (!getInfo) return LogMissingEntry("VUzor_cfgPlatformGetInfo"), kUnknown;
  auto release = layer.Entry<VUzor_cfgReleaseInterfaceProc>("VUzor_cfgReleaseInterface");
  if (!release) return LogMissingEntry("VUzor_cfgReleaseInterface"), kUnknown;

  VUZOR_HANDLE handle = acquire(0, 0);
  VUZOR_PLATFORM_INFO info;
  std::memset(&info, 0, sizeof info);
  std::int32_t rc = getInfo(handle, &info);
  if (rc != 0) {
    release(handle);
    LogFormat(INSTALL_LOG_ERROR, u"VUzor_cfgPlatformGetInfo returned error code %ld", rc);
    return kUnknown;
  }
  int answer = kUnknown;
  // A family outside the table leaves kUnknown, which is logged for product support rather than
  // designers.
  for (const auto& f : kFamilies) {
    if (info.dwPlatformFamily != f.family) continue;
    LogFormat(INSTALL_LOG_INFO, u"Platform type %s has been detected.", f.name);
    answer = f.answer;
  }
  if (answer == kUnknown)
    LogLine(INSTALL_LOG_ERROR, u"Cannot Determine Hardware Platform", INSTALL_LOG_PRODUCT_SUPPORT);
  release(handle);
  return answer;
}

}  // namespace

// Checks the bus service before binding entries, and zeroes the table before acquiring, so a
// failed acquire leaves it all zeros.
bool GetVolumeTable(VUZOR_VOLUME_TABLE* table) {
  HardwareLayer layer;
  if (!layer.loaded()) {
    LogLine(INSTALL_LOG_ERROR, u"Cannot load vuzor.dll in order to get KORD volume information");
    return false;
  }
  // A nonzero answer from the service check is taken as the service not being installed.
  if (QMSI_CheckServiceInstalled(kBusService) != 0) {
    LogLine(INSTALL_LOG_ERROR, u"qbus service has not been installed");
    return false;
  }
  auto acquire = layer.Entry<VUzor_cfgAcquireInterfaceProc>("VUzor_cfgAcquireInterface");
  if (!acquire) return LogMissingEntry("VUzor_cfgAcquireInterface"), false;
  auto getVolumes = layer.Entry<VUzor_cfgPlatformGetVolConfigProc>("VUzor_cfgPlatformGetVolConfig");
  if (!getVolumes) return LogMissingEntry("VUzor_cfgPlatformGetVolConfig"), false;
  auto release = layer.Entry<VUzor_cfgReleaseInterfaceProc>("VUzor_cfgReleaseInterface");
  if (!release) return LogMissingEntry("VUzor_cfgReleaseInterface"), false;

  std::memset(table, 0, sizeof *table);
  VUZOR_HANDLE handle = acquire(0, 0);
  if (!handle) {
    LogLine(INSTALL_LOG_ERROR, u"Cannot obtain handle to hal.");
    return false;
  }
  std::int32_t rc = getVolumes(handle, 0, table);
  // The handle is released before the answer is checked, so it is freed on success and failure
  // alike.
  release(handle);
  if (rc != 0) {
    LogFormat(INSTALL_LOG_ERROR, u"Failed to get volume info from hal rc = %d", rc);
    return false;
  }
  return true;
}

}  // namespace kitwright

using namespace kitwright;

// Answers 0 for WLX, 1 for QRA, and 2 when the layer, the bus service, an entry or the platform
// answer fails; the layer stays loaded while PlatformFamily uses its entries.
SV_API int CDECL_CALL QMSI_GetPlatform() {
  LogLine(INSTALL_LOG_INFO, u"Entering QMSI_GetPlatform function");
  HardwareLayer layer;
  if (!layer.loaded()) {
    LogLine(INSTALL_LOG_ERROR, u"Cannot load  vuzor.dll in order to determine hardware platform");
    return kUnknown;
  }
  if (QMSI_CheckServiceInstalled(kBusService) != 0) {
    LogLine(INSTALL_LOG_ERROR, u"qbus service has not been installed");
    return kUnknown;
  }
  return PlatformFamily(layer);
}
