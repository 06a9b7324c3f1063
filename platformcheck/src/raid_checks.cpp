/*
 * Queries the RAID library for the installed adapters, picks the single RAID controller and
 * records its card type, firmware and driver text, then checks each item against its required
 * text. checkRaid drives the flow: GetLSIRAIDInformation fills the current texts, and with a
 * controller present the four item checks run in a fixed order. That order matters because the
 * firmware check reads the LSI 1600 flag the card check leaves in the module state, and the driver
 * check reads the release line the software step left there. Item results land in the record's ok
 * flags; in setup mode any failed item sets preventUpgrade.
 */
#include "raid_checks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "megalib.h"
#include "module_state.h"
#include "precheck_log.h"
#include "record_text.h"
#include "registry_reader.h"
#include "vettora/codes.h"
#include "win/text.h"

namespace vettora {

namespace {

// Decides how an adapter is counted; only kRaidController counts as the controller the step
// accepts.
enum class AdapterKind { kRaidController, kScsiHostAdapter, kUnknown };

struct CardType {
  std::uint32_t id;
  const char16_t* typeText;
  AdapterKind kind;
};
// Card ids as the adapter-info reply reports them; an id not listed maps to kUnknownCard.
constexpr CardType kCardTypes[] = {
    {1171, u"LSI 1600", AdapterKind::kRaidController},
    {1304, u"LSI 320-2", AdapterKind::kRaidController},
    {1312, u"LSI 320-1", AdapterKind::kRaidController},
    {13365, u"LSI U320", AdapterKind::kScsiHostAdapter},
};
// Returned by reference for unlisted ids, so the caller always gets a valid static entry with kind
// kUnknown.
constexpr CardType kUnknownCard = {0, u"Unknown", AdapterKind::kUnknown};

// The cards the step accepts, looked for in this order in the card type.
struct SupportedCard {
  const char16_t* typeText;
  bool lsi1600;
  const char16_t* okLine;
};
// Matched by substring against the stored card type, and the first match wins. Only the first row
// sets the LSI 1600 flag that selects kFirmwareLsi1600.
constexpr SupportedCard kSupportedCards[] = {
    {u"LSI 1600", true, u"LSI 1600 RAID card is OK."},
    {u"LSI 320-2", false, u"LSI 320-2 RAID card is OK."},
    {u"LSI 320-1", false, u"LSI 320-1 RAID card is OK."},
};

constexpr const char16_t* kFirmwareLsi1600 = u"111U";
constexpr const char16_t* kFirmwareOtherCards = u"1L37";
constexpr const char16_t* kDriverOldReleaseLine = u"4.10";
constexpr const char16_t* kDriver = u"6.45.2.32";
constexpr const char16_t* kPowerConsole = u"5.00i";

// The console's version: the first key, else the second.
constexpr const char16_t* kPowerConsoleKeys[] = {
    u"Software\\American Megatrends Inc.\\Power Console Plus Package\\Power Console "
    u"Plus\\MegaRAID Client",
    u"Software\\LSI Logic Corporation\\Power Console Plus Package\\Power Console Plus\\MegaRAID "
    u"Client",
};
// Byte size of the buffer the console version is read into, at most 64 UTF-16 units.
constexpr win::DWORD kPowerConsoleBytes = 128;

struct NonRaidLine {
  std::int32_t series;
  const char16_t* line;
};
// Only these series log a line when no controller is found; in the sequences, checkRaid runs only
// for these RAID models.
constexpr NonRaidLine kNonRaidLines[] = {
    {PLATFORM_SERIES_5318M, u"Non-RAID System, unsupported for 5318M"},
    {PLATFORM_SERIES_7392QD, u"Non-RAID System, unsupported for 7392qd"},
    {PLATFORM_SERIES_7395X, u"Non-RAID System, unsupported for 7395x"},
};

const CardType& CardTypeOf(std::uint32_t id) {
  for (const CardType& card : kCardTypes)
    if (card.id == id) return card;
  return kUnknownCard;
}

// An 8-bit text of a reply, from `at` to its NUL or to the end of the reply,
// in the system code page.
std::u16string ReplyText(const unsigned char* reply, std::size_t at, std::size_t size) {
  // `at` must not exceed `size`. strnlen bounds the scan by the bytes left, so an unterminated
  // text stops at the reply's end.
  const char* text = reinterpret_cast<const char*>(reply + at);
  return win::ToWide(std::string_view(text, strnlen(text, size - at)), win::CodePage::Ansi1252);
}

// The two commands the step sends, each with its reply size.
struct MegaCommand {
  std::int32_t code;
  std::size_t replySize;
  const char16_t* failureLine;  // "%d": the library's answer
};
constexpr MegaCommand kAdapterInfoCommand = {
    MEGALIB_GET_EXTENDED_ADAPTER_INFO, MEGALIB_ADAPTER_INFO_SIZE,
    u"MegaLibCommand(GET_EXTENDED_ADAPTER_INFO) failed with rc = %d"};
constexpr MegaCommand kDriverVersionCommand = {
    MEGALIB_GET_DRIVER_VERSION_STRING, MEGALIB_DRIVER_VERSION_SIZE,
    u"MegaLibCommand(GET_DRIVER_VERSION_STRING) failed with rc = %d"};

// Runs a command for one adapter into `reply` of the command's reply size;
// false after the command's failure line.
bool RunCommand(const MegaCommand& command, std::int32_t adapter, unsigned char* reply) {
  // The reply buffer must hold command.replySize bytes; a nonzero library answer is logged with
  // the command's own failure line.
  const std::int32_t rc = MegaLibCommand(command.code, adapter, 0, 0,
                                         static_cast<std::int32_t>(command.replySize), reply);
  if (rc == 0) return true;
  Log(kLogError, command.failureLine, rc);
  return false;
}

struct AdapterInfo {
  const CardType* card = &kUnknownCard;
  std::u16string firmware;
};

// 0 or 10017.
std::int32_t getLsiAdapterInfo(std::int32_t adapter, AdapterInfo* info) {
  unsigned char reply[MEGALIB_ADAPTER_INFO_SIZE] = {};
  if (!RunCommand(kAdapterInfoCommand, adapter, reply)) return PRECHECK_RAID_INFO_UNREADABLE;
  std::uint32_t id = 0;
  // Copied out with memcpy from its offset, so the reply needs no alignment.
  std::memcpy(&id, reply + MEGALIB_CARD_ID_AT, sizeof id);
  info->firmware = ReplyText(reply, MEGALIB_FIRMWARE_AT, sizeof reply);
  info->card = &CardTypeOf(id);
  // An unknown id is logged but still answers 0; the caller counts it as an unknown adapter.
  if (info->card->kind == AdapterKind::kUnknown)
    Log(kLogError, u"Extracted unknown RAID card type = %X", static_cast<unsigned>(id));
  return PRECHECK_SUCCESS;
}

// 0 or 10017.
std::int32_t getLsiDriverVersion(std::int32_t adapter, std::u16string* driver) {
  unsigned char reply[MEGALIB_DRIVER_VERSION_SIZE] = {};
  if (!RunCommand(kDriverVersionCommand, adapter, reply)) return PRECHECK_RAID_INFO_UNREADABLE;
  *driver = ReplyText(reply, MEGALIB_DRIVER_AT, sizeof reply);
  return PRECHECK_SUCCESS;
}

// An item is ok when its current text contains the required one.
template <std::size_t N>
void CheckContains(char16_t (&requiredField)[N], const char16_t (&currentField)[N],
                   std::int16_t& ok, const char16_t* required, const char16_t* okLine,
                   const char16_t* failLine) {
  // The required text is stored whether the item passes or not.
  SetTerminatedRecordText(requiredField, required);
  const std::u16string current = RecordText(currentField);
  if (current.find(required) != std::u16string::npos) {
    ok = 1;
    Log(kLogInfo, okLine, current.c_str());
  } else {
    ok = 0;
    Log(kLogError, failLine, current.c_str());
  }
}

// The console's "Version" as text, up to its NUL.
std::u16string ConsoleText(const win::BYTE* data, win::DWORD size) {
  // An odd byte count drops the last byte. With no NUL in the data, find yields npos and min keeps
  // the whole text.
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
  text.resize(std::min(text.size(), text.find(u'\0')));
  return text;
}

}  // namespace

// Leaves preventUpgrade alone, so the no-controller model is not blocked by RAID items.
std::int32_t presetNoRaid(PlatformCheckResult& record) {
  record.raidPresent = 0;
  record.raidCardOk = 1;
  record.raidFirmwareOk = 1;
  record.raidDriverOk = 1;
  record.powerConsoleOk = 1;
  return PRECHECK_SUCCESS;
}

std::int32_t GetLSIRAIDInformation(PlatformCheckResult& record) {
  // Only the low 8 bits of the count are used, so the loop covers at most 255 adapters.
  const std::int32_t adapters = MegaLibAdapterCount() & 0xFF;
  // No adapter at all is not an error here: raidPresent keeps its reset value 0 and checkRaid
  // takes the non-RAID path.
  if (adapters == 0) {
    Log(kLogError, u"No LSI RAID controller detected.");
    return PRECHECK_SUCCESS;
  }
  int controllers = 0, hostAdapters = 0, unknown = 0;
  std::int32_t controller = 0;
  // Every adapter is queried and classified, and one failed query ends the whole step. controller
  // keeps the index of the last RAID controller, which is the only one once the count check
  // passes.
  for (std::int32_t i = 0; i < adapters; ++i) {
    AdapterInfo info;
    if (getLsiAdapterInfo(i, &info) != PRECHECK_SUCCESS) {
      Log(kLogError, u"Unable to extract LSI adapter information.");
      return PRECHECK_RAID_INFO_UNREADABLE;
    }
    Log(kLogInfo, u"Detected LSI card of type = %s", info.card->typeText);
    switch (info.card->kind) {
      case AdapterKind::kRaidController:
        ++controllers;
        controller = i;
        record.raidPresent = 1;
        break;
      case AdapterKind::kScsiHostAdapter:
        ++hostAdapters;
        break;
      case AdapterKind::kUnknown:
        ++unknown;
        break;
    }
  }
  Log(kLogInfo, u"Found %d LSI Adapters.", adapters);
  Log(kLogInfo, u"Found %d LSI RAID Controllers.", controllers);
  Log(kLogInfo, u"Found %d LSI SCSI Host Adapter.", hostAdapters);
  Log(kLogInfo, u"Found %d Unknown LSI Adapters.", unknown);
  // Zero controllers fail here too; for example, a lone SCSI host adapter gives controllers 0 and
  // answers PRECHECK_RAID_INFO_UNREADABLE.
  if (controllers != 1) {
    Log(kLogError, u"Unsupported configuration. Detected %d LSI RAID controllers, only support one.",
        controllers);
    return PRECHECK_RAID_INFO_UNREADABLE;
  }
  // A 7395x may carry further adapters beside its controller.
  if (adapters >= 2 && record.series != PLATFORM_SERIES_7395X) {
    Log(kLogError, u"Unsupported configuration. Detected %d LSI Adapters, only support one.",
        adapters);
    return PRECHECK_RAID_INFO_UNREADABLE;
  }

  std::int32_t result = PRECHECK_SUCCESS;
  AdapterInfo info;
  // The controller is queried again for its texts; a failure here is remembered, but the driver
  // version is still read.
  if (getLsiAdapterInfo(controller, &info) != PRECHECK_SUCCESS) {
    Log(kLogError, u"Unable to extract LSI RAID card information.");
    result = PRECHECK_RAID_INFO_UNREADABLE;
  } else {
    SetTerminatedRecordText(record.raidCardType, info.card->typeText);
    Log(kLogInfo, u"LSI RAID card type = %s", info.card->typeText);
    SetTerminatedRecordText(record.raidFirmwareCurrent, info.firmware);
    Log(kLogInfo, u"LSI RAID firmware version = %s", RecordText(record.raidFirmwareCurrent).c_str());
  }
  std::u16string driver;
  // Read even when the card query failed, so a failing run may still leave the driver text filled.
  if (getLsiDriverVersion(controller, &driver) != PRECHECK_SUCCESS) {
    Log(kLogError, u"Unable to extract LSI RAID driver version.");
    result = PRECHECK_RAID_INFO_UNREADABLE;
  } else {
    SetTerminatedRecordText(record.raidDriverCurrent, driver);
    Log(kLogInfo, u"LSI RAID driver version = %s", RecordText(record.raidDriverCurrent).c_str());
  }
  return result;
}

std::int32_t checkRaidCard(PlatformCheckResult& record) {
  // An unmatched type clears raidCardOk but still answers 0, so the remaining item checks run.
  const std::u16string type = RecordText(record.raidCardType);
  for (const SupportedCard& card : kSupportedCards) {
    if (type.find(card.typeText) == std::u16string::npos) continue;
    record.raidCardOk = 1;
    // The firmware check that follows reads this flag, so the card check must run first.
    State().lsi1600Card = card.lsi1600 ? 1 : 0;
    Log(kLogInfo, card.okLine);
    return PRECHECK_SUCCESS;
  }
  Log(kLogError, u"Unknown RAID Card Type = %s", type.c_str());
  record.raidCardOk = 0;
  return PRECHECK_SUCCESS;
}

std::int32_t checkRaidFirmware(PlatformCheckResult& record) {
  CheckContains(record.raidFirmwareRequired, record.raidFirmwareCurrent, record.raidFirmwareOk,
                State().lsi1600Card == 1 ? kFirmwareLsi1600 : kFirmwareOtherCards,
                u"RAID firmware version %s is OK.", u"Unsupported RAID Firmware version = %s");
  return PRECHECK_SUCCESS;
}

std::int32_t checkRaidDriver(PlatformCheckResult& record) {
  // oldReleaseLine is set by the software step, which every RAID sequence runs first; a nonzero
  // value selects kDriverOldReleaseLine.
  CheckContains(record.raidDriverRequired, record.raidDriverCurrent, record.raidDriverOk,
                State().oldReleaseLine != 0 ? kDriverOldReleaseLine : kDriver,
                u"RAID driver version %s is OK.", u"Unsupported RAID Driver version = %s");
  return PRECHECK_SUCCESS;
}

std::int32_t checkPowerConsole(PlatformCheckResult& record) {
  std::int32_t rc = PRECHECK_SUCCESS;
  // The second key is tried only when the first cannot be read. rc keeps the last attempt's code,
  // so when both fail the second key's code is returned.
  for (const char16_t* key : kPowerConsoleKeys) {
    win::BYTE data[kPowerConsoleBytes];
    win::DWORD size = sizeof data;
    win::DWORD type = 0;
    rc = GetRegistryValue(key, u"Version", &type, data, &size);
    if (rc != PRECHECK_SUCCESS) continue;
    // size is the byte count the registry reader returned, at most kPowerConsoleBytes.
    SetTerminatedRecordText(record.powerConsoleCurrent, ConsoleText(data, size));
    break;
  }
  if (rc != PRECHECK_SUCCESS) return rc;
  CheckContains(record.powerConsoleRequired, record.powerConsoleCurrent, record.powerConsoleOk,
                kPowerConsole, u"RAID Power Console version %s is OK.",
                u"Unsupported RAID Power Console version = %s");
  return PRECHECK_SUCCESS;
}

std::int32_t checkRaid(PlatformCheckResult& record) {
  if (std::int32_t rc = GetLSIRAIDInformation(record); rc != PRECHECK_SUCCESS) {
    Log(kLogError, u"GetLSIRAIDInformation() failed. rc = %d", rc);
    return PRECHECK_RAID_INFO_UNREADABLE;
  }
  // Each check answers 0 except the console check, whose registry code ends the step before the
  // setup-mode test.
  if (record.raidPresent == 1) {
    for (auto check : {checkRaidCard, checkRaidFirmware, checkRaidDriver, checkPowerConsole})
      if (std::int32_t rc = check(record); rc != PRECHECK_SUCCESS) return rc;
  } else {
    for (const NonRaidLine& model : kNonRaidLines)
      if (model.series == record.series) Log(kLogError, model.line);
    // The firmware, driver and console flags keep their reset value 0, so in setup mode the
    // upgrade is blocked as well.
    record.raidCardOk = 0;
  }
  // Outside setup mode a failed item only clears its flag; in setup mode any one of the four
  // blocks the upgrade.
  if (State().setupWizardMode != 0 &&
      (record.raidCardOk == 0 || record.raidFirmwareOk == 0 || record.raidDriverOk == 0 ||
       record.powerConsoleOk == 0))
    record.preventUpgrade = 1;
  return PRECHECK_SUCCESS;
}

}  // namespace vettora
