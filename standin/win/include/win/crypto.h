// The CryptoAPI calls the system makes (MD5, RC4, random bytes), over
// OpenSSL 3. Two providers of type PROV_RSA_FULL:
//   "Microsoft Base Cryptographic Provider v1.0" (the default for the type):
//     RC4 keys of 40 (default) to 56 bits; a key shorter than 128 bits is
//     salted with zero bytes up to 16 bytes unless CRYPT_NO_SALT is given, so
//     the default key is RC4 keyed with 5 digest bytes + 11 zero bytes;
//   "Microsoft Enhanced Cryptographic Provider v1.0": RC4 keys of 40 to 128
//     bits (default 128), no salt.
// RC4 comes from OpenSSL's legacy provider, loaded into a library context
// of our own so the process's default context is left alone.
//
// Key containers are kept in the machine (keysets/<name>): acquiring one that
// does not exist fails with NTE_BAD_KEYSET until it is made with
// CRYPT_NEWKEYSET; CRYPT_VERIFYCONTEXT needs none.
//
// Every call answers TRUE/FALSE and sets the last error as Windows does. The
// fault hook can fail each by its name without the "W"/"A" ending.
#pragma once
#include <cstdint>

#include "win/types.h"

namespace win {

using HCRYPTPROV = std::uintptr_t;
using HCRYPTHASH = std::uintptr_t;
using HCRYPTKEY = std::uintptr_t;
using ALG_ID = UINT;

constexpr DWORD PROV_RSA_FULL = 1;
inline constexpr char16_t MS_DEF_PROV_W[] = u"Microsoft Base Cryptographic Provider v1.0";
inline constexpr char MS_DEF_PROV_A[] = "Microsoft Base Cryptographic Provider v1.0";
inline constexpr char16_t MS_ENHANCED_PROV_W[] = u"Microsoft Enhanced Cryptographic Provider v1.0";
inline constexpr char MS_ENHANCED_PROV_A[] = "Microsoft Enhanced Cryptographic Provider v1.0";

enum : DWORD {
  CRYPT_NEWKEYSET = 0x00000008,
  CRYPT_DELETEKEYSET = 0x00000010,
  CRYPT_MACHINE_KEYSET = 0x00000020,
  CRYPT_SILENT = 0x00000040,
  CRYPT_VERIFYCONTEXT = 0xF0000000,
};

enum : ALG_ID {
  CALG_MD5 = 0x00008003,
  CALG_RC4 = 0x00006801,
};

// CryptDeriveKey flags; the key length in bits goes in the upper 16 bits.
enum : DWORD {
  CRYPT_EXPORTABLE = 0x00000001,
  CRYPT_NO_SALT = 0x00000010,
};

// CryptGetHashParam parameters.
enum : DWORD {
  HP_ALGID = 0x0001,
  HP_HASHVAL = 0x0002,
  HP_HASHSIZE = 0x0004,
};

// CryptoAPI error codes (as the last error).
enum : DWORD {
  NTE_BAD_UID = 0x80090001,
  NTE_BAD_HASH = 0x80090002,
  NTE_BAD_KEY = 0x80090003,
  NTE_BAD_LEN = 0x80090004,
  NTE_BAD_DATA = 0x80090005,
  NTE_BAD_ALGID = 0x80090008,
  NTE_BAD_FLAGS = 0x80090009,
  NTE_BAD_TYPE = 0x8009000A,
  NTE_BAD_HASH_STATE = 0x8009000C,
  NTE_EXISTS = 0x8009000F,
  NTE_BAD_PROV_TYPE = 0x80090014,
  NTE_BAD_KEYSET = 0x80090016,
  NTE_PROV_TYPE_NOT_DEF = 0x80090017,
  NTE_KEYSET_NOT_DEF = 0x80090019,
  NTE_PROVIDER_DLL_FAIL = 0x8009001D,
  NTE_BAD_KEYSET_PARAM = 0x8009001F,
  NTE_FAIL = 0x80090020,
};

// A null container is the default one; a null provider the type's default.
BOOL CryptAcquireContextW(HCRYPTPROV* provider, const char16_t* container,
                          const char16_t* providerName, DWORD providerType, DWORD flags);
BOOL CryptAcquireContextA(HCRYPTPROV* provider, const char* container, const char* providerName,
                          DWORD providerType, DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                     HCRYPTHASH* hash);
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
// HP_HASHVAL finishes the hash: later CryptHashData fails with NTE_BAD_HASH_STATE.
BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);

// Derives a key from the hash's value (which finishes the hash).
BOOL CryptDeriveKey(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTHASH baseData, DWORD flags,
                    HCRYPTKEY* key);
BOOL CryptDestroyKey(HCRYPTKEY key);

// RC4 in place. A null data pointer asks only for the length; a buffer
// smaller than the data fails with ERROR_MORE_DATA and *dataLength set to
// the length needed. After a final block the key starts its stream anew.
BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* dataLength, DWORD bufferLength);
BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* dataLength);

BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer);

}  // namespace win
