/*
 * Judges each PCI telephony board in the board list against per-model slot rules and writes the
 * verdicts into the caller's status record. getTelephonyboardsStatus zeroes the record, fills it
 * through getBoardInfoFromHal, takes the platform series from module state, and runs the matching
 * entry of kValidators. Each validator calls Validate, which looks up each board's rule by kind,
 * first in the model's own table and then in an optional shared table. Judge then sets the board's
 * ok, may raise one not-ok flag of the record, and logs a line. A kind that neither table names is
 * logged as an unknown type and marked not ok.
 */
#include "telephony_boards.h"

#include <cstring>
#include <initializer_list>
#include <span>

#include "board_list.h"
#include "module_state.h"
#include "precheck_log.h"
#include "vettora/codes.h"
#include "vettora/platform_check.h"

namespace vettora {

namespace {

using Flag = std::int16_t TelephonyBoardsStatus::*;

// Builds a bit mask with bit n set for each slot n. For example, Slots({11, 12}) is
// (1<<11)|(1<<12) = 0x1800. Slots must stay below 32 for the shift to be defined, and the tables
// use only 1 to 17.
constexpr std::uint32_t Slots(std::initializer_list<int> slots) {
  std::uint32_t mask = 0;
  for (int slot : slots) mask |= 1u << slot;
  return mask;
}

// Where a kind of board may sit on a model, and what a board elsewhere sets.
struct SlotRule {
  BoardKind kind;
  std::uint32_t slots;        // allowed slots; 0: allowed nowhere
  // This pointer to a member lets one rule set whichever flag field of the record its kind owns,
  // through status.*flag.
  Flag flag;                  // set for a board not allowed; null: none
  LogSeverity notOkSeverity;  // of notOkLine
  const char16_t* okLine;     // "%d": the slot
  const char16_t* notOkLine;  // "%d": the slot; null: the unknown-type line
  // 7392qd's TBX16-4: besides its slots, at most two such boards and none
  // of another kind beside them.
  bool pairedAndUnmixed = false;
};

// clang-format off
constexpr SlotRule k2618kRules[] = {
  {BOARD_KIND_SBC_2618K, Slots({1}), nullptr, kLogError, u"SBC2618k in slot %d is OK.", nullptr},
};
// 5318m allows a TBX96 only in slot 4. Other kinds fall through to the shared table, whose slots
// of 0 fail in every slot. An SBC2618k is in neither table, so on 5318m it goes to
// JudgeUnknownType.
constexpr SlotRule k5318mRules[] = {
  {BOARD_KIND_TBX96, Slots({4}), &TelephonyBoardsStatus::tbx96NotOk, kLogError,
   u"TBX96 in slot %d is OK.", u"TBX96 in slot %d is not OK."},
};
// What 2618k and 5318m say of every other known kind.
constexpr SlotRule kNotAllowedOn2618kOr5318m[] = {
  {BOARD_KIND_TBX16_4, 0, &TelephonyBoardsStatus::tbx16NotOk, kLogError, nullptr,
   u"TBX16-4 in slot %d is not OK."},
  {BOARD_KIND_TBX96, 0, &TelephonyBoardsStatus::tbx96NotOk, kLogError, nullptr,
   u"TBX96 in slot %d is not OK."},
  {BOARD_KIND_T1, 0, &TelephonyBoardsStatus::t1NotOk, kLogError, nullptr,
   u"T1 PCI in slot %d is not OK."},
  {BOARD_KIND_QTB_KSP, 0, &TelephonyBoardsStatus::qtbNotOk, kLogError, nullptr,
   u"QTB KSP in slot %d is not OK."},
};
// A misplaced TBX16-4 here raises no flag. Only the count test in Judge sets tbx16NotOk. The SBC
// and BOARD_KIND_UNKNOWN rows mark the board and log it but raise no record flag.
constexpr SlotRule k7392qdRules[] = {
  {BOARD_KIND_TBX16_4, Slots({11, 12}), nullptr, kLogError,
   u"TBX16-4 in slot %d is OK.", u"TBX16-4 in slot %d is Not OK.", true},
  {BOARD_KIND_TBX96, Slots({11, 14, 17}), &TelephonyBoardsStatus::tbx96NotOk, kLogError,
   u"TBX96 in slot %d is OK.", u"TBX96 in slot %d is Not OK."},
  {BOARD_KIND_T1, Slots({12, 13, 15, 16}), &TelephonyBoardsStatus::t1NotOk, kLogError,
   u"T1 in slot %d is OK.", u"T1 in slot %d is Not OK."},
  {BOARD_KIND_QTB_KSP, 0, &TelephonyBoardsStatus::qtbNotOk, kLogError, nullptr,
   u"QTB KSP in slot %d is Not OK."},
  {BOARD_KIND_SBC_2618K, 0, nullptr, kLogError, nullptr, u"Sbc2618k in slot %d is Not OK."},
  {BOARD_KIND_UNKNOWN, 0, nullptr, kLogError, nullptr, u"Unknown PCI board type in slot = %d."},
};
// On 7395x a TBX16-4 fails in every slot and sets tbx16NotOk, yet it is logged only at info
// severity. A TBX96 passes only in slots 1, 2 or 3.
constexpr SlotRule k7395xRules[] = {
  {BOARD_KIND_TBX16_4, 0, &TelephonyBoardsStatus::tbx16NotOk, kLogInfo, nullptr,
   u"TBX16-4 in slot %d is Not OK."},
  {BOARD_KIND_TBX96, Slots({1, 2, 3}), &TelephonyBoardsStatus::tbx96NotOk, kLogError,
   u"TBX96 in slot %d is OK.", u"TBX96 in slot %d is Not OK."},
  {BOARD_KIND_T1, 0, &TelephonyBoardsStatus::t1NotOk, kLogError, nullptr,
   u"T1 in slot %d is Not OK."},
  {BOARD_KIND_QTB_KSP, 0, &TelephonyBoardsStatus::qtbNotOk, kLogError, nullptr,
   u"QTB KSP in slot %d is Not OK."},
  {BOARD_KIND_SBC_2618K, 0, nullptr, kLogError, nullptr, u"Sbc2618k in slot %d is Not OK."},
  {BOARD_KIND_UNKNOWN, 0, nullptr, kLogError, nullptr, u"Unknown PCI board type in slot = %d."},
};
// clang-format on

bool InSlots(std::uint32_t slots, std::int32_t slot) {
  // A negative slot, or one of 32 or more, counts as not allowed instead of shifting out of range.
  // For example, slot 14 against Slots({11, 14, 17}) tests bit 14, which is set.
  return slot >= 0 && slot < 32 && ((slots >> slot) & 1u) != 0;
}

// A board of a kind no rule names, on 2618k and 5318m.
void JudgeUnknownType(TelephonyPciBoard& board) {
  // The line carries the raw kind number, since no rule describes the kind.
  board.ok = 0;
  Log(kLogError, u"Unknown PCI board type %d in slot = %d.", board.kind, board.slot);
}

// Judge only ever sets flags to 1 and never clears them, so the record must start zeroed.
void Judge(TelephonyBoardsStatus& status, TelephonyPciBoard& board, const SlotRule& rule) {
  bool allowed = InSlots(rule.slots, board.slot);
  // tbx16Count and tbx16Mixed are read from the record as the board list left them. They are not
  // counted here.
  if (rule.pairedAndUnmixed) {
    // With three or more TBX16-4 boards, every one of them fails and the flag is raised. A mixed
    // set fails the board but raises no flag.
    if (status.tbx16Count >= 3) {
      status.tbx16NotOk = 1;
      allowed = false;
    } else if (status.tbx16Mixed != 0) {
      allowed = false;
    }
  }
  // Rules whose slots are 0 never get here, because InSlots is always false for them.
  if (allowed) {
    board.ok = 1;
    Log(kLogInfo, rule.okLine, board.slot);
    return;
  }
  // Only the 2618k SBC row has no notOkLine. An SBC2618k outside slot 1 is therefore logged as an
  // unknown type rather than with a not-ok line.
  if (rule.notOkLine == nullptr) return JudgeUnknownType(board);
  board.ok = 0;
  // With a null flag the board fails but the record's flags stay as they were.
  if (rule.flag != nullptr) status.*rule.flag = 1;
  Log(rule.notOkSeverity, rule.notOkLine, board.slot);
}

// Takes the first match in table order, so a kind listed twice only ever uses its first row.
// Returns null when no row names the kind.
const SlotRule* RuleOf(std::int32_t kind, std::span<const SlotRule> rules) {
  for (const SlotRule& rule : rules)
    if (rule.kind == kind) return &rule;
  return nullptr;
}

// Each PCI board by the first rule of its kind in `rules`, then in `others`.
std::int32_t Validate(TelephonyBoardsStatus& status, const char16_t* name,
                      std::span<const SlotRule> rules, std::span<const SlotRule> others = {}) {
  Log(kLogInfo, name);
  // Only the pciCount PCI entries are visited. ISA entries keep the zeroes from the reset.
  for (std::uint32_t i = 0; i < status.pciCount; ++i) {
    TelephonyPciBoard& board = status.pciBoards[i];
    const SlotRule* rule = RuleOf(board.kind, rules);
    // The shared table is consulted only when the model's own table has no row for the kind, so a
    // model's row takes precedence.
    if (rule == nullptr) rule = RuleOf(board.kind, others);
    if (rule != nullptr)
      Judge(status, board, *rule);
    else
      JudgeUnknownType(board);
  }
  // Verdicts live only in the record, so the return value is always success.
  return PRECHECK_SUCCESS;
}

// Maps a platform series to its board validator. A series with no entry has no board rules.
struct ModelValidator {
  PlatformSeries series;
  std::int32_t (*validate)(TelephonyBoardsStatus&);
};
constexpr ModelValidator kValidators[] = {
    {PLATFORM_SERIES_2618K, validate2618kTeleBoards},
    {PLATFORM_SERIES_5318M, validate5318mTeleBoards},
    {PLATFORM_SERIES_7392QD, validate7392qdTeleBoards},
    {PLATFORM_SERIES_7395X, validate7395xTeleBoards},
};

}  // namespace

void resetTelephonyBoardsStatus(TelephonyBoardsStatus& status) {
  // The zeroing includes every not-ok flag and every ok field, which Judge relies on.
  std::memset(&status, 0, sizeof status);
}

std::int32_t validate2618kTeleBoards(TelephonyBoardsStatus& status) {
  return Validate(status, u"validate2618kTeleBoards", k2618kRules, kNotAllowedOn2618kOr5318m);
}
std::int32_t validate5318mTeleBoards(TelephonyBoardsStatus& status) {
  return Validate(status, u"validate5318mTeleBoards", k5318mRules, kNotAllowedOn2618kOr5318m);
}
std::int32_t validate7392qdTeleBoards(TelephonyBoardsStatus& status) {
  return Validate(status, u"validate7392qdTeleBoards", k7392qdRules);
}
std::int32_t validate7395xTeleBoards(TelephonyBoardsStatus& status) {
  return Validate(status, u"validate7395xTeleBoards", k7395xRules);
}

}  // namespace vettora

