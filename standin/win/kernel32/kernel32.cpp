// kernel32.dll: the volume mount-point entries, which the system finds by
// name in the loaded base library, over svwin's mount points (win/volumes.h).
#include "sv_export.h"
#include "win/volumes.h"

SV_API win::BOOL WINAPI GetVolumeNameForVolumeMountPointW(win::LPCWSTR mountPoint,
                                                          win::LPWSTR volumeName,
                                                          win::DWORD bufferLength) {
  return win::GetVolumeNameForVolumeMountPointW(mountPoint, volumeName, bufferLength);
}

SV_API win::BOOL WINAPI DeleteVolumeMountPointW(win::LPCWSTR mountPoint) {
  return win::DeleteVolumeMountPointW(mountPoint);
}

SV_API win::BOOL WINAPI SetVolumeMountPointW(win::LPCWSTR mountPoint, win::LPCWSTR volumeName) {
  return win::SetVolumeMountPointW(mountPoint, volumeName);
}
