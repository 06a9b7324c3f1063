// A temporary machine with an open dependency-engine session, and MIFs
// offered to it through DmiDepInstallMIF.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "mif_fixture.h"
#include "requisor.h"
#include "test_machine.h"

namespace requisortest {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Offers a MIF to the engine; the component (the test fails unless it
  // installs).
  CSWComponent* Offer(const svtest::Mif& mif, int capabilities = 15, int priority = 0);
  CSWComponent* OfferText(const std::string& text, const std::string& fileName,
                          int capabilities = 15, int priority = 0);
  // Ends the session and starts a new one (the inventory is read again).
  void Restart();
  // A product's component of that version, or null.
  static CSWComponent* Find(const std::string& product, const std::string& version);

  svtest::TestMachine machine_;
  int files_ = 0;
};

}  // namespace requisortest
