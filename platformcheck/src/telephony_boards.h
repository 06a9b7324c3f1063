// The telephony board check behind getTelephonyboardsStatus: the board list
// (board_list.h) judged by the PCI rules of the model of the last platform
// check. ISA boards are entered but not judged.
#pragma once
#include <cstdint>

#include "vettora/telephony_boards.h"

namespace vettora {

// Every field and entry to 0.
void resetTelephonyBoardsStatus(TelephonyBoardsStatus& status);

// The validators of the models with board rules: each logs its name, then
// sets every PCI entry's `ok` and the not-ok flags its rules name. Always 0.
std::int32_t validate2618kTeleBoards(TelephonyBoardsStatus& status);
std::int32_t validate5318mTeleBoards(TelephonyBoardsStatus& status);
std::int32_t validate7392qdTeleBoards(TelephonyBoardsStatus& status);
std::int32_t validate7395xTeleBoards(TelephonyBoardsStatus& status);

}  // namespace vettora
