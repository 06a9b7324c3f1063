// Fake ports for the wizard's tests: a window that records what the core
// does to it, and libraries that answer as told and record their calls.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bindings.h"
#include "form_layout.h"
#include "view.h"

namespace readystep {
class Wizard;
}

namespace readystep::testing {

struct LogLine {
  std::int32_t severity;
  std::u16string message;
  bool operator==(const LogLine&) const = default;
};

class FakeLibraries : public Libraries {
 public:
  // Entries named here fail to bind ("getDatabaseSize", ... or a library
  // name "vettora" for all of its entries).
  std::set<std::string> missing;
  std::vector<std::string> calls;
  std::vector<LogLine> log;

  std::int32_t setRegKeyValueResult = 0;  // nonzero: fails without writing
  std::int32_t databaseSizeResult = 0;
  std::uint32_t databaseSize = 536870912;
  std::int16_t memoryAnswer = 1;
  MemoryRequirement memoryFigures{80, 512};
  std::int32_t computerNameResult = 0;
  std::int16_t outOfSync = 0;
  std::int32_t freeDiskResult = 0;
  std::uint32_t freeMB = 100000;
  std::int32_t endResult = 0;
  std::int32_t resyncResult = 0;
  // What getPlatformValidationStatus fills in: by default a 7392qd at
  // 03.03.06.02 that passes every item.
  std::int32_t platformResult = 0;
  PlatformCheckResult platformRecord = PassingPlatformRecord();
  static PlatformCheckResult PassingPlatformRecord();

  std::vector<std::u16string> Messages() const;
  bool Logged(std::u16string_view message) const;
  int Count(std::string_view call) const;

  std::int32_t QMSI_WriteToInstallLogFile(const char16_t* source, const char16_t* message, std::int32_t severity,
                                          std::int32_t audience) override;
  std::int32_t QMSI_SetRegKeyValue(win::HKEY root, const char16_t* keyPath, const char16_t* valueName,
                                   const char16_t* keyClass, win::DWORD type, const win::BYTE* data,
                                   win::DWORD size, std::int32_t keepExisting) override;
  std::int32_t QMSI_GetFreeDiskSpaceHelper(std::uint32_t* freeMB, const char16_t* rootPath) override;
  std::int32_t getPlatformValidationStatus(std::int32_t mode, PlatformCheckResult* record) override;
  std::int32_t getDatabaseSize(std::uint32_t* sizeBytes) override;
  std::int16_t IsSufficientMemory(MemoryRequirement* requirement) override;
  std::int32_t checkComputerNameStatus(std::int16_t* outOfSync) override;
  std::int32_t ResyncDBServiceName() override;
  std::int32_t DeletedbValidlogFile() override;
  std::int32_t ComponentInstallPreCheck(char* message, std::uint32_t request) override;
  std::int32_t UpdateDatabase(char* message, std::int16_t continueOnError) override;
  std::int32_t BackupDatabaseFileA() override;
  std::int32_t UpgradeDatabase(char* message, std::int16_t continueOnError, std::int16_t onBackupCopy) override;
  std::int32_t DeleteDSNandBackupFiles() override;
  std::int32_t ValidateDatabase(std::int16_t mode) override;
  std::int32_t QMAOSBR_INIT(char16_t* message) override;
  std::int32_t QMAOSBR_End(char16_t* message) override;
  std::int32_t QMAOSBR_TapeRetension(char16_t* message) override;
  std::int32_t QMAOSBR_CleanUpDeviceList(std::int32_t ignored) override;
  std::int32_t QMAOSBR_GetNumOfDevs(std::int32_t* count, char16_t* message) override;
  std::int32_t QMAOSBR_GetDeviceInfo(char16_t* name, char16_t* path, char16_t* message) override;
  std::int32_t QMAOSBR_StartSystemBackup(const char16_t* device, std::int16_t overwrite,
                                         char16_t* message) override;
  std::int32_t QMAOSBR_GetOperationStatus(char16_t* operation, std::int32_t* status, std::int32_t* completed,
                                          std::int32_t* total, std::int32_t* errors, char16_t* message) override;

