/*
 * Gives each engine test a fresh session on a temporary machine. MIF text is written onto that
 * machine and installed through DmiDepInstallMIF, and components are found by product and version
 * under the fixed maker. Restart lets a test see what a new session reads back from the inventory.
 */
#include "engine_fixture.h"

#include "win/clock.h"
#include "win/text.h"

namespace requisortest {

void EngineTest::SetUp() {
  // The stub ignores the duration, so the waits the engine makes return at once.
  win::SetSleepForTest([](win::DWORD) {});  // the provider's waits
  // An ASSERT failing in SetUp stops the test before its body runs.
  ASSERT_EQ(DmiDepInitialiseSession(), 0u);
}

void EngineTest::TearDown() { DmiDepTerminateSession(); }

CSWComponent* EngineTest::OfferText(const std::string& text, const std::string& fileName,
                                    int capabilities, int priority) {
  std::string path = svtest::PlaceMif(machine_, text, fileName);
  CSWComponent* component = nullptr;
  std::uint32_t id = 0;
  // A failed install is only an EXPECT, so the test goes on and may receive a null component.
  EXPECT_EQ(DmiDepInstallMIF(win::W(path).c_str(), &component, &id, capabilities, priority), 0u)
      << fileName;
  return component;
}

CSWComponent* EngineTest::Offer(const svtest::Mif& mif, int capabilities, int priority) {
  // The counter gives each offer its own file name (offer1.mif, offer2.mif, ...) so two offers
  // never share one file.
  return OfferText(mif.Text(), std::string("offer") + std::to_string(++files_) + ".mif",
                   capabilities, priority);
}

void EngineTest::Restart() {
  // Terminating and then initialising makes the engine read the inventory again, as a new run
  // would.
  ASSERT_EQ(DmiDepTerminateSession(), 0u);
  ASSERT_EQ(DmiDepInitialiseSession(), 0u);
}

CSWComponent* EngineTest::Find(const std::string& product, const std::string& version) {
  // The maker is always "Orvane"; a missing component yields null.
  return DmiDepLookupComponent(u"Orvane", win::W(product).c_str(), win::W(version).c_str());
}

}  // namespace requisortest
