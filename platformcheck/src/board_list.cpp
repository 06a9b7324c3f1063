/*
 * Loads the hardware-layer library, binds its five entries, acquires an interface, runs detection
 * and reads the board list in two calls: first for the count, then into an array of that size.
 * Each listed board is then entered into the caller's record. HardwareLayer owns the library and
 * the interface for this one call, so every early return frees them. EnterBoard sorts a board by
 * bus. PCI boards take a slot with a kind from BoardKindOf, and ISA boards get only a T1 mark. Two
 * flags carried across the loop decide tbx16Mixed after the last board.
 */
#include "board_list.h"

#include <memory>
#include <new>
#include <string>

#include "precheck_log.h"
#include "vettora/codes.h"
#include "vettora/platform_check.h"
#include "vuzor.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/loader.h"

namespace vettora {

namespace {

// The library, entry, interface, detection, listing and allocation failures all answer this value,
// not a precheck code.
constexpr std::int32_t kHardwareLayerFailed = 1;
constexpr std::uint32_t kDetectBoards = 7;

// Pairs a kind with the text searched for in a board description.
struct KindText {
  BoardKind kind;
  const char16_t* text;
};
// In the order they are tested.
constexpr KindText kKindTexts[] = {
    {BOARD_KIND_TBX16_4, u"TBX16-4"}, {BOARD_KIND_TBX96, u"TBX96"},
    {BOARD_KIND_SBC_2618K, u"2618k"}, {BOARD_KIND_T1, u"D/480JCT-2T1"},
    {BOARD_KIND_QTB_KSP, u"KSP PCI-16"},
};
// ISA boards are matched against this text alone; any other ISA description is entered without the
// T1 mark.
constexpr const char16_t* kIsaT1Text = u"DTI/480SC";

// The library and its interface, released and freed on every path, in that
// order (the board array, declared after them, goes first).
class HardwareLayer {
 public:
  // A failed load leaves module_ null, which Loaded reports and the destructor skips.
  HardwareLayer() : module_(win::LoadLibraryW(u"vuzor.dll")) {}
  // The interface is released before the library is freed, because release_ points into that
  // library's code.
  ~HardwareLayer() {
    if (handle_ != nullptr) release_(handle_);
    if (module_ != nullptr) win::FreeLibrary(module_);
  }
  HardwareLayer(const HardwareLayer&) = delete;
  HardwareLayer& operator=(const HardwareLayer&) = delete;

  bool Loaded() const { return module_ != nullptr; }

  // The entries in the order they are looked up; false after logging the
  // first one missing.
  bool BindEntries() {
    // The && chain stops at the first missing entry and leaves the later members null. Acquire is
    // only reached when all five are bound.
    return Bind("VUzor_cfgAcquireInterface", &acquire_) &&
           Bind("VUzor_cfgPlatformGetInfo", &platformGetInfo_) &&
           Bind("VUzor_cfgReleaseInterface", &release_) && Bind("VUzor_cfgDetect", &detect_) &&
           Bind("VUzor_cfgGetBoardInfo", &getBoardInfo_);
  }
  bool Acquire() {
    handle_ = acquire_(0, 0);
    return handle_ != nullptr;
  }
  // Detection is asked with kDetectBoards and zeros for the other arguments; the caller treats any
  // nonzero answer as failure.
  std::int32_t Detect() const { return detect_(handle_, kDetectBoards, 0, 0, 0); }
  // With boards null the call only reports the count into *count. The second call passes that
  // count back as the array's capacity.
  std::int32_t GetBoardInfo(VUZOR_BOARD_INFO* boards, std::uint32_t* count) const {
    return getBoardInfo_(handle_, 0, boards, count);
  }

 private:
  template <typename Proc>
  bool Bind(const char* name, Proc* entry) {
    *entry = reinterpret_cast<Proc>(win::GetProcAddress(module_, name));
    // GetLastError is read right after the lookup, so the logged code belongs to this lookup.
    if (*entry != nullptr) return true;
    Log(kLogError, u"Cannot find %S function in HAL.dll due to error %u.", name,
        static_cast<unsigned>(win::GetLastError()));
    return false;
  }

