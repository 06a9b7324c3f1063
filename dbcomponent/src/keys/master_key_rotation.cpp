// One rotation step of the master encryption key:
//   1. the connection and the level must be there;
//   2. the current ('Latest') key; when there is none and the key table has
//      no row at all, this step makes the first key;
//   3. accounts still under an older key are moved under the current one;
//      when there were any, the step ends there (0 when some failed, 33800
//      when none did): no new key while accounts lag behind;
//   4. otherwise a new key: the oldest retired key goes when eleven are
//      kept, the current key is retired, the new one stored as 'Latest'
//      with KeyID -1 (the table numbers it: one past its highest id), all in
//      one transaction;
//   5. every account moved under the new key (0 when some failed, else 33801).
// `*count` is the accounts moved, negated when none failed.
#include <cstdint>

#include "credential_crypt.h"
#include "credential_support.h"
#include "schemora/master_key.h"

namespace schemora {

namespace {

constexpr int kKeptRetiredKeys = 10;  // with the one retired now, at most eleven

// The answer of a step that moved accounts.
int MovedAnswer(int moved, int failed, int allMoved, int* count) {
  *count = failed ? moved : -moved;
  return failed ? MASTERKEY_OK : allMoved;
}

}  // namespace

int CCredentialCrypt::ReencryptAll(const char16_t* filter, const CQMSQLStmt::CAttrValueList* values, int* moved,
                                   int* failed) {
  *moved = *failed = 0;
  SearchRows accounts;
  int rc = Search(connection_, u"QMEmailAccount", {u"EmailID"}, filter, values, accounts);
  if (rc != QMSQL_OK) return rc;
  do {
    int emailId = 0;
    if (accounts.Integer(0, &emailId) && ReencryptAccount(emailId, level_, connection_) == MASTERKEY_OK)
      ++*moved;
    else
      ++*failed;
  } while (accounts.Next() == QMSQL_OK);
  return QMSQL_OK;
}

int CCredentialCrypt::RetireAndStore(int currentId, const unsigned char* cipher, std::uint32_t cipherLength) {
  if (connection_.BeginTransaction() != QMSQL_OK) return MASTERKEY_SQL_FAILED;
  auto fail = [this](int code) {
    connection_.Rollback();
    return code;
  };
  CQMSQLStmt stmt(&connection_, true, nullptr);
  int count = 0;
  if (currentId) {
    SearchRows retired;
    CQMSQLStmt::CAttrValueList retiredType;
    retiredType.Pushback(u"Type", u"key");
    int rc = Search(connection_, u"QMMasterKey", {u"KeyID", u"KeyValue", u"Type"}, u"lower(Type) = ?", &retiredType,
                    retired);
    if (rc != QMSQL_OK && rc != QMSQL_NO_MORE_ROWS) return fail(MASTERKEY_SQL_FAILED);
    if (rc == QMSQL_OK && retired.Result().RowCount() > kKeptRetiredKeys) {
      // The oldest is the smallest id, compared unsigned.
      std::uint32_t oldest = UINT32_MAX;
      do {
        int id = 0;
        if (retired.Integer(0, &id) && static_cast<std::uint32_t>(id) <= oldest)
          oldest = static_cast<std::uint32_t>(id);
      } while (retired.Next() == QMSQL_OK);
      CQMSQLStmt::CAttrValueList key;
      key.Pushback(u"KeyID", static_cast<std::int32_t>(oldest));
      if (stmt.Delete(u"QMMasterKey", key, &count) != QMSQL_OK) return fail(MASTERKEY_SQL_FAILED);
    }
    SearchRows latest;
    CQMSQLStmt::CAttrValueList latestType;
    latestType.Pushback(u"Type", kLatestKeyType);
    if (Search(connection_, u"QMMasterKey", {u"KeyID"}, u"Type = ?", &latestType, latest) != QMSQL_OK)
      return fail(MASTERKEY_KEY_MISSING);
    CQMSQLStmt::CAttrValueList key, type;
    key.Pushback(u"KeyID", currentId);
    type.Pushback(u"Type", kRetiredKeyType);
    if (stmt.Modify(u"QMMasterKey", key, type, &count) != QMSQL_OK) return fail(MASTERKEY_SQL_FAILED);
  }
  CQMSQLStmt::CAttrValueList row;
  row.Pushback(u"KeyID", -1);
  row.Pushback(u"KeyValue", cipher, cipherLength);
  row.Pushback(u"Type", kLatestKeyType);
  if (stmt.Insert(u"QMMasterKey", row) != QMSQL_OK) return fail(MASTERKEY_SQL_FAILED);
  return connection_.Commit() == QMSQL_OK ? MASTERKEY_OK : MASTERKEY_SQL_FAILED;
}

int CCredentialCrypt::UpdateMasterEncryptionKey(int* count) {
  if (!count) return MASTERKEY_BAD_ARGUMENT;
  *count = 0;
  if (int rc = Usable()) return rc;

  int currentId = 0;
  {
    SecretBytes current(kMasterKeyTextLength);
    std::uint32_t length = kMasterKeyTextLength;
    if (ReadMasterKey(current.Data(), &currentId, &length, level_, connection_) != MASTERKEY_OK) {
      // Only a table without any row gets a first key; one whose search
      // failed is not known to be empty.
      int empty = IsMasterKeyTableEmpty(connection_);
      if (empty != 1) return empty == 0 ? MASTERKEY_KEY_MISSING : MASTERKEY_SQL_FAILED;
      currentId = 0;
    }
  }
  int moved = 0, failed = 0;
  if (currentId) {
    CQMSQLStmt::CAttrValueList current;
    current.Pushback(u"KeyID", currentId);
    int rc = ReencryptAll(u"KeyID <> ?", &current, &moved, &failed);
    if (rc == QMSQL_OK) return MovedAnswer(moved, failed, MASTERKEY_ACCOUNTS_MOVED, count);
    if (rc != QMSQL_NO_MORE_ROWS) return MASTERKEY_SQL_FAILED;
  }

  SecretBytes text(kMasterKeyTextLength), cipher(kMasterKeyTextLength);
  std::uint32_t length = 0;
  PassPhrase phrase;
  if (!MakeMasterKeyText(text.Data(), &length) || !phrase.Read()) return MASTERKEY_CRYPTO_FAILED;
  if (int rc =
          EncryptBuffer(level_, text.Data(), &length, cipher.Data(), cipher.Size(), phrase.Data(), phrase.Length()))
    return rc == MASTERKEY_RESULT_TOO_LARGE ? MASTERKEY_PASSWORD_TOO_LONG : MASTERKEY_CRYPTO_FAILED;
  if (int rc = RetireAndStore(currentId, cipher.Data(), length)) return rc;
  if (!currentId) return MASTERKEY_NEW_KEY;

  int rc = ReencryptAll(u"", nullptr, &moved, &failed);
  if (rc == QMSQL_NO_MORE_ROWS) return MASTERKEY_NEW_KEY;
  if (rc != QMSQL_OK) return MASTERKEY_SQL_FAILED;
  return MovedAnswer(moved, failed, MASTERKEY_NEW_KEY, count);
}

}  // namespace schemora
