// The product's hardware layer, answering from the machine's hardware
// description (win/hardware.h). A description can ask any entry to fail:
// "hal": {"acquireFails": true} or "hal": {"results": {"<entry>": code}}.
#include "vuzor.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "win/hardware.h"

namespace {

// Holds no data: its address is the handle, and its presence in interfaces is what makes the
// handle valid.
struct Interface {
  int unused = 0;
};

std::mutex interfacesLock;
std::set<Interface*> interfaces;

// Checks membership only, so a null, released or foreign handle is refused without being
// dereferenced.
bool Valid(VUZOR_HANDLE handle) {
  std::lock_guard lock(interfacesLock);
  return interfaces.count(static_cast<Interface*>(handle)) != 0;
}

// Loads the description for an entry: 0, or the answer the entry must give.
std::int32_t Describe(VUZOR_HANDLE handle, const char* entry, win::HardwareDescription* out) {
  // The description is reread on each call, so a change takes effect on the next call; a code of 0
  // in hal.results acts like no entry.
  if (!Valid(handle)) return VUZOR_E_BAD_HANDLE;
  std::string error;
  if (!win::LoadHardwareDescription(out, &error)) return VUZOR_E_DESCRIPTION;
  auto it = out->hal.results.find(entry);
  return it == out->hal.results.end() ? 0 : it->second;
}

// Copies at most room - 1 characters and always terminates: "abcdef" into a room of 4 gives "abc";
// room must be at least 1.
void CopyText(const std::u16string& text, char16_t* to, std::size_t room) {
  std::size_t count = std::min(text.size(), room - 1);
  std::copy_n(text.begin(), count, to);
  to[count] = u'\0';
}

}  // namespace

SV_API VUZOR_HANDLE VUzor_cfgAcquireInterface(std::uint32_t, std::uint32_t) {
  win::HardwareDescription description;
  std::string error;
  // A description that fails to load or sets acquireFails gives a null handle.
  if (!win::LoadHardwareDescription(&description, &error) || description.hal.acquireFails)
    return nullptr;
  auto* handle = new Interface;
  std::lock_guard lock(interfacesLock);
  interfaces.insert(handle);
  return handle;
}

SV_API void VUzor_cfgReleaseInterface(VUZOR_HANDLE handle) {
  std::lock_guard lock(interfacesLock);
  auto* object = static_cast<Interface*>(handle);
  // Only a registered handle is deleted, so releasing twice or releasing null does nothing.
  if (interfaces.erase(object)) delete object;
}

SV_API std::int32_t VUzor_cfgPlatformGetInfo(VUZOR_HANDLE handle, VUZOR_PLATFORM_INFO* info) {
  win::HardwareDescription d;
  if (std::int32_t rc = Describe(handle, "VUzor_cfgPlatformGetInfo", &d)) return rc;
  // The handle and fault checks in Describe come before these, so a configured code takes
  // precedence over missing data.
  if (!info) return VUZOR_E_NO_DATA;
  if (!d.platform) return VUZOR_E_NO_DATA;
  std::memset(info, 0, sizeof *info);
  info->dwSize = sizeof *info;
  info->dwPlatformFamily = d.platform->family;
  info->dwPlatformType = d.platform->type;
  info->dwCacheOption = d.platform->cacheOption;
  CopyText(d.platform->description, info->szDescription, std::size(info->szDescription));
  return 0;
}

SV_API std::int32_t VUzor_cfgPlatformGetVolConfig(VUZOR_HANDLE handle, std::uint32_t,
                                                  VUZOR_VOLUME_TABLE* table) {
  win::HardwareDescription d;
  if (std::int32_t rc = Describe(handle, "VUzor_cfgPlatformGetVolConfig", &d)) return rc;
  if (!table) return VUZOR_E_NO_DATA;
  std::memset(table, 0, sizeof *table);
  table->dwSize = sizeof *table;
  // A description without a volume list gives an empty table with dwCount 0.
  const auto volumes = d.volumes.value_or(std::vector<win::HardwareVolume>{});
  for (const auto& v : volumes) {
    VUZOR_VOLUME_ENTRY& entry = table->entries[table->dwCount++];
    entry.wVolumeNumber = v.number;
    entry.dwSizeMB = v.sizeMB;
    CopyText(v.label, entry.szLabel, std::size(entry.szLabel));
  }
  return 0;
}

SV_API std::int32_t VUzor_cfgDetect(VUZOR_HANDLE handle, std::uint32_t, std::uint32_t,
                                    std::uint32_t, std::uint32_t) {
  win::HardwareDescription d;
  return Describe(handle, "VUzor_cfgDetect", &d);
}

SV_API std::int32_t VUzor_cfgGetBoardInfo(VUZOR_HANDLE handle, std::uint32_t,
                                          VUZOR_BOARD_INFO* boards, std::uint32_t* count) {
  win::HardwareDescription d;
  if (std::int32_t rc = Describe(handle, "VUzor_cfgGetBoardInfo", &d)) return rc;
  if (!count) return VUZOR_E_NO_DATA;
  const auto need = static_cast<std::uint32_t>(d.boards.size());
  // A size query: with no buffer or too small a count, *count is set to the number needed and the
  // result is VUZOR_E_MORE_DATA, or 0 when there are no boards. Example: 3 boards and *count 1
  // give *count 3.
  if (!boards || *count < need) {
    *count = need;
    return need ? VUZOR_E_MORE_DATA : 0;
  }
  for (std::uint32_t i = 0; i < need; ++i) {
    const auto& b = d.boards[i];
    VUZOR_BOARD_INFO& record = boards[i];
    std::memset(&record, 0, sizeof record);
    // Boards are numbered by their position in the description.
    record.dwBoardNumber = i;
    record.bBusTypePCI = b.pci ? 1 : 0;
    record.usSlot = b.slot;
    record.tBoardFamily = b.family;
    CopyText(b.description, record.szBoardDescription, std::size(record.szBoardDescription));
  }
  *count = need;
  return 0;
}
