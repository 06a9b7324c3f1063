// One QApplication for a test program, on the offscreen platform, with the
// window's font loaded as the program loads it.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "wizard_font.h"

namespace readystep::testing {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "readystep_window_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString error = LoadWizardFonts();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
}  // namespace readystep::testing
