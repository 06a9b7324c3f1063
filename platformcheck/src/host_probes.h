// The four probes of the host: memory, processors, system BIOS text and
// physical drive geometry. They read the simulated server: memory, processor
// type and disk geometry from its hardware description, processor speeds and
// the BIOS text from the registry keys where Windows keeps them.
#pragma once
#include <cstdint>

#include "win/types.h"

namespace vettora {

// Total and available physical memory in bytes. 32-bit values: memory of
// 4 GiB and more reads 0xFFFFFFFF instead of wrapping. Answers 0, or the
// Windows error when the system cannot report its memory.
std::int32_t GetMemoryInfo(std::uint32_t* total, std::uint32_t* available);

struct CpuInfo {
  std::uint32_t count;
  std::uint32_t type;
  std::uint32_t speedMhz[2];  // processors 0 and 1
  std::uint32_t revision;
};

// Answers 0, 10008, 10009 or 10010.
std::int32_t GetCPUInfo(CpuInfo* info);

struct BiosInfo {
  static constexpr win::DWORD kCapacity = 1024;
  win::BYTE data[kCapacity];
  win::DWORD length;  // bytes
  win::DWORD type;    // registry type
};

// The registry value HKLM "HARDWARE\DESCRIPTION\System" "SystemBiosVersion".
// Answers 0 or 10013.
std::int32_t GetSystemBIOSInfo(BiosInfo* info);

// Size of "\\.\PhysicalDrive<digit>" in MB. Nonzero when read, 0 when not.
int GetPhysicalDiskSize(const char16_t* driveDigit, std::uint32_t* sizeMB);

}  // namespace vettora
