// What the library's tests share: a temporary machine, the scripted ODBC
// fake, and readers of the events and debug prints the library made.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odbc_fake.h"
#include "tabulor.h"
#include "test_machine.h"
#include "vxflt_record.h"
#include "vxsm_record.h"
#include "win/fault.h"

namespace tabulor_test {

class MachineTest : public ::testing::Test {
 protected:
  void TearDown() override { win::fault::ClearFaults(); }

  std::vector<vxflt::RecordedEvent> Events() const { return vxflt::ReadRecordedEvents(machine_.Root()); }
  std::vector<unsigned> EventIds() const {
    std::vector<unsigned> ids;
    for (const auto& e : Events()) ids.push_back(e.id);
    return ids;
  }
  std::vector<vxsm::RecordedPrint> Prints() const { return vxsm::ReadRecordedPrints(machine_.Root()); }
  // Everything the library wrote to the machine's event and debug logs.
  std::string AllRecorded() const {
    std::string all;
    for (const auto& e : Events()) all += e.line + "\n";
    for (const auto& p : Prints()) all += p.text + "\n";
    return all;
  }

  svtest::TestMachine machine_;
};

// With the fake in place of the driver manager.
class FakeOdbcTest : public MachineTest {
 protected:
  fake::Odbc odbc_;
};

}  // namespace tabulor_test
