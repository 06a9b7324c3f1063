// The registry of the simulated server, with Win32 semantics: an SQLite file
// in the machine (registry.db), shared by every process of the machine.
// Key and value names are case-insensitive and case-preserving; values keep
// their type and exact bytes. The "W" calls take UTF-16 names and data, the
// "A" calls 8-bit names and, for string types, 8-bit data (Latin-1).
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes, as on a server
// without per-user classes. Every change to HKLM\SOFTWARE\ODBC\ODBC.INI
// rewrites the machine's odbc.ini (unixODBC format) in the same transaction.
#pragma once
#include <string>
#include <vector>

#include "win/types.h"

namespace win {

struct RegKey;
using HKEY = RegKey*;
using REGSAM = DWORD;

HKEY RootKey(int which);
#define HKEY_CLASSES_ROOT (::win::RootKey(0))
#define HKEY_CURRENT_USER (::win::RootKey(1))
#define HKEY_LOCAL_MACHINE (::win::RootKey(2))

enum : DWORD {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

enum : REGSAM {
  KEY_QUERY_VALUE = 0x0001,
  KEY_SET_VALUE = 0x0002,
  KEY_CREATE_SUB_KEY = 0x0004,
  KEY_ENUMERATE_SUB_KEYS = 0x0008,
  KEY_NOTIFY = 0x0010,
  KEY_CREATE_LINK = 0x0020,
  KEY_WOW64_64KEY = 0x0100,
  KEY_WOW64_32KEY = 0x0200,
  DELETE_ACCESS = 0x00010000,
  KEY_READ = 0x00020019,
  KEY_WRITE = 0x00020006,
  KEY_EXECUTE = 0x00020019,
  KEY_ALL_ACCESS = 0x000F003F,
};

enum : DWORD {
  REG_OPTION_NON_VOLATILE = 0,
  REG_OPTION_VOLATILE = 1,
  REG_CREATED_NEW_KEY = 1,
  REG_OPENED_EXISTING_KEY = 2,
};

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// All calls answer a Win32 error code (LONG), as the real ones do.
LONG RegOpenKeyExW(HKEY root, const char16_t* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCreateKeyExW(HKEY root, const char16_t* subKey, DWORD reserved, const char16_t* keyClass,
                     DWORD options, REGSAM access, const void* security, HKEY* result,
                     DWORD* disposition);
LONG RegCreateKeyExA(HKEY root, const char* subKey, DWORD reserved, const char* keyClass,
                     DWORD options, REGSAM access, const void* security, HKEY* result,
                     DWORD* disposition);
LONG RegCloseKey(HKEY key);

// A null data pointer asks only for the size; a buffer smaller than the value
// fails with ERROR_MORE_DATA and sets *size to the size needed.
LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type,
                      BYTE* data, DWORD* size);
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type,
                    const BYTE* data, DWORD size);
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
LONG RegDeleteValueW(HKEY key, const char16_t* valueName);
LONG RegDeleteValueA(HKEY key, const char* valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise, as Windows).
LONG RegDeleteKeyW(HKEY key, const char16_t* subKey);
LONG RegDeleteKeyA(HKEY key, const char* subKey);
// Deletes a key with all its subkeys and values (a null subKey: the key's content).
LONG RegDeleteTreeW(HKEY key, const char16_t* subKey);
LONG RegDeleteTreeA(HKEY key, const char* subKey);

// Enumeration in Windows order: subkeys and values sorted by name without
// regard to case. *nameLength is in characters, without the terminator.
LONG RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD* reserved,
                   char16_t* keyClass, DWORD* classLength, FILETIME* lastWrite);
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                   char* keyClass, DWORD* classLength, FILETIME* lastWrite);
LONG RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegQueryInfoKeyW(HKEY key, char16_t* keyClass, DWORD* classLength, DWORD* reserved,
                      DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                      DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                      DWORD* securityDescriptor, FILETIME* lastWrite);
// Copies the subtree below source (values and subkeys) into destination.
LONG RegCopyTreeW(HKEY source, const char16_t* subKey, HKEY destination);

// .reg text (Windows Registry Editor Version 5.00). Import is all or nothing:
// a malformed file is refused with its line number in *error.
struct RegImportError {
  int line = 0;
  std::string message;
};
bool RegImportFile(const std::string& hostPath, RegImportError* error);
bool RegImportText(const std::string& text, RegImportError* error);
// Exports the key "HKEY_LOCAL_MACHINE\\Software\\..." and its subtree.
LONG RegExportText(const std::u16string& fullKeyPath, std::string* text);

}  // namespace win
