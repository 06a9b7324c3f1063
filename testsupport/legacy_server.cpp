/*
 * Sets up the legacy server fixture for a test from the files of its fixture folder in the source
 * tree. The constructor builds the machine first, then the product database from the fixture's
 * baseline script. It then points "sysops" at that database, writes the KORD customer file and
 * builds the "vorn_tsp" data source. Each failure is recorded with ADD_FAILURE and does not stop
 * construction.
 */
#include "legacy_server.h"

#include <fstream>
#include <sstream>

#include "qmkord/record_file_writer.h"
#include "vorntsp.h"

namespace svtest {

namespace {

std::string FixtureFolder() { return SourceDir() + "/machines/" + kLegacyFixture; }

// "sysops" as the fixture registers it, on the test's database: the
// install's connection reaches the product database through it.
void PointSysopsAt(const TestDatabase& database) {
  // The data source names the test engine and the database's own file, so the install's connection
  // reaches the same database the test reads.
  AddDataSource("sysops", {{"EngineName", TestEngine::kEngineName}, {"DatabaseFile", database.File()},
                           {"AutoStop", "No"}, {"Integrated", "No"}});
}

}  // namespace

std::string LegacyServer::FixtureFile(const std::string& relative) {
  std::ifstream in(FixtureFolder() + "/" + relative, std::ios::binary);
  // The failure is not fatal: the stream that failed to open yields nothing, so the caller gets an
  // empty string.
  if (!in) ADD_FAILURE() << "no fixture file " << relative;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

LegacyServer::LegacyServer() : machine_(kLegacyFixture) {
  // Built before PointSysopsAt, which needs the database's file; machine_ is already made because
  // members are initialised in declaration order.
  database_ = std::make_unique<ReleaseDatabase>(machine_, FixtureFolder() + "/schema/02.01.00.05.sql");
  PointSysopsAt(*database_);
  WriteCustomerFile(FixtureFile("kord/qmsys.txt"));
  std::string error;
  if (!vorntsp::BuildTspDataSource(FixtureFile("tsp/vorn_tsp.sql"), &error)) ADD_FAILURE() << error;
}

void LegacyServer::WriteCustomerFile(const std::string& description) const {
  std::string error;
  if (!qmkord::WriteRecordFile(description, kLegacyCustomerFile, &error)) ADD_FAILURE() << error;
}

}  // namespace svtest
