// Test helpers for kitwright's service, process, platform and cabinet
// exports: the install log's kitwright lines, services of the test service
// program, machine processes, and a sleeper that counts the polls.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_machine.h"
#include "win/clock.h"
#include "win/machine.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/services.h"
#include "win/text.h"

namespace svtest {

struct LogEntry {
  std::string severity;  // "E", "W", "I"
  std::string message;
  std::string audience;
};

// The install log's lines of source "kitwright".
inline std::vector<LogEntry> KitwrightLog(const TestMachine& m) {
  std::vector<LogEntry> entries;
  for (const auto& line : m.InstallLogLines()) {
    auto bar = line.find(" | ");
    auto source = line.find(" || kitwright | ");
    auto last = line.rfind(" || ");
    if (bar == std::string::npos || source == std::string::npos || last <= source) continue;
    entries.push_back({line.substr(bar + 3, 1), line.substr(source + 16, last - source - 16),
                       line.substr(last + 4)});
  }
  return entries;
}

inline bool Logged(const TestMachine& m, const std::string& severity, const std::string& message) {
  for (const auto& e : KitwrightLog(m))
    if (e.severity == severity && e.message == message) return true;
  return false;
}

inline int CountLogged(const TestMachine& m, const std::string& message) {
  int count = 0;
  for (const auto& e : KitwrightLog(m)) count += e.message == message;
  return count;
}

inline bool AnyLogged(const TestMachine& m, const std::string& severity) {
  for (const auto& e : KitwrightLog(m))
    if (e.severity == severity) return true;
  return false;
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

class ServiceMachine : public ::testing::Test {
 protected:
  ServiceMachine() {
    machine.WriteFile("C:\\Svc\\svctest.exe", "#!sv @bin/sv_testservice\n");
    // Every sleep of the code under test is counted; a little real time
    // passes so that the real processes can move on.
    win::SetSleepForTest([this](win::DWORD ms) {
      sleeps.push_back(ms);
      if (onSleep) onSleep(ms);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  ~ServiceMachine() override {
    win::SetSleepForTest(nullptr);
  }

  // A service of the test service program; imagePath is the .reg text of
  // the value (backslashes and quotes escaped).
  void RegisterService(const std::string& name, const std::string& imagePath,
                       const std::string& moreValues = "") {
    machine.ImportReg("Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + name +
                      "]\n\"Type\"=dword:00000010\n\"Start\"=dword:00000003\n"
                      "\"ImagePath\"=\"" + imagePath + "\"\n" + moreValues);
  }

  // The pid of a started service, from the service manager.
  win::DWORD ServicePid(const char16_t* name) {
    win::SC_HANDLE manager = win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
    win::SC_HANDLE service = win::OpenServiceW(manager, name, win::SERVICE_QUERY_STATUS);
    win::SERVICE_STATUS_PROCESS status{};
    win::DWORD needed = 0;
    win::QueryServiceStatusEx(service, win::SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<win::BYTE*>(&status), sizeof status, &needed);
    win::CloseServiceHandle(service);
    win::CloseServiceHandle(manager);
    return status.dwProcessId;
  }

  // Starts a program of the machine that runs until killed; answers its pid.
  win::DWORD StartProcess(const std::string& windowsImage) {
    machine.WriteFile(windowsImage, "#!sv @bin/sv_testservice --ignore-stop\n");
    std::u16string line = u"\"";
    line.append(win::ToWide(windowsImage)).append(u"\"");
    win::STARTUPINFOW si{};
    win::PROCESS_INFORMATION pi{};
    EXPECT_TRUE(win::CreateProcessW(nullptr, line.data(), nullptr, nullptr, win::FALSE,
                                    win::CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
    win::CloseHandle(pi.hThread);
    win::CloseHandle(pi.hProcess);
    return pi.dwProcessId;
  }

  void SetDword(const std::string& service, const std::string& value, win::DWORD data) {
    char text[32];
    std::snprintf(text, sizeof text, "dword:%08x", data);
    machine.ImportReg("Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + service +
                      "]\n\"" + value + "\"=" + text + "\n");
  }

  std::optional<win::DWORD> Dword(const std::u16string& service, const char16_t* value) {
    win::HKEY key = nullptr;
    std::u16string path = u"SYSTEM\\CurrentControlSet\\Services\\" + service;
    if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ, &key)) return {};
    win::DWORD data = 0, size = sizeof data, type = 0;
    win::LONG rc = win::RegQueryValueExW(key, value, nullptr, &type,
                                         reinterpret_cast<win::BYTE*>(&data), &size);
    win::RegCloseKey(key);
    if (rc) return {};
    return data;
  }

  int Polls() const { return static_cast<int>(std::count(sleeps.begin(), sleeps.end(), 1000u)); }

  TestMachine machine;
  std::vector<win::DWORD> sleeps;
  std::function<void(win::DWORD)> onSleep;
};

}  // namespace svtest