using namespace vettora;

SV_API std::int32_t WINAPI getTelephonyboardsStatus(TelephonyBoardsStatus* status) {
  try {
    Log(kLogInfo, u"Start of getTelephonyboardsStatus");
    // No record to fill: the board list cannot be had for this caller.
    if (status == nullptr) return PRECHECK_BOARD_LIST_UNREADABLE;
    // The reset comes before the fill, so any field the fill leaves alone reads 0.
    resetTelephonyBoardsStatus(*status);
    if (getBoardInfoFromHal(*status) != PRECHECK_SUCCESS) {
      Log(kLogError, u"getBoardInfoFromHal failed.");
      return PRECHECK_BOARD_LIST_UNREADABLE;
    }
    // The series comes from module-wide state, not from the board list.
    status->series = State().currentPlatformSeries;
    std::int32_t result = PRECHECK_UNKNOWN_PLATFORM_SERIES;
    // The loop does not break, but each series appears once, so at most one validator runs.
    // Because validators return 0, result keeps the unknown-series code only when no entry
    // matched.
    for (const ModelValidator& model : kValidators)
      if (model.series == status->series) result = model.validate(*status);
    if (result == PRECHECK_UNKNOWN_PLATFORM_SERIES)
      Log(kLogError, u"Unsupported Platform type = %d.", status->series);
    Log(kLogInfo, u"End of getTelephonyboardsStatus");
    return result;
  } catch (...) {  // nothing leaves the export; the list is what could not be had
    return PRECHECK_BOARD_LIST_UNREADABLE;
  }
}
