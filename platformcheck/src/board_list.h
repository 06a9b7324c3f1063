// The telephony boards as the hardware layer lists them ("vuzor.dll",
// loaded, used and freed within one call), entered into the board record:
// PCI boards with their slot, family and kind, ISA boards with their T1 mark,
// and the counts the model rules need.
#pragma once
#include <cstdint>
#include <string_view>

#include "vettora/telephony_boards.h"

namespace vettora {

// The kind of a board by its description (first match wins, case-sensitive).
BoardKind BoardKindOf(std::u16string_view description);

// Fills `reportedCount`, the counts, the entries and `isaT1Present` and
// `tbx16Mixed`. Answers 0, 1 when the hardware layer failed (logged), or
// PRECHECK_TOO_MANY_BOARDS when more PCI or ISA boards are reported than
// the record holds (those before stay entered).
std::int32_t getBoardInfoFromHal(TelephonyBoardsStatus& status);

}  // namespace vettora
