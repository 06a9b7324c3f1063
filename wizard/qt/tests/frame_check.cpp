/*
 * Finds layout faults in offscreen frames of the wizard window. UnfitTexts gathers one readable
 * line for each label, button, group-box title, list header or list cell whose text needs more
 * room than its control gives in that control's font. It also reports each pair of overlapping
 * sibling controls, and an empty result means the frame passed. RenderEveryFrame shows each step
 * through the wizard, grabs the window and runs these checks, adding the navigation buttons.
 * ShowcasePlatformRecord fills a platform record with realistic texts and mixed pass and fail
 * values for the platform table.
 */
#include "frame_check.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>

#include "form_layout.h"
#include "wizard.h"
#include "wizard_window.h"

namespace readystep::testing {
namespace {

// Room a list cell and a push button need beside their text.
constexpr int kCellPadding = 8;
constexpr int kButtonPadding = 12;

// Clears the whole field, then copies at most N − 1 characters, so the field always ends with a
// null. With N = 8, "Version 07.00" is stored as "Version".
template <std::size_t N>
void Put(char16_t (&field)[N], std::u16string_view text) {
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), N - 1)), field);
}

std::string Describe(const QWidget& w, const QString& text) {
  // Report lines show at most 60 characters of text, with newlines turned into spaces.
  QString shown = text.left(60).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return QStringLiteral("%1 at (%2,%3) %4x%5 \"%6\"")
      .arg(QString::fromLatin1(w.metaObject()->className()))
      .arg(w.x())
      .arg(w.y())
      .arg(w.width())
      .arg(w.height())
      .arg(shown)
      .toStdString();
}

void CheckLabel(const QLabel& label, std::vector<std::string>& unfit) {
  const QString text = label.text();
  // Empty labels and labels showing a pixmap are not measured.
  if (text.isEmpty() || !label.pixmap().isNull()) return;
  const QRect room = label.contentsRect();
  const int flags = static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
  // The label's own width with a 100000-pixel height lets wrapped text grow downward. The measured
  // width and height are then each compared with the contents rect.
  const QRect need = QFontMetrics(label.font()).boundingRect(QRect(0, 0, room.width(), 100000), flags, text);
  if (need.width() > room.width() || need.height() > room.height())
    unfit.push_back(Describe(label, text) + QStringLiteral(" needs %1x%2").arg(need.width()).arg(need.height()).toStdString());
}

void CheckButton(const QAbstractButton& button, std::vector<std::string>& unfit) {
  QString text = button.text();
  // '&' marks a mnemonic and is not drawn, so it is removed before measuring.
  text.remove(QLatin1Char('&'));
  if (text.isEmpty()) return;
  int need = 0;
  // Radio buttons use their size hint, which includes the indicator; other buttons use the text
  // width plus kButtonPadding.
  if (qobject_cast<const QRadioButton*>(&button))
    need = button.sizeHint().width();
  else
    need = QFontMetrics(button.font()).horizontalAdvance(text) + kButtonPadding;
  if (need > button.width())
    unfit.push_back(Describe(button, text) + " needs width " + std::to_string(need));
}

void CheckList(const QTreeWidget& list, std::vector<std::string>& unfit) {
  const QFontMetrics fm(list.font());
  const QHeaderView& header = *list.header();
  for (int c = 0; c < list.columnCount(); ++c) {
    const QString title = list.headerItem()->text(c);
    // Each header title and each cell must fit its column width plus kCellPadding. A cell with an
    // icon also needs the icon width and 4 more pixels.
    if (fm.horizontalAdvance(title) + kCellPadding > header.sectionSize(c))
      unfit.push_back(Describe(list, title) + " header of column " + std::to_string(c));
    for (int r = 0; r < list.topLevelItemCount(); ++r) {
      const QTreeWidgetItem& item = *list.topLevelItem(r);
      int need = fm.horizontalAdvance(item.text(c)) + kCellPadding;
      if (!item.icon(c).isNull()) need += list.iconSize().width() + 4;
      if (need > header.sectionSize(c))
        unfit.push_back(Describe(list, item.text(c)) + " row " + std::to_string(r) + " column " +
                        std::to_string(c) + " needs " + std::to_string(need) + " of " +
                        std::to_string(header.sectionSize(c)));
    }
  }
}

bool Visual(const QWidget& w) {
  // Only these kinds of widget take part in the overlap check; all other children are ignored.
  return qobject_cast<const QLabel*>(&w) || qobject_cast<const QAbstractButton*>(&w) ||
         qobject_cast<const QTreeWidget*>(&w) || qobject_cast<const QProgressBar*>(&w) ||
         qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QGroupBox*>(&w);
}

