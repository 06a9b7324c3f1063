// Stored database logins: the key from the pass phrase, RC4 of the values,
// reading and writing them under HKLM "SOFTWARE\Orvane\Database\<key>".
#include <cstring>
#include <string>
#include <type_traits>

#include "reporting.h"
#include "stored_login_internal.h"
#include "tabulor.h"
#include "win/crypto.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/secrets.h"
#include "win/text.h"

// One exported handle type serves the provider, hash and key alike, so each must be the same type.
static_assert(std::is_same_v<VXdbCryptHandle, win::HCRYPTPROV>);
static_assert(std::is_same_v<VXdbCryptHandle, win::HCRYPTHASH>);
static_assert(std::is_same_v<VXdbCryptHandle, win::HCRYPTKEY>);

namespace tabulor {
namespace {

// The largest value, in bytes, that is read or written; it limits the user name and the password
// alike.
constexpr win::DWORD kValueBytes = 255;

void WipeBytes(void* data, std::size_t size) {
  // Volatile stores keep the compiler from dropping the zeroing of a buffer that is not read
  // again.
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (size--) *p++ = 0;
}

int CryptoFailed(const char16_t* call, int line) {
  // The event carries the platform's last error as detail, the source line as number and the
  // failing call's name as text.
  ReportEvent(VXDB_ERR_CRYPTO, static_cast<int>(win::GetLastError()), line, call);
  return VXDB_ERR_CRYPTO;
}

// Same event layout, with the registry code as detail.
int RegistryFailed(win::LONG code, const char16_t* text, int line) {
  ReportEvent(VXDB_ERR_REGISTRY, code, line, text);
  return VXDB_ERR_REGISTRY;
}

std::u16string LoginKeyPath(const char16_t* loginKey) {
  return std::u16string(kDatabaseKeyPath) + u"\\" + loginKey;
}

// The cryptographic handles of one call, released on every path.
struct CryptHandles {
  // Zero means not acquired. cleanup_encrypt skips zero handles, so a partly failed get_key frees
  // only what it got.
  win::HCRYPTPROV provider = 0;
  win::HCRYPTHASH hash = 0;
  win::HCRYPTKEY key = 0;
  ~CryptHandles() { cleanup_encrypt(provider, hash, key); }
};

struct OpenKey {
  win::HKEY key = nullptr;
  ~OpenKey() {
    if (key) win::RegCloseKey(key);
  }
};

// Derives the key from the configured phrase; prints and answers as the
// reader and writer do.
int DeriveConfiguredKey(CryptHandles& crypt) {
  std::u16string phrase;
  // The phrase is wiped on every return, success or not.
  WipeOnExit wipe({&phrase});
  win::DWORD error = 0;
  // Stays VXDB_ERR_CRYPTO when the pass phrase cannot be read, so that case is printed too.
  int rc = VXDB_ERR_CRYPTO;
  if (!LoginPassPhrase(phrase, &error)) {
    ReportEvent(VXDB_ERR_CRYPTO, static_cast<int>(error), __LINE__, u"GetSecret");
  } else {
    rc = get_key(phrase.c_str(), &crypt.provider, &crypt.hash, &crypt.key);
  }
  if (rc != 0) PrintErr(u"Unable to get key, error=%d\n", rc);
  return rc;
}

// Reads one value and decrypts it into a caller's text buffer.
int ReadValue(win::HKEY key, win::HCRYPTKEY cryptKey, const char16_t* name, const char16_t* event,
              char16_t* out) {
  unsigned char data[kValueBytes];
  win::DWORD size = kValueBytes;
  win::DWORD type = 0;
  // size goes in as the buffer's 255 bytes and comes back as the stored value's length.
  win::LONG rc = win::RegQueryValueExW(key, name, nullptr, &type, data, &size);
  if (rc != win::ERROR_SUCCESS) {
    if (std::u16string_view(name) == u"Value2") PrintErr(u"Could not retrieve value2 %d\n", rc);
    return RegistryFailed(rc, event, __LINE__);
  }
  std::uint32_t length = size;
  // Decrypts in place, with length updated to the plain bytes.
  if (int code = decrypt_string(cryptKey, data, &length); code != 0) {
    PrintErr(u"Unable to decrypt, error=%d\n", code);
    WipeBytes(data, sizeof data);
    return VXDB_ERR_CRYPTO;
  }
  std::memcpy(out, data, length);
  // Writes a zero character at the even offset at or below length: for 8 bytes it lands on bytes 8
  // and 9 after the text, and for 7 it overwrites bytes 6 and 7.
  std::memset(reinterpret_cast<unsigned char*>(out) + (length & ~1u), 0, sizeof(char16_t));
  WipeBytes(data, sizeof data);
  return 0;
}

// Encrypts one text and writes it as REG_BINARY.
int WriteValue(win::HKEY key, win::HCRYPTKEY cryptKey, const char16_t* name,
               const std::u16string& text, const char16_t* failure, const char16_t* loginKey) {
  unsigned char data[kValueBytes];
  // The terminator is not stored; the reader adds it back after decrypting.
  std::uint32_t length = static_cast<std::uint32_t>(text.size() * sizeof(char16_t));
  std::memcpy(data, text.data(), length);
  // Encrypts in place, and kValueBytes tells the provider how much room the buffer has.
  int rc = encrypt_string(cryptKey, kValueBytes, data, &length);
  if (rc != 0) {
    WipeBytes(data, sizeof data);
    PrintErr(u"Unable to encrypt, error=%d\n", rc);
    return VXDB_ERR_CRYPTO;
  }
  win::LONG set = win::RegSetValueExW(key, name, 0, win::REG_BINARY, data, length);
  WipeBytes(data, sizeof data);
  if (set != win::ERROR_SUCCESS) {
    PrintErr(failure, loginKey, set);
    // A write failure returns the registry's own code, not VXDB_ERR_REGISTRY.
    return set;
  }
  return 0;
}

}  // namespace

// The password buffer is zeroed whatever the read left in it.
StoredLogin::~StoredLogin() { WipeBytes(password, sizeof password); }

WipeOnExit::~WipeOnExit() {
  for (std::u16string* text : texts_) {
    // What lies beyond the text's end may be an earlier, longer one.
    text->resize(text->capacity());
    WipeBytes(text->data(), text->size() * sizeof(char16_t));
    text->clear();
  }
}

bool LoginPassPhrase(std::u16string& phrase, win::DWORD* error) {
  auto value = win::GetSecret(kLoginPassPhraseSetting, kLoginPassPhraseDefault);
  if (!value) {
    *error = win::GetLastError();
    return false;
  }
  phrase = *value;
  // The returned value's own copy is wiped once phrase holds the text.
  WipeOnExit wipe({&*value});
  return true;
}

win::LONG ConnectLocalMachine(win::HKEY* root) {
  // The fault hook can make this fail with a chosen code; otherwise the local machine's root is
  // used directly.
  if (auto code = win::fault::Check("RegConnectRegistry")) return static_cast<win::LONG>(*code);
  *root = HKEY_LOCAL_MACHINE;
  return win::ERROR_SUCCESS;
}

int ReadStoredLogin(const char16_t* loginKey, StoredLogin& login) {
  return VXdb_GetLogin(loginKey, login.userName, login.password);
}

}  // namespace tabulor

