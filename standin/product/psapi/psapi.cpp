// PSAPI.DLL: the process status entries, loaded by name, over the machine's
// process list (win/processes.h).
#include "sv_export.h"
#include "win/processes.h"

// Forwards its arguments unchanged to win::EnumProcesses and answers whatever that answers, so the
// process list callers see is the machine's own.
SV_API win::BOOL WINAPI EnumProcesses(win::DWORD* processIds, win::DWORD bytes,
                                      win::DWORD* bytesReturned) {
  return win::EnumProcesses(processIds, bytes, bytesReturned);
}

// Same pass-through, to win::EnumProcessModules, for the modules of a process handle.
SV_API win::BOOL WINAPI EnumProcessModules(win::HANDLE process, win::HMODULE* modules,
                                           win::DWORD bytes, win::DWORD* bytesNeeded) {
  return win::EnumProcessModules(process, modules, bytes, bytesNeeded);
}

// Same pass-through, to win::GetModuleBaseNameW; the answer is that call's answer.
SV_API win::DWORD WINAPI GetModuleBaseNameW(win::HANDLE process, win::HMODULE module,
                                            win::LPWSTR baseName, win::DWORD size) {
  return win::GetModuleBaseNameW(process, module, baseName, size);
}
