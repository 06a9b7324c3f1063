// kitwright: platform type, KORD file cabinets and free disk space.
#pragma once
#include "sv_export.h"
#include "win/types.h"

// The platform family: 1 "QRA", 0 "WLX", 2 any other or any failure (cdecl).
SV_API int CDECL_CALL QMSI_GetPlatform();

// Creates a cabinet path such as "_F100\greetings\site1" level by level with
// kind "MIN", "ZELK2", "ZELK1", "FULL" or "CORE" (null or other: CORE).
// 1 created or present (also when the volume is not listed), 0 on failure
// (cdecl, 8-bit texts).
SV_API int CDECL_CALL QMSI_CreateKORDCabinetA(const char* cabinetPath, const char* kind);

// Free megabytes of a drive ("D:\") into *freeMB: 0, or the Windows error.
SV_API int WINAPI QMSI_GetFreeDiskSpaceHelper(win::DWORD* freeMB, const char16_t* rootPath);
SV_API int WINAPI QMSI_GetFreeDiskSpaceHelperA(win::DWORD* freeMB, const char* rootPath);
