// Registry values, release versions and text conversion of the install helper
// library. Results are the codes of kitwright/codes.h unless said otherwise.
#pragma once
#include "sv_export.h"
#include "win/registry.h"
#include "win/types.h"

// Latin-1 identity conversions. Answer the number of characters converted, or
// -1 for a null argument (and, to 8-bit, for a character above 255).
SV_API int CDECL_CALL QMSI_ConvertToUnicode(char16_t* destination, const char* source);
SV_API int CDECL_CALL QMSI_ConvertToASCII(char* destination, const char16_t* source);

// Reads one value: 0, 30105 (key not opened) or 30104 (value not read, also
// when the buffer is too small). Logs W on failure.
SV_API int WINAPI QMSI_GetRegValue(win::HKEY root, const char16_t* keyPath,
                                   const char16_t* valueName, win::DWORD* type, win::BYTE* data,
                                   win::DWORD* size);
SV_API int WINAPI QMSI_GetRegValueA(win::HKEY root, const char* keyPath, const char* valueName,
                                    win::DWORD* type, win::BYTE* data, win::DWORD* size);

// Creates or opens the key and sets the value, unless keepExisting is nonzero
// and the value exists: 0, 30101 (key not created) or 30102 (value not set).
SV_API int WINAPI QMSI_SetRegKeyValue(win::HKEY root, const char16_t* keyPath,
                                      const char16_t* valueName, const char16_t* keyClass,
                                      win::DWORD type, const win::BYTE* data, win::DWORD size,
                                      int keepExisting);
SV_API int WINAPI QMSI_SetRegKeyValueA(win::HKEY root, const char* keyPath, const char* valueName,
                                       const char* keyClass, win::DWORD type,
                                       const win::BYTE* data, win::DWORD size, int keepExisting);

// Copies one value of up to 512 bytes with its type: 0 or the failed call's code.
SV_API int WINAPI QMSI_CopyRegValue(win::HKEY sourceRoot, const char16_t* sourceKey,
                                    const char16_t* sourceValue, win::HKEY targetRoot,
                                    const char16_t* targetKey, const char16_t* targetValue,
                                    const char16_t* keyClass);

// The installed release into a buffer of `length` characters (always
// terminated): 1 when one was found, 0 when none.
SV_API int WINAPI QMSI_GetVersionUpgradeFrom(char16_t* buffer, int length);
SV_API int WINAPI QMSI_GetVersionUpgradeFromA(char* buffer, int length);

// The release being installed. The registry read gets room for `length`
// BYTES; the buffer must hold length + 1 characters. 0 or the reader's code.
SV_API int WINAPI QMSI_GetNewVersion(char16_t* buffer, int length);
SV_API int WINAPI QMSI_GetNewVersionA(char* buffer, int length);
// The server release being installed: 0, 30114 (null buffer), 30103 or the
// reader's code. Same buffer rule as QMSI_GetNewVersion.
SV_API int WINAPI QMSI_GetNewServerVersion(char16_t* buffer, int length);

// 0 equal, 1 first greater, -1 first smaller, 30114 when either is malformed,
// null, or does not fit a signed 32-bit number once its groups are joined.
SV_API int WINAPI QMSI_CompareVersions(const char16_t* first, const char16_t* second);
SV_API int WINAPI QMSI_CompareVersionsA(const char* first, const char* second);

// Sets *size to 60000 and answers 1.
SV_API int WINAPI QMSI_GetSoftwareSize(int* size);
