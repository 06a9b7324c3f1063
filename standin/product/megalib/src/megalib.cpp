// The RAID library over the machine's hardware description: one adapter a
// "raid.adapters" entry, in that order.
#include "megalib.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "win/fault.h"
#include "win/hardware.h"
#include "win/text.h"

namespace {

struct CommandLayout {
  std::int32_t code;
  const char* fault;
  std::size_t minimumReply;  // smaller replies cannot hold the layout
};
constexpr CommandLayout kCommands[] = {
    {MEGALIB_GET_EXTENDED_ADAPTER_INFO, kMegaLibFaultAdapterInfo, MEGALIB_FIRMWARE_AT},
    {MEGALIB_GET_DRIVER_VERSION_STRING, kMegaLibFaultDriverVersion, MEGALIB_DRIVER_AT + 1},
};

const CommandLayout* LayoutOf(std::int32_t command) {
  for (const CommandLayout& layout : kCommands)
    if (layout.code == command) return &layout;
  return nullptr;
}

// The text from `at` to the end of the reply: terminated when it is shorter
// than that room, cut at the reply's end otherwise.
void PutText(const std::u16string& text, unsigned char* reply, std::size_t at, std::size_t size) {
  // The description only holds texts of the ANSI code page.
  const std::string narrow = win::ToNarrow(text, win::CodePage::Ansi1252).value_or("");
  std::memcpy(reply + at, narrow.data(), std::min(narrow.size(), size - at));
}

std::int32_t Run(const CommandLayout& layout, std::int32_t adapter, std::size_t size,
                 unsigned char* reply) {
  win::HardwareDescription description;
  std::string error;
  if (!win::LoadHardwareDescription(&description, &error)) return MEGALIB_E_DESCRIPTION;
  const auto& adapters = description.raidAdapters;
  if (adapter < 0 || static_cast<std::size_t>(adapter) >= adapters.size())
    return MEGALIB_E_NO_ADAPTER;
  const win::HardwareRaidAdapter& a = adapters[static_cast<std::size_t>(adapter)];

  std::memset(reply, 0, size);
  if (layout.code == MEGALIB_GET_EXTENDED_ADAPTER_INFO) {
    const std::uint32_t id = a.card;
    std::memcpy(reply + MEGALIB_CARD_ID_AT, &id, sizeof id);
    PutText(a.firmware, reply, MEGALIB_FIRMWARE_AT, size);
  } else {
    PutText(a.driver, reply, MEGALIB_DRIVER_AT, size);
  }
  return 0;
}

}  // namespace

SV_API std::int32_t MegaLibCommand(std::int32_t command, std::int32_t adapter, std::int32_t,
                                   std::int32_t, std::int32_t replySize, void* reply) {
  const CommandLayout* layout = LayoutOf(command);
  if (layout == nullptr) return MEGALIB_E_BAD_COMMAND;
  if (auto code = win::fault::Check(layout->fault)) return static_cast<std::int32_t>(*code);
  if (reply == nullptr || replySize < 0 || static_cast<std::size_t>(replySize) < layout->minimumReply)
    return MEGALIB_E_BAD_REPLY;
  try {
    return Run(*layout, adapter, static_cast<std::size_t>(replySize),
               static_cast<unsigned char*>(reply));
  } catch (...) {  // nothing leaves a C entry
    return MEGALIB_E_DESCRIPTION;
  }
}

SV_API std::int32_t MegaLibAdapterCount() {
  try {
    win::HardwareDescription description;
    std::string error;
    if (!win::LoadHardwareDescription(&description, &error)) return 0;
    return static_cast<std::int32_t>(description.raidAdapters.size() & 0xFF);
  } catch (...) {
    return 0;
  }
}
