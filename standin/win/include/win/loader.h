// Libraries loaded by their Windows name. "vuzor.dll", "riviz.dll",
// "PSAPI.DLL" are shared libraries of the build: the file name without its
// folder and extension, in lower case, as lib<name>.so in LibraryFolder().
// A missing library fails with ERROR_MOD_NOT_FOUND (126), a missing entry
// with ERROR_PROC_NOT_FOUND (127), as on Windows. Loading a library the
// process holds already gives its handle again and counts a reference;
// FreeLibrary unloads it when the last reference goes.
//
// Fault hooks (fault.h): "LoadLibrary:<name>" (e.g. "LoadLibrary:psapi.dll")
// makes that load fail, "GetModuleHandle:<name>" and "GetProcAddress:<entry>"
// those lookups.
#pragma once
#include <string>

#include "win/types.h"

namespace win {

struct LoadedModule;
using HMODULE = LoadedModule*;
using FARPROC = void (*)();

HMODULE LoadLibraryW(LPCWSTR fileName);
HMODULE LoadLibraryA(LPCSTR fileName);
// An exported function or data item; data items are read through the
// returned address, as on Windows.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// A library this process has loaded, by its name (folder and case do not
// matter); null with ERROR_MOD_NOT_FOUND when it is not loaded.
// "kernel32.dll" (lib/libkernel32.so, the entries the system looks up at run
// time) counts as loaded in every process, as on Windows: the first lookup
// loads it.
HMODULE GetModuleHandleA(LPCSTR moduleName);
BOOL FreeLibrary(HMODULE module);

// SV_LIB_DIR when set, else the folder of the svwin library itself
// (build/<tree>/lib).
std::string LibraryFolder();
// SV_BIN_DIR when set, else the bin folder beside LibraryFolder().
std::string BuildProgramFolder();

}  // namespace win
