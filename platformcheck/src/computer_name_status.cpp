// checkComputerNameStatus: whether the database engine's names still carry
// the computer's name. After a rename of the computer they no longer do, and
// the wizard offers the resynchronisation.
#include "computer_name_status.h"

#include <vector>

#include "precheck_log.h"
#include "registry_reader.h"
#include "vettora/codes.h"
#include "vettora/precheck_exports.h"
#include "win/registry.h"

namespace vettora {
namespace {

// ReadComputerName reads the value "ComputerName" under this key.
constexpr const char16_t* kComputerNameKey =
    u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
// Capacities in bytes: 126 holds 63 UTF-16 units for name values, and 510 holds 255 for parameter
// strings. ReadText adds one unit for a terminator.
constexpr win::DWORD kNameBytes = 126;
constexpr win::DWORD kTextBytes = 510;

// How an item decides whether it is in sync; E is the engine name built by EngineName.
enum class Rule {
  kEquals,    // the value equals E
  kContains,  // the value contains E
  kKeyOpens,  // the key opens for reading
};

// One name of the engine's set. Its key is keyBase, then S when withService,
// then keyTail. Every line of the walk is severity I.
struct NameItem {
  Rule rule;
  const char16_t* keyBase;
  bool withService;
  const char16_t* keyTail;
  const char16_t* valueName;    // value items only
  win::DWORD bufferBytes;       // value items only
  const char16_t* readFailure;  // "%d": the reader's code
  const char16_t* valueLine;    // "%s": the value read
  const char16_t* inSync;
  const char16_t* outOfSync;
};

// Service items append S directly, which is why this base ends with a backslash.
constexpr const char16_t* kServices = u"SYSTEM\\CurrentControlSet\\Services\\";

// The set in the order it is checked; the first item out of sync ends the
// walk. These are the names the resynchronisation rewrites.
const NameItem kEngineNameSet[] = {
    {Rule::kEquals, u"SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database", false, u"",
     u"DatabaseName", kNameBytes,
     u"Unable to extract SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database DatabaseName, "
     u"return value = %d",
     u"SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database DatabaseName = %s",
     u"BackUpDataBaseName in sync with Computer Name.",
     u"BackUpDataBaseName out of sync with Computer Name."},
    {Rule::kEquals, u"SOFTWARE\\ODBC\\ODBC.INI\\vorn", false, u"", u"EngineName", kNameBytes,
     u"Unable to extract SOFTWARE\\ODBC\\ODBC.INI\\vorn EngineName, return value = %d",
     u"SOFTWARE\\ODBC\\ODBC.INI\\vorn EngineName = %s",
     u"VornEngineDataBaseName in sync with Computer Name.",
     u"VornEngineDataBaseName out of sync with Computer Name."},
    {Rule::kContains, u"SOFTWARE\\Orvane\\Database", false, u"", u"DBParameters", kTextBytes,
     u"Unable to extract SOFTWARE\\Orvane\\Database DBParameters, return value = %d",
     u"SOFTWARE\\Orvane\\Database DBParameter = %s", u"DBParameter in sync with Computer Name.",
     u"DBParameter out of sync with Computer Name."},
    {Rule::kKeyOpens, kServices, true, u"", nullptr, 0, nullptr, nullptr,
     u"SQLANYWHERE Service Name in sync with Computer Name",
     u"SQLANYWHERE Service Name out of sync with Computer Name"},
    {Rule::kContains, kServices, true, u"", u"DisplayName", kTextBytes,
     u"Unable to extract CurrentControlSet\\Services DisplayName, return value = %d",
     u"CurrentControlSet DisplayName = %s",
     u"CurrentControlSet DisplayName in sync with Computer Name.",
     u"CurrentControlSet DisplayName out of sync with Computer Name."},
    {Rule::kContains, kServices, true, u"\\Parameters", u"Parameters", kTextBytes,
     u"Unable to extract CurrentControlSet\\Parameters Parameters, return value = %d",
     u"CurrentControlSet\\Parameters Parameters = %s",
     u"CurrentControlSet Parameters in sync with Computer Name.",
     u"CurrentControlSet Parameters out of sync with Computer Name."},
    {Rule::kKeyOpens, u"SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\", true, u"",
     nullptr, 0, nullptr, nullptr,
     u"SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application in sync with Computer Name",
     u"SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application out of sync with Computer Name"},
    {Rule::kKeyOpens, u"SYSTEM\\CurrentControlSet\\Services\\vxsm\\SecondClass\\", true, u"",
     nullptr, 0, nullptr, nullptr,
     u"SYSTEM\\CurrentControlSet\\vxsm\\SecondClass in sync with Computer Name",
     u"SYSTEM\\CurrentControlSet\\Services\\vxsm\\SecondClass out of sync with Computer Name"},
    {Rule::kKeyOpens, u"SOFTWARE\\Orvane\\Base\\Shutdown\\", true, u"", nullptr, 0, nullptr,
     nullptr, u"SOFTWARE\\Orvane\\Base\\Shutdown in sync with Computer Name",
     u"SOFTWARE\\Orvane\\Base\\Shutdown out of sync with Computer Name"},
};

// A text value read into a buffer of `bytes`: up to its first NUL, or its
// whole data when it has none.
std::int32_t ReadText(const char16_t* keyPath, const char16_t* valueName, win::DWORD bytes,
                      std::u16string& text) {
  // The buffer gets one zeroed unit beyond bytes/2 and the reader is only offered bytes. So a
  // value filling the whole capacity still ends in NUL: 126 bytes give 64 units, of which at most
  // 63 are written.
  std::vector<char16_t> buffer(bytes / sizeof(char16_t) + 1, u'\0');
  win::DWORD type = 0;
  // On entry size is the capacity; on return it is the byte count written, which bounds the scan
  // below.
  win::DWORD size = bytes;
  const std::int32_t code = GetRegistryValue(keyPath, valueName, &type,
                                             reinterpret_cast<win::BYTE*>(buffer.data()), &size);
  if (code != PRECHECK_SUCCESS) return code;
  std::size_t length = 0;
  const std::size_t chars = size / sizeof(char16_t);
  while (length < chars && buffer[length] != u'\0') ++length;
  text.assign(buffer.data(), length);
  return PRECHECK_SUCCESS;
}

// The key is opened only to test it and is closed at once. Any failure to open counts as false,
// not only a missing key.
bool KeyOpens(const std::u16string& keyPath) {
  win::HKEY key = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, win::KEY_READ, &key) !=
      win::ERROR_SUCCESS)
    return false;
  win::RegCloseKey(key);
  return true;
}

