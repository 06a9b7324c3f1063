// What the wizard's core asks of its window. The core knows no toolkit; the
// window implements this interface and forwards its events to the Wizard.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls.h"
#include "form_texts.h"

namespace readystep {

enum class BoxIcon { None, Error, Warning, Information };
enum class BoxButtons { Ok, OkCancel, YesNo };
enum class BoxAnswer { Ok, Cancel, Yes, No };

struct Box {
  std::u16string text;
  std::u16string title;
  BoxIcon icon = BoxIcon::None;
  BoxButtons buttons = BoxButtons::Ok;
  BoxAnswer defaultAnswer = BoxAnswer::Ok;
};

class WizardView {
 public:
  virtual ~WizardView() = default;

  virtual void SetWindowCaption(const std::u16string& text) = 0;

  // Captions of labels, buttons and option buttons; the text of a text box.
  virtual void SetText(Ctl control, const std::u16string& text) = 0;
  virtual std::u16string Text(Ctl control) const = 0;
  // A timer is started by enabling it and stopped by disabling it.
  virtual void SetEnabled(Ctl control, bool enabled) = 0;
  virtual void SetVisible(Ctl control, bool visible) = 0;
  virtual bool IsChecked(Ctl option) const = 0;

  // Step frames: the frame in view sits at the left edge of the body, every
  // other frame far outside it.
  virtual void PlaceFrame(int step, bool inView) = 0;
  virtual void SetFrameEnabled(int step, bool enabled) = 0;

  virtual BoxAnswer ShowBox(const Box& box) = 0;
  virtual void Repaint() = 0;
  // Closes the window the way its close box does (asks the core first).
  virtual void CloseWindow() = 0;
  // Ends the program at once, without the window's unload.
  virtual void EndProgram() = 0;

  // Presentation set up at start-up.
  virtual void SetLinkLook(Ctl label) = 0;
  virtual void SetReportView(Ctl list, bool smallIcons) = 0;

  // Lists in report view, progress bars. A row with an icon shows it alone in
  // the first column, its cells in the columns after it; a row without one
  // starts its cells in the first column.
  virtual void ClearList(Ctl list) = 0;
  virtual void AddListRow(Ctl list, std::u16string_view icon, const std::vector<std::u16string>& cells) = 0;
  virtual int ListCount(Ctl list) const = 0;
  // Text of the first selected row (its first column), if any is selected.
  virtual std::optional<std::u16string> FirstSelectedText(Ctl list) const = 0;
  virtual void SetProgress(Ctl bar, int value, int maximum) = 0;

  // The form as the text loader sees it.
  virtual FormAccess& Form() = 0;
};

}  // namespace readystep