// Two controls of one parent must not overlap, unless a group box encloses
// the other.
void CheckOverlaps(const QWidget& container, std::vector<std::string>& unfit) {
  std::vector<const QWidget*> controls;
  // Only the container's direct children are compared, never their descendants.
  for (const QObject* child : container.children())
    if (auto* w = qobject_cast<const QWidget*>(child); w && Visual(*w)) controls.push_back(w);
  // Each unordered pair is compared once.
  for (std::size_t i = 0; i < controls.size(); ++i)
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const QWidget& a = *controls[i];
      const QWidget& b = *controls[j];
      if (!a.geometry().intersects(b.geometry())) continue;
      const bool aGroup = qobject_cast<const QGroupBox*>(&a) != nullptr;
      const bool bGroup = qobject_cast<const QGroupBox*>(&b) != nullptr;
      // An overlap passes only when a group box wholly contains the other control; a partial
      // overlap with a group box is still reported.
      if ((aGroup && a.geometry().contains(b.geometry())) || (bGroup && b.geometry().contains(a.geometry())))
        continue;
      unfit.push_back(Describe(a, QString()) + " overlaps " + Describe(b, QString()));
    }
}

}  // namespace

PlatformCheckResult ShowcasePlatformRecord() {
  // Starts from the passing record and overwrites its values, then marks the four RAID-related
  // checks as failed with 0.
  PlatformCheckResult r = FakeLibraries::PassingPlatformRecord();
  Put(r.swVersionRequired, u"02.01.27.05");
  Put(r.suCurrent, u"SU 4");
  Put(r.suRequired, u"SU 2");
  r.cpuCountCurrent = 2;
  r.cpuCountRequired = 2;
  r.cpuMhzCurrent = 866;
  r.cpuMhzRequired = 866;
  Put(r.biosCurrent, u"Version 07.00");
  Put(r.biosRequired, u"Version 07.00");
  // 536870912 is 512 × 1024 × 1024, just above the 512000000 required.
  r.ramCurrent = 536870912;
  r.ramRequired = 512000000;
  r.raidPresent = 1;
  Put(r.raidCardType, u"MegaRAID Elite 1600");
  Put(r.raidFirmwareCurrent, u"G119");
  Put(r.raidFirmwareRequired, u"G121");
  Put(r.raidDriverCurrent, u"5.48");
  Put(r.raidDriverRequired, u"6.41");
  Put(r.powerConsoleCurrent, u"5.00.13");
  Put(r.powerConsoleRequired, u"5.00.17");
  r.raidCardOk = r.raidFirmwareOk = r.raidDriverOk = r.powerConsoleOk = 0;
  r.driveCountCurrent = r.driveCountRequired = 3;
  for (PlatformDriveCheck* d : {&r.drive1, &r.drive2, &r.drive3}) {
    d->sizeCurrentMB = 18000;
    d->sizeRequiredMB = 18000;
  }
  return r;
}

std::vector<std::string> UnfitTexts(const QWidget& container) {
  std::vector<std::string> unfit;
  for (const QLabel* label : container.findChildren<QLabel*>()) CheckLabel(*label, unfit);
  for (const QAbstractButton* button : container.findChildren<QAbstractButton*>()) CheckButton(*button, unfit);
  for (const QGroupBox* group : container.findChildren<QGroupBox*>())
    if (QFontMetrics(group->font()).horizontalAdvance(group->title()) + 16 > group->width())
      unfit.push_back(Describe(*group, group->title()) + " title");
  for (const QTreeWidget* list : container.findChildren<QTreeWidget*>()) CheckList(*list, unfit);
  CheckOverlaps(container, unfit);
  return unfit;
}

std::vector<RenderedFrame> RenderEveryFrame(WizardWindow& window, Wizard& wizard) {
  std::vector<RenderedFrame> frames;
  // Steps from 0 to kStepCount − 1 are shown through ShowStep, and pending events are handled
  // before each grab.
  for (int step = 0; step < kStepCount; ++step) {
    wizard.ShowStep(static_cast<std::int16_t>(step));
    QApplication::processEvents();
    RenderedFrame frame{step, window.grab().toImage(), UnfitTexts(*window.FrameWidget(step))};
    // The bottom bar: the navigation buttons are the window's own children.
    for (Ctl nav : {Ctl::cmdNavCancel, Ctl::cmdNavBack, Ctl::cmdNavNext, Ctl::cmdNavFinish})
      if (auto* button = qobject_cast<QAbstractButton*>(window.Widget(nav))) CheckButton(*button, frame.unfit);
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace readystep::testing
