/*
 * Runs the credential cipher through the platform's CryptoAPI: each call acquires a provider for
 * the level, hashes the key text with MD5, derives an RC4 key from that digest and encrypts or
 * decrypts the caller's buffer in one final call. CryptSession owns the three handles, so every
 * early return releases them. SecretBytes and PassPhrase hold bytes that may be secret and wipe
 * them on clearing and on destruction; PassPhrase::Read fills its bytes from the machine's secrets
 * store.
 */
#include "credential_cipher.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "schemora/codes.h"
#include "schemora/master_key.h"
#include "win/crypto.h"
#include "win/last_error.h"
#include "win/secrets.h"
#include "win/text.h"

namespace schemora {

namespace {

// The provider, hash and key of one operation, released with it.
struct CryptSession {
  win::HCRYPTPROV provider = 0;
  win::HCRYPTHASH hash = 0;
  win::HCRYPTKEY key = 0;
  // Released in reverse order of creation: the key and the hash belong to the provider, so the
  // provider goes last; a zero handle was never made and is skipped.
  ~CryptSession() {
    if (key) win::CryptDestroyKey(key);
    if (hash) win::CryptDestroyHash(hash);
    if (provider) win::CryptReleaseContext(provider, 0);
  }
};

// The level's provider: its default container, made when it is missing, or
// none at all.
bool Acquire(int level, CipherContainer container, win::HCRYPTPROV* provider) {
  // Level 128 needs the Enhanced provider; any other level uses the Base one.
  const char16_t* name = level == kEncryptionLevel128 ? win::MS_ENHANCED_PROV_W : win::MS_DEF_PROV_W;
  if (container == CipherContainer::kNone)
    return win::CryptAcquireContextW(provider, nullptr, name, win::PROV_RSA_FULL, win::CRYPT_VERIFYCONTEXT);
  // Opens the default container first; only when that fails because the key set does not exist
  // (NTE_BAD_KEYSET) is it created, and any other failure answers false.
  return win::CryptAcquireContextW(provider, nullptr, name, win::PROV_RSA_FULL, 0) ||
         (win::GetLastError() == win::NTE_BAD_KEYSET &&
          win::CryptAcquireContextW(provider, nullptr, name, win::PROV_RSA_FULL, win::CRYPT_NEWKEYSET));
}

// The level's RC4 key from the MD5 digest of `keyText`: the Base
// provider's default (40-bit) length or 128 bits, exportable.
bool DeriveKey(int level, CipherContainer container, const unsigned char* keyText, std::uint32_t keyTextLength,
               CryptSession& s) {
  win::DWORD flags = win::CRYPT_EXPORTABLE;
  // CryptoAPI takes the key length in bits from the upper 16 bits of the flags; at level 40 they
  // stay zero, so the provider's default length applies.
  if (level == kEncryptionLevel128) flags |= 128u << 16;
  return Acquire(level, container, &s.provider) && win::CryptCreateHash(s.provider, win::CALG_MD5, 0, 0, &s.hash) &&
         win::CryptHashData(s.hash, keyText, keyTextLength, 0) &&
         win::CryptDeriveKey(s.provider, win::CALG_RC4, s.hash, flags, &s.key);
}

}  // namespace

void Wipe(void* data, std::size_t size) {
  if (data && size) ::explicit_bzero(data, size);
}

SecretBytes::SecretBytes(const unsigned char* data, std::size_t length, std::size_t capacity)
    : bytes_(std::max(length, capacity), 0) {
  if (data && length) std::memcpy(bytes_.data(), data, length);
}

bool PassPhrase::Read() {
  // Any earlier phrase is wiped first, so a failed read leaves the phrase empty.
  Wipe(bytes_.data(), bytes_.size());
  bytes_.clear();
  std::optional<std::u16string> phrase = win::GetSecret(kCredentialPassPhraseSetting, kCredentialPassPhraseDefault);
  if (!phrase) return false;
  std::optional<std::string> narrow = win::ToNarrow(*phrase);
  // The wide copy is wiped as soon as the narrow one exists, and the narrow one right after its
  // bytes are copied.
  Wipe(phrase->data(), phrase->size() * sizeof(char16_t));
  if (!narrow) return false;
  bytes_.assign(narrow->begin(), narrow->end());
  Wipe(narrow->data(), narrow->size());
  return true;
}

int RunCredentialCipher(bool encrypting, int level, const unsigned char* input, std::uint32_t* length,
                        unsigned char* output, std::uint32_t outputSize, const unsigned char* keyText,
                        std::uint32_t keyTextLength, CipherContainer container) {
  if (!input || !length || !output || !keyText || *length > outputSize) return MASTERKEY_BAD_ARGUMENT;
  if (level != kEncryptionLevel40 && level != kEncryptionLevel128) return MASTERKEY_LEVEL_UNKNOWN;
  // Copied before the output is wiped, because wiping first would erase an input that shares the
  // output's memory.
  SecretBytes copy(input, *length);  // the input may be the output
  Wipe(output, outputSize);
  if (*length) std::memcpy(output, copy.Data(), *length);
  CryptSession session;
  if (!DeriveKey(level, container, keyText, keyTextLength, session)) return MASTERKEY_CRYPTO_FAILED;
  win::DWORD n = *length;
  bool done = encrypting ? win::CryptEncrypt(session.key, 0, win::TRUE, 0, output, &n, outputSize)
                         : win::CryptDecrypt(session.key, 0, win::TRUE, 0, output, &n);
  if (!done) {
    win::DWORD error = win::GetLastError();
    // Only a length error becomes MASTERKEY_RESULT_TOO_LARGE, with the length set to 0; any other
    // error is a crypto failure whose cause stays in the last error.
    if (error != win::NTE_BAD_LEN && error != win::ERROR_MORE_DATA) return MASTERKEY_CRYPTO_FAILED;
    *length = 0;
    return MASTERKEY_RESULT_TOO_LARGE;
  }
  *length = n;
  return MASTERKEY_OK;
}

}  // namespace schemora
