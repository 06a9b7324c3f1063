// The faces the window's texts are drawn in, offscreen: every label the
// layout marks bold is drawn in Tahoma Bold at its size and with bold
// strokes, every other text in Tahoma Regular, and no text of a frame falls
// back to another family.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGlyphRun>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRawFont>
#include <QTextLayout>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "frame_check.h"
#include "test_machine.h"
#include "wizard.h"
#include "wizard_window.h"

namespace readystep::testing {
namespace {

// 12 and 8.25 points at the window's 96 dots an inch.
constexpr int kHeadingPixels = 16;
constexpr int kTextPixels = 11;
// Bold strokes darken a text by about half; the regular strokes at the bold
// face's wider advances darken it by nothing.
constexpr double kBoldInkRatio = 1.25;
// For a bold label that the step fills in later.
constexpr char16_t kProbeText[] = u"Operation Status: 100 percent done";

// The faces a text is drawn in with a font, one a glyph run; missing glyphs
// are reported as a face of no family.
std::vector<QRawFont> FacesOf(QString text, const QFont& font) {
  QTextLayout layout(text.replace(QLatin1Char('\n'), QLatin1Char(' ')), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  std::vector<QRawFont> faces;
  for (const QGlyphRun& run : layout.glyphRuns())
    faces.push_back(run.glyphIndexes().contains(0) ? QRawFont() : run.rawFont());
  return faces;
}

std::string Named(const QRawFont& face) {
  return QStringLiteral("%1 %2 %3px").arg(face.familyName(), face.styleName()).arg(face.pixelSize()).toStdString();
}

// The texts a frame shows, each with the font it is drawn in.
std::vector<std::pair<QString, QFont>> TextsOf(const QWidget& frame) {
  std::vector<std::pair<QString, QFont>> texts;
  for (const QLabel* label : frame.findChildren<QLabel*>()) texts.emplace_back(label->text(), label->font());
  for (const QAbstractButton* button : frame.findChildren<QAbstractButton*>())
    texts.emplace_back(button->text().remove(QLatin1Char('&')), button->font());
  for (const QGroupBox* group : frame.findChildren<QGroupBox*>()) texts.emplace_back(group->title(), group->font());
  for (const QLineEdit* box : frame.findChildren<QLineEdit*>()) texts.emplace_back(box->text(), box->font());
  for (const QTreeWidget* list : frame.findChildren<QTreeWidget*>())
    for (int c = 0; c < list->columnCount(); ++c) {
      texts.emplace_back(list->headerItem()->text(c), list->header()->font());
      for (int r = 0; r < list->topLevelItemCount(); ++r) texts.emplace_back(list->topLevelItem(r)->text(c), list->font());
    }
  return texts;
}

// How dark a label paints itself on white: its pixels' darkness summed.
double Ink(QLabel& label) {
  QImage image(label.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  double ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += 255 - qGray(image.pixel(x, y));
  return ink / 255;
}

// The same label painted in the regular face.
double RegularInk(QLabel& label) {
  const QFont bold = label.font();
  QFont regular = bold;
  regular.setBold(false);
  label.setFont(regular);
  const double ink = Ink(label);
  label.setFont(bold);
  return ink;
}

class TextFaces : public ::testing::Test {
 protected:
  svtest::TestMachine machine{"demo"};
  FakeLibraries libs;
  WizardWindow window;
  std::unique_ptr<Wizard> wizard;

  void SetUp() override {
    libs.platformRecord = ShowcasePlatformRecord();
    window.SetBoxHandler([](const Box& box) {
      return box.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
    });
    wizard = std::make_unique<Wizard>(window, libs);
    window.Attach(wizard.get());
    wizard->Load();
    window.show();
  }
  QLabel* LabelOf(const ControlSpec& spec) const {
    return spec.name != Ctl::None ? qobject_cast<QLabel*>(window.Widget(spec.name))
                                  : window.TaggedLabel(spec.step, spec.tag);
  }
};

TEST_F(TextFaces, EveryBoldLabelIsDrawnInTahomaBoldWithBoldStrokes) {
  int bold = 0;
  for (const ControlSpec& spec : FormControls()) {
    if (!(spec.style & kBold)) continue;
    QLabel* label = LabelOf(spec);
    ASSERT_NE(label, nullptr) << "step " << int(spec.step) << " tag " << spec.tag;
    if (label->text().isEmpty()) window.SetText(spec.name, kProbeText);
    SCOPED_TRACE("step " + std::to_string(spec.step) + " \"" + label->text().left(40).toStdString() + "\"");
    ++bold;
    const int pixels = spec.kind == ControlKind::Heading ? kHeadingPixels : kTextPixels;
    for (const QRawFont& face : FacesOf(label->text(), label->font())) {
      EXPECT_EQ(face.familyName(), "Tahoma") << Named(face);
      EXPECT_EQ(face.styleName(), "Bold") << Named(face);
      EXPECT_EQ(face.pixelSize(), pixels) << Named(face);
    }
    const double ink = Ink(*label), regular = RegularInk(*label);
    EXPECT_GT(ink, kBoldInkRatio * regular) << "bold " << ink << ", regular " << regular;
  }
  EXPECT_EQ(bold, 37) << "the 22 headings and the 15 bold labels of the steps";
}

TEST_F(TextFaces, EveryTextOfEveryFrameIsTahomaInTheWeightOfItsFont) {
  for (int step = 0; step < kStepCount; ++step) {
    wizard->ShowStep(static_cast<std::int16_t>(step));
    QApplication::processEvents();
    for (const auto& [text, font] : TextsOf(*window.FrameWidget(step))) {
      if (text.isEmpty()) continue;
      const QString style = font.bold() ? QStringLiteral("Bold") : QStringLiteral("Regular");
      for (const QRawFont& face : FacesOf(text, font))
        EXPECT_TRUE(face.familyName() == "Tahoma" && face.styleName() == style)
            << "step " << step << " \"" << text.left(40).toStdString() << "\" is drawn in " << Named(face);
    }
  }
}

}  // namespace
}  // namespace readystep::testing
