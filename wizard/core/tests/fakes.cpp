/*
 * Implements the test doubles declared in fakes.h, so wizard tests can script outside behaviour
 * and read back what the core did. FakeLibraries answers each library entry from public result
 * fields that the test sets beforehand. Every entry first goes through Call, which records the
 * entry name and throws for names in `missing`, before any output parameter is written. FakeView
 * keeps the window's texts, enablement, visibility, checks, boxes and lists in maps. It seeds them
 * from the form layout table when constructed. Timers run on its own clockMs, advanced by
 * PassTime. Timer ticks and close requests reach `wizard` only when a test has set it.
 */
#include "fakes.h"

#include <algorithm>

#include "runtime_error.h"
#include "step_table.h"
#include "win/registry.h"
#include "win/text.h"
#include "wizard.h"

namespace readystep::testing {

// ---- FakeLibraries --------------------------------------------------------

void FakeLibraries::Call(const char* library, const char* entry) {
  // The entry is recorded before the checks below, so Count also counts calls that then threw. The
  // library name is tested before the entry name. For example, with `missing = {"vettora"}`,
  // getDatabaseSize throws kErrorLibraryNotFound with "File not found: libvettora.so".
  calls.emplace_back(entry);
  if (missing.count(library))
    throw RuntimeError(kErrorLibraryNotFound, u"File not found: lib" + win::FromUtf8(library) + u".so");
  if (missing.count(entry))
    throw RuntimeError(kErrorEntryNotFound, u"Can't find entry point " + win::FromUtf8(entry));
}

// Keeps only the text of each line in logging order and drops the severity.
std::vector<std::u16string> FakeLibraries::Messages() const {
  std::vector<std::u16string> messages;
  for (const LogLine& line : log) messages.push_back(line.message);
  return messages;
}

// True only for a line whose whole text matches exactly. The severity is ignored.
bool FakeLibraries::Logged(std::u16string_view message) const {
  return std::any_of(log.begin(), log.end(), [&](const LogLine& l) { return l.message == message; });
}

// Counts by entry name alone, whichever library the entry belongs to.
int FakeLibraries::Count(std::string_view call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

std::int32_t FakeLibraries::QMSI_WriteToInstallLogFile(const char16_t* source, const char16_t* message,
                                                       std::int32_t severity, std::int32_t audience) {
  Call("kitwright", "QMSI_WriteToInstallLogFile");
  // Only lines whose source is "readystep" and whose audience is 2 reach `log`; other lines are
  // counted in `calls` only. The result is 1 either way.
  if (std::u16string_view(source) == u"readystep" && audience == 2) log.push_back({severity, message});
  return 1;
}

// Writes the stand-in registry as kitwright would, so tests see the value.
std::int32_t FakeLibraries::QMSI_SetRegKeyValue(win::HKEY root, const char16_t* keyPath, const char16_t* valueName,
                                                const char16_t* keyClass, win::DWORD type, const win::BYTE* data,
                                                win::DWORD size, std::int32_t) {
  Call("kitwright", "QMSI_SetRegKeyValue");
  // A nonzero scripted result returns at once, so the registry is left untouched.
  if (setRegKeyValueResult != 0) return setRegKeyValueResult;
  win::HKEY key = nullptr;
  // This opens the key or creates it. A failure here returns before any key handle exists, so
  // there is nothing to close.
  if (win::RegCreateKeyExW(root, keyPath, 0, keyClass, 0, win::KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
    return 30101;
  const win::LONG set = win::RegSetValueExW(key, valueName, 0, type, data, size);
  // The key is closed whether or not the write succeeded, and only then is the outcome mapped to a
  // result.
  win::RegCloseKey(key);
  return set == 0 ? 0 : 30102;
}

std::int32_t FakeLibraries::QMSI_GetFreeDiskSpaceHelper(std::uint32_t* free, const char16_t*) {
  Call("kitwright", "QMSI_GetFreeDiskSpaceHelper");
  // The output is written only on success. On a failure the caller's variable keeps whatever it
  // held.
  if (freeDiskResult == 0) *free = freeMB;
  return freeDiskResult;
}

PlatformCheckResult FakeLibraries::PassingPlatformRecord() {
  // Value-initialising the record leaves every field not set below at zero. This includes the
  // characters after the 11 copied into swVersionCurrent, which therefore stay terminated.
  PlatformCheckResult r{};
  r.series = 7392;
  const std::u16string_view version = u"03.03.06.02";
  std::copy(version.begin(), version.end(), r.swVersionCurrent);
  // Each listed flag is set to 1, so every check item passes.
  for (std::int16_t* ok : {&r.swVersionOk, &r.suOk, &r.availMemOk, &r.cpuChecked, &r.cpuCountOk, &r.cpuMhzOk,
                           &r.biosOk, &r.ramOk, &r.raidCardOk, &r.raidFirmwareOk, &r.raidDriverOk, &r.powerConsoleOk,
                           &r.driveCountOk, &r.drive1.ok, &r.drive2.ok, &r.drive3.ok, &r.driveLettersOk})
    *ok = 1;
  return r;
}

std::int32_t FakeLibraries::getPlatformValidationStatus(std::int32_t, PlatformCheckResult* record) {
  Call("vettora", "getPlatformValidationStatus");
  // The record is copied only when platformResult is 0. A failing call leaves the caller's record
  // as it was.
  if (platformResult == 0) *record = platformRecord;
  return platformResult;
}

std::int32_t FakeLibraries::getDatabaseSize(std::uint32_t* size) {
  Call("vettora", "getDatabaseSize");
  if (databaseSizeResult == 0) *size = databaseSize;
  return databaseSizeResult;
}

std::int16_t FakeLibraries::IsSufficientMemory(MemoryRequirement* requirement) {
  Call("vettora", "IsSufficientMemory");
  *requirement = memoryFigures;
  return memoryAnswer;
}

std::int32_t FakeLibraries::checkComputerNameStatus(std::int16_t* flag) {
  Call("vettora", "checkComputerNameStatus");
  *flag = 0;
  if (computerNameResult == 0) *flag = outOfSync;
  return computerNameResult;
}

std::int32_t FakeLibraries::ResyncDBServiceName() {
  Call("vettora", "ResyncDBServiceName");
  return resyncResult;
}

// The comma operator runs Call, which may throw, and then returns 0. The entries below follow the
// same pattern.
std::int32_t FakeLibraries::DeletedbValidlogFile() { return Call("schemora", "DeletedbValidlogFile"), 0; }
std::int32_t FakeLibraries::ComponentInstallPreCheck(char*, std::uint32_t) {
  return Call("schemora", "ComponentInstallPreCheck"), 0;
}
std::int32_t FakeLibraries::UpdateDatabase(char*, std::int16_t) { return Call("schemora", "UpdateDatabase"), 0; }
std::int32_t FakeLibraries::BackupDatabaseFileA() { return Call("schemora", "BackupDatabaseFileA"), 0; }
std::int32_t FakeLibraries::UpgradeDatabase(char*, std::int16_t, std::int16_t) {
  return Call("schemora", "UpgradeDatabase"), 0;
}
std::int32_t FakeLibraries::DeleteDSNandBackupFiles() { return Call("schemora", "DeleteDSNandBackupFiles"), 0; }
std::int32_t FakeLibraries::ValidateDatabase(std::int16_t) { return Call("schemora", "ValidateDatabase"), 0; }
std::int32_t FakeLibraries::QMAOSBR_INIT(char16_t*) { return Call("rescuvault", "QMAOSBR_INIT"), 0; }
std::int32_t FakeLibraries::QMAOSBR_End(char16_t*) { return Call("rescuvault", "QMAOSBR_End"), endResult; }
std::int32_t FakeLibraries::QMAOSBR_TapeRetension(char16_t*) {
  return Call("rescuvault", "QMAOSBR_TapeRetension"), 0;
}
std::int32_t FakeLibraries::QMAOSBR_CleanUpDeviceList(std::int32_t) {
  return Call("rescuvault", "QMAOSBR_CleanUpDeviceList"), 0;
}
std::int32_t FakeLibraries::QMAOSBR_GetNumOfDevs(std::int32_t* count, char16_t*) {
  Call("rescuvault", "QMAOSBR_GetNumOfDevs");
  *count = 0;
  return 0;
}
std::int32_t FakeLibraries::QMAOSBR_GetDeviceInfo(char16_t*, char16_t*, char16_t*) {
  return Call("rescuvault", "QMAOSBR_GetDeviceInfo"), 0;
}
std::int32_t FakeLibraries::QMAOSBR_StartSystemBackup(const char16_t*, std::int16_t, char16_t*) {
  return Call("rescuvault", "QMAOSBR_StartSystemBackup"), 0;
}
std::int32_t FakeLibraries::QMAOSBR_GetOperationStatus(char16_t*, std::int32_t*, std::int32_t*, std::int32_t*,
                                                       std::int32_t*, char16_t*) {
  return Call("rescuvault", "QMAOSBR_GetOperationStatus"), 0;
}

// ---- FakeView -------------------------------------------------------------

FakeView::FakeView() : captionsByIndex(ControlCount()) {
  // Controls named Ctl::None are skipped. A control is visible unless its style carries kHidden.
  // Timers start disabled and every other control starts enabled. None of them is running in
  // timerStartedMs yet.
  for (const ControlSpec& spec : FormControls()) {
    if (spec.name == Ctl::None) continue;
    texts[spec.name] = std::u16string(spec.caption);
    visible[spec.name] = (spec.style & kHidden) == 0;
    enabled[spec.name] = spec.kind != ControlKind::Timer;
  }
}

// The enabled map is updated for any control. Only timer controls also get the clock bookkeeping.
void FakeView::SetEnabled(Ctl control, bool on) {
  enabled[control] = on;
  const ControlSpec* spec = FindControl(control);
  if (spec == nullptr || spec->kind != ControlKind::Timer) return;
  // Enabling restarts the timer from the current clock even if it was already running. Disabling
  // stops it.
  if (on)
    timerStartedMs[control] = clockMs;
  else
    timerStartedMs.erase(control);
}

void FakeView::PassTime(int ms) {
  // Each round picks the running timer with the earliest end of interval that falls within
  // `until`. It moves the clock there, restarts that timer and ticks it. Because the scan is
  // repeated, a tick that enables or disables timers takes effect at once, and one timer can fire
  // several times. For example, a 500 ms timer started at 0, given PassTime(1200), ticks at 500
  // and at 1000, and the clock ends at 1200.
  const int until = clockMs + ms;
  for (;;) {
    std::optional<std::pair<int, Ctl>> due;  // the timer whose interval ends first
    for (const TimerSpec& timer : FormTimers())
      if (auto it = timerStartedMs.find(timer.timer); it != timerStartedMs.end()) {
        const int at = it->second + timer.intervalMs;
        // The strict `<` means that of two timers due at the same moment, the one listed first in
        // FormTimers fires first.
        if (at <= until && (!due || at < due->first)) due = {at, timer.timer};
      }
    if (!due) break;
    clockMs = due->first;
    timerStartedMs[due->second] = clockMs;
    if (wizard != nullptr) wizard->TimerTick(due->second);
  }
  clockMs = until;
}

bool FakeView::Enabled(Ctl c) const {
  // A control with no entry reads as disabled.
  auto it = enabled.find(c);
  return it != enabled.end() && it->second;
}

std::vector<std::u16string> FakeView::BoxTexts() const {
  std::vector<std::u16string> out;
  for (const Box& b : boxes) out.push_back(b.text);
  return out;
}

std::u16string FakeView::Text(Ctl control) const {
  auto it = texts.find(control);
  // A control never given a text reads as empty.
  return it == texts.end() ? u"" : it->second;
}

bool FakeView::IsChecked(Ctl option) const {
  auto it = checked.find(option);
  return it != checked.end() && it->second;
}

void FakeView::PlaceFrame(int step, bool inView) {
  if (inView)
    framesInView.insert(step);
  else
    framesInView.erase(step);
}

BoxAnswer FakeView::ShowBox(const Box& box) {
  // The box is recorded and onBox runs before an answer is chosen. This lets a test queue an
  // answer from inside onBox.
  boxes.push_back(box);
  if (onBox) onBox(box);
  if (!answers.empty()) {
    const BoxAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // With no queued answer, a Yes/No box gets Yes and every other box gets OK.
  return box.buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
}

void FakeView::CloseWindow() {
  // When the wizard refuses to unload, the window stays open and `closed` remains false.
  if (wizard != nullptr && !wizard->QueryUnload()) return;
  if (wizard != nullptr) wizard->Unload();
  closed = true;
}

int FakeView::ListCount(Ctl list) const {
  auto it = lists.find(list);
  return it == lists.end() ? 0 : static_cast<int>(it->second.size());
}

std::optional<std::u16string> FakeView::FirstSelectedText(Ctl list) const {
  auto it = selectedRow.find(list);
  if (it == selectedRow.end()) return std::nullopt;
  // The selected row must exist in `lists`, or at() throws. The result is that row's first cell.
  return lists.at(list).at(static_cast<std::size_t>(it->second)).at(0);
}

// The form items are the layout controls followed by kStepCount frames. Indices below
// FormControls().size() are controls.
std::size_t FakeView::ControlCount() const { return FormControls().size() + kStepCount; }

FormItemKind FakeView::Kind(std::size_t i) const {
  if (i < FormControls().size() && FormControls()[i].kind == ControlKind::ListView) return FormItemKind::ListView;
  return FormItemKind::Other;
}

std::u16string FakeView::Tag(std::size_t i) const {
  if (i < FormControls().size()) return win::FromUtf8(FormControls()[i].tag);
  // A frame index is offset past the controls, and its tag is the step's captionId written in
  // decimal.
  return win::FromUtf8(std::to_string(Steps()[i - FormControls().size()].captionId));
}

void FakeView::SetCaption(std::size_t i, const std::u16string& text) {
  // at() throws for an index outside the form. A caption on a named control is also mirrored into
  // `texts`, so Text shows what the loader set.
  captionsByIndex.at(i) = text;
  if (i < FormControls().size() && FormControls()[i].name != Ctl::None) texts[FormControls()[i].name] = text;
}

}  // namespace readystep::testing
