#include "image_cd_info.h"

#include <string_view>

#include "win/profile.h"

namespace vettora {
namespace {

// The dynamic linker finds a name by its GNU hash and then its bytes.
constexpr std::uint32_t GnuHash(std::string_view name) {
  std::uint32_t h = 5381;
  for (char c : name) h = h * 33 + static_cast<unsigned char>(c);
  return h;
}
static_assert(std::string_view(kGetSVCDInfoLinkName).size() ==
              std::string_view(kGetSVCDInfoExport).size());
static_assert(GnuHash(kGetSVCDInfoLinkName) == GnuHash(kGetSVCDInfoExport));

constexpr const char16_t* kImageCdFile = u"Z:\\SVCD.ini";
constexpr const char16_t* kSection = u"SVCDInfo";
constexpr const char16_t* kNoKey = u"No Key Found";

template <std::size_t N>
std::int32_t ReadKey(const char16_t* key, char16_t (&out)[N]) {
  const win::DWORD read =
      win::GetPrivateProfileStringW(kSection, key, kNoKey, out, N, kImageCdFile);
  return static_cast<std::int32_t>(read) + 1;
}

}  // namespace

std::int32_t ReadImageCdInfo(ImageCdInfo* info) {
  info->swVersionLength = ReadKey(u"SVSWVersion", info->swVersion);
  info->platformTypeLength = ReadKey(u"SVPlatformType", info->platformType);
  return 0;
}

}  // namespace vettora

// The export's C++ name is a link-time stand-in; the library leaves the link
// with the decorated name in its place.
SV_API std::int32_t WINAPI getSVCDInfo(ImageCdInfo* info) __asm__("_getSVCDInfn_v");
SV_API std::int32_t WINAPI getSVCDInfo(ImageCdInfo* info) { return vettora::ReadImageCdInfo(info); }
