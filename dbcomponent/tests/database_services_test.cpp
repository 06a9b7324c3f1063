// The engine service's exports on a machine without the service: the
// start-type change fails and its code is answered, nothing else runs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kitwright/codes.h"
#include "schemora.h"
#include "test_machine.h"

namespace {

TEST(DatabaseServices, WithoutTheEngineServiceTheStartTypeChangeFails) {
  // COMPUTERNAME is set before either export runs because the service name they look for is built
  // from it; the scan below expects "ASANYs_SVTEST01_SQLANY", which follows from this value.
  svtest::TestMachine machine;
  ::setenv("COMPUTERNAME", "SVTEST01", 1);
  // Stop and start both answer the service-access code, and each logs one DatabaseBackup line, so
  // exactly two such lines must appear, in call order, each ending in rc=759f.
  EXPECT_EQ(StopDatabaseServices(), QMSI_ERR_SERVICE_ACCESS);
  EXPECT_EQ(StartDatabaseServices(), QMSI_ERR_SERVICE_ACCESS);
  ::unsetenv("COMPUTERNAME");
  std::vector<std::string> lines;
  bool named = false;
  // Only DatabaseBackup lines are collected, but the service name is searched for in every log
  // line.
  for (const auto& l : machine.InstallLogLines()) {
    if (l.find("| ==> DatabaseBackup |") != std::string::npos) lines.push_back(l);
    named = named || l.find("service ASANYs_SVTEST01_SQLANY") != std::string::npos;
  }
  EXPECT_TRUE(named) << "the service is named after COMPUTERNAME";
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("E || ==> DatabaseBackup | StopDatabaseServices===> Failed to disable the Database "
                          "Service, rc=759f"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("E || ==> DatabaseBackup | StartDatabaseServices===> Failed to change Database Service "
                          "to Automatic, rc=759f"),
            std::string::npos)
      << lines[1];
}

}  // namespace
