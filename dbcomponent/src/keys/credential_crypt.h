// CCredentialCrypt: the product's encryption level, its master keys, and the
// e-mail account passwords encrypted under them (schemora/master_key.h has
// the scheme). It works through the product's SQL access library as the
// stored login "security" of the data source "vorn", and answers the codes
// of MasterKeyResult (schemora/codes.h).
//
// Tables (the security login's own and the schema owner's):
//   QMEncType      KeyName, Value: row 'enclevel' holds a marker encrypted at level 40
//   QMMasterKey    KeyID, KeyValue (the key text encrypted with the pass phrase), Type 'Latest' | 'Key'
//   QMEmailAccount EmailID, Password (under master key KeyID), KeyID, ModNumber (guards each write)
//
// Rules it keeps:
//   - only a search that finds no row makes the key table empty; a search
//     that fails is an error, never a reason to make a second 'Latest' key;
//   - a rotation retires the current key and stores the new one in one
//     transaction, so a failure leaves the current key as it was;
//   - an account is written only while its ModNumber is still the one read
//     (a concurrent writer wins; the account stays under its old key);
//   - no key, pass phrase or password leaves it: none is logged or put in a
//     message, and its buffers are wiped after use.
#pragma once
#include <cstdint>

#include "qmldpsql.h"
#include "schemora/codes.h"

namespace schemora {

class CCredentialCrypt {
 public:
  // Connects ("vorn", "security") and reads the level; a connection that
  // cannot be made leaves it not ready, with the level read's answer.
  CCredentialCrypt();
  virtual ~CCredentialCrypt();
  CCredentialCrypt(const CCredentialCrypt&) = delete;
  CCredentialCrypt& operator=(const CCredentialCrypt&) = delete;

  int Status() const { return status_; }
  int Level() const { return level_; }
  bool Ready() const { return ready_ != 0; }

  // The level from QMEncType: 0, 33813, 33814 or 33835.
  static int ReadEncryptionLevel(int* level, CQMSQL& connection);
  // Master key `*keyId` (0: the 'Latest' one, whose id comes back) decrypted
  // into `key` (room `*length`, then its length): 0, 33812, 33813, 33814,
  // 33818 or 33835.
  static int ReadMasterKey(unsigned char* key, int* keyId, std::uint32_t* length, int level, CQMSQL& connection);
  // `*length` bytes of `input` copied into the zeroed `output` and
  // encrypted (decrypted) there with the key of `keyText` at `level`:
  // 0, 33812, 33814, 33818 (the length then 0) or 33835.
  static int EncryptBuffer(int level, const unsigned char* input, std::uint32_t* length, unsigned char* output,
                           std::uint32_t outputSize, const unsigned char* keyText, std::uint32_t keyTextLength);
  static int DecryptBuffer(int level, const unsigned char* input, std::uint32_t* length, unsigned char* output,
                           std::uint32_t outputSize, const unsigned char* keyText, std::uint32_t keyTextLength);
  // 1 when QMMasterKey has no row, 0 when it has one, 33813 when the search failed.
  static int IsMasterKeyTableEmpty(CQMSQL& connection);
  // Whether the Enhanced provider can make and use a 128-bit key.
  static bool ProbeEnhancedProvider();

  // `*length` bytes of `buffer` decrypted in place with master key `keyId`.
  int DecryptWithKey(std::uint32_t* length, unsigned char* buffer, std::uint32_t bufferSize, int keyId);
  // Encrypted in place with the 'Latest' key, whose id comes back.
  int EncryptWithLatestKey(std::uint32_t* length, unsigned char* buffer, std::uint32_t bufferSize, int* keyId);
  // One account's password moved under the 'Latest' key.
  int ReencryptAccount(int emailId, int level, CQMSQL& connection);
  // One account's password in the clear (room `*length`, then its length),
  // or stored from the clear under the 'Latest' key.
  int GetAccountPassword(std::uint32_t* length, unsigned char* output, int emailId);
  int SetAccountPassword(std::uint32_t length, const unsigned char* plaintext, int emailId);

  // One rotation step (see master_key_rotation.cpp): 0 (some accounts
  // failed; `*count` the ones moved), 33800 or 33801 (`*count` minus the
  // accounts moved), or a failure.
  int UpdateMasterEncryptionKey(int* count);

 private:
  // The checks before any work: the connection open, the level read.
  int Usable() const;
  int ReencryptAll(const char16_t* filter, const CQMSQLStmt::CAttrValueList* values, int* moved, int* failed);
  int RetireAndStore(int currentId, const unsigned char* cipher, std::uint32_t cipherLength);

  int status_ = 0;
  int level_ = 0;
  unsigned char ready_ = 0;
  CQMSQL connection_{nullptr};
};

// A new master key's text: kMasterKeyTextLength decimal digits from the
// CryptoAPI's random source. False when the source fails.
bool MakeMasterKeyText(unsigned char* text, std::uint32_t* length);

}  // namespace schemora
