// KORD file cabinets: a cabinet path such as "_F100\greetings\site1" made
// level by level through the OS-abstraction library, on listed volumes only.
#include <cstdio>
#include <cstring>
#include <string>

#include "hardware_layer.h"
#include "kitwright/platform.h"
#include "kitwright_log.h"
#include "riviz.h"
#include "win/loader.h"
#include "win/text.h"

namespace kitwright {
namespace {

// Pairs a kind name a caller may pass with the number written into the new cabinet's attribute
// bits.
struct CabinetKind {
  const char* text;
  std::uint32_t number;
};
constexpr CabinetKind kKinds[] = {
    {"MIN", 1000}, {"ZELK2", 1020}, {"ZELK1", 1021}, {"FULL", 1022}, {"CORE", 1023},
};
// Used for a null kind and for any unmatched name; it equals the number of CORE.
constexpr std::uint32_t kDefaultKind = 1023;
constexpr std::uint32_t kCabinetOpenAccess = 0x80000000u;

// Matches exactly and case-sensitively: "ZELK1" gives 1021, while "zelk1" finds no entry and falls
// to 1023.
std::uint32_t KindNumber(const char* kind) {
  if (!kind) return kDefaultKind;
  for (const auto& k : kKinds)
    if (std::strcmp(kind, k.text) == 0) return k.number;
  return kDefaultKind;
}

// Keeps riviz.dll loaded while the object lives and frees it once when destroyed; copying is
// deleted so the module is never freed twice.
class OsLayer {
 public:
  OsLayer() : module_(win::LoadLibraryW(u"riviz.dll")) {}
  ~OsLayer() {
    if (module_) win::FreeLibrary(module_);
  }
  OsLayer(const OsLayer&) = delete;
  OsLayer& operator=(const OsLayer&) = delete;
  bool loaded() const { return module_ != nullptr; }
  win::FARPROC Get(const char* name) const { return win::GetProcAddress(module_, name); }

