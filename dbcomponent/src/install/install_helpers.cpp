/*
 * Reads the database's install settings and stage from registry values under kInstallKeyPath,
 * opens the shared install connection as a chosen login row, and sets up database users, group
 * membership and table grants with statements built from quoted names and literals. Passwords are
 * checked before they enter a statement and wiped after use. Login credentials are encrypted with
 * a key derived from a stored pass phrase and written as binary registry values, one subkey per
 * role.
 */
#include "install_helpers.h"

#include <cstring>
#include <optional>

#include "classlib/database_exception.h"
#include "database_error.h"
#include "gentable.h"
#include "install_log.h"
#include "install_stage.h"
#include "kitwright/registry_values.h"
#include "schemora/database_login.h"
#include "schemora/database_user_attributes.h"
#include "sql_helpers.h"
#include "tabulor/codes.h"
#include "tabulor/stored_login.h"
#include "upgrade_sql.h"
#include "win/last_error.h"
#include "win/registry.h"
#include "win/secrets.h"
#include "win/text.h"

namespace schemora {

namespace {

constexpr int kSqlError = -1;
constexpr win::DWORD kStoredValueBytes = 255;
constexpr char16_t kInstallDataSource[] = u"sysops";

// size is the destination's size in bytes; the value's type is read but not checked.
int ReadValue(const char16_t* name, void* data, win::DWORD size) {
  win::DWORD type = 0;
  return QMSI_GetRegValue(HKEY_LOCAL_MACHINE, kInstallKeyPath, name, &type, static_cast<win::BYTE*>(data), &size);
}

std::string Utf8(const char16_t* text) { return win::ToUtf8(text); }

// A login's password as the install puts it into a statement: nullopt (with
// an "E" line naming the setting, never the value) when the store cannot
// give it or it holds what no quoting can carry: '"' (the statements quote
// it as a name) or a control character.
std::optional<std::u16string> CheckedPassword(int row) {
  std::optional<std::u16string> password = DatabaseLoginPassword(row);
  bool usable = password && !password->empty();
  for (char16_t c : password.value_or(u""))
    if (c == u'"' || c < 0x20 || c == 0x7f) usable = false;
  if (!usable) {
    LogError(kDatabaseSource, std::string("The password of setting ") + kDatabaseLogins[row].passwordSetting +
                                  " cannot be put into a statement");
    return std::nullopt;
  }
  return password;
}

// A name of CreatedTableList as it goes into a GRANT: plain identifier parts.
bool PlainTableName(const std::u16string& name) {
  if (name.empty()) return false;
  for (char16_t c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.'))
      return false;
  return true;
}

// Quoted does not double an inner quote, which is why CheckedPassword refuses '"' before a
// password is quoted this way.
std::u16string Quoted(const char16_t* user) { return std::u16string(u"\"") + std::u16string(user) + u"\""; }

// A text as the content of a single-quoted literal.
std::u16string Literal(const std::u16string& text) {
  std::u16string out = u"'";
  // Example: it's becomes 'it''s'.
  for (char16_t c : text) out += c == u'\'' ? std::u16string(u"''") : std::u16string(1, c);
  return out + u"'";
}

// Encrypts one text in place as one final block and stores it.
int StoreValue(const CredentialKey& key, const std::u16string& subkey, const char16_t* name,
               const std::u16string& text) {
  win::BYTE data[kStoredValueBytes] = {};
  // A text of more than 127 chars (255 bytes) is refused; RC4 keeps the length, so length bytes
  // are stored.
  win::DWORD length = static_cast<win::DWORD>(text.size() * sizeof(char16_t));
  if (length > kStoredValueBytes) return VXDB_ERR_CRYPTO;
  std::memcpy(data, text.data(), length);
  int rc = win::CryptEncrypt(key.key, 0, win::TRUE, 0, data, &length, kStoredValueBytes)
               ? QMSI_SetRegKeyValue(HKEY_LOCAL_MACHINE, subkey.c_str(), name, nullptr, win::REG_BINARY, data, length, 0)
               : VXDB_ERR_CRYPTO;
  // The buffer held the plain text before encryption and is wiped whatever the answer.
  std::memset(data, 0, sizeof data);
  return rc;
}

}  // namespace

int ReadDatabaseConfig(DatabaseConfigInfo& config) {
  // Values are read in order and the first failure is returned, so later fields keep what they
  // held.
  if (int rc = ReadValue(u"DBFileSize", &config.DBFileSize, sizeof config.DBFileSize)) return rc;
  if (int rc = ReadValue(u"DBPageSize", &config.DBPageSize, sizeof config.DBPageSize)) return rc;
  int rc = ReadValue(u"DBPath", config.DBPath, sizeof config.DBPath);
  // The last char is forced to zero even when the read failed, so the path is always terminated.
  config.DBPath[std::size(config.DBPath) - 1] = 0;
  if (rc) return rc;
  rc = ReadValue(u"DBFileName", config.DBFileName, sizeof config.DBFileName);
  config.DBFileName[std::size(config.DBFileName) - 1] = 0;
  return rc;
}

int ReadInstallStage(std::uint32_t& stage) { return ReadValue(u"DBInstallStage", &stage, sizeof stage); }

int SetInstallStage(std::uint32_t stage) {
  LogInfo(kDatabaseSource, StageText(stage));
  return QMSI_SetRegKeyValue(HKEY_LOCAL_MACHINE, kInstallKeyPath, u"DBInstallStage", nullptr, win::REG_DWORD,
                             reinterpret_cast<const win::BYTE*>(&stage), sizeof stage, 0);
}

int LoginDatabaseAs(int row) {
  InstallConnectionState& install = InstallConnection();
  // A failed attempt records its row too: only an open connection counts.
  if (install.loginRow == row && install.connection && install.connection->IsOpen()) return 0;
  if (!install.connection) install.connection = std::make_unique<classlib::OdbcConnection>();
  // Any other connection is closed first, so only one login is open at a time; loginRow is set
  // before the attempt so a failure message names it.
  install.connection->Close();
  install.loginRow = row;
  LogInfo(kDatabaseSource, std::string("Login database as ") + Utf8(kDatabaseLogins[row].roleName));
  std::string refusal;
  std::optional<std::u16string> connect = LoginConnectString(row, kInstallDataSource, &refusal);
  try {
    if (!connect) LogError(kDatabaseSource, refusal);
    if (!connect || !install.connection->Open(*connect, classlib::OdbcConnection::useCursorLib)) {
      LogError(kDatabaseSource, std::string("Fail to connect to the database"));
      return VXDB_ERR_LOGON;
    }
    return 0;
  } catch (const classlib::DatabaseException& e) {
    LogError(kDatabaseSource, DatabaseErrorText(e));
    // A database error answers its own return code rather than VXDB_ERR_LOGON.
    return e.ReturnCode();
  }
}

int SetupDatabaseUser(int row) {
  const DatabaseLogin& login = kDatabaseLogins[row];
  const DatabaseUserAttributes& a = kDatabaseUserAttributes[row];
  std::optional<std::u16string> password = CheckedPassword(row);
  if (!password) return kSqlError;
  int rc = 0;
  std::optional<bool> exists =
      ProbeInstallConnection(u"sys", u"sysuserperm", std::u16string(u"user_name=") + Literal(login.userId), &rc);
  if (!exists) return rc;
    // An existing user is dropped and added again, so its password and full name become the
    // current ones.
    if (*exists) rc = ExecSql(std::u16string(u"SP_DROPLOGIN ") + Quoted(login.userId) + u" ");
  if (rc == 0)
    rc = ExecSql(std::u16string(u"SP_ADDLOGIN ") + Quoted(login.userId) + u", " + Literal(*password) + u", NULL, NULL, " +
                 Quoted(a.fullName) + u" ");
  // Each authority is granted in turn until one fails, and the first nonzero rc is the answer.
  for (int i = 0; rc == 0 && i < a.authorityCount; ++i)
    rc = ExecSql(std::u16string(u"GRANT ") + std::u16string(a.authorities[i]) + u" TO " + Quoted(login.userId) + u" IDENTIFIED BY " +
                 Quoted(password->c_str()) + u" ");
  std::fill(password->begin(), password->end(), u'\0');
  return rc;
}

int SetupUserGroup(int row) {
  const char16_t* user = kDatabaseLogins[row].userId;
    // The schema owner row is made a group itself; every other row joins group VORN unless
    // sysgroups already shows it there.
    if (row == kSchemaOwnerLogin) return ExecSql(std::u16string(u"GRANT GROUP TO ") + Quoted(user) + u" ");
  int rc = 0;
  std::optional<bool> member =
      ProbeInstallConnection(u"sys", u"sysgroups", std::u16string(u"group_name='vorn' AND member_name=") + Literal(user), &rc);
  if (!member) return rc;
  return *member ? 0 : ExecSql(std::u16string(u"GRANT MEMBERSHIP IN GROUP VORN TO ") + Quoted(user) + u" ");
}

int GrantTableAccess(int row) {
  std::u16string privilege = kDatabaseUserAttributes[row].tablePrivilege;
  // An empty privilege grants nothing; otherwise each created table is granted in turn, and the
  // first bad name (-1) or failing grant stops the loop with earlier grants kept.
  if (privilege.empty()) return 0;
    for (const std::u16string& table : CreatedTableList()) {
    if (!PlainTableName(table)) {
      LogError(kDatabaseSource, std::string("The table name ") + win::ToUtf8(table) + " of a script is no plain name");
      return kSqlError;
    }
    if (int rc = ExecSql(std::u16string(u"GRANT ") + privilege + u" ON " + table + u" TO " + Quoted(kDatabaseLogins[row].userId) + u" "))
      return rc;
  }
  return 0;
}

int AcquireCredentialKey(const std::u16string& passPhrase, CredentialKey& key) {
  using namespace win;
  // The default key container is opened, or created when it does not exist yet.
  if (!CryptAcquireContextW(&key.provider, nullptr, MS_DEF_PROV_W, PROV_RSA_FULL, 0) &&
      !CryptAcquireContextW(&key.provider, nullptr, MS_DEF_PROV_W, PROV_RSA_FULL, CRYPT_NEWKEYSET))
    return static_cast<int>(GetLastError());
  // The key is RC4, derived from an MD5 hash of the phrase's UTF-16 bytes; on a failure the
  // handles got so far stay in key for ReleaseCredentialKey.
  if (!CryptCreateHash(key.provider, CALG_MD5, 0, 0, &key.hash) ||
      !CryptHashData(key.hash, reinterpret_cast<const BYTE*>(passPhrase.data()),
                     static_cast<DWORD>(passPhrase.size() * sizeof(char16_t)), 0) ||
      !CryptDeriveKey(key.provider, CALG_RC4, key.hash, CRYPT_EXPORTABLE, &key.key))
    return static_cast<int>(GetLastError());
  return 0;
}

void ReleaseCredentialKey(CredentialKey& key) {
  if (key.key) win::CryptDestroyKey(key.key);
  if (key.hash) win::CryptDestroyHash(key.hash);
  if (key.provider) win::CryptReleaseContext(key.provider, 0);
  // Zeroed so a second release does nothing.
  key = {};
}

int StoreLoginCredentials(const std::u16string& roleName, const std::u16string& userId,
                          const std::u16string& password) {
  // The phrase is wiped as soon as the key is made, and the key is released on every path after
  // AcquireCredentialKey, even a failed one.
  std::optional<std::u16string> phrase = win::GetSecret(kLoginPassPhraseSetting, kLoginPassPhraseDefault);
  if (!phrase) return static_cast<int>(win::GetLastError());
  CredentialKey key;
  int rc = AcquireCredentialKey(*phrase, key);
  std::fill(phrase->begin(), phrase->end(), u'\0');
  std::u16string subkey = std::u16string(kInstallKeyPath) + u"\\" + roleName;
  // Each role gets its own subkey, holding the encrypted user id as Value1 and the password as
  // Value2; a failed Value1 skips Value2.
  if (rc == 0) rc = StoreValue(key, subkey, u"Value1", userId);
  if (rc == 0) rc = StoreValue(key, subkey, u"Value2", password);
  ReleaseCredentialKey(key);
  return rc;
}

}  // namespace schemora
