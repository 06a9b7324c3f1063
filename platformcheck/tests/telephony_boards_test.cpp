// getTelephonyboardsStatus: the boards of the server fixtures judged by their
// model's rules after a platform check, the limits of the record, and the
// failures of the hardware layer.
#include "telephony_boards.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "module_state.h"
#include "precheck_machine.h"
#include "vettora/codes.h"
#include "win/fault.h"

namespace vettora {
namespace {

using vettora_test::Has;
using vettora_test::PrecheckMachine;

using Lines = std::vector<std::string>;

// One board object for the "boards" hardware section; Board(true, 11, kTbx16) gives {"pci": true,
// "slot": 11, "description": "TBX16-4 voice board", "family": 3}.
std::string Board(bool pci, int slot, const std::string& description, int family = 3) {
  return std::string("{\"pci\": ") + (pci ? "true" : "false") + ", \"slot\": " +
         std::to_string(slot) + ", \"description\": \"" + description +
         "\", \"family\": " + std::to_string(family) + "}";
}
// Joins boards into a JSON array; the size test is false only while json is still "[", so a
// separator goes before every element but the first.
std::string Boards(std::initializer_list<std::string> boards) {
  std::string json = "[";
  for (const std::string& b : boards) json += (json.size() > 1 ? ", " : "") + b;
  return json + "]";
}

// The five per-kind failure flags, grouped so one defaulted == compares them all and a case names
// only the flags it expects set.
struct Flags {
  std::int16_t tbx16NotOk = 0, tbx96NotOk = 0, t1NotOk = 0, qtbNotOk = 0, tbx16Mixed = 0;
  bool operator==(const Flags&) const = default;
};
// Copied in Flags' declaration order, so the aggregate initialization lines each field up.
Flags FlagsOf(const TelephonyBoardsStatus& s) {
  return {s.tbx16NotOk, s.tbx96NotOk, s.t1NotOk, s.qtbNotOk, s.tbx16Mixed};
}

// Its ok vector also fixes the expected pciCount and reportedCount, since every board in these
// cases is on PCI.
struct BoardCase {
  const char* name;
  const char* model;   // laid over the demo; "" is the demo itself (7392qd)
  std::string boards;  // replaces the fixture's boards when not empty
  std::vector<std::int16_t> ok;  // of each PCI entry
  Flags flags;
  Lines lines;  // logged, among others
};

// Every board in the cases keeps the default family 3, so only these descriptions and the slots
// set the boards apart.
const std::string kTbx16 = "TBX16-4 voice board";
const std::string kTbx96 = "TBX96 voice board";
const std::string kT1 = "D/480JCT-2T1 trunk";
const std::string kQtb = "QTB KSP PCI-16";
const std::string kSbc = "SBC 2618k";

// The first four cases keep each model's fixture boards and all pass; the rest replace them, and
// the same board can pass in one model and fail in another, as a TBX96 in slot 4 does on 5318m and
// 7395x.
const BoardCase kBoardCases[] = {
    {"2618k: its single-board computer in slot 1", "model-2618k", "", {1}, {},
     {"I validate2618kTeleBoards", "I SBC2618k in slot 1 is OK."}},
    {"5318m: its TBX96 in slot 4", "model-5318m", "", {1}, {}, {"I TBX96 in slot 4 is OK."}},
    {"7392qd: TBX16-4 boards in slots 11 and 12", "", "", {1, 1}, {},
     {"I validate7392qdTeleBoards", "I TBX16-4 in slot 11 is OK.", "I TBX16-4 in slot 12 is OK."}},
    {"7395x: TBX96 boards in slots 1 and 2", "model-7395x", "", {1, 1}, {},
     {"I TBX96 in slot 2 is OK."}},

    {"2618k: mixed boards", "model-2618k",
     Boards({Board(true, 1, kSbc), Board(true, 2, kTbx96), Board(true, 3, kQtb),
             Board(true, 4, kTbx16), Board(true, 5, kT1)}),
     {1, 0, 0, 0, 0}, {.tbx16NotOk = 1, .tbx96NotOk = 1, .t1NotOk = 1, .qtbNotOk = 1, .tbx16Mixed = 1},
     {"E TBX96 in slot 2 is not OK.", "E QTB KSP in slot 3 is not OK.",
      "E TBX16-4 in slot 4 is not OK.", "E T1 PCI in slot 5 is not OK."}},
    {"2618k: its single-board computer in slot 2", "model-2618k", Boards({Board(true, 2, kSbc)}),
     {0}, {}, {"E Unknown PCI board type 5 in slot = 2."}},
    {"5318m: mixed boards", "model-5318m",
     Boards({Board(true, 4, kTbx96), Board(true, 5, kT1), Board(true, 6, "Fax board"),
             Board(true, 7, kSbc)}),
     {1, 0, 0, 0}, {.t1NotOk = 1},
     {"E T1 PCI in slot 5 is not OK.", "I Unknown PCI board is slot = 6",
      "E Unknown PCI board type 0 in slot = 6.", "E Unknown PCI board type 5 in slot = 7."}},
    {"5318m: a TBX96 in slot 5", "model-5318m", Boards({Board(true, 5, kTbx96)}), {0},
     {.tbx96NotOk = 1}, {"E TBX96 in slot 5 is not OK."}},
    {"7392qd: a TBX16-4 beside a TBX96", "", Boards({Board(true, 11, kTbx16), Board(true, 14, kTbx96)}),
     {0, 1}, {.tbx16Mixed = 1}, {"E TBX16-4 in slot 11 is Not OK.", "I TBX96 in slot 14 is OK."}},
    {"7392qd: three TBX16-4 boards", "",
     Boards({Board(true, 11, kTbx16), Board(true, 12, kTbx16), Board(true, 13, kTbx16)}),
     {0, 0, 0}, {.tbx16NotOk = 1}, {"E TBX16-4 in slot 12 is Not OK."}},
    {"7392qd: boards in slots of other kinds", "",
     Boards({Board(true, 13, kTbx16), Board(true, 12, kTbx96), Board(true, 11, kT1),
             Board(true, 15, kT1), Board(true, 16, kQtb), Board(true, 17, kSbc),
             Board(true, 14, "Fax board")}),
     {0, 0, 0, 1, 0, 0, 0}, {.tbx96NotOk = 1, .t1NotOk = 1, .qtbNotOk = 1, .tbx16Mixed = 1},
     {"E TBX16-4 in slot 13 is Not OK.", "E TBX96 in slot 12 is Not OK.",
      "E T1 in slot 11 is Not OK.", "I T1 in slot 15 is OK.", "E QTB KSP in slot 16 is Not OK.",
      "E Sbc2618k in slot 17 is Not OK.", "E Unknown PCI board type in slot = 14."}},
    {"7395x: mixed boards", "model-7395x",
     Boards({Board(true, 1, kTbx96), Board(true, 2, kTbx16), Board(true, 3, kT1)}),
     {1, 0, 0}, {.tbx16NotOk = 1, .t1NotOk = 1, .tbx16Mixed = 1},
     {"I TBX16-4 in slot 2 is Not OK.", "E T1 in slot 3 is Not OK."}},
    {"7395x: a TBX96 in slot 4", "model-7395x", Boards({Board(true, 4, kTbx96)}), {0},
     {.tbx96NotOk = 1}, {"E TBX96 in slot 4 is Not OK."}},
};

// Each case runs a platform check first, which records the series that selects the rules; the
// boards call then reports that series back.
TEST(TelephonyBoardsTest, TheModelRulesAfterAPlatformCheck) {
  for (const BoardCase& c : kBoardCases) {
    SCOPED_TRACE(c.name);
    PrecheckMachine machine("demo");
    if (*c.model) machine.LayOver(c.model);
    if (!c.boards.empty()) machine.SetHardwareSection("boards", c.boards);
    // The platform check's code is ignored; it runs only for the series it records, which
    // status.series must match.
    PlatformCheckResult record{};
    getPlatformValidationStatus(0, &record);

    TelephonyBoardsStatus status;
    // Filled with 0xAB so any field the call leaves unwritten shows as nonzero; isaCount,
    // isaT1Present and reserved must come back 0.
    std::memset(&status, 0xAB, sizeof status);
    ASSERT_EQ(getTelephonyboardsStatus(&status), 0);
    EXPECT_EQ(status.series, record.series);
    // reportedCount is a signed count while pciCount is unsigned, hence the cast.
    EXPECT_EQ(status.pciCount, c.ok.size());
    EXPECT_EQ(status.reportedCount, static_cast<std::int32_t>(c.ok.size()));
    std::vector<std::int16_t> ok;
    for (std::uint32_t i = 0; i < status.pciCount; ++i) ok.push_back(status.pciBoards[i].ok);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(FlagsOf(status), c.flags);
    EXPECT_EQ(status.isaCount, 0u);
    EXPECT_EQ(status.isaT1Present, 0);
    EXPECT_EQ(status.reserved, 0);
    const Lines lines = machine.PrecheckLines();
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(lines, line)) << line;
    // Whatever the model, the end line is logged last.
    EXPECT_EQ(lines.back(), "I End of getTelephonyboardsStatus");
  }
}

// Resets the module state before each test, so these tests set currentPlatformSeries themselves
// instead of running a platform check.
class BoardListTest : public ::testing::Test {
 protected:
  void SetUp() override { State() = ModuleState{}; }
  // Refills the status with 0xAB before each call, so a field left unwritten cannot pass as
  // written.
  std::int32_t Check() {
    std::memset(&status_, 0xAB, sizeof status_);
    return getTelephonyboardsStatus(&status_);
  }
  PrecheckMachine machine_;
  TelephonyBoardsStatus status_;
};

// Two boards on each bus: reportedCount counts all four, while the PCI and ISA counts split them.
TEST_F(BoardListTest, EntriesAndLinesOfEachBus) {
  State().currentPlatformSeries = PLATFORM_SERIES_7392QD;
  machine_.SetHardwareSection(
      "boards", Boards({Board(true, 14, kTbx96, 4), Board(false, 0, "DTI/480SC T1", 9),
                        Board(false, 0, "Modem", 2), Board(true, 12, kT1, 5)}));
  ASSERT_EQ(Check(), 0);
  EXPECT_EQ(status_.series, 7392);
  EXPECT_EQ(status_.reportedCount, 4);
  EXPECT_EQ(status_.pciCount, 2u);
  EXPECT_EQ(status_.isaCount, 2u);
  EXPECT_EQ(status_.tbx96Count, 1);
  EXPECT_EQ(status_.t1Count, 1);
  EXPECT_EQ(status_.tbx16Count, 0u);
  // The ISA T1 sets isaT1Present and its own isT1; the modem is logged as unknown but does not
  // fail the call.
  EXPECT_EQ(status_.isaT1Present, 1);
  EXPECT_EQ(status_.isaBoards[0].isT1, 1);
  EXPECT_EQ(status_.isaBoards[1].isT1, 0);
  const TelephonyPciBoard& t1 = status_.pciBoards[1];
  EXPECT_EQ(t1.slot, 12);
  EXPECT_EQ(t1.kind, BOARD_KIND_T1);
  EXPECT_EQ(t1.family, 5);
  EXPECT_EQ(t1.ok, 1);
  EXPECT_EQ(status_.pciBoards[2].slot, 0);  // entries past the count stay reset
  // ISA entries log no slot line, and the 7392qd rules run only after every board is listed.
  EXPECT_EQ(machine_.PrecheckLines(), (Lines{
                                          "I Start of getTelephonyboardsStatus",
                                          "I Entering QMSI_GetBoards()",
                                          "I    stBoard[0].stBaseInfo.bBusTypePCI = 1",
                                          "I    stBoard[0].stBaseInfo.stBusInfo.stPCI.usSlot = 14",
                                          "I    stBoard[0].stParams.szBoardDescription = TBX96 voice board",
                                          "I    stBoard[0].stParams.tBoardFamily = 4",
                                          "I    stBoard[1].stBaseInfo.bBusTypePCI = 0",
                                          "I    stBoard[1].stParams.szBoardDescription = DTI/480SC T1",
                                          "I    stBoard[1].stParams.tBoardFamily = 9",
                                          "I ISA T1 board detected",
                                          "I    stBoard[2].stBaseInfo.bBusTypePCI = 0",
                                          "I    stBoard[2].stParams.szBoardDescription = Modem",
                                          "I    stBoard[2].stParams.tBoardFamily = 2",
                                          "E Unknown ISA board",
                                          "I    stBoard[3].stBaseInfo.bBusTypePCI = 1",
                                          "I    stBoard[3].stBaseInfo.stBusInfo.stPCI.usSlot = 12",
                                          "I    stBoard[3].stParams.szBoardDescription = D/480JCT-2T1 trunk",
                                          "I    stBoard[3].stParams.tBoardFamily = 5",
                                          "I validate7392qdTeleBoards",
                                          "I TBX96 in slot 14 is OK.",
                                          "I T1 in slot 12 is OK.",
                                          "I End of getTelephonyboardsStatus",
                                      }));
}

// For each bus, the count that just fits and one more: the overflow fails the call, keeps the
// count at the limit and leaves reportedCount at the full number.
TEST_F(BoardListTest, TooManyBoardsForTheRecord) {
  State().currentPlatformSeries = PLATFORM_SERIES_7392QD;
  struct Case {
    bool pci;
    std::uint32_t fits;
    std::string line;
  };
  for (const Case& c : {Case{true, 12, "I Exceeded the maximum of 12 PCI boards detected"},
                        Case{false, 7, "E Exceeded the maximum of 7 ISA boards detected"}}) {
    SCOPED_TRACE(c.line);
    for (std::uint32_t count : {c.fits, c.fits + 1}) {
      std::string boards = "[";
      for (std::uint32_t i = 0; i < count; ++i)
        boards += (i ? ", " : "") + Board(c.pci, static_cast<int>(11 + i % 2), kTbx96);
      machine_.SetHardwareSection("boards", boards + "]");
      const bool fits = count == c.fits;
      EXPECT_EQ(Check(), fits ? 0 : PRECHECK_BOARD_LIST_UNREADABLE);
      EXPECT_EQ(c.pci ? status_.pciCount : status_.isaCount, c.fits);  // those before stay
      EXPECT_EQ(status_.reportedCount, static_cast<std::int32_t>(count));
      const Lines lines = machine_.PrecheckLines();
      EXPECT_EQ(Has(lines, c.line), !fits);
      if (!fits) {
        EXPECT_EQ(lines.back(), "E getBoardInfoFromHal failed.");
        // Series stays 0 on overflow even though the module state holds 7392qd.
        EXPECT_EQ(status_.series, 0);
      }
    }
  }
}

// With the state reset the series is unknown: the board is still listed but left unjudged, and the
// unsupported-type line comes just before the end line.
TEST_F(BoardListTest, WithoutAPriorPlatformCheckTheBoardsAreStillListed) {
  machine_.SetHardwareSection("boards", Boards({Board(true, 11, kTbx16)}));
  EXPECT_EQ(Check(), PRECHECK_UNKNOWN_PLATFORM_SERIES);
  EXPECT_EQ(status_.series, 0);
  EXPECT_EQ(status_.pciCount, 1u);
  EXPECT_EQ(status_.pciBoards[0].ok, 0);  // not judged
  const Lines lines = machine_.PrecheckLines();
  EXPECT_TRUE(Has(lines, "I    stBoard[0].stParams.szBoardDescription = TBX16-4 voice board"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
            (Lines{"E Unsupported Platform type = 0.", "I End of getTelephonyboardsStatus"}));

  // A migration-only model has no board rules either.
  machine_.SetSeries(PLATFORM_SERIES_2617K);
  // The platform check records 2617 so the status reports it, yet that series has no board rules
  // and the call still fails.
  PlatformCheckResult record{};
  getPlatformValidationStatus(0, &record);
  EXPECT_EQ(Check(), PRECHECK_UNKNOWN_PLATFORM_SERIES);
  EXPECT_EQ(status_.series, 2617);
  EXPECT_TRUE(Has(machine_.PrecheckLines(), "E Unsupported Platform type = 2617."));
}

// Each case breaks one step of loading or querying the hardware layer, by an injected Windows
// fault or a "hal" section, and every one ends in PRECHECK_BOARD_LIST_UNREADABLE.
TEST_F(BoardListTest, AFailingHardwareLayerAnswers10030) {
  State().currentPlatformSeries = PLATFORM_SERIES_7392QD;
  struct Case {
    const char* fault;  // or a "hal" section
    std::string hal;
    std::string line;  // the beginning of the failing step's line
  };
  const Case cases[] = {
      {"LoadLibrary:vuzor.dll", "", "E Cannot load vuzor.dll in order to determine hardware platform"},
      {"GetProcAddress:VUzor_cfgAcquireInterface", "",
       "E Cannot find VUzor_cfgAcquireInterface function in HAL.dll due to error 127."},
      {"GetProcAddress:VUzor_cfgPlatformGetInfo", "",
       "E Cannot find VUzor_cfgPlatformGetInfo function in HAL.dll due to error 127."},
      {"GetProcAddress:VUzor_cfgGetBoardInfo", "",
       "E Cannot find VUzor_cfgGetBoardInfo function in HAL.dll due to error 127."},
      {nullptr, R"({"acquireFails": true})", "E Cannot obtain the interface from VUZOR due to error "},
      {nullptr, R"({"results": {"VUzor_cfgDetect": 5}})", "E Call to cfgDetect() failed. rc = 5"},
      {nullptr, R"({"results": {"VUzor_cfgGetBoardInfo": 9}})", "E Call to GetBoardInfo() failed. rc = 9"},
      {"HeapAlloc", "", "E Failed to allocate memeory for board array, new returned an error. rc = "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Resets the machine file each time, so a "hal" section from the previous case does not carry
    // over; the board is then set again.
    machine_.WriteMachineFile("hardware.json", "{}");
    machine_.SetHardwareSection("boards", Boards({Board(true, 11, kTbx16)}));
    if (!c.hal.empty()) machine_.SetHardwareSection("hal", c.hal);
    // Faults from the previous case are cleared before this one's is set; error 127 is the code
    // the GetProcAddress lines report.
    win::fault::ClearFaults();
    if (c.fault) win::fault::SetFault(c.fault, 127);
    // Lines already written are counted so the check below needs at least two new ones.
    const std::size_t before = machine_.PrecheckLines().size();
    EXPECT_EQ(Check(), PRECHECK_BOARD_LIST_UNREADABLE);
    // No case lists any board, including the one whose board query itself fails.
    EXPECT_EQ(status_.pciCount, 0u);
    const Lines lines = machine_.PrecheckLines();
    ASSERT_GE(lines.size(), before + 2);
    // rfind at position 0 is a prefix test, needed because some expected lines stop before the
    // error code.
    EXPECT_EQ(lines[lines.size() - 2].rfind(c.line, 0), 0u) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "E getBoardInfoFromHal failed.");
  }
}

}  // namespace
}  // namespace vettora