using namespace tabulor;

SV_API int CDECL_CALL get_key(const char16_t* passPhrase, VXdbCryptHandle* provider,
                              VXdbCryptHandle* hash, VXdbCryptHandle* key) {
  if (!passPhrase || !provider || !hash || !key) return VXDB_ERR_BAD_ARGUMENT;
  *provider = *hash = *key = 0;
  // The first attempt opens an existing key container, and if that fails the second creates one.
  if (!win::CryptAcquireContextW(provider, nullptr, win::MS_DEF_PROV_W, win::PROV_RSA_FULL, 0) &&
      !win::CryptAcquireContextW(provider, nullptr, win::MS_DEF_PROV_W, win::PROV_RSA_FULL,
                                 win::CRYPT_NEWKEYSET))
    return CryptoFailed(u"CryptAcquireContext", __LINE__);
  if (!win::CryptCreateHash(*provider, win::CALG_MD5, 0, 0, hash))
    return CryptoFailed(u"CryptCreateHash", __LINE__);
  // The phrase is hashed as UTF-16 bytes without its terminator: "abc" gives 6 bytes.
  auto bytes = static_cast<win::DWORD>(win::WideLength(passPhrase) * sizeof(char16_t));
  if (!win::CryptHashData(*hash, reinterpret_cast<const win::BYTE*>(passPhrase), bytes, 0))
    return CryptoFailed(u"CryptHashData", __LINE__);
  // The RC4 key comes from the MD5 hash of the phrase, so the same phrase always gives the same
  // key.
  if (!win::CryptDeriveKey(*provider, win::CALG_RC4, *hash, win::CRYPT_EXPORTABLE, key))
    return CryptoFailed(u"CryptDeriveKey", __LINE__);
  return 0;
}

SV_API int CDECL_CALL encrypt_string(VXdbCryptHandle key, std::uint32_t bufferSize,
                                     unsigned char* data, std::uint32_t* dataLength) {
  if (!dataLength) return VXDB_ERR_BAD_ARGUMENT;
  // Final block; bufferSize bounds how far the provider may write into data.
  if (!win::CryptEncrypt(key, 0, win::TRUE, 0, data, dataLength, bufferSize))
    return CryptoFailed(u"CryptEncrypt", __LINE__);
  return 0;
}