 private:
  win::HMODULE module_;
};

// Builds one level under its parent cabinet: 1, or 0 after logging.
int BuildMMDir(const std::string& parent, const std::string& level, std::uint32_t kind) {
  LogFormatA(INSTALL_LOG_INFO, "Entering BuildMMDIR: szMainDir = %s, szSubDir = %s.",
             parent.c_str(), level.c_str());
  // Loaded anew for each level, so every entry and nil record below is used only within this call.
  OsLayer riviz;
  if (!riviz.loaded()) {
    LogLineA(INSTALL_LOG_ERROR, "Cannot load riviz.dll library.");
    return 0;
  }
  const std::string missing = "BuildMMDir cannot find function/constant in riviz.dll:";
  // A missing entry is logged and yields 0 through the comma expression, before any cabinet is
  // touched.
  auto toFid = reinterpret_cast<RIviz_UtilStrToFIDProc>(riviz.Get("RIviz_UtilStrToFID"));
  if (!toFid) return LogLineA(INSTALL_LOG_ERROR, missing + " RIviz_UtilStrToFID."), 0;
  auto open = reinterpret_cast<RIviz_FileCabinetOpenProc>(riviz.Get("RIviz_FileCabinetOpen"));
  if (!open) return LogLineA(INSTALL_LOG_ERROR, missing + " RIviz_FileCabinetOpen."), 0;
  auto create = reinterpret_cast<RIviz_FileCabinetCreateProc>(riviz.Get("RIviz_FileCabinetCreate"));
  if (!create) return LogLineA(INSTALL_LOG_ERROR, missing + " RIviz_FileCabinetCreate."), 0;
  auto close = reinterpret_cast<RIviz_FileCabinetCloseProc>(riviz.Get("RIviz_FileCabinetClose"));
  if (!close) return LogLineA(INSTALL_LOG_ERROR, missing + " RIviz_FileCabinetClose."), 0;
  // These three are exported data, not functions: records that are copied into the calls below.
  auto nilFid = reinterpret_cast<const RIVIZ_FID*>(riviz.Get("RIviz_NilFID"));
  auto nilInfo = reinterpret_cast<const RIVIZ_FILE_INFO*>(riviz.Get("RIviz_NilFileInfo"));
  auto nilClient = reinterpret_cast<const RIVIZ_CLIENT_ID*>(riviz.Get("RIviz_NilClientID"));
  if (!nilFid || !nilInfo || !nilClient) {
    LogLineA(INSTALL_LOG_ERROR,
             missing + " one or more of RIviz_NilFID, RIviz_NilFileInfo or RIviz_NilClientID.");
    return 0;
  }

  // "_F100\greetings" + "site1" -> "\100\greetings\site1"
  std::u16string fidPath = win::ToWide(std::string("\\").append(parent, 2).append("\\").append(level));
  RIVIZ_FID fid{};
  // An answer of 0 for the full path ends the level with success before any cabinet is opened, so
  // a path that already converts to a file ID is not created again.
  if (toFid(fidPath.c_str(), *nilFid, &fid) == 0) return 1;

  std::u16string parentPath = win::ToWide(parent);
  RIVIZ_HCABINET cabinet = nullptr;
  // The parent is opened by its own path, with the "_F" prefix kept, unlike the converted path
  // above.
  std::uint32_t rc = open(parentPath.c_str(), kCabinetOpenAccess, 0, *nilClient, &cabinet);
  LogFormatA(INSTALL_LOG_INFO, "BuildMMDir: RIviz_FileCabinetopen returned %lu.",
             static_cast<unsigned long>(rc));
  if (rc != 0) {
    close(&cabinet, 0);
    LogFormatA(INSTALL_LOG_ERROR, "Cannot create cabinet. KORD-specific error %lu.",
               static_cast<unsigned long>(rc));
    return 0;
  }

  // Starting from the nil record keeps every field not set here at its nil value; of the
  // attributes only the bits in RIVIZ_KIND_MASK take the kind.
  RIVIZ_FILE_INFO info = *nilInfo;
  info.dwInfoType = RIVIZ_FILE_INFO_CABINET;
  info.dwAttributes = (info.dwAttributes & ~RIVIZ_KIND_MASK) | (kind & RIVIZ_KIND_MASK);
  std::u16string name = win::ToWide(level);
  // The strict test leaves room for the terminator, which the copy includes.
  if (name.size() < std::size(info.szName)) {
    std::memcpy(info.szName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    rc = create(&cabinet, 0, *nilClient, &info);
  } else {
    rc = RIVIZ_E_BAD_NAME;  // the record cannot hold the name; it is not cut short
  }
  LogFormatA(INSTALL_LOG_INFO, "BuildMMDir: RIviz_FileCabinetCreate returned %lu ",
             static_cast<unsigned long>(rc));
  if (rc != 0) {
    close(&cabinet, 0);
    LogFormatA(INSTALL_LOG_ERROR, "Cannot create cabinet. KORD-specific error %lu",
               static_cast<unsigned long>(rc));
    return 0;
  }
  // A failed close still fails the level, even though the cabinet was created.
  rc = close(&cabinet, 0);
  if (rc != 0) {
    LogFormatA(INSTALL_LOG_ERROR, "Cannot close cabinet. KORD-specific error %lu",
               static_cast<unsigned long>(rc));
    return 0;
  }
  return 1;
}

// Builds every level of the path below its volume: 1, or 0 after logging.
int BuildRUMADir(const std::string& path, std::uint32_t kind) {
  // Splits at the first backslash: "_F100\greetings\site1" makes "greetings" under "_F100", then
  // "site1" under "_F100\greetings"; the first failing level stops the loop and later levels are
  // not tried.
  LogFormatA(INSTALL_LOG_INFO, "Entering function BuildRUMADir to create KORD cabinet \"%s\".",
             path.c_str());
  auto slash = path.find('\\');
  std::string parent = path.substr(0, slash);
  std::string rest = path.substr(slash + 1);
  while (!rest.empty()) {
    auto next = rest.find('\\');
    std::string level = rest.substr(0, next);
    int result = BuildMMDir(parent, level, kind);
    if (result == 0) {
      LogFormatA(INSTALL_LOG_ERROR, "Cannot create cabinet \"%s\". KORD-specific error %lu",
                 path.c_str(), static_cast<unsigned long>(result));
      return result;
    }
    parent += "\\" + level;
    // A level with no backslash after it is the last, and a trailing backslash leaves an empty
    // rest; either way the loop ends.
    rest = next == std::string::npos ? std::string() : rest.substr(next + 1);
  }
  LogFormatA(INSTALL_LOG_INFO, "Cabinet \"%s\" has been successfully created.", path.c_str());
  return 1;
}

}  // namespace
}  // namespace kitwright

using namespace kitwright;

// Answers 1 when the cabinet is made or its volume is unlisted, and 0 on a null path, no volume
// table, no backslash, or a failed level.
SV_API int CDECL_CALL QMSI_CreateKORDCabinetA(const char* cabinetPath, const char* kind) {
  if (!cabinetPath) {
    LogLineA(INSTALL_LOG_ERROR, "CreateKORDCabinet: Cabinet name is blank.");
    return 0;
  }
  if (kind)
    LogFormatA(INSTALL_LOG_INFO,
               "Entering CreateKORDCabinet for cabinet name \"%s\" and cabinet type \"%s\".",
               cabinetPath, kind);
  else
    LogFormatA(INSTALL_LOG_INFO,
               "Entering CreateKORDCabinet for cabinet name \"%s\" and cabinet type CORE.",
               cabinetPath);

  VUZOR_VOLUME_TABLE table;
  if (!GetVolumeTable(&table)) {
    LogFormatA(INSTALL_LOG_ERROR,
               "CreateKORDCabinet: Could not successfully obtain volume info from HAL for cabinet "
               "name \"%s\" and cabinet type \"%s\".",
               cabinetPath, kind ? kind : "CORE");
    return 0;
  }
  const std::string path = cabinetPath;
  auto slash = path.find('\\');
  if (slash == std::string::npos) {
    LogLineA(INSTALL_LOG_ERROR,
             "Cabinet name is not of the _F1xx\\ format and can not be interpreted.");
    return 0;
  }
  const std::string volume = path.substr(0, slash);
  // The count is capped at the 15 entries the table holds, so a larger dwCount cannot read past
  // it.
  const std::uint32_t count = std::min<std::uint32_t>(table.dwCount, VUZOR_MAX_VOLUMES);
  bool listed = false;
  for (std::uint32_t i = 0; i < count && !listed; ++i)
    listed = volume == "_F" + std::to_string(table.entries[i].wVolumeNumber);
  // An unlisted volume is not an error: nothing is made and the call answers 1.
  if (!listed) {
    LogFormatA(INSTALL_LOG_INFO, "HAL spec for volume %s not found; Volume creation skipped.",
               volume.c_str());
    return 1;
  }
  LogFormatA(INSTALL_LOG_INFO, "HAL spec for volume %s found; Volume will be created.",
             volume.c_str());
  return BuildRUMADir(path, KindNumber(kind));
}
