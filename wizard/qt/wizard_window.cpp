/*
 * Builds a fixed-size dialog from the control table: one frame widget per step, each parked off to
 * the left and disabled, plus a bottom bar of controls parented to the dialog itself. Each control
 * spec becomes a widget recorded in items_ by position and, when named, in named_; the step frames
 * follow the controls in items_, tagged with their caption ids. The wizard core drives the window
 * through methods keyed by Ctl name and through methods keyed by item index, and widgets report
 * clicks and timer ticks back to the attached wizard_. Closing asks the wizard first unless the
 * session has already ended.
 */
#include "wizard_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include <stdexcept>

#include "pictures.h"
#include "step_table.h"
#include "win/shutdown.h"
#include "wizard_font.h"
#include "wizard.h"

namespace readystep {
namespace {

// PlaceFrame moves a frame between x 0 and this x; a frame out of view stays a child and keeps its
// state.
constexpr int kOutOfView = -20000;  // where frames not shown are kept

// Uses the view's length in UTF-16 units, so the text needs no terminator.
QString ToQt(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }
std::u16string FromQt(const QString& text) { return text.toStdU16String(); }
// Labels show CR LF line ends as one line break.
QString Displayed(std::u16string_view text) { return ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// A label that reports clicks (the link of step 7).
class ClickableLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // May be empty; the label then only does QLabel's own handling.
  std::function<void()> onClick;

 protected:
  // QLabel's handling runs first, then the callback.
  void mousePressEvent(QMouseEvent* event) override {
    QLabel::mousePressEvent(event);
    if (onClick) onClick();
  }
};

// Linear search; nullptr when the list has no entry, and that list then gets no headers or widths.
const ListColumns* ColumnsOf(Ctl list) {
  for (const ListColumns& columns : FormListColumns())
    if (columns.list == list) return &columns;
  return nullptr;
}

// Falls back to 1000 ms for a timer with no entry.
int IntervalOf(Ctl timer) {
  for (const TimerSpec& spec : FormTimers())
    if (spec.timer == timer) return spec.intervalMs;
  return 1000;
}

}  // namespace

WizardWindow::WizardWindow(QWidget* parent) : QDialog(parent) {
  // Set before Build so that every child inherits it; headings and large text boxes set their own
  // sizes.
  setFont(WizardFont(8.25));
  setFixedSize(kWindowWidth, kWindowHeight);
  Build();
  // Centered on the primary screen when there is one.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // Windows ending the session (the reboot of step 6) closes the window once
  // the call that ended it has returned.
  win::OnSessionEnd(this, [](void* self) {
    auto* window = static_cast<WizardWindow*>(self);
    // The close is queued so that it runs only after the call that ended the session has returned.
    QMetaObject::invokeMethod(window, [window] { window->close(); }, Qt::QueuedConnection);
  });
}

WizardWindow::~WizardWindow() {
  // The handler is removed first, so a session end can no longer reach a destroyed window.
  win::RemoveSessionEndHandler(this);
  StopTimers();
}

void WizardWindow::Build() {
  auto* body = new QWidget(this);
  body->setGeometry(0, 0, kWindowWidth, kBodyHeight);
  // One picture serves every frame. It is 8 px narrower than the picture area and 16 px shorter
  // than the body, and is placed at 8,8.
  const QPixmap picture = StepPicture(kPictureWidth - 8, kBodyHeight - 16);
  for (int step = 0; step < kStepCount; ++step) {
    auto* frame = new QWidget(body);
    // Every frame starts out of view and disabled; PlaceFrame and SetFrameEnabled bring one in.
    frame->setGeometry(kOutOfView, 0, kWindowWidth, kBodyHeight);
    frame->setEnabled(false);
    auto* image = new QLabel(frame);
    image->setPixmap(picture);
    image->setGeometry(8, 8, picture.width(), picture.height());
    frames_[static_cast<std::size_t>(step)] = frame;
  }
  // A 2 px separator line along the bottom edge of the body.
  auto* bar = new QFrame(this);
  bar->setFrameShape(QFrame::HLine);
  bar->setGeometry(0, kBodyHeight, kWindowWidth, 2);

  for (const ControlSpec& spec : FormControls()) {
    // Bottom-bar controls are children of the dialog and so show under every step; frames_.at
    // throws on a step outside the table.
    QWidget* parent = spec.step == kBottomBar ? static_cast<QWidget*>(this) : frames_.at(static_cast<std::size_t>(spec.step));
    QWidget* widget = MakeControl(spec, parent);
    // A control's position in items_ is its index in the index-keyed methods. Each char of the tag
    // is widened to one UTF-16 unit.
    items_.push_back({widget, &spec, std::u16string(spec.tag.begin(), spec.tag.end())});
    // With a repeated name, the later control replaces the earlier one.
    if (spec.name != Ctl::None) named_[spec.name] = widget;
  }
  for (int step = 0; step < kStepCount; ++step) {
    const std::string id = std::to_string(Steps()[static_cast<std::size_t>(step)].captionId);
    // Frames come after all controls, with no spec and the step's caption id as decimal text for
    // their tag.
    items_.push_back({frames_[static_cast<std::size_t>(step)], nullptr, std::u16string(id.begin(), id.end())});
  }
  // Group boxes lie behind the controls they enclose.
  for (const Item& item : items_)
    if (item.spec && item.spec->kind == ControlKind::Group) item.widget->lower();
}

// Creates the widget for one spec, places it at the spec's rectangle, and applies the bold and
// hidden styles; a timer returns early without them.
QWidget* WizardWindow::MakeControl(const ControlSpec& spec, QWidget* parent) {
  const Ctl name = spec.name;
  QWidget* widget = nullptr;
  switch (spec.kind) {
    case ControlKind::Heading:
    case ControlKind::Label:
    case ControlKind::Link: {
      // Plain text, so captions are never read as rich text; wrapped and aligned to the top left.
      auto* label = new ClickableLabel(Displayed(spec.caption), parent);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      if (spec.kind == ControlKind::Heading) label->setFont(WizardFont(12));
      if (spec.kind == ControlKind::Link)
        label->onClick = [this, name] {
          if (wizard_) wizard_->Clicked(name);
        };
      widget = label;
      break;
    }
    case ControlKind::Button: {
      auto* button = new QPushButton(ToQt(spec.caption), parent);
      // Enter presses the default button (Next) wherever the focus is.
      button->setAutoDefault(false);
      button->setDefault((spec.style & kDefault) != 0);
      connect(button, &QPushButton::clicked, this, [this, name] {
        if (wizard_) wizard_->Clicked(name);
      });
      widget = button;
      break;
    }
    case ControlKind::Option: {
      auto* option = new QRadioButton(ToQt(spec.caption), parent);
      connect(option, &QRadioButton::clicked, this, [this, name] {
        if (wizard_) wizard_->Clicked(name);
      });
      widget = option;
      break;
    }
    case ControlKind::TextBox: {
      auto* box = new QLineEdit(ToQt(spec.caption), parent);
      // Only text boxes marked large get 9.75 points instead of 8.25.
      if (spec.style & kLargeFont) box->setFont(WizardFont(9.75));
      widget = box;
      break;
    }
    case ControlKind::ListView: {
      auto* list = new QTreeWidget(parent);
      // A flat list: rows have no expander.
      list->setRootIsDecorated(false);
      list->setUniformRowHeights(true);
      if (const ListColumns* columns = ColumnsOf(name)) {
        QStringList headers;
        for (std::u16string_view header : columns->headers) headers << ToQt(header);
        list->setHeaderLabels(headers);
        // The headers are set first, so the sections exist when their widths are applied by index.
        for (std::size_t c = 0; c < columns->widths.size(); ++c)
          list->header()->resizeSection(static_cast<int>(c), columns->widths[c]);
      }
      // The platform table only shows: no selection, and no focus, whose frame
      // on the first cell would look like a selected row. A device is picked
      // from the device list.
      list->setSelectionMode(name == Ctl::ListViewPVC ? QAbstractItemView::NoSelection
                                                      : QAbstractItemView::SingleSelection);
      if (name == Ctl::ListViewPVC) list->setFocusPolicy(Qt::NoFocus);
      // Only the device list reports clicks, as item clicks on its rows.
      if (name == Ctl::ListViewBU)  // picking a device is an item click of the step
        connect(list, &QTreeWidget::itemClicked, this, [this, name] {
          if (wizard_) wizard_->Clicked(name);
        });
      widget = list;
      break;
    }
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(parent);
      // SetProgress replaces the maximum later; the bar starts empty.
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      widget = bar;
      break;
    }
    case ControlKind::Group:
      widget = new QGroupBox(ToQt(spec.caption), parent);
      break;
    case ControlKind::Timer: {
      // Parented to the dialog and not started here: SetEnabled starts and stops it.
      auto* timer = new QTimer(this);
      timer->setInterval(IntervalOf(name));
      connect(timer, &QTimer::timeout, this, [this, name] {
        if (wizard_) wizard_->TimerTick(name);
      });
      timers_.push_back(timer);
      // A timer has no place on the form; an empty widget stands for it.
      widget = new QWidget(parent);
      // The placeholder carries the timer in its "timer" property, so SetEnabled finds the timer
      // through named_.
      widget->setProperty("timer", QVariant::fromValue(static_cast<QObject*>(timer)));
      widget->hide();
      // Returns early, so a timer's placeholder gets no geometry or styles and stays hidden.
      return widget;
    }
  }
  widget->setGeometry(spec.x, spec.y, spec.w, spec.h);
  if (spec.style & kBold) {
    // Only the weight changes, so a 12-point heading stays 12 points.
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
  }
  if (spec.style & kHidden) widget->hide();
  return widget;
}

