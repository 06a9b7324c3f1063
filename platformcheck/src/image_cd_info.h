// The image CD's identification file "Z:\SVCD.ini", behind the export
// "_getSVCDInfo@4".
#pragma once
#include <cstdint>

#include "vettora/precheck_exports.h"

namespace vettora {

// Section "SVCDInfo": "SVSWVersion" and "SVPlatformType", each into 24
// characters with the default "No Key Found". Always answers 0.
std::int32_t ReadImageCdInfo(ImageCdInfo* info);

// The name the export is linked under: as long as "_getSVCDInfo@4" and of
// the same GNU hash, so that after the link only its bytes in the dynamic
// string table change (see platformcheck/buildtool).
inline constexpr char kGetSVCDInfoLinkName[] = "_getSVCDInfn_v";

}  // namespace vettora
