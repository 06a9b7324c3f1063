/*
 * Describes every control of the wizard window as compile-time data. Small builders make
 * ControlSpec rows that share the content edge kLeft and the width kWidth. Per-step arrays, the
 * log trios and the finish-page action lines are joined by Join into the single table kControls.
 * Its order is the argument order of that last Join rather than strict step order: the bottom bar
 * comes first, and the action lines follow every finish page. Column headers and widths of the two
 * list views and the timer intervals sit in side tables keyed by control name. The accessors hand
 * out spans of these static tables, and FindControl scans kControls by name.
 */
#include "form_layout.h"

#include <algorithm>
#include <array>

namespace readystep {
namespace {

using K = ControlKind;
using C = Ctl;

// 160 + 16 = 176: content starts to the right of the side picture.
constexpr std::int16_t kLeft = kPictureWidth + 16;        // left edge of a frame's content
// 680 − 176 − 12 = 492, leaving a 12-pixel right margin.
constexpr std::int16_t kWidth = kWindowWidth - kLeft - 12;  // width of a frame's content

// Every heading sits at y 12, is 26 high, spans the full content width and is bold; it stays
// unnamed unless a name is given, and its text comes only from its tag.
constexpr ControlSpec Heading(std::int8_t step, std::string_view tag, Ctl name = C::None) {
  return {step, K::Heading, name, kLeft, 12, kWidth, 26, tag, u"", kBold};
}
// An unnamed label with an empty caption, so it shows only what its tag's string-table row gives
// at load.
constexpr ControlSpec Text(std::int8_t step, std::int16_t y, std::int16_t h, std::string_view tag,
                           std::uint8_t style = kPlain) {
  return {step, K::Label, C::None, kLeft, y, kWidth, h, tag, u"", style};
}
// A label with no tag: its caption is the design-time text and stays unless code changes it.
constexpr ControlSpec Label(std::int8_t step, Ctl name, std::int16_t x, std::int16_t y,
                            std::int16_t w, std::int16_t h, std::u16string_view caption = u"",
                            std::uint8_t style = kPlain) {
  return {step, K::Label, name, x, y, w, h, "", caption, style};
}
// Like Label but for any kind; the tag is empty, so only the caption gives it text.
constexpr ControlSpec Control(std::int8_t step, ControlKind kind, Ctl name, std::int16_t x,
                              std::int16_t y, std::int16_t w, std::int16_t h,
                              std::u16string_view caption = u"", std::uint8_t style = kPlain) {
  return {step, kind, name, x, y, w, h, "", caption, style};
}
// The log trio of steps 1, 12, 18 and 19: title, location, View Log button.
constexpr std::array<ControlSpec, 3> LogTrio(std::int8_t step, std::u16string_view title, Ctl titleName,
                                             Ctl location, Ctl button,
                                             std::u16string_view buttonCaption = u"View Log") {
  // Captions over eight UTF-16 units get the wide button: "View Log" (8) gets 84, "View readystep
  // Log" (18) gets 124.
  const std::int16_t buttonWidth = buttonCaption.size() > 8 ? 124 : 84;
  // The location label fills the gap. With an 84-wide button it is 492 − 124 − 84 = 284 wide,
  // running from 290 to 574, and the button starts at 680 − 12 − 84 = 584, leaving 10 pixels. With
  // 124 the label is 244 wide and the button starts at 544. All three start hidden.
  return {{
      Label(step, titleName, kLeft, 414, 112, 16, title, kHidden),
      Label(step, location, kLeft + 114, 414, kWidth - 124 - buttonWidth, 16, u"", kHidden),
      Control(step, K::Button, button, kWindowWidth - 12 - buttonWidth, 408, buttonWidth, 26,
              buttonCaption, kHidden),
  }};
}

// Concatenates arrays at compile time: the result size is the sum of the sizes, and the fold
// copies each part at offset i, then moves i past it, so parts of 4 and 2 rows fill 0–3 and 4–5.
template <std::size_t... N>
constexpr auto Join(const std::array<ControlSpec, N>&... parts) {
  std::array<ControlSpec, (N + ...)> all{};
  std::size_t i = 0;
  ((std::copy(parts.begin(), parts.end(), all.begin() + i), i += N), ...);
  return all;
}

// Bottom-bar buttons carry step kBottomBar (−1) instead of a step number and sit at y 470 + 7 =
// 477, just under the body; only Next has kDefault, so Enter presses it.
constexpr std::array kBar{
    ControlSpec{kBottomBar, K::Button, C::cmdNavCancel, 336, kBodyHeight + 7, 80, 25, "101", u"Cancel", kPlain},
    ControlSpec{kBottomBar, K::Button, C::cmdNavBack, 422, kBodyHeight + 7, 80, 25, "102", u"< &Back", kPlain},
    ControlSpec{kBottomBar, K::Button, C::cmdNavNext, 504, kBodyHeight + 7, 80, 25, "103", u"&Next >", kDefault},
    ControlSpec{kBottomBar, K::Button, C::cmdNavFinish, 590, kBodyHeight + 7, 80, 25, "104", u"&Finish", kPlain},
};

constexpr std::array kWelcome{Heading(0, "1001"), Text(0, 48, 400, "1003")};

constexpr std::array kPlatformCheck{
    Heading(1, "1101"),
    Text(1, 44, 30, "1103"),
    Control(1, K::Button, C::cmdPlatformCheck, kLeft, 78, 190, 25, u"Run Platform Validity Check"),
    Control(1, K::ListView, C::ListViewPVC, kLeft, 108, kWidth, 210),
    Label(1, C::None, kLeft, 324, 160, 16, u"Platform:"),
    Label(1, C::lblPlatformType, kLeft + 164, 324, kWidth - 164, 16),
    Label(1, C::None, kLeft, 342, 160, 16, u"Platform Migration required:"),
    Label(1, C::lblPFCheck_Migration, kLeft + 164, 342, kWidth - 164, 16, u"", kBold),
    Label(1, C::None, kLeft, 360, 160, 16, u"Result:"),
    Label(1, C::lblPlatformCheckResult, kLeft + 164, 360, kWidth - 164, 44, u"", kBold),
};
constexpr auto kPlatformCheckTrio = LogTrio(1, u"LogFile created at:", C::lblPF_LogTitle,
                                            C::lblPF_LogLocation, C::cmdPF_ViewLog);

// Steps 2 to 5 share one array; step 5 has no heading, so its first text starts at y 12.
constexpr std::array kResultPages{
    Heading(2, "1111"), Text(2, 48, 400, "1112"),
    Heading(3, "1121"), Text(3, 48, 400, "1122"),
    Heading(4, "1131"), Text(4, 48, 200, "1132"),
    Text(5, 12, 84, "30004"),
    Label(5, C::UnsupportedRaidComponents, kLeft, 100, kWidth, 96),
    Text(5, 200, 150, "30006"),
};

constexpr std::array kPreChecks{
    Heading(6, "1051"),
    Text(6, 48, 210, "1052"),
    Label(6, C::lblCOMPNAME_Result, kLeft, 266, kWidth, 44, u"", kBold),
    Heading(7, "1060"),
    Text(7, 48, 170, "1061"),
    Control(7, K::Link, C::lblDISKSPACE_Link, kLeft, 226, kWidth, 18,
            u"Click here to see Instructions of how to free up space on D: drive", kBold),
    Heading(8, "1065"),
    Text(8, 48, 110, "1066"),
    Label(8, C::lblMemCheck, kLeft, 166, kWidth, 60),
};

// Only step 10's heading has a name, so it is the one heading FindControl can return.
constexpr std::array kUnsupportedPlatforms{
    Heading(9, "1141"), Text(9, 48, 380, "1142"),
    Heading(10, "1143", C::lblStep10), Text(10, 48, 380, "1144"),
};

// TimerDB is a zero-sized row that only carries a name; its interval is in kTimers.
constexpr std::array kDataValidation{
    Heading(11, "1151"),
    Text(11, 48, 32, "1152"),
    Text(11, 88, 46, "1154", kBold),
    Text(11, 142, 18, "1155"),
    Heading(12, "1501"),
    Text(12, 48, 72, "1502"),
    Control(12, K::Button, C::cmdDB_Retry, kLeft, 126, 90, 25, u"Retry"),
    Control(12, K::ProgressBar, C::ProgressBarDB, kLeft, 160, kWidth, 20),
    Label(12, C::None, kLeft, 192, 50, 16, u"Result:"),
    Label(12, C::lblDB_Result, kLeft + 54, 192, kWidth - 54, 100, u"", kBold),
    Control(12, K::Timer, C::TimerDB, 0, 0, 0, 0),
    Heading(13, "1401"),
    Text(13, 48, 60, "1402"),
    Label(13, C::lblUpgradeInputs, kLeft, 124, kWidth, 60),
};
constexpr auto kDataValidationTrio = LogTrio(12, u"Log File created at:", C::lblDB_LogTitle,
                                             C::lblDB_LogLocation, C::cmdDB_ViewLog);

constexpr std::array kImageCd{
    Heading(14, "1301"),
    Text(14, 48, 60, "1302"),
    Label(14, C::None, kLeft, 118, 300, 18, u"Enter the CD-ROM Drive ( in format  <Drive letter>:\\ )"),
    Control(14, K::TextBox, C::txtPType, kLeft + 306, 114, 60, 24, u"Z:\\", kLargeFont),
    Label(14, C::lblPT_Result, kLeft, 150, kWidth, 60, u"", kBold),
    Heading(15, "1311"),
    Text(15, 48, 170, "1312"),
    Text(16, 12, 84, "30004"),
    Label(16, C::preventBackUp, kLeft, 100, kWidth, 96),
    Text(16, 200, 70, "30002"),
    Text(16, 274, 40, "30007", kBold),
};

// The group spans y 88 to 166 and is drawn behind, so both options, at 110 and 136, lie inside it.
constexpr std::array kBackupMedium{
    Heading(17, "1601"),
    Text(17, 48, 32, "1611"),
    Control(17, K::Group, C::None, kLeft, 88, kWidth, 78, u"Select the following Options:"),
    Control(17, K::Option, C::optBackupToTape, kLeft + 16, 110, 300, 20, u"Backup to Tape"),
    Control(17, K::Option, C::optBackupToDisk, kLeft + 16, 136, 300, 20, u"Backup to Remote Disk"),
    Label(17, C::lblBUMediumStatus, kLeft, 178, kWidth, 84),
    Label(17, C::lblBUMediumWarning, kLeft, 268, kWidth, 40, u"", kBold),
};

constexpr std::array kBackupDevices{
    Heading(18, "1602"),
    Text(18, 48, 56, "1612"),
    Control(18, K::Button, C::cmdListBU, kLeft, 106, 100, 25, u"List Devices"),
    Control(18, K::Group, C::None, kLeft, 136, kWidth, 62, u"Progress:"),
    Label(18, C::None, kLeft + 12, 156, 110, 16, u"Operation Name:"),
    Label(18, C::lblBU_OpName, kLeft + 126, 156, kWidth - 138, 16),
    Label(18, C::None, kLeft + 12, 176, 110, 16, u"Operation Status:"),
    Label(18, C::lblBU_OpStatus, kLeft + 126, 176, kWidth - 138, 16, u"", kBold),
    Label(18, C::None, kLeft, 206, 50, 16, u"Result:"),
    Label(18, C::lblBU_Result, kLeft + 54, 206, kWidth - 54, 44, u"", kBold),
    Label(18, C::None, kLeft, 254, 120, 16, u"Backup Devices:"),
    Control(18, K::ListView, C::ListViewBU, kLeft, 272, kWidth, 130),
};
constexpr auto kBackupDevicesTrio = LogTrio(18, u"Log File created at:", C::lblBU_LogTitle,
                                            C::lblBU_LogLocation, C::cmdBU_ViewLog);

constexpr std::array kSystemBackup{
    Heading(19, "1603"),
    Text(19, 48, 56, "1613"),
    Control(19, K::Button, C::cmdSysBU, kLeft, 106, 110, 25, u"Start Backup"),
    Control(19, K::Group, C::None, kLeft, 136, kWidth, 104, u"Progress:"),
    Control(19, K::ProgressBar, C::ProgressBarSysBU, kLeft + 12, 156, kWidth - 24, 18),
    Label(19, C::None, kLeft + 12, 180, 110, 16, u"Operation Name:"),
    Label(19, C::lblSysBU_OpName, kLeft + 126, 180, kWidth - 138, 16),
    Label(19, C::None, kLeft + 12, 198, 110, 16, u"Operation Status:"),
    Label(19, C::lblSysBU_OpStatus, kLeft + 126, 198, kWidth - 138, 16, u"", kBold),
    Label(19, C::None, kLeft + 12, 216, 110, 16, u"Percent Done:"),
    Label(19, C::lblSysBU_PercentDone, kLeft + 126, 216, 80, 16, u"", kBold),
    Label(19, C::None, kLeft + 230, 216, 110, 16, u"Number of Errors:"),
    Label(19, C::lblSysBU_NumErrors, kLeft + 344, 216, 80, 16, u"", kBold),
    Label(19, C::None, kLeft, 248, 50, 16, u"Result:"),
    Label(19, C::lblSysBU_Result, kLeft + 54, 248, kWidth - 54, 60, u"", kBold),
    Control(19, K::Button, C::cmdSysBU_ViewSLog, kLeft, 316, 190, 25, u"View Summary Backup Log", kHidden),
    Control(19, K::Button, C::cmdSysBU_ViewDLog, kLeft + 198, 316, 190, 25, u"View Detailed Backup Log", kHidden),
    Control(19, K::Timer, C::TimerSysBU, 0, 0, 0, 0),
};
// The longer caption picks the 124-wide button.
constexpr auto kSystemBackupTrio = LogTrio(19, u"Log File created at:", C::lblSysBU_LogTitle,
                                           C::lblSysBU_LogLocation, C::cmdSysBU_ViewLog,
                                           u"View readystep Log");

// An action line of a finish page: the action, then the models it applies to.
constexpr std::array<ControlSpec, 3> Action(std::int8_t step, std::int16_t y, std::u16string_view action,
                                            std::u16string_view model1, std::u16string_view model2 = u"") {
  // Three columns at fixed offsets hold the action, the first model and the second model; an empty
  // model2 still yields a label.
  return {{
      Label(step, C::None, kLeft + 20, y, 190, 16, action),
      Label(step, C::None, kLeft + 214, y, 60, 16, model1),
      Label(step, C::None, kLeft + 278, y, 60, 16, model2),
  }};
}

// Step 22 reuses heading tag "3011" of step 21, so both show the same heading.
constexpr std::array kFinishPages{
    Heading(20, "3001"), Text(20, 48, 330, "3002"),
    Heading(21, "3011"), Text(21, 48, 84, "3012"), Text(21, 182, 110, "3013"),
    Heading(22, "3011"), Text(22, 48, 44, "3014"), Text(22, 164, 110, "3015"),
    Heading(23, "3021"), Text(23, 48, 32, "3022"), Text(23, 84, 32, "3023"), Text(23, 146, 70, "3025"),
};
// Six action lines of three labels each add 18 rows for steps 21 to 23.
constexpr auto kFinishActions = Join(
    Action(21, 138, u". Break RAID sync  -", u"5318m,", u"7392qd"),
    Action(21, 158, u". System BIOS update -  ", u"2618k,", u"7392qd"),
    Action(22, 98, u". Break RAID sync -", u"7392qd"),
    Action(22, 118, u". System BIOS update - ", u"7392qd"),
    Action(22, 138, u". T1/TBX board replacement - ", u"7392qd"),
    Action(23, 122, u". Break RAID sync - ", u"5318m,", u"7392qd"));

// If a name appeared twice here, FindControl would return the earlier row.
constexpr auto kControls =
    Join(kBar, kWelcome, kPlatformCheck, kPlatformCheckTrio, kResultPages, kPreChecks,
         kUnsupportedPlatforms, kDataValidation, kDataValidationTrio, kImageCd, kBackupMedium,
         kBackupDevices, kBackupDevicesTrio, kSystemBackup, kSystemBackupTrio, kFinishPages,
         kFinishActions);

// These headers are design-time texts with no tags.
constexpr std::u16string_view kPlatformColumns[] = {u"Status", u"Item Name", u"Current Value",
                                                    u"Required Value"};
// Wide enough for every item name ("Number of Hard Drives") and value
// ("3.0 (03.03.06.02)") beside the status icon, within the list less its
// scroll bar.
constexpr std::int16_t kPlatformWidths[] = {50, 140, 140, 140};
constexpr std::u16string_view kDeviceColumns[] = {u"Device Name", u"Device Path"};
// 180 + 290 = 470, within the 492-wide device list.
constexpr std::int16_t kDeviceWidths[] = {180, 290};
// Each entry ties a list's name to its headers and widths; the spans point into the static arrays
// above.
constexpr ListColumns kListColumns[] = {
    {C::ListViewPVC, kPlatformColumns, kPlatformWidths},
    {C::ListViewBU, kDeviceColumns, kDeviceWidths},
};
// Keeps each header count equal to its width count, so widths[i] exists for every headers[i].
static_assert(std::size(kPlatformColumns) == std::size(kPlatformWidths) &&
              std::size(kDeviceColumns) == std::size(kDeviceWidths));

// Intervals in milliseconds: TimerDB fires every 10 s, TimerSysBU every 5 s.
constexpr TimerSpec kTimers[] = {
    {C::TimerDB, 10000},
    {C::TimerSysBU, 5000},
};

}  // namespace

// The spans view static constexpr storage, so they stay valid for the whole run.
std::span<const ControlSpec> FormControls() { return kControls; }
std::span<const ListColumns> FormListColumns() { return kListColumns; }
std::span<const TimerSpec> FormTimers() { return kTimers; }

const ControlSpec* FindControl(Ctl name) {
  // Many unnamed rows carry Ctl::None; without this guard a lookup of None would return the first
  // of them.
  if (name == Ctl::None) return nullptr;
  // Linear scan in table order; the first match wins.
  for (const ControlSpec& spec : kControls)
    if (spec.name == name) return &spec;
  return nullptr;
}

}  // namespace readystep