  win::HMODULE module_;
  VUZOR_HANDLE handle_ = nullptr;
  VUzor_cfgAcquireInterfaceProc acquire_ = nullptr;
  VUzor_cfgPlatformGetInfoProc platformGetInfo_ = nullptr;  // required, not called
  VUzor_cfgReleaseInterfaceProc release_ = nullptr;
  VUzor_cfgDetectProc detect_ = nullptr;
  VUzor_cfgGetBoardInfoProc getBoardInfo_ = nullptr;
};

// The board array; null when it cannot be had ("HeapAlloc" fault in tests).
std::unique_ptr<VUZOR_BOARD_INFO[]> NewBoardArray(std::uint32_t count) {
  // A set "HeapAlloc" fault reports failure without allocating. The nothrow form turns a real
  // allocation failure into null rather than an exception.
  if (win::fault::Check("HeapAlloc")) return nullptr;
  return std::unique_ptr<VUZOR_BOARD_INFO[]>(new (std::nothrow) VUZOR_BOARD_INFO[count]);
}

// Enters one board; PRECHECK_TOO_MANY_BOARDS when its bus is full.
std::int32_t EnterBoard(TelephonyBoardsStatus& status, int index, const VUZOR_BOARD_INFO& board,
                        bool& tbx16Seen, bool& otherKindSeen) {
  Log(kLogInfo, u"   stBoard[%d].stBaseInfo.bBusTypePCI = %d", index,
      static_cast<int>(board.bBusTypePCI));
  // The description fills at most its 32 units, NUL or not.
  const std::u16string description = RecordText(board.szBoardDescription);
  const int family = static_cast<int>(board.tBoardFamily);
  // Any nonzero bus flag puts the board in the PCI list; zero puts it in the ISA list.
  if (board.bBusTypePCI != 0) {
    // The count is checked before it is incremented, so a full list rejects this board while the
    // boards entered before it stay.
    if (status.pciCount == kMaxPciBoards) {
      Log(kLogInfo, u"Exceeded the maximum of %d PCI boards detected", static_cast<int>(kMaxPciBoards));
      return PRECHECK_TOO_MANY_BOARDS;
    }
    TelephonyPciBoard& entry = status.pciBoards[status.pciCount++];
    Log(kLogInfo, u"   stBoard[%d].stBaseInfo.stBusInfo.stPCI.usSlot = %d", index,
        static_cast<int>(board.usSlot));
    Log(kLogInfo, u"   stBoard[%d].stParams.szBoardDescription = %s", index, description.c_str());
    Log(kLogInfo, u"   stBoard[%d].stParams.tBoardFamily = %d", index, family);
    entry.slot = board.usSlot;
    entry.family = family;
    entry.kind = BoardKindOf(description);
    // Only TBX16-4, TBX96 and T1 have counters. TBX96, T1 and 2618k count as the other kind for
    // tbx16Mixed, while KSP PCI-16 falls to default and affects neither.
    switch (entry.kind) {
      case BOARD_KIND_TBX16_4:
        ++status.tbx16Count;
        tbx16Seen = true;
        break;
      case BOARD_KIND_TBX96:
        ++status.tbx96Count;
        otherKindSeen = true;
        break;
      case BOARD_KIND_T1:
        ++status.t1Count;
        otherKindSeen = true;
        break;
      case BOARD_KIND_SBC_2618K:
        otherKindSeen = true;
        break;
      case BOARD_KIND_UNKNOWN:
        Log(kLogInfo, u"Unknown PCI board is slot = %d", entry.slot);
        break;
      default:
        break;
    }
    return PRECHECK_SUCCESS;
  }
  if (status.isaCount == kMaxIsaBoards) {
    Log(kLogError, u"Exceeded the maximum of %d ISA boards detected", static_cast<int>(kMaxIsaBoards));
    return PRECHECK_TOO_MANY_BOARDS;
  }
  TelephonyIsaBoard& entry = status.isaBoards[status.isaCount++];
  Log(kLogInfo, u"   stBoard[%d].stParams.szBoardDescription = %s", index, description.c_str());
  Log(kLogInfo, u"   stBoard[%d].stParams.tBoardFamily = %d", index, family);
  if (description.find(kIsaT1Text) != std::u16string::npos) {
    entry.isT1 = 1;
    status.isaT1Present = 1;
    Log(kLogInfo, u"ISA T1 board detected");
  } else {
    Log(kLogError, u"Unknown ISA board");
  }
  return PRECHECK_SUCCESS;
}

}  // namespace

// Example: "Board TBX96 rev 2" contains none of the earlier texts and yields BOARD_KIND_TBX96. A
// description holding both "TBX16-4" and "TBX96" yields BOARD_KIND_TBX16_4.
BoardKind BoardKindOf(std::u16string_view description) {
  for (const KindText& k : kKindTexts)
    if (description.find(k.text) != std::u16string_view::npos) return k.kind;
  return BOARD_KIND_UNKNOWN;
}

std::int32_t getBoardInfoFromHal(TelephonyBoardsStatus& status) {
  Log(kLogInfo, u"Entering QMSI_GetBoards()");
  HardwareLayer layer;
  if (!layer.Loaded()) {
    Log(kLogError, u"Cannot load vuzor.dll in order to determine hardware platform");
    return kHardwareLayerFailed;
  }
  if (!layer.BindEntries()) return kHardwareLayerFailed;
  if (!layer.Acquire()) {
    Log(kLogError, u"Cannot obtain the interface from VUZOR due to error %u.",
        static_cast<unsigned>(win::GetLastError()));
    return kHardwareLayerFailed;
  }
  if (std::int32_t rc = layer.Detect(); rc != 0) {
    Log(kLogError, u"Call to cfgDetect() failed. rc = %d", rc);
    return kHardwareLayerFailed;
  }
  std::uint32_t count = 0;
  // The sizing call may answer VUZOR_E_MORE_DATA together with the count; that is accepted, and
  // any other nonzero answer fails.
  if (std::int32_t rc = layer.GetBoardInfo(nullptr, &count); rc != 0 && rc != VUZOR_E_MORE_DATA) {
    Log(kLogError, u"Call to GetBoardInfo() failed. rc = %d", rc);
    return kHardwareLayerFailed;
  }
  std::unique_ptr<VUZOR_BOARD_INFO[]> boards = NewBoardArray(count);
  if (boards == nullptr) {
    Log(kLogError,
        u"Failed to allocate memeory for board array, new returned an error. rc = %d",
        static_cast<int>(win::GetLastError()));
    return kHardwareLayerFailed;
  }
  if (std::int32_t rc = layer.GetBoardInfo(boards.get(), &count); rc != 0) {
    Log(kLogError, u"Call to GetBoardInfo() failed. rc = %d", rc);
    return kHardwareLayerFailed;
  }

  // Set before any board is entered, so it keeps the layer's count even when entering stops with
  // too many boards.
  status.reportedCount = static_cast<std::int32_t>(count);
  bool tbx16Seen = false;
  bool otherKindSeen = false;
  for (std::uint32_t b = 0; b < count; ++b) {
    if (std::int32_t rc = EnterBoard(status, static_cast<int>(b), boards[b], tbx16Seen, otherKindSeen);
        rc != PRECHECK_SUCCESS)
      return rc;
  }
  // Example: a TBX16-4 and a TBX96 in either order set tbx16Mixed. Two TBX16-4 boards, or one
  // beside only unknown or KSP boards, do not.
  if (tbx16Seen && otherKindSeen) status.tbx16Mixed = 1;
  return PRECHECK_SUCCESS;
}

}  // namespace vettora
