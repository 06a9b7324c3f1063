// Unbuffered, unshared file access by Windows path, as the provider opens
// DMI.dat: the file is locked against every other opener (a second open
// fails with ERROR_SHARING_VIOLATION), and every transfer must start at a
// multiple of the sector size, move a multiple of it, and use a buffer that
// is aligned to it (else ERROR_INVALID_PARAMETER), as with the system's
// no-buffering flag. Calls answer TRUE/FALSE with the last error set, like
// their Win32 namesakes, whose fault-hook names they check ("CreateFile",
// "SetFilePointer", "ReadFile", "WriteFile", "CloseHandle"; fault_point.h).
#pragma once
#include <cstdint>
#include <string>

#include "win/types.h"

namespace mifcall {

struct SectorFile;

enum class OpenMode { ReadExisting, ReadWriteExisting, CreateNew };

// Null with the last error set on failure.
SectorFile* OpenSectorFile(const std::u16string& path, OpenMode mode, win::DWORD sectorSize);
win::BOOL SeekSectorFile(SectorFile* file, std::uint64_t offset);
// Reads up to length bytes at the file position; fewer at the end of the file.
win::BOOL ReadSectorFile(SectorFile* file, void* buffer, win::DWORD length, win::DWORD* read);
win::BOOL WriteSectorFile(SectorFile* file, const void* buffer, win::DWORD length);
win::BOOL SectorFileSize(SectorFile* file, std::uint64_t* size);
// Always releases the file; FALSE reports a failed close.
win::BOOL CloseSectorFile(SectorFile* file);
win::BOOL DeleteSectorFile(const std::u16string& path);

// Bytes per sector of the drive whose root is "X:\": the machine's
// hardware description (drives."X:\".bytesPerSector), 512 for a drive it
// does not describe. FALSE with the last error for a drive the machine lacks
// (GetFileAttributes' error on its root: ERROR_PATH_NOT_FOUND), a drive
// described with an "error", or a malformed description (ERROR_INVALID_DATA).
win::BOOL DriveSectorSize(const std::u16string& root, win::DWORD* bytesPerSector);

}  // namespace mifcall
