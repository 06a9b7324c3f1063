// A temporary machine with an open inventory session, and MIFs installed
// through it into the machine's DMI.dat.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "invenkit.h"
#include "mif_fixture.h"
#include "test_machine.h"

namespace invenkittest {

class InventoryTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Installs a MIF text through the session; the new component's id (the
  // test fails unless it installs).
  DmiId_t Install(const std::string& mifText, const std::string& fileName = "test.mif");
  DmiId_t InstallFixture(const std::string& name);
  // Closes and opens the session: the provider reads DMI.dat again.
  void Reopen();
  // A software component sought, or the test fails.
  void Seek(CDmiSWComponent* component, DmiId_t id);
  // A component's dump.
  static std::string DumpOf(const classlib::ObjectBase& object);

  svtest::TestMachine machine_;
  CDmiSession session_;
};

}  // namespace invenkittest
