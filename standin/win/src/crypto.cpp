// CryptoAPI over OpenSSL 3: see win/crypto.h for what is modelled.
#include "win/crypto.h"

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "win/fault.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {
namespace {

// This is MD5's digest length. It is also the most key material a derived key can hold.
constexpr DWORD kDigestSize = 16;  // MD5

enum class ProviderKind { Base, Enhanced };

struct ProviderLimits {
  DWORD minBits;
  DWORD maxBits;
  DWORD defaultBits;
  bool zeroSalt;  // pads short RC4 keys with zero bytes up to 16 bytes
};

// The base provider accepts 40 to 56 bits, defaults to 40, and pads short keys with zeros; the
// enhanced provider accepts 40 to 128 bits and defaults to 128.
ProviderLimits LimitsOf(ProviderKind kind) {
  if (kind == ProviderKind::Base) return {40, 56, 40, true};
  return {40, 128, 128, false};
}

// OpenSSL's MD5 and the legacy provider's RC4, in a library context of our
// own. Made once and kept for the life of the process.
struct OpenSsl {
  OSSL_LIB_CTX* context = nullptr;
  EVP_MD* md5 = nullptr;
  EVP_CIPHER* rc4 = nullptr;
};

// The objects are built once under the static-initialisation guard and never freed. If either
// provider or algorithm failed to load, every call returns null, with no retry, and callers fail.
const OpenSsl* Ssl() {
  static const OpenSsl* ssl = [] {
    auto* s = new OpenSsl;
    s->context = OSSL_LIB_CTX_new();
    if (s->context && OSSL_PROVIDER_load(s->context, "default") &&
        OSSL_PROVIDER_load(s->context, "legacy")) {
      s->md5 = EVP_MD_fetch(s->context, "MD5", nullptr);
      s->rc4 = EVP_CIPHER_fetch(s->context, "RC4", nullptr);
    }
    return s;
  }();
  return (ssl->md5 && ssl->rc4) ? ssl : nullptr;
}

struct Provider {
  ProviderKind kind;
};

struct Hash {
  EVP_MD_CTX* context = nullptr;
  // Once the digest has been taken, finished refuses further data and later reads reuse the stored
  // digest.
  bool finished = false;
  unsigned char digest[kDigestSize] = {};
  ~Hash() { EVP_MD_CTX_free(context); }
};

// context carries RC4's stream position from one Encrypt or Decrypt call to the next, until a
// final call restarts it.
struct Key {
  std::vector<unsigned char> material;
  EVP_CIPHER_CTX* context = nullptr;
  ~Key() { EVP_CIPHER_CTX_free(context); }
};

// Handles are never reused, so a stale handle fails instead of reaching
// another object.
template <typename T>
class HandleTable {
 public:
  // Handles start at 0x1000 and only increase, so 0 is never issued and can mean "no hash".
  std::uintptr_t Add(std::unique_ptr<T> object) {
    std::lock_guard lock(mutex_);
    std::uintptr_t handle = next_++;
    objects_[handle] = std::move(object);
    return handle;
  }
  // Returning shared ownership keeps an object alive until the current call ends, even if another
  // thread removes its handle meanwhile.
  std::shared_ptr<T> Find(std::uintptr_t handle) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
  }
  bool Remove(std::uintptr_t handle) {
    std::lock_guard lock(mutex_);
    return objects_.erase(handle) == 1;
  }

 private:
  std::mutex mutex_;
  std::uintptr_t next_ = 0x1000;
  std::unordered_map<std::uintptr_t, std::shared_ptr<T>> objects_;
};

