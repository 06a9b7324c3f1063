// The telephony board check: the record getTelephonyboardsStatus fills from
// the hardware layer's board list and the rules of the server's model. The
// record crosses deliverables, so its layout is pinned field by field.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sv_export.h"

// A board's kind, from its description text.
enum BoardKind : std::int32_t {
  BOARD_KIND_UNKNOWN = 0,
  BOARD_KIND_TBX16_4 = 1,
  BOARD_KIND_TBX96 = 2,
  BOARD_KIND_T1 = 3,
  BOARD_KIND_QTB_KSP = 4,
  BOARD_KIND_SBC_2618K = 5,  // the 2618k single-board computer
};

struct TelephonyPciBoard {
  std::int32_t slot;    // PCI slot number
  std::int32_t kind;    // BoardKind
  std::int32_t family;  // the hardware layer's board family
  std::int32_t reserved;
  std::int16_t ok;  // 1 when the board meets the model's rule
  std::uint8_t pad18[2];
};
static_assert(offsetof(TelephonyPciBoard, slot) == 0);
static_assert(offsetof(TelephonyPciBoard, kind) == 4);
static_assert(offsetof(TelephonyPciBoard, family) == 8);
static_assert(offsetof(TelephonyPciBoard, reserved) == 12);
static_assert(offsetof(TelephonyPciBoard, ok) == 16);
static_assert(sizeof(TelephonyPciBoard) == 20);

struct TelephonyIsaBoard {
  std::int32_t reserved1;
  std::int32_t isT1;  // 1 for an ISA T1 board
  std::int32_t reserved2[2];
};
static_assert(offsetof(TelephonyIsaBoard, isT1) == 4);
static_assert(sizeof(TelephonyIsaBoard) == 16);

inline constexpr std::size_t kMaxPciBoards = 12;
inline constexpr std::size_t kMaxIsaBoards = 7;

// Flags are 1 when set, 0 otherwise.
struct TelephonyBoardsStatus {
  std::int32_t series;        // the PlatformSeries whose rules were applied
  std::int16_t tbx96NotOk;    // a TBX96 broke a rule
  std::int16_t t1NotOk;       // a T1 board broke a rule
  std::int16_t isaT1Present;  // an ISA T1 board was found
  std::int16_t tbx16Mixed;    // a TBX16-4 beside a TBX96, T1 or single-board computer
  std::int16_t reserved;
  std::int16_t tbx16NotOk;  // a TBX16-4 broke a rule
  std::int16_t qtbNotOk;    // a QTB KSP board where none is allowed
  std::uint8_t pad18[2];
  std::int32_t reportedCount;  // boards the hardware layer reported
  std::uint32_t isaCount;      // ISA boards entered
  std::uint32_t pciCount;      // PCI boards entered
  std::uint32_t tbx16Count;
  std::int32_t tbx96Count;
  std::int32_t t1Count;
  TelephonyPciBoard pciBoards[kMaxPciBoards];
  TelephonyIsaBoard isaBoards[kMaxIsaBoards];
};

#define SV_TBS_AT(field, offset) \
  static_assert(offsetof(TelephonyBoardsStatus, field) == (offset), #field)
SV_TBS_AT(series, 0);
SV_TBS_AT(tbx96NotOk, 4);
SV_TBS_AT(t1NotOk, 6);
SV_TBS_AT(isaT1Present, 8);
SV_TBS_AT(tbx16Mixed, 10);
SV_TBS_AT(reserved, 12);
SV_TBS_AT(tbx16NotOk, 14);
SV_TBS_AT(qtbNotOk, 16);
SV_TBS_AT(reportedCount, 20);
SV_TBS_AT(isaCount, 24);
SV_TBS_AT(pciCount, 28);
SV_TBS_AT(tbx16Count, 32);
SV_TBS_AT(tbx96Count, 36);
SV_TBS_AT(t1Count, 40);
SV_TBS_AT(pciBoards, 44);
SV_TBS_AT(isaBoards, 284);
#undef SV_TBS_AT
static_assert(sizeof(TelephonyBoardsStatus) == 396);
static_assert(alignof(TelephonyBoardsStatus) == 4);

// Lists the boards through the hardware layer and judges each PCI board by
// the rules of the model of the last getPlatformValidationStatus in this
// process. Answers 0 (rule violations are findings in the record), 10006
// (no platform check before, or a model without board rules) or 10030 (the
// board list unreadable, or more boards than the record holds).
SV_API std::int32_t WINAPI getTelephonyboardsStatus(TelephonyBoardsStatus* status);
using getTelephonyboardsStatus_fn = std::int32_t(WINAPI*)(TelephonyBoardsStatus*);
