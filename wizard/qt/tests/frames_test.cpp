// Every one of the 24 frames, rendered offscreen in the window's own font:
// no text of a label, button or list cell may need more room than its control
// has, and no two controls may overlap.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "fakes.h"
#include "frame_check.h"
#include "test_machine.h"
#include "wizard.h"
#include "wizard_font.h"
#include "wizard_window.h"

namespace readystep::testing {
namespace {

TEST(WizardFrames, EveryFrameShowsEveryTextWhole) {
  svtest::TestMachine machine{"demo"};
  FakeLibraries libs;
  libs.platformRecord = ShowcasePlatformRecord();
  WizardWindow window;
  window.SetBoxHandler([](const Box& box) {
    return box.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
  });
  Wizard wizard(window, libs);
  window.Attach(&wizard);
  wizard.Load();
  window.show();
  ASSERT_EQ(QFontInfo(window.font()).family(), "Tahoma");

  const std::vector<RenderedFrame> frames = RenderEveryFrame(window, wizard);
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kStepCount));
  for (const RenderedFrame& frame : frames) {
    EXPECT_FALSE(frame.image.isNull()) << "step " << frame.step;
    for (const std::string& line : frame.unfit) ADD_FAILURE() << "step " << frame.step << ": " << line;
  }
}

TEST(WizardFrames, AMissingTahomaIsNamedWithThePackageThatHasIt) {
  svtest::TestMachine machine;
  const QString error = LoadWizardFonts(QString::fromStdString(machine.Root() + "/no-fonts"));
  EXPECT_TRUE(error.contains("tahoma.ttf")) << error.toStdString();
  EXPECT_TRUE(error.contains("fonts-wine")) << error.toStdString();
}

}  // namespace
}  // namespace readystep::testing
