// What the software step asks of the inventory: the version of the product's
// own component (invenkit) and the service update installed against that
// version (requisor's "patched by" relations). Both only log their failures;
// the step goes on with a fallback version or an empty SU text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vettora {

// The product's component: the one whose product name is this (compared
// without regard to case), as the dependency engine is asked for it.
inline constexpr const char16_t* kProductName = u"Sonavault Server";
inline constexpr const char16_t* kProductManufacturer = u"Orvane Networks";

// The installed SU text holds at most this many characters.
inline constexpr std::size_t kSuTextMax = 63;

// The three-group version of the product's component; the last one met when
// there are several. 1 found, 0 not found (version empty).
int getDmiProductVersion(std::u16string& version);

// The SU text of the last installed patch of the product at that version
// whose name holds "SU" (from its first "SV" on, cut to kSuTextMax); empty
// when none. 0, or PRECHECK_DMI_SW_INFO_UNREADABLE when the dependency engine
// or the product's component cannot be had.
std::int32_t getInstalledSuText(std::u16string version, std::u16string& suText);

}  // namespace vettora
