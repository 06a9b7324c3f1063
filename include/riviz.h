// The product's OS-abstraction library (riviz.dll, here libriviz.so): the
// KORD file-cabinet entries the install helper calls. Every entry answers 0
// for success or a KORD error code.
//
// KORD here: volume _F<n> is the folder $SV_MACHINE/kord/<n>, present when
// the hardware description lists volume n (hardware.h, "volumes"); each
// cabinet level is a folder below it holding a ".cabinet" file with the
// level's kind and attribute word ("attributes=0x%08x kind=%u").
#pragma once
#include <cstddef>
#include <cstdint>

#include "sv_export.h"

enum : std::uint32_t {
  RIVIZ_E_NOT_FOUND = 1002,    // no such file id path or cabinet
  RIVIZ_E_EXISTS = 1003,       // the level exists already
  RIVIZ_E_BAD_HANDLE = 1004,   // not an open cabinet
  RIVIZ_E_BAD_INFO = 1005,     // file information not of kind 64
  RIVIZ_E_BAD_NAME = 1006,     // empty name, or one with \ / : or ".."
  RIVIZ_E_IO = 1007,           // the folder could not be made
};

constexpr std::uint32_t RIVIZ_FILE_INFO_CABINET = 64;  // dwInfoType of a new level
constexpr std::uint32_t RIVIZ_KIND_MASK = 0x3FF;       // kind bits of dwAttributes

struct RIVIZ_FID {
  std::uint32_t dwVolume;
  std::uint32_t dwFileNumber;
  std::uint32_t dwGeneration;
};
static_assert(sizeof(RIVIZ_FID) == 12);

struct RIVIZ_CLIENT_ID {
  std::uint32_t dwProcess;
  std::uint32_t dwClient;
};
static_assert(sizeof(RIVIZ_CLIENT_ID) == 8);

struct RIVIZ_FILE_INFO {
  std::uint32_t dwInfoType;      // 0: 64 for a cabinet level
  std::uint8_t reserved1[64];    // 4
  std::uint32_t dwAttributes;    // 68: low 10 bits the cabinet kind
  std::uint8_t reserved2[14];    // 72
  char16_t szName[256];          // 86: name of the new level
  std::uint8_t reserved3[94];    // 598
};
static_assert(offsetof(RIVIZ_FILE_INFO, dwAttributes) == 68);
static_assert(offsetof(RIVIZ_FILE_INFO, szName) == 86);
static_assert(sizeof(RIVIZ_FILE_INFO) == 692);

using RIVIZ_HCABINET = void*;

// A file-id path ("\100\greetings\site1") -> its file id; RIVIZ_E_NOT_FOUND
// when it does not exist.
SV_API std::uint32_t RIviz_UtilStrToFID(const char16_t* fidPath, RIVIZ_FID nilFid, RIVIZ_FID* fid);
// A cabinet path ("_F100\greetings") -> an open cabinet.
SV_API std::uint32_t RIviz_FileCabinetOpen(const char16_t* cabinetPath, std::uint32_t access,
                                           std::uint32_t flags, RIVIZ_CLIENT_ID client,
                                           RIVIZ_HCABINET* cabinet);
// Creates the level info->szName in the open cabinet.
SV_API std::uint32_t RIviz_FileCabinetCreate(RIVIZ_HCABINET* cabinet, std::uint32_t flags,
                                             RIVIZ_CLIENT_ID client, RIVIZ_FILE_INFO* info);
// Closes the cabinet and nulls the handle; a null handle answers
// RIVIZ_E_BAD_HANDLE.
SV_API std::uint32_t RIviz_FileCabinetClose(RIVIZ_HCABINET* cabinet, std::uint32_t flags);

SV_API const RIVIZ_FID RIviz_NilFID;
SV_API const RIVIZ_FILE_INFO RIviz_NilFileInfo;
SV_API const RIVIZ_CLIENT_ID RIviz_NilClientID;

using RIviz_UtilStrToFIDProc = std::uint32_t (*)(const char16_t*, RIVIZ_FID, RIVIZ_FID*);
using RIviz_FileCabinetOpenProc = std::uint32_t (*)(const char16_t*, std::uint32_t, std::uint32_t,
                                                    RIVIZ_CLIENT_ID, RIVIZ_HCABINET*);
using RIviz_FileCabinetCreateProc = std::uint32_t (*)(RIVIZ_HCABINET*, std::uint32_t,
                                                      RIVIZ_CLIENT_ID, RIVIZ_FILE_INFO*);
using RIviz_FileCabinetCloseProc = std::uint32_t (*)(RIVIZ_HCABINET*, std::uint32_t);