HandleTable<Provider>& Providers() {
  static auto* table = new HandleTable<Provider>;
  return *table;
}
HandleTable<Hash>& Hashes() {
  static auto* table = new HandleTable<Hash>;
  return *table;
}
HandleTable<Key>& Keys() {
  static auto* table = new HandleTable<Key>;
  return *table;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// When fault::Check yields a code for this operation name, that code becomes the last error and
// the call fails before any other check.
bool Faulted(const char* operation) {
  if (auto code = fault::Check(operation)) {
    SetLastError(*code);
    return true;
  }
  return false;
}

// Only ASCII letters are folded; any other characters must match exactly.
bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

// Key containers: one empty file a container, named by the hex digits of the
// container's lower-case UTF-8 name, so any name maps to a safe file name.
std::string ContainerPath(const std::u16string& name, bool machineKeyset) {
  // For example, "Ab" becomes "ab", whose UTF-8 bytes 0x61 0x62 give the file name "6162".
  // Lower-casing makes container names case-insensitive.
  std::u16string lower = name;
  for (auto& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  std::string hex;
  for (unsigned char byte : ToUtf8(lower)) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return MachinePath(machineKeyset ? "keysets/machine" : "keysets/user") + "/" + hex;
}

// This creates each prefix of the path in turn; "/a/b" creates "/a" and then "/a/b". A folder that
// already exists is not an error.
bool MakeFolders(const std::string& path) {
  std::string sofar;
  for (std::size_t pos = 0; pos != std::string::npos;) {
    pos = path.find('/', pos + 1);
    sofar = path.substr(0, pos);
    if (::mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool InitCipher(Key& key) {
  const OpenSsl* ssl = Ssl();
  if (!ssl) return false;
  if (!key.context) key.context = EVP_CIPHER_CTX_new();
  if (!key.context) return false;
  // The key length must be set before the key is loaded. It equals the material's size: 5 bytes
  // for a 40-bit unsalted key, or 16 when zero-padded. Calling this again restarts the keystream.
  return EVP_EncryptInit_ex2(key.context, ssl->rc4, nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_set_key_length(key.context, static_cast<int>(key.material.size())) == 1 &&
         EVP_EncryptInit_ex2(key.context, nullptr, key.material.data(), nullptr, nullptr) == 1;
}

// The digest is finished at most once and must be exactly 16 bytes.
bool FinishHash(Hash& hash) {
  if (hash.finished) return true;
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(hash.context, hash.digest, &size) != 1 || size != kDigestSize)
    return false;
  hash.finished = true;
  return true;
}

// The hash always sees plaintext: the input before encrypting, or the output after decrypting. A
// null data pointer only asks for the output size, which equals the input size. A final call
// re-initialises the key, so the next message starts a fresh keystream.
BOOL Rc4InPlace(const char* operation, HCRYPTKEY keyHandle, HCRYPTHASH hashHandle, BOOL final,
                DWORD flags, BYTE* data, DWORD* dataLength, DWORD bufferLength, bool encrypting) {
  if (Faulted(operation)) return FALSE;
  auto key = Keys().Find(keyHandle);
  if (!key) return Fail(NTE_BAD_KEY);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  if (!dataLength) return Fail(ERROR_INVALID_PARAMETER);
  std::shared_ptr<Hash> hash;
  if (hashHandle != 0) {
    hash = Hashes().Find(hashHandle);
    if (!hash) return Fail(NTE_BAD_HASH);
    if (hash->finished) return Fail(NTE_BAD_HASH_STATE);
  }
  if (!data) {
    // When decrypting, a size query is accepted only with a zero length.
    if (*dataLength != 0 && !encrypting) return Fail(ERROR_INVALID_PARAMETER);
    return TRUE;  // a stream cipher's output is as long as its input
  }
  // Only encryption can hit this check, since CryptDecrypt passes its data length as the buffer
  // length.
  if (*dataLength > bufferLength) return Fail(ERROR_MORE_DATA);
  if (hash && encrypting && EVP_DigestUpdate(hash->context, data, *dataLength) != 1)
    return Fail(NTE_FAIL);
  int written = 0;
  if (*dataLength != 0 &&
      (EVP_EncryptUpdate(key->context, data, &written, data, static_cast<int>(*dataLength)) != 1 ||
       static_cast<DWORD>(written) != *dataLength))
    return Fail(NTE_FAIL);
  if (hash && !encrypting && EVP_DigestUpdate(hash->context, data, *dataLength) != 1)
    return Fail(NTE_FAIL);
  if (final && !InitCipher(*key)) return Fail(NTE_FAIL);
  return TRUE;
}

}  // namespace

BOOL CryptAcquireContextW(HCRYPTPROV* provider, const char16_t* container,
                          const char16_t* providerName, DWORD providerType, DWORD flags) {
  if (Faulted("CryptAcquireContext")) return FALSE;
  if (!provider) return Fail(ERROR_INVALID_PARAMETER);
  *provider = 0;
  constexpr DWORD known =
      CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET | CRYPT_MACHINE_KEYSET | CRYPT_SILENT | CRYPT_VERIFYCONTEXT;
  if ((flags & ~known) != 0) return Fail(NTE_BAD_FLAGS);
  if (providerType != PROV_RSA_FULL) return Fail(NTE_BAD_PROV_TYPE);
  ProviderKind kind = ProviderKind::Base;
  // A null name or the default provider's name selects the base provider, and the enhanced name
  // selects the enhanced one. Any other name fails with NTE_KEYSET_NOT_DEF.
  if (providerName && !SameText(providerName, MS_DEF_PROV_W)) {
    if (!SameText(providerName, MS_ENHANCED_PROV_W)) return Fail(NTE_KEYSET_NOT_DEF);
    kind = ProviderKind::Enhanced;
  }
  if (!Ssl()) return Fail(NTE_PROVIDER_DLL_FAIL);

  // A verify context uses no container file. Otherwise the container, "default" when none is
  // named, must exist, unless it is being created or deleted.
  if ((flags & CRYPT_VERIFYCONTEXT) != CRYPT_VERIFYCONTEXT) {
    std::string path = ContainerPath(container ? container : u"default",
                                     (flags & CRYPT_MACHINE_KEYSET) != 0);
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (flags & CRYPT_DELETEKEYSET) {
      if (!exists) return Fail(NTE_BAD_KEYSET);
      ::unlink(path.c_str());
      // Deleting succeeds without issuing a provider handle, so *provider stays 0.
      return TRUE;
    }
    if (flags & CRYPT_NEWKEYSET) {
      if (exists) return Fail(NTE_EXISTS);
      if (!MakeFolders(path.substr(0, path.rfind('/')))) return Fail(NTE_FAIL);
      // "wx" creates the file exclusively, so a file made between the stat and here makes the call
      // fail instead of being reused.
      std::FILE* file = std::fopen(path.c_str(), "wx");
      if (!file) return Fail(NTE_FAIL);
      std::fclose(file);
    } else if (!exists) {
      return Fail(NTE_BAD_KEYSET);
    }
  }
  *provider = Providers().Add(std::make_unique<Provider>(Provider{kind}));
  return TRUE;
}

BOOL CryptAcquireContextA(HCRYPTPROV* provider, const char* container, const char* providerName,
                          DWORD providerType, DWORD flags) {
  // The wide copies are only placeholders; a null argument is still passed on as null.
  std::u16string wideContainer = container ? ToWide(container) : u"";
  std::u16string wideProvider = providerName ? ToWide(providerName) : u"";
  return CryptAcquireContextW(provider, container ? wideContainer.c_str() : nullptr,
                              providerName ? wideProvider.c_str() : nullptr, providerType, flags);
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  if (!Providers().Remove(provider)) return Fail(NTE_BAD_UID);
  return TRUE;
}

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                     HCRYPTHASH* hash) {
  if (Faulted("CryptCreateHash")) return FALSE;
  if (!hash) return Fail(ERROR_INVALID_PARAMETER);
  *hash = 0;
  if (!Providers().Find(provider)) return Fail(NTE_BAD_UID);
  if (algorithm != CALG_MD5) return Fail(NTE_BAD_ALGID);
  if (key != 0) return Fail(NTE_BAD_KEY);  // MD5 is not a keyed hash
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  const OpenSsl* ssl = Ssl();
  auto object = std::make_unique<Hash>();
  object->context = EVP_MD_CTX_new();
  if (!ssl || !object->context || EVP_DigestInit_ex2(object->context, ssl->md5, nullptr) != 1)
    return Fail(NTE_FAIL);
  *hash = Hashes().Add(std::move(object));
  return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hashHandle, const BYTE* data, DWORD length, DWORD flags) {
  if (Faulted("CryptHashData")) return FALSE;
  auto hash = Hashes().Find(hashHandle);
  if (!hash) return Fail(NTE_BAD_HASH);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  if (hash->finished) return Fail(NTE_BAD_HASH_STATE);
  // A null data pointer is allowed only with a zero length, which changes nothing.
  if (length != 0 && !data) return Fail(ERROR_INVALID_PARAMETER);
  if (length != 0 && EVP_DigestUpdate(hash->context, data, length) != 1) return Fail(NTE_FAIL);
  return TRUE;
}

BOOL CryptGetHashParam(HCRYPTHASH hashHandle, DWORD param, BYTE* data, DWORD* length, DWORD flags) {
  auto hash = Hashes().Find(hashHandle);
  if (!hash) return Fail(NTE_BAD_HASH);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  if (!length) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<BYTE> value;
  // The DWORD is written in little-endian byte order.
  auto putDword = [&value](DWORD v) {
    for (int i = 0; i < 4; ++i) value.push_back(static_cast<BYTE>(v >> (8 * i)));
  };
  switch (param) {
    case HP_ALGID: putDword(CALG_MD5); break;
    case HP_HASHSIZE: putDword(kDigestSize); break;
    case HP_HASHVAL:
      if (!data) break;  // a size query does not finish the hash
      if (!FinishHash(*hash)) return Fail(NTE_FAIL);
      value.assign(hash->digest, hash->digest + kDigestSize);
      break;
    default: return Fail(NTE_BAD_TYPE);
  }
  // HP_ALGID and HP_HASHSIZE are 4 bytes each; the hash value is 16.
  DWORD needed = param == HP_HASHVAL ? kDigestSize : 4;
  if (!data) {
    *length = needed;
    return TRUE;
  }
  // When the buffer is too small for HP_HASHVAL, the hash has already been finished at this point,
  // so no more data can be added.
  if (*length < needed) {
    *length = needed;
    return Fail(ERROR_MORE_DATA);
  }
  std::memcpy(data, value.data(), needed);
  *length = needed;
  return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hash) {
  if (!Hashes().Remove(hash)) return Fail(NTE_BAD_HASH);
  return TRUE;
}

BOOL CryptDeriveKey(HCRYPTPROV providerHandle, ALG_ID algorithm, HCRYPTHASH baseData, DWORD flags,
                    HCRYPTKEY* key) {
  if (Faulted("CryptDeriveKey")) return FALSE;
  if (!key) return Fail(ERROR_INVALID_PARAMETER);
  *key = 0;
  auto provider = Providers().Find(providerHandle);
  if (!provider) return Fail(NTE_BAD_UID);
  auto hash = Hashes().Find(baseData);
  if (!hash) return Fail(NTE_BAD_HASH);
  if (algorithm != CALG_RC4) return Fail(NTE_BAD_ALGID);
  // The low 16 bits hold flags and the high 16 bits the key length. Flags 0x00280000 ask for 40
  // bits, which is 5 digest bytes; under the base provider without CRYPT_NO_SALT, 11 zero bytes
  // pad them to 16. A length of 0 selects the provider's default.
  if ((flags & 0xFFFF & ~(CRYPT_EXPORTABLE | CRYPT_NO_SALT)) != 0) return Fail(NTE_BAD_FLAGS);
  ProviderLimits limits = LimitsOf(provider->kind);
  DWORD bits = flags >> 16;
  if (bits == 0) bits = limits.defaultBits;
  if (bits < limits.minBits || bits > limits.maxBits || bits % 8 != 0) return Fail(NTE_BAD_FLAGS);
  // Deriving a key finishes the base hash, which then refuses more data.
  if (!FinishHash(*hash)) return Fail(NTE_FAIL);

  auto object = std::make_unique<Key>();
  DWORD keyBytes = bits / 8;
  object->material.assign(hash->digest, hash->digest + keyBytes);
  if (limits.zeroSalt && (flags & CRYPT_NO_SALT) == 0 && keyBytes < kDigestSize)
    object->material.resize(kDigestSize, 0);
  if (!InitCipher(*object)) return Fail(NTE_FAIL);
  *key = Keys().Add(std::move(object));
  return TRUE;
}

BOOL CryptDestroyKey(HCRYPTKEY key) {
  if (!Keys().Remove(key)) return Fail(NTE_BAD_KEY);
  return TRUE;
}

BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* dataLength, DWORD bufferLength) {
  return Rc4InPlace("CryptEncrypt", key, hash, final, flags, data, dataLength, bufferLength, true);
}

BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* dataLength) {
  DWORD length = dataLength ? *dataLength : 0;
  return Rc4InPlace("CryptDecrypt", key, hash, final, flags, data, dataLength, length, false);
}

BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) {
  if (Faulted("CryptGenRandom")) return FALSE;
  if (!Providers().Find(provider)) return Fail(NTE_BAD_UID);
  if (length != 0 && !buffer) return Fail(ERROR_INVALID_PARAMETER);
  const OpenSsl* ssl = Ssl();
  // Random bytes come from this file's own library context, with no minimum strength requested.
  if (length != 0 && (!ssl || RAND_bytes_ex(ssl->context, buffer, length, 0) != 1))
    return Fail(NTE_FAIL);
  return TRUE;
}

}  // namespace win
