// rescuvault: the backup client's exports over the product's backup/restore
// server (stdcall, UTF-16 texts, 32-bit results: 0, 400 or 401 of
// rescuvault/codes.h). The last argument of every export that reports is the
// caller's message buffer: on failure it receives one NUL-terminated user
// message of at most 98 characters, so 200 characters always suffice; on
// success it is left alone, except by QMAOSBR_GetOperationStatus.
//
// QMAOSBR_INIT binds the server and must come first; QMAOSBR_End releases it
// and everything kept, and comes last. The module state is process-wide and
// unlocked: one calling thread at a time, which has initialised COM.
#pragma once
#include <cstdint>

#include "rescuvault/codes.h"
#include "sv_export.h"

// Binding (a second call releases what the first one held).
SV_API std::int32_t WINAPI QMAOSBR_INIT(char16_t* message);
SV_API std::int32_t WINAPI QMAOSBR_End(char16_t* message);

// Devices. GetNumOfDevs keeps the server's list and puts the cursor on its
// first device; GetDeviceInfo copies name (buffer of 82 characters or more)
// and path (65 or more) of the device at the cursor and advances it; beyond
// the count it answers 400.
SV_API std::int32_t WINAPI QMAOSBR_GetNumOfDevs(std::int32_t* count, char16_t* message);
SV_API std::int32_t WINAPI QMAOSBR_GetDeviceInfo(char16_t* name, char16_t* path, char16_t* message);
SV_API std::int32_t WINAPI QMAOSBR_CleanUpDeviceList(std::int32_t ignored);  // always 0
// A disk device: name up to 81 characters, path up to 64, extra texts (may
// be null) up to 256; empty or longer ones answer 401.
SV_API std::int32_t WINAPI QMAOSBR_AddBackupDevice(const char16_t* name, const char16_t* path,
                                                   const char16_t* extra1, const char16_t* extra2,
                                                   char16_t* message);
// Verifies every device and deletes those the server says fall short.
SV_API std::int32_t WINAPI QMAOSBR_CheckBackupDevices(char16_t* message);

// Backups of a device. GetBackupInfo's buffers: id 243 characters, date
// text 339, version 192; beyond the count it answers 400.
SV_API std::int32_t WINAPI QMAOSBR_GetNumOfBkps(const char16_t* device, std::int32_t* count, char16_t* message);
SV_API std::int32_t WINAPI QMAOSBR_GetBackupInfo(char16_t* id, char16_t* date, std::int32_t* result,
                                                 char16_t* version, char16_t* message);
SV_API std::int32_t WINAPI QMAOSBR_CleanUpBackupList(std::int32_t ignored);  // always 0

// Operations, which run inside the server; follow them with
// QMAOSBR_GetOperationStatus (operation name buffer: 82 characters).
SV_API std::int32_t WINAPI QMAOSBR_StartSystemBackup(const char16_t* device, std::int16_t overwrite,
                                                     char16_t* message);
// The backup id has at most 64 characters.
SV_API std::int32_t WINAPI QMAOSBR_StartSystemRestore(const char16_t* device, const char16_t* backupId,
                                                      char16_t* message);
SV_API std::int32_t WINAPI QMAOSBR_GetOperationStatus(char16_t* operation, std::int32_t* status,
                                                      std::int32_t* completed, std::int32_t* total,
                                                      std::int32_t* errors, char16_t* message);
SV_API std::int32_t WINAPI QMAOSBR_CancelOperation(char16_t* message);
SV_API std::int32_t WINAPI QMAOSBR_TapeRetension(char16_t* message);
SV_API std::int32_t WINAPI QMAOSBR_ListTape(char16_t* message);