SV_API int CDECL_CALL decrypt_string(VXdbCryptHandle key, unsigned char* data,
                                     std::uint32_t* dataLength) {
  if (!dataLength) return VXDB_ERR_BAD_ARGUMENT;
  if (!win::CryptDecrypt(key, 0, win::TRUE, 0, data, dataLength))
    return CryptoFailed(u"CryptDecrypt", __LINE__);
  return 0;
}

SV_CLASS_API void CDECL_CALL cleanup_encrypt(VXdbCryptHandle provider, VXdbCryptHandle hash,
                                             VXdbCryptHandle key) {
  // Hash and key are destroyed before the provider that made them is released.
  if (hash) win::CryptDestroyHash(hash);
  if (key) win::CryptDestroyKey(key);
  if (provider) win::CryptReleaseContext(provider, 0);
}

SV_API int CDECL_CALL VXdb_GetLogin(const char16_t* loginKey, char16_t* userName,
                                    char16_t* password) {
  if (!loginKey || !userName || !password) return VXDB_ERR_BAD_ARGUMENT;
  win::HKEY root = nullptr;
  if (win::LONG rc = ConnectLocalMachine(&root); rc != win::ERROR_SUCCESS)
    return RegistryFailed(rc, u"RegConnectRegistry", __LINE__);
  OpenKey key;
  // Read access only: the stored values are read, never changed.
  if (win::LONG rc = win::RegOpenKeyExW(root, LoginKeyPath(loginKey).c_str(), 0, win::KEY_READ,
                                        &key.key);
      rc != win::ERROR_SUCCESS)
    return RegistryFailed(rc, u"RegOpenKeyEx", __LINE__);
  CryptHandles crypt;
  if (int rc = DeriveConfiguredKey(crypt); rc != 0) return rc;
  // Value1 fills userName before Value2 is read; if Value1 fails, password is left untouched.
  if (int rc = ReadValue(key.key, crypt.key, u"Value1", u"RegQueryValueEx value 1", userName))
    return rc;
  return ReadValue(key.key, crypt.key, u"Value2", u"RegQueryValueEx value 2", password);
}

SV_API int CDECL_CALL VXdb_GetLoginU(const char16_t* loginKey, char16_t* userName,
                                     char16_t* password) {
  return VXdb_GetLogin(loginKey, userName, password);
}

SV_API int CDECL_CALL VXdb_SetLogin(const char16_t* loginKey, const char16_t* userName,
                                    const char16_t* password) {
  if (!loginKey || !userName || !password) return VXDB_ERR_BAD_ARGUMENT;
  // The copies let the password be wiped, and blotted out of every print, while this call runs.
  std::u16string user(userName), secret(password);
  SecretScope scope({secret});
  WipeOnExit wipe({&secret});
  // A value holds at most 255 bytes: longer texts cannot be stored whole.
  if (user.size() * sizeof(char16_t) > kValueBytes ||
      secret.size() * sizeof(char16_t) > kValueBytes) {
    PrintErr(u"Unable to store login %s: user name and password hold at most 127 characters\n",
             loginKey);
    return VXDB_ERR_BAD_ARGUMENT;
  }
  win::HKEY root = nullptr;
  if (win::LONG rc = ConnectLocalMachine(&root); rc != win::ERROR_SUCCESS) {
    PrintErr(u"Unable to connect to key %s, er=%d\n", kDatabaseKeyPath, rc);
    // Connect and create failures return the registry code itself, unlike the reader.
    return rc;
  }
  OpenKey key;
  win::DWORD disposition = 0;
  if (win::LONG rc = win::RegCreateKeyExW(
          root, LoginKeyPath(loginKey).c_str(), 0, nullptr, win::REG_OPTION_NON_VOLATILE,
          win::KEY_READ | win::KEY_CREATE_SUB_KEY | win::KEY_SET_VALUE, nullptr, &key.key,
          &disposition);
      rc != win::ERROR_SUCCESS) {
    PrintErr(u"Unable to open to key %s, er=%d\n", loginKey, rc);
    return rc;
  }
  CryptHandles crypt;
  int rc = DeriveConfiguredKey(crypt);
  // Value1 is written before Value2, so if the second write fails the first stays stored.
  if (rc == 0)
    rc = WriteValue(key.key, crypt.key, u"Value1", user, u"Unable to set to key 1 %s, er=%d\n",
                    loginKey);
  if (rc == 0)
    rc = WriteValue(key.key, crypt.key, u"Value2", secret, u"Unable to set to key 2 %s, er=%d\n",
                    loginKey);
  return rc;
}