// kUnreadable arises only for value items; key items are always either in or out of sync.
enum class Finding { kInSync, kOutOfSync, kUnreadable };

Finding CheckItem(const NameItem& item, const std::u16string& engine,
                  const std::u16string& service) {
  // Example: for computer "PC01" the Parameters item builds
  // SYSTEM\CurrentControlSet\Services\ASANYs_PC01_SQLANY\Parameters.
  std::u16string keyPath = item.keyBase;
  if (item.withService) keyPath += service;
  keyPath += item.keyTail;
  // Key items skip the value read, so they log neither readFailure nor valueLine.
  if (item.rule == Rule::kKeyOpens)
    return KeyOpens(keyPath) ? Finding::kInSync : Finding::kOutOfSync;

  std::u16string value;
  if (const std::int32_t code = ReadText(keyPath.c_str(), item.valueName, item.bufferBytes, value);
      code != PRECHECK_SUCCESS) {
    Log(kLogInfo, item.readFailure, static_cast<int>(code));
    return Finding::kUnreadable;
  }
  Log(kLogInfo, item.valueLine, value.c_str());
  // kEquals needs an exact, case-sensitive match with "PC01_SQLANY". kContains accepts that text
  // anywhere, so "x PC01_SQLANY y" is in sync.
  const bool inSync =
      item.rule == Rule::kEquals ? value == engine : value.find(engine) != std::u16string::npos;
  return inSync ? Finding::kInSync : Finding::kOutOfSync;
}

}  // namespace

std::int32_t ReadComputerName(std::u16string& name) {
  return ReadText(kComputerNameKey, u"ComputerName", kNameBytes, name);
}

// Example: "PC01" gives "PC01_SQLANY".
std::u16string EngineName(const std::u16string& computerName) { return computerName + u"_SQLANY"; }

// Example: "PC01" gives "ASANYs_PC01_SQLANY".
std::u16string EngineServiceName(const std::u16string& computerName) {
  return u"ASANYs_" + computerName + u"_SQLANY";
}

}  // namespace vettora

using namespace vettora;

// Answers PRECHECK_SUCCESS whether the names are in sync or not, and the flag carries that
// finding. Only unreadable names give an error code.
SV_API std::int32_t WINAPI checkComputerNameStatus(std::int16_t* outOfSync) {
  // The flag is cleared before anything is read, so every return leaves 0 unless an item is found
  // out of sync.
  Log(kLogInfo, u"Checking if System is in sync with ComputerName.");
  *outOfSync = 0;
  std::u16string computer;
  // An unreadable computer name ends the check before any item is examined.
  if (const std::int32_t code = ReadComputerName(computer); code != PRECHECK_SUCCESS) {
    Log(kLogInfo, u"Unable to extract computer name, return value = %d", static_cast<int>(code));
    return PRECHECK_COMPUTER_NAME_UNREADABLE;
  }
  Log(kLogInfo, u"Computer Name = %s", computer.c_str());
  const std::u16string engine = EngineName(computer);
  const std::u16string service = EngineServiceName(computer);

  // The walk stops at the first unreadable or out-of-sync item, and later items are not checked.
  // An unreadable item returns an error with the flag still 0, so it is not reported as out of
  // sync.
  for (const NameItem& item : kEngineNameSet) {
    switch (CheckItem(item, engine, service)) {
      case Finding::kUnreadable:
        return PRECHECK_DB_COMPUTER_NAME_UNREADABLE;
      case Finding::kOutOfSync:
        Log(kLogInfo, item.outOfSync);
        *outOfSync = 1;
        Log(kLogInfo, u"System is out of sync with ComputerName = %s.", computer.c_str());
        return PRECHECK_SUCCESS;
      case Finding::kInSync:
        Log(kLogInfo, item.inSync);
        break;
    }
  }
  // Reached only when all nine items were in sync.
  Log(kLogInfo, u"System is in sync with ComputerName = %s.", computer.c_str());
  return PRECHECK_SUCCESS;
}
