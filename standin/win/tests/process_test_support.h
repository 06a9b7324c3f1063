// Test helpers for the process and service stand-ins: launcher files of the
// test service program, and the end of every process a test left running
// in its machine (machine processes only: nothing else can be signalled).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "test_machine.h"
#include "win/processes.h"

namespace svtest {

// Puts a launcher of the test service program at a Windows path.
inline void WriteTestServiceLauncher(const TestMachine& m, const std::string& windowsPath,
                                     const std::string& fixedArgs = "") {
  m.WriteFile(windowsPath, "#!sv @bin/sv_testservice" + (fixedArgs.empty() ? "" : " " + fixedArgs) + "\n");
}

// Waits (really, up to 5 s) until cond holds.
template <typename Cond>
bool Eventually(Cond cond) {
  for (int i = 0; i < 2500; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return cond();
}

// A machine whose processes end with the test (TestMachine ends them).
class ProcessMachine : public ::testing::Test {
 protected:
  TestMachine machine;
};

}  // namespace svtest
