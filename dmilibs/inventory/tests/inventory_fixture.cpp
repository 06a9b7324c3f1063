/*
 * Sets up each inventory test so it starts with an open session, with the clock's sleep replaced
 * by a no-op first. MIF text is written to a file on the test machine and installed through the
 * session, which returns the new component's id. Reopen and Seek turn a failing status into a test
 * failure.
 */
#include "inventory_fixture.h"

#include "win/clock.h"
#include "win/text.h"

namespace invenkittest {

void InventoryTest::SetUp() {
  // The provider waits a second after growing DMI.dat; tests need not.
  win::SetSleepForTest([](win::DWORD) {});
  ASSERT_EQ(session_.OpenSession(), 0u);
}

DmiId_t InventoryTest::Install(const std::string& mifText, const std::string& fileName) {
  std::string path = svtest::PlaceMif(machine_, mifText, fileName);
  DmiId_t id = 0;
  // The id stays 0 when the install fails, and the file name labels the failure message.
  EXPECT_EQ(session_.InstallMIFFile(win::W(path).c_str(), &id), 0u) << fileName;
  return id;
}

DmiId_t InventoryTest::InstallFixture(const std::string& name) {
  return Install(svtest::FixtureMif(name), name);
}

void InventoryTest::Reopen() {
  ASSERT_EQ(session_.CloseSession(), 0u);
  ASSERT_EQ(session_.OpenSession(), 0u);
}

void InventoryTest::Seek(CDmiSWComponent* component, DmiId_t id) {
  DmiErrorStatus_t rc = session_.SeekComponent(component, id);
  ASSERT_TRUE(rc == 0 || rc == 2) << "seek " << id << ": " << rc;
}

std::string InventoryTest::DumpOf(const classlib::ObjectBase& object) {
  classlib::DumpContext dc;
  object.Dump(dc);
  return dc.Text();
}

}  // namespace invenkittest
