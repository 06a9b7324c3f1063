// A wizard on a temporary machine with a fake window and fake libraries.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes.h"
#include "test_machine.h"
#include "wizard.h"

namespace readystep::testing {

// A string value of HKLM, or "<missing>".
std::string HklmString(const char* key, const char* value);

class WizardTest : public ::testing::Test {
 protected:
  svtest::TestMachine machine;
  FakeView view;
  FakeLibraries libs;
  std::unique_ptr<Wizard> wizard;

  Wizard& Start(WizardOptions options = {}) {
    wizard = std::make_unique<Wizard>(view, libs, std::move(options));
    view.wizard = wizard.get();
    wizard->Load();
    return *wizard;
  }
  void Click(Ctl control) { wizard->Clicked(control); }
  std::int16_t Step() const { return wizard->State().currentStep; }

  void SetHklmString(const std::string& key, const std::string& value, const std::string& data);
};

}  // namespace readystep::testing