QWidget* WizardWindow::Widget(Ctl control) const {
  auto it = named_.find(control);
  return it == named_.end() ? nullptr : it->second;
}

// Linear search returning the first match. Frames have no spec and are skipped; a match that is
// not a label gives nullptr.
QLabel* WizardWindow::TaggedLabel(int step, std::string_view tag) const {
  for (const Item& item : items_)
    if (item.spec && item.spec->step == step && item.spec->tag == tag) return qobject_cast<QLabel*>(item.widget);
  return nullptr;
}

// ---- WizardView -----------------------------------------------------------

void WizardWindow::SetWindowCaption(const std::u16string& text) { setWindowTitle(ToQt(text)); }

void WizardWindow::SetText(Ctl control, const std::u16string& text) {
  QWidget* widget = Widget(control);
  if (widget == nullptr) return;
  // The text is remembered as given, with its CR LF intact, while the label shows it with single
  // line breaks.
  texts_[control] = text;
  if (auto* label = qobject_cast<QLabel*>(widget))
    label->setText(Displayed(text));
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(ToQt(text));
  else if (auto* box = qobject_cast<QLineEdit*>(widget))
    box->setText(ToQt(text));
  else if (auto* group = qobject_cast<QGroupBox*>(widget))
    group->setTitle(ToQt(text));
}

