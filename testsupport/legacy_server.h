// The legacy server of machines/legacy-02.01.00.05 for a test, with what
// its fixture describes made: the product database from its own baseline
// (schema/02.01.00.05.sql, attached to the test engine, data source "vorn"
// and "sysops" alike), the KORD customer file written from
// kord/qmsys.txt, and the legacy data source "vorn_tsp" built from
// tsp/vorn_tsp.sql.
//
//   svtest::LegacyServer server;
//   server.Database().Value("SELECT count(*) FROM vorn.VXATSPHost");
#pragma once
#include <memory>
#include <string>

#include "release_database.h"
#include "test_machine.h"

namespace svtest {

inline constexpr const char* kLegacyFixture = "legacy-02.01.00.05";
inline constexpr const char16_t* kLegacyCustomerFile = u"_F1\\cust\\cust1\\qmsys";

class LegacyServer {
 public:
  LegacyServer();
  const TestMachine& Machine() const { return machine_; }
  const ReleaseDatabase& Database() const { return *database_; }
  // A file of the fixture folder (such as "slapd/long-suffix.conf"), read whole.
  static std::string FixtureFile(const std::string& relative);
  // Writes the KORD customer file anew from a description.
  void WriteCustomerFile(const std::string& description) const;

 private:
  TestMachine machine_;
  std::unique_ptr<ReleaseDatabase> database_;
};

}  // namespace svtest