 private:
  void Call(const char* library, const char* entry);
};

// The window as the core sees it. Frames, controls and the form's texts are
// kept in maps; boxes are answered from `answers` (else OK / Yes).
class FakeView : public WizardView, public FormAccess {
 public:
  Wizard* wizard = nullptr;  // CloseWindow asks it, as the real window does

  std::u16string caption;
  std::map<Ctl, std::u16string> texts;
  std::map<Ctl, bool> enabled;
  std::map<Ctl, bool> visible;
  std::map<Ctl, bool> checked;
  std::set<int> framesInView;
  std::map<int, bool> frameEnabled;
  std::vector<Box> boxes;
  std::deque<BoxAnswer> answers;
  std::function<void(const Box&)> onBox;  // called as each box comes up
  std::map<Ctl, std::vector<std::vector<std::u16string>>> lists;
  std::map<Ctl, int> selectedRow;
  std::set<Ctl> linkLook;
  bool closed = false;
  bool ended = false;
  std::vector<std::u16string> captionsByIndex;  // what the loader put on each form item
  std::map<Ctl, std::pair<int, int>> progress;  // value, maximum

  // The window's timers on an injected clock: a timer runs from the moment it
  // is enabled (enabling a running one starts it afresh, as the window's
  // timers do), and PassTime ticks it at the end of each interval that ends
  // while it runs.
  int clockMs = 0;
  std::map<Ctl, int> timerStartedMs;  // the running timers
  void PassTime(int ms);

  FakeView();
  bool Enabled(Ctl c) const;
  std::vector<std::u16string> BoxTexts() const;

  // WizardView
  void SetWindowCaption(const std::u16string& text) override { caption = text; }
  void SetText(Ctl control, const std::u16string& text) override { texts[control] = text; }
  std::u16string Text(Ctl control) const override;
  void SetEnabled(Ctl control, bool on) override;
  void SetVisible(Ctl control, bool on) override { visible[control] = on; }
  bool IsChecked(Ctl option) const override;
  void PlaceFrame(int step, bool inView) override;
  void SetFrameEnabled(int step, bool on) override { frameEnabled[step] = on; }
  BoxAnswer ShowBox(const Box& box) override;
  void Repaint() override {}
  void CloseWindow() override;
  void EndProgram() override { ended = true; }
  void SetLinkLook(Ctl label) override { linkLook.insert(label); }
  void SetReportView(Ctl, bool) override {}
  void ClearList(Ctl list) override { lists[list].clear(); }
  void AddListRow(Ctl list, std::u16string_view, const std::vector<std::u16string>& cells) override {
    lists[list].push_back(cells);
  }
  int ListCount(Ctl list) const override;
  std::optional<std::u16string> FirstSelectedText(Ctl list) const override;
  void SetProgress(Ctl bar, int value, int maximum) override { progress[bar] = {value, maximum}; }
  FormAccess& Form() override { return *this; }

  // FormAccess over the layout table: its controls, then the 24 frames.
  std::u16string FormTag() const override { return u""; }
  void SetFormCaption(const std::u16string&) override {}
  std::size_t ControlCount() const override;
  FormItemKind Kind(std::size_t i) const override;
  std::u16string Tag(std::size_t i) const override;
  std::u16string ToolTip(std::size_t) const override { return u""; }
  void SetCaption(std::size_t i, const std::u16string& text) override;
  void SetToolTip(std::size_t, const std::u16string&) override {}
  std::size_t ColumnCount(std::size_t) const override { return 0; }
  std::u16string ColumnTag(std::size_t, std::size_t) const override { return u""; }
  void SetColumnText(std::size_t, std::size_t, const std::u16string&) override {}
};

}  // namespace readystep::testing