// A line edit's live text wins, then the remembered text, then the widget's own text. Example:
// after SetText of "a\r\nb" on a label, this answers "a\r\nb" though the label shows "a\nb".
std::u16string WizardWindow::Text(Ctl control) const {
  QWidget* widget = Widget(control);
  if (auto* box = qobject_cast<QLineEdit*>(widget)) return FromQt(box->text());
  if (auto it = texts_.find(control); it != texts_.end()) return it->second;
  if (auto* label = qobject_cast<QLabel*>(widget)) return FromQt(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return FromQt(button->text());
  return {};
}

void WizardWindow::SetEnabled(Ctl control, bool enabled) {
  QWidget* widget = Widget(control);
  if (widget == nullptr) return;
  // Only a timer's placeholder holds this property; for any other widget the cast gives null.
  // Enabling starts or restarts the timer, and the placeholder itself stays unchanged.
  if (auto* timer = qobject_cast<QTimer*>(widget->property("timer").value<QObject*>())) {
    if (enabled)
      timer->start();
    else
      timer->stop();
    return;
  }
  widget->setEnabled(enabled);
}

void WizardWindow::SetVisible(Ctl control, bool visible) {
  if (QWidget* widget = Widget(control)) widget->setVisible(visible);
}

// False for an unknown control or one that is not a radio button.
bool WizardWindow::IsChecked(Ctl option) const {
  auto* button = qobject_cast<QRadioButton*>(Widget(option));
  return button != nullptr && button->isChecked();
}

// Only moves the frame; enabling it is a separate call. Steps outside the table are ignored.
void WizardWindow::PlaceFrame(int step, bool inView) {
  if (step < 0 || step >= kStepCount) return;
  FrameWidget(step)->move(inView ? 0 : kOutOfView, 0);
}

void WizardWindow::SetFrameEnabled(int step, bool enabled) {
  if (step < 0 || step >= kStepCount) return;
  FrameWidget(step)->setEnabled(enabled);
}

BoxAnswer WizardWindow::ShowBox(const Box& box) {
  // A set handler replaces the modal message box entirely.
  if (boxHandler_) return boxHandler_(box);
  QMessageBox message(this);
  message.setWindowTitle(ToQt(box.title));
  message.setText(Displayed(box.text));
  message.setTextFormat(Qt::PlainText);
  switch (box.icon) {
    case BoxIcon::None: message.setIcon(QMessageBox::NoIcon); break;
    case BoxIcon::Error: message.setIcon(QMessageBox::Critical); break;
    case BoxIcon::Warning: message.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Information: message.setIcon(QMessageBox::Information); break;
  }
  switch (box.buttons) {
    case BoxButtons::Ok: message.setStandardButtons(QMessageBox::Ok); break;
    case BoxButtons::OkCancel: message.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case BoxButtons::YesNo: message.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
  }
  switch (box.defaultAnswer) {
    case BoxAnswer::Ok: message.setDefaultButton(QMessageBox::Ok); break;
    case BoxAnswer::Cancel: message.setDefaultButton(QMessageBox::Cancel); break;
    case BoxAnswer::Yes: message.setDefaultButton(QMessageBox::Yes); break;
    case BoxAnswer::No: message.setDefaultButton(QMessageBox::No); break;
  }
  switch (message.exec()) {
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    // Any other result, such as Ok or a box closed without a button, answers No to a Yes/No
    // question and Ok to any other.
    default: return box.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
  }
}

// Paints at once rather than waiting for the event loop.
void WizardWindow::Repaint() { repaint(); }

void WizardWindow::CloseWindow() { close(); }

// ended_ makes closeEvent accept without asking; the event loop is told to exit with code 1.
void WizardWindow::EndProgram() {
  ended_ = true;
  StopTimers();
  hide();
  QCoreApplication::exit(1);
}

void WizardWindow::SetLinkLook(Ctl label) {
  QWidget* widget = Widget(label);
  if (widget == nullptr) return;
  QFont font = widget->font();
  font.setUnderline(true);
  widget->setFont(font);
  QPalette palette = widget->palette();
  // Blue text, underlined, with a pointing-hand cursor.
  palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  widget->setPalette(palette);
  widget->setCursor(Qt::PointingHandCursor);
}

void WizardWindow::SetReportView(Ctl list, bool smallIcons) {
  if (auto* tree = qobject_cast<QTreeWidget*>(Widget(list))) {
    tree->header()->setVisible(true);
    if (smallIcons) tree->setIconSize(QSize(16, 16));
  }
}

void WizardWindow::ClearList(Ctl list) {
  if (auto* tree = qobject_cast<QTreeWidget*>(Widget(list))) tree->clear();
}

void WizardWindow::AddListRow(Ctl list, std::u16string_view icon, const std::vector<std::u16string>& cells) {
  auto* tree = qobject_cast<QTreeWidget*>(Widget(list));
  if (tree == nullptr) return;
  auto* row = new QTreeWidgetItem(tree);
  // An icon has the first column to itself; the cells fill the columns after it.
  const int first = icon.empty() ? 0 : 1;
  for (std::size_t c = 0; c < cells.size(); ++c) row->setText(first + static_cast<int>(c), ToQt(cells[c]));
  if (!icon.empty()) row->setIcon(0, StatusIcon(icon));
  if (list == Ctl::ListViewBU) {  // device names are shown whole: the column widens, never narrows
    constexpr int kCellPadding = 12;
    // Column 0 must fit its text's advance plus 12 px of padding; it is widened when needed and
    // never narrowed, not even by ClearList.
    const int need = QFontMetrics(tree->font()).horizontalAdvance(row->text(0)) + kCellPadding;
    if (need > tree->columnWidth(0)) tree->header()->resizeSection(0, need);
  }
}

int WizardWindow::ListCount(Ctl list) const {
  auto* tree = qobject_cast<QTreeWidget*>(Widget(list));
  return tree == nullptr ? 0 : tree->topLevelItemCount();
}

std::optional<std::u16string> WizardWindow::FirstSelectedText(Ctl list) const {
  auto* tree = qobject_cast<QTreeWidget*>(Widget(list));
  if (tree == nullptr) return std::nullopt;
  // The first selected row in row order; its column 0 text is answered.
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->isSelected()) return FromQt(tree->topLevelItem(i)->text(0));
  return std::nullopt;
}

