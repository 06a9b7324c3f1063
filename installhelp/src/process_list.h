// Internal to kitwright: the machine's processes through PSAPI.DLL (loaded
// by name around each use), finding and killing them, and the companion
// process table of the service stop.
#pragma once
#include <string>
#include <vector>

#include "win/types.h"

namespace kitwright {

struct ListedProcess {
  win::DWORD pid;
  std::u16string baseName;
};

enum class ListResult { Ok, CannotLoad, CannotList };
// Loads PSAPI.DLL, lists up to 1024 processes with their first module's
// base name, frees the library.
ListResult ListProcesses(std::vector<ListedProcess>* out);

// 0 or 30107; *count matches (compared without regard to case), *pid the last.
int QMSI_FindProcess(const char16_t* baseName, win::DWORD* pid, int* count);
// Enables the debug privilege and terminates the process: 0 or 30107.
int QMSI_KillProcess(win::DWORD pid);
// Kills every process of that base name: 0 or a code.
int QMSI_KillProcessByName(const char16_t* baseName);
// True while a listed process has that pid and base name (the stop watch).
bool CheckProcess(const char16_t* baseName, win::DWORD pid);

// The executable names to kill after the service executable has stopped, in
// order. The shipped table is built in; the registry key
// HKLM "Software\Orvane\Setup\CompanionProcesses" replaces it when present:
// one REG_MULTI_SZ value a service executable, named after it.
std::vector<std::u16string> CompanionProcesses(const std::u16string& serviceExe);

// Case-insensitive comparison of executable names.
bool SameName(const std::u16string& a, const std::u16string& b);

}  // namespace kitwright
