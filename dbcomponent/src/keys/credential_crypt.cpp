// CCredentialCrypt: the level, the keys and one account at a time (see
// credential_crypt.h); the rotation step is in master_key_rotation.cpp.
#include "credential_crypt.h"

#include <cstring>
#include <string>
#include <vector>

#include "credential_cipher.h"
#include "credential_support.h"
#include "schemora/master_key.h"
#include "win/crypto.h"
#include "win/last_error.h"

namespace schemora {

namespace {

// This is the room for any one account password, in the clear or encrypted. Stored lengths above
// it are refused before a buffer of this size is filled.
constexpr std::uint32_t kPasswordBytes = kAccountPasswordBytes;

// The marker a decrypted level value holds: its 12 characters, then nothing
// but zero bytes.
bool HoldsMarker(const unsigned char* value, std::uint32_t length, const char* marker) {
  // Matches only when the value begins with the marker's characters and every byte after them is
  // zero. The marker plus four zero bytes matches; one nonzero byte after the marker does not.
  std::size_t size = std::strlen(marker);
  if (length < size || std::memcmp(value, marker, size) != 0) return false;
  for (std::uint32_t i = static_cast<std::uint32_t>(size); i < length; ++i)
    if (value[i] != 0) return false;
  return true;
}

}  // namespace

CCredentialCrypt::CCredentialCrypt() {
  // ready_ records only whether the connection opened. The level is read even when it did not, and
  // that read's answer is kept in status_ for Usable.
  ready_ = connection_.Init(kCredentialDataSource, kCredentialLogin, true) == QMSQL_OK;
  status_ = ReadEncryptionLevel(&level_, connection_);
}

CCredentialCrypt::~CCredentialCrypt() = default;

int CCredentialCrypt::EncryptBuffer(int level, const unsigned char* input, std::uint32_t* length, unsigned char* output,
                                    std::uint32_t outputSize, const unsigned char* keyText,
                                    std::uint32_t keyTextLength) {
  // EncryptBuffer and DecryptBuffer differ only in the direction flag given to
  // RunCredentialCipher.
  return RunCredentialCipher(true, level, input, length, output, outputSize, keyText, keyTextLength);
}

int CCredentialCrypt::DecryptBuffer(int level, const unsigned char* input, std::uint32_t* length, unsigned char* output,
                                    std::uint32_t outputSize, const unsigned char* keyText,
                                    std::uint32_t keyTextLength) {
  return RunCredentialCipher(false, level, input, length, output, outputSize, keyText, keyTextLength);
}

int CCredentialCrypt::ReadEncryptionLevel(int* level, CQMSQL& connection) {
  *level = 0;
  SearchRows row;
  CQMSQLStmt::CAttrValueList name;
  name.Pushback(u"KeyName", u"enclevel");
  // Looks for the 'enclevel' row. Finding no row means the level was never set, which is reported
  // as unknown rather than as an SQL failure.
  int rc = Search(connection, u"QMEncType", {u"KeyName", u"Value"}, u"KeyName = ?", &name, row);
  if (rc == QMSQL_NO_MORE_ROWS) return MASTERKEY_LEVEL_UNKNOWN;
  if (rc != QMSQL_OK) return MASTERKEY_SQL_FAILED;
  PassPhrase phrase;
  // The pass phrase is the key for the level value, which is always decrypted at level 40 whatever
  // level it names.
  if (!phrase.Read()) return MASTERKEY_CRYPTO_FAILED;
  SecretBytes value(kPasswordBytes);
  std::uint32_t length = row.Length(1);
  // Decrypts into a fresh kPasswordBytes buffer. length goes in as the stored size and comes back
  // as the decrypted size that HoldsMarker checks.
  rc = DecryptBuffer(kEncryptionLevel40, row.Bytes(1), &length, value.Data(), kPasswordBytes, phrase.Data(),
                     phrase.Length());
  // A crypto failure passes through as it is; any other decrypt error only means the level cannot
  // be known.
  if (rc == MASTERKEY_CRYPTO_FAILED) return rc;
  if (rc != MASTERKEY_OK) return MASTERKEY_LEVEL_UNKNOWN;
  // Both markers are checked, so if both matched, the 128 one would win. If neither matches,
  // *level stays 0 and the answer is unknown.
  if (HoldsMarker(value.Data(), length, kEncryptionLevel40Marker)) *level = kEncryptionLevel40;
  if (HoldsMarker(value.Data(), length, kEncryptionLevel128Marker)) *level = kEncryptionLevel128;
  return *level ? MASTERKEY_OK : MASTERKEY_LEVEL_UNKNOWN;
}

// Reads a row of QMMasterKey and decrypts its value with the pass phrase. The found row's KeyID is
// written back to *keyId, which for a request of 0 is the 'Latest' key's id.
int CCredentialCrypt::ReadMasterKey(unsigned char* key, int* keyId, std::uint32_t* length, int level,
                                    CQMSQL& connection) {
  if (!key || !keyId || !length) return MASTERKEY_BAD_ARGUMENT;
  CQMSQLStmt::CAttrValueList which;
  const char16_t* filter = u"KeyID = ?";
  // Id 0 selects by Type instead of KeyID, so the caller need not know the newest key's number.
  if (*keyId == 0) {
    which.Pushback(u"Type", kLatestKeyType);
    filter = u"Type = ?";
  } else {
    which.Pushback(u"KeyID", *keyId);
  }
  SearchRows row;
  // A KeyID that is not a 4-byte integer counts as an SQL failure, the same as a failed search.
  if (Search(connection, u"QMMasterKey", {u"KeyID", u"KeyValue", u"Type"}, filter, &which, row) != QMSQL_OK ||
      !row.Integer(0, keyId))
    return MASTERKEY_SQL_FAILED;
  PassPhrase phrase;
  if (!phrase.Read()) return MASTERKEY_CRYPTO_FAILED;
  // *length enters as the room in key and is replaced by the stored cipher length; DecryptBuffer
  // then rewrites it to the decrypted length.
  std::uint32_t size = *length;
  *length = row.Length(1);
  return DecryptBuffer(level, row.Bytes(1), length, key, size, phrase.Data(), phrase.Length());
}

int CCredentialCrypt::IsMasterKeyTableEmpty(CQMSQL& connection) {
  SearchRows row;
  // An empty filter and no values search every row; only whether one comes back matters.
  int rc = Search(connection, u"QMMasterKey", {u"KeyID"}, u"", nullptr, row);
  // Only an empty result gives 1. A failed search gives MASTERKEY_SQL_FAILED, so a broken
  // connection cannot look like a table still waiting for its first key.
  if (rc == QMSQL_NO_MORE_ROWS) return 1;
  return rc == QMSQL_OK ? 0 : MASTERKEY_SQL_FAILED;
}

// Encrypts a fixed 10-byte probe at level 128 with the pass phrase and throws the output away;
// only success counts.
bool CCredentialCrypt::ProbeEnhancedProvider() {
  static constexpr unsigned char kProbe[] = {'E', 'n', 'h', 'a', 'n', 'c', 'e', 'd', '1', '0'};
  PassPhrase phrase;
  if (!phrase.Read()) return false;
  unsigned char out[sizeof kProbe];
  std::uint32_t length = sizeof kProbe;
  return EncryptBuffer(kEncryptionLevel128, kProbe, &length, out, sizeof out, phrase.Data(), phrase.Length()) ==
         MASTERKEY_OK;
}

// The order of checks matters: a closed connection reports SQL failure even when the level is also
// unknown. Any other nonzero level status becomes MASTERKEY_LEVEL_UNREADABLE.
int CCredentialCrypt::Usable() const {
  if (!ready_) return MASTERKEY_SQL_FAILED;
  if (status_ == MASTERKEY_LEVEL_UNKNOWN) return MASTERKEY_LEVEL_UNKNOWN;
  return status_ ? MASTERKEY_LEVEL_UNREADABLE : MASTERKEY_OK;
}

int CCredentialCrypt::DecryptWithKey(std::uint32_t* length, unsigned char* buffer, std::uint32_t bufferSize,
                                     int keyId) {
  // In-place work needs *length to fit the buffer. Argument errors are checked before Usable, so
  // they are reported first.
  if (!length || !buffer || *length > bufferSize) return MASTERKEY_BAD_ARGUMENT;
  if (int rc = Usable()) return rc;
  // Master keys are numbered from 1: an account under id 0 (or less) was
  // never under one, and must not be taken for the 'Latest' key's.
  if (keyId <= 0) return MASTERKEY_KEY_MISSING;
  SecretBytes key(kMasterKeyTextLength);
  std::uint32_t keyLength = kMasterKeyTextLength;
  // Any failure to read the key, SQL or crypto, is reported as a missing key.
  if (ReadMasterKey(key.Data(), &keyId, &keyLength, level_, connection_) != MASTERKEY_OK) return MASTERKEY_KEY_MISSING;
  // Decrypts in place: buffer is both the input and the output.
  return DecryptBuffer(level_, buffer, length, buffer, bufferSize, key.Data(), keyLength);
}

int CCredentialCrypt::EncryptWithLatestKey(std::uint32_t* length, unsigned char* buffer, std::uint32_t bufferSize,
                                           int* keyId) {
  // Lengths of 0 and 1 are refused, so a one-byte password cannot be stored.
  if (!length || !buffer || !keyId || *length <= 1 || *length > bufferSize) return MASTERKEY_BAD_ARGUMENT;
  if (int rc = Usable()) return rc;
  SecretBytes key(kMasterKeyTextLength);
  std::uint32_t keyLength = kMasterKeyTextLength;
  *keyId = 0;
  if (ReadMasterKey(key.Data(), keyId, &keyLength, level_, connection_) != MASTERKEY_OK) return MASTERKEY_KEY_MISSING;
  int rc = EncryptBuffer(level_, buffer, length, buffer, bufferSize, key.Data(), keyLength);
  // Cipher text that would not fit bufferSize is reported as the password being too long.
  return rc == MASTERKEY_RESULT_TOO_LARGE ? MASTERKEY_PASSWORD_TOO_LONG : rc;
}

int CCredentialCrypt::ReencryptAccount(int emailId, int level, CQMSQL& connection) {
  (void)level;  // the level read at construction, which every key operation uses
  CQMSQLStmt::CAttrValueList account;
  account.Pushback(u"EmailID", emailId);
  SearchRows row;
  int keyId = 0, modNumber = 0;
  // Reads the account's cipher text, its key id and the ModNumber that will guard the write.
  // Usable is checked later, inside DecryptWithKey.
  if (Search(connection, u"QMEmailAccount", {u"Password", u"KeyID", u"ModNumber"}, u"EmailID = ?", &account, row) !=
          QMSQL_OK ||
      !row.Integer(1, &keyId) || !row.Integer(2, &modNumber))
    return MASTERKEY_SQL_FAILED;
  std::uint32_t length = row.Length(0);
  // Refuses stored cipher text longer than the password buffer before anything is copied into it.
  if (length > kPasswordBytes) return MASTERKEY_PASSWORD_TOO_LONG;
  SecretBytes password(row.Bytes(0), length, kPasswordBytes);
  // Works in place: length becomes the decrypted length here, then the encrypted length below.
  if (int rc = DecryptWithKey(&length, password.Data(), kPasswordBytes, keyId)) return rc;
  int newKeyId = 0;
  if (int rc = EncryptWithLatestKey(&length, password.Data(), kPasswordBytes, &newKeyId)) return rc;
  // Writes the new cipher text and key id only if ModNumber still matches. Otherwise the account
  // stays under its old key and the answer is MASTERKEY_SQL_FAILED.
  return StoreAccountPassword(connection, emailId, modNumber, password.Data(), length, newKeyId);
}

int CCredentialCrypt::GetAccountPassword(std::uint32_t* length, unsigned char* output, int emailId) {
  if (!length || !output) return MASTERKEY_BAD_ARGUMENT;
  if (int rc = Usable()) return rc;
  CQMSQLStmt::CAttrValueList account;
  account.Pushback(u"EmailID", emailId);
  SearchRows row;
  int keyId = 0;
  int rc = Search(connection_, u"QMEmailAccount", {u"Password", u"KeyID"}, u"EmailID = ?", &account, row);
  if (rc == QMSQL_NO_MORE_ROWS) return MASTERKEY_NO_ACCOUNT;
  if (rc != QMSQL_OK || !row.Integer(1, &keyId)) return MASTERKEY_SQL_FAILED;
  std::uint32_t stored = row.Length(0);
  // The stored, still encrypted length is compared with the caller's room. The room must hold the
  // cipher text even when the decrypted password is shorter.
  if (stored > *length) return MASTERKEY_RESULT_TOO_LARGE;
  SecretBytes password(row.Bytes(0), stored, kPasswordBytes);
  if ((rc = DecryptWithKey(&stored, password.Data(), kPasswordBytes, keyId))) return rc;
  // Copies only the decrypted bytes; *length then gives their count.
  std::memcpy(output, password.Data(), stored);
  *length = stored;
  return MASTERKEY_OK;
}

int CCredentialCrypt::SetAccountPassword(std::uint32_t length, const unsigned char* plaintext, int emailId) {
  if (!plaintext) return MASTERKEY_BAD_ARGUMENT;
  // This caps the plain text only. Encrypting it can still outgrow kPasswordBytes, which
  // EncryptWithLatestKey reports as MASTERKEY_PASSWORD_TOO_LONG.
  if (length > kPasswordBytes) return MASTERKEY_PASSWORD_TOO_LONG;
  if (int rc = Usable()) return rc;
  CQMSQLStmt::CAttrValueList account;
  account.Pushback(u"EmailID", emailId);
  SearchRows row;
  int modNumber = 0;
  // Reads only ModNumber, to guard the write. An account that is not there gives
  // MASTERKEY_NO_ACCOUNT.
  int rc = Search(connection_, u"QMEmailAccount", {u"ModNumber"}, u"EmailID = ?", &account, row);
  if (rc == QMSQL_NO_MORE_ROWS) return MASTERKEY_NO_ACCOUNT;
  if (rc != QMSQL_OK || !row.Integer(0, &modNumber)) return MASTERKEY_SQL_FAILED;
  SecretBytes password(plaintext, length, kPasswordBytes);
  int keyId = 0;
  if ((rc = EncryptWithLatestKey(&length, password.Data(), kPasswordBytes, &keyId))) return rc;
  return StoreAccountPassword(connection_, emailId, modNumber, password.Data(), length, keyId);
}

bool MakeMasterKeyText(unsigned char* text, std::uint32_t* length) {
  struct Provider {
    win::HCRYPTPROV handle = 0;
    // Releases the provider context on every return path once it was acquired.
    ~Provider() {
      if (handle) win::CryptReleaseContext(handle, 0);
    }
  } session;
  // A verify-only context is enough here: only random bytes are needed, with no stored key
  // container.
  if (!win::CryptAcquireContextW(&session.handle, nullptr, win::MS_DEF_PROV_W, win::PROV_RSA_FULL,
                                 win::CRYPT_VERIFYCONTEXT))
    return false;
  std::uint32_t made = 0;
  unsigned char random[64];
  // Loops until the text is full. Each round of 64 random bytes yields about 62 digits, because
  // bytes 0 to 249 map evenly onto ten digits: byte 137 gives '7', and byte 252 is dropped.
  while (made < kMasterKeyTextLength) {
    if (!win::CryptGenRandom(session.handle, sizeof random, random)) {
      // On failure, both the random block and the digits made so far are wiped before returning.
      Wipe(random, sizeof random);
      Wipe(text, made);
      return false;
    }
    // Bytes of 250 and more are dropped, so every digit is equally likely.
    for (unsigned char byte : random)
      if (byte < 250 && made < kMasterKeyTextLength) text[made++] = static_cast<unsigned char>('0' + byte % 10);
  }
  // Wipes the unused random bytes of the last round as well.
  Wipe(random, sizeof random);
  *length = made;
  return true;
}

}  // namespace schemora