void WizardWindow::SetProgress(Ctl bar, int value, int maximum) {
  if (auto* progress = qobject_cast<QProgressBar*>(Widget(bar))) {
    // The maximum is set first, so the value is judged against the new range.
    progress->setMaximum(maximum);
    progress->setValue(value);
  }
}

// ---- FormAccess -----------------------------------------------------------

FormItemKind WizardWindow::Kind(std::size_t control) const {
  // at() throws for an index past items_; frames count as Other.
  const Item& item = items_.at(control);
  return item.spec && item.spec->kind == ControlKind::ListView ? FormItemKind::ListView : FormItemKind::Other;
}

std::u16string WizardWindow::Tag(std::size_t control) const { return items_.at(control).tag; }

std::u16string WizardWindow::ToolTip(std::size_t control) const {
  return FromQt(items_.at(control).widget->toolTip());
}

void WizardWindow::SetCaption(std::size_t control, const std::u16string& text) {
  const Item& item = items_.at(control);
  // A frame has no spec, so its caption is stored as a property and nothing is displayed.
  if (item.spec == nullptr) {  // a frame: its caption is kept, not shown
    item.widget->setProperty("caption", ToQt(text));
    return;
  }
  if (item.spec->name != Ctl::None) {
    // Named controls go through SetText, so their text is remembered for Text.
    SetText(item.spec->name, text);
    return;
  }
  if (auto* label = qobject_cast<QLabel*>(item.widget))
    label->setText(Displayed(text));
  else if (auto* button = qobject_cast<QAbstractButton*>(item.widget))
    button->setText(ToQt(text));
  else
    throw std::invalid_argument("control has no caption");
}

