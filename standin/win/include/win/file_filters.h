// File-system filters: libraries that take part in deleting a file of the
// machine, as a file-system filter driver does on Windows. A stand-in whose
// files stand for more than their bytes (the engine's database files stand
// for databases of its cluster, and are held open while it serves them)
// registers one in the machine, so that every process that deletes such a
// file gets the same answer, and this library never knows that stand-in.
//
// A machine names its filters under
//   HKLM\SYSTEM\CurrentControlSet\Control\FileSystemFilters
// one REG_SZ value each: the filter's name, and as data its library, loaded
// by its Windows name (loader.h: "sqlanyfs.dll" is lib/libsqlanyfs.so).
//
// DeleteFile, once its own checks have passed (the file exists, is no folder
// and is not read-only), calls the entry
//   extern "C" DWORD SvFilterDeleteFile(const char16_t* windowsPath, const char* hostPath);
// of each filter in value order. A filter answers ERROR_SUCCESS once it has
// done what goes with the file's deletion, and the file is then removed; or
// the Windows error the deletion fails with (ERROR_SHARING_VIOLATION for a
// file in use), and the file stays. A filter that cannot be loaded fails the
// deletion with the loader's error: its files are never removed behind its
// back. A machine without filters deletes plainly.
#pragma once
#include <string>

#include "win/types.h"

namespace win {

inline constexpr const char16_t* kFileSystemFiltersKey = u"SYSTEM\\CurrentControlSet\\Control\\FileSystemFilters";
inline constexpr const char* kFilterDeleteFileEntry = "SvFilterDeleteFile";

using FilterDeleteFileProc = DWORD (*)(const char16_t* windowsPath, const char* hostPath);

// Registers (or replaces) a filter of the current machine: ERROR_SUCCESS or
// the registry's error.
DWORD RegisterFileSystemFilter(const std::u16string& name, const std::u16string& library);

// What DeleteFile asks of the machine's filters before it removes a file:
// ERROR_SUCCESS when every filter lets it go, else the first refusal.
DWORD FiltersAllowDelete(const std::u16string& windowsPath, const std::string& hostPath);

}  // namespace win
