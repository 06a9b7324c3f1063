#include "steps/image_cd.h"

#include <cstdio>
#include <optional>
#include <string>

#include "win/files.h"
#include "win/profile.h"
#include "win/text.h"
#include "wizard.h"

namespace readystep {
namespace {

constexpr win::DWORD kValueRoom = 256;  // 255 characters and the terminator

// A value of section "Image", as 8-bit text; a missing key reads as empty.
std::string ImageValue(const std::string& iniPath, const char* key) {
  char value[kValueRoom] = {};
  win::GetPrivateProfileStringA("Image", key, "", value, kValueRoom, iniPath.c_str());
  return value;
}

// "<Drive letter>:\": three characters, the second ':' and the third '\'.
bool IsDriveText(const std::u16string& text) { return text.size() == 3 && text[1] == u':' && text[2] == u'\\'; }

bool CanBeOpened(const std::u16string& path) {
  std::FILE* file = win::OpenFileW(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

bool Matches(const std::string& platform, const std::string& connectivity, const WizardState& state) {
  if (win::ToWide(platform) != state.targetPlatformName) return false;
  if (platform != "7392qd") return true;
  return (connectivity == "T1" && state.targetConnectivity == u"SMDI T1") ||
         (connectivity == "QLK" && state.targetConnectivity == u"Proprietary CTI");
}

}  // namespace

bool CheckImageCd(Wizard& wizard, bool& mismatch) {
  mismatch = false;
  WizardState& state = wizard.State();
  const std::u16string drive = wizard.View().Text(Ctl::txtPType);
  if (!IsDriveText(drive)) {
    wizard.View().SetText(Ctl::lblPT_Result, u"Invalid input. Please use format <Drive letter>:\\");
    return false;
  }
  state.imageCdIniPath = drive + u"image.ini";
  // No CD, no file, or a drive letter no 8-bit path can name: the wrong CD.
  const std::optional<std::string> iniPath = win::ToNarrow(state.imageCdIniPath);
  if (!iniPath || !CanBeOpened(state.imageCdIniPath)) {
    mismatch = true;
    return false;
  }
  const std::string platform = ImageValue(*iniPath, "Platform");
  const std::string connectivity = ImageValue(*iniPath, "Connectivity");
  const bool match = Matches(platform, connectivity, state);
  mismatch = !match;
  return match;
}

}  // namespace readystep
