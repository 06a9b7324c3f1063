// readystep_render_frames <folder>: writes every frame of the wizard window,
// on a demo server with fake libraries, as frame-NN.png into the folder and
// prints what does not fit. For people checking the layout; not a test.
#include <QApplication>
#include <QDir>

#include <cstdio>
#include <iostream>

#include "fakes.h"
#include "frame_check.h"
#include "test_machine.h"
#include "wizard.h"
#include "wizard_font.h"
#include "wizard_window.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: readystep_render_frames <folder>\n";
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (const QString error = readystep::LoadWizardFonts(); !error.isEmpty()) {
    std::cerr << error.toStdString() << "\n";
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  using namespace readystep;
  svtest::TestMachine machine{"demo"};
  testing::FakeLibraries libs;
  libs.platformRecord = testing::ShowcasePlatformRecord();
  WizardWindow window;
  window.SetBoxHandler([](const Box& box) { return box.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok; });
  Wizard wizard(window, libs);
  window.Attach(&wizard);
  wizard.Load();
  window.show();
  int unfit = 0;
  for (const testing::RenderedFrame& frame : testing::RenderEveryFrame(window, wizard)) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%02d.png", frame.step);
    frame.image.save(folder + QString::fromLatin1(name));
    for (const std::string& line : frame.unfit) {
      std::cout << "step " << frame.step << ": " << line << "\n";
      ++unfit;
    }
  }
  std::cout << unfit << " unfit\n";
  return unfit == 0 ? 0 : 1;
}
