// frmWizard as a Qt window: builds the step frames from the form table and
// implements the core's view of the window.
#pragma once
#include <QDialog>

#include <array>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "form_layout.h"
#include "view.h"

class QLabel;
class QTimer;

namespace readystep {

class Wizard;

class WizardWindow : public QDialog, public WizardView, public FormAccess {
 public:
  explicit WizardWindow(QWidget* parent = nullptr);
  ~WizardWindow() override;

  void Attach(Wizard* wizard) { wizard_ = wizard; }
  // Answers message boxes without showing them (tests, the demo walk).
  using BoxHandler = std::function<BoxAnswer(const Box&)>;
  void SetBoxHandler(BoxHandler handler) { boxHandler_ = std::move(handler); }

  QWidget* Widget(Ctl control) const;
  QWidget* FrameWidget(int step) const { return frames_.at(static_cast<std::size_t>(step)); }
  // The label of a step's frame that carries a string id in its tag.
  QLabel* TaggedLabel(int step, std::string_view tag) const;
  bool ProgramEnded() const { return ended_; }
  // Whether a long library call is running (RunLongCall).
  bool Busy() const { return busy_ > 0; }

  // WizardView
  void SetWindowCaption(const std::u16string& text) override;
  void SetText(Ctl control, const std::u16string& text) override;
  std::u16string Text(Ctl control) const override;
  void SetEnabled(Ctl control, bool enabled) override;
  void SetVisible(Ctl control, bool visible) override;
  bool IsChecked(Ctl option) const override;
  void PlaceFrame(int step, bool inView) override;
  void SetFrameEnabled(int step, bool enabled) override;
  BoxAnswer ShowBox(const Box& box) override;
  void Repaint() override;
  void RunLongCall(const std::function<void()>& call) override;
  void CloseWindow() override;
  void EndProgram() override;
  void SetLinkLook(Ctl label) override;
  void SetReportView(Ctl list, bool smallIcons) override;
  void ClearList(Ctl list) override;
  void AddListRow(Ctl list, std::u16string_view icon, const std::vector<std::u16string>& cells) override;
  int ListCount(Ctl list) const override;
  std::optional<std::u16string> FirstSelectedText(Ctl list) const override;
  void SetProgress(Ctl bar, int value, int maximum) override;
  FormAccess& Form() override { return *this; }

  // FormAccess: the controls of the form table, then the 24 frames.
  std::u16string FormTag() const override { return u""; }
  void SetFormCaption(const std::u16string&) override {}
  std::size_t ControlCount() const override { return items_.size(); }
  FormItemKind Kind(std::size_t control) const override;
  std::u16string Tag(std::size_t control) const override;
  std::u16string ToolTip(std::size_t control) const override;
  void SetCaption(std::size_t control, const std::u16string& text) override;
  void SetToolTip(std::size_t control, const std::u16string& text) override;
  std::size_t ColumnCount(std::size_t control) const override;
  std::u16string ColumnTag(std::size_t, std::size_t) const override { return u""; }
  void SetColumnText(std::size_t control, std::size_t column, const std::u16string& text) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // the Escape key: Cancel

 private:
  struct Item {
    QWidget* widget;
    const ControlSpec* spec;  // null for a frame
    std::u16string tag;
  };
  void Build();
  QWidget* MakeControl(const ControlSpec& spec, QWidget* frame);
  void StopTimers();

  Wizard* wizard_ = nullptr;
  BoxHandler boxHandler_;
  std::array<QWidget*, kStepCount> frames_{};
  std::vector<Item> items_;
  std::map<Ctl, QWidget*> named_;
  std::map<Ctl, std::u16string> texts_;  // what the core set, line breaks and all
  std::vector<QTimer*> timers_;
  bool ended_ = false;
  int busy_ = 0;
};

}  // namespace readystep