void WizardWindow::SetToolTip(std::size_t control, const std::u16string& text) {
  items_.at(control).widget->setToolTip(ToQt(text));
}

std::size_t WizardWindow::ColumnCount(std::size_t control) const {
  auto* tree = qobject_cast<QTreeWidget*>(items_.at(control).widget);
  // Zero for any control that is not a list.
  return tree == nullptr ? 0 : static_cast<std::size_t>(tree->columnCount());
}

void WizardWindow::SetColumnText(std::size_t control, std::size_t column, const std::u16string& text) {
  if (auto* tree = qobject_cast<QTreeWidget*>(items_.at(control).widget))
    tree->headerItem()->setText(static_cast<int>(column), ToQt(text));
}

// ---- closing --------------------------------------------------------------

void WizardWindow::StopTimers() {
  for (QTimer* timer : timers_) timer->stop();
}

// A close is accepted without asking when there is no wizard, when EndProgram has run, or when the
// wizard has ended. If QueryUnload refuses, the window stays open. Otherwise the timers stop
// before Unload, so no tick arrives while the wizard unloads.
void WizardWindow::closeEvent(QCloseEvent* event) {
  if (wizard_ == nullptr || ended_ || wizard_->Ended()) {
    event->accept();
    return;
  }
  if (!wizard_->QueryUnload()) {
    event->ignore();
    return;
  }
  StopTimers();
  wizard_->Unload();
  event->accept();
}

// Escape comes here. It acts only when Cancel is enabled, and never hides the dialog itself;
// closing is left to the wizard.
void WizardWindow::reject() {
  QWidget* cancel = Widget(Ctl::cmdNavCancel);
  if (wizard_ && cancel && cancel->isEnabled()) wizard_->Clicked(Ctl::cmdNavCancel);
}

}  // namespace readystep
