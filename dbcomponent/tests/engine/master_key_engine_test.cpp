// The master encryption key on the product database at its target release,
// through the SQL access library as the security login: the rotation step
// by its edge cases, the repair pass's key check, and account passwords
// that read back the same after every rotation. Keys and passwords are
// laid in with values computed apart from this code (MD5 and RC4 in a few
// lines of Python), so both levels are pinned end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "credential_crypt.h"
#include "master_key_check.h"
#include "message_buffer.h"
#include "qmldpsql.h"
#include "release_database.h"
#include "script_settings.h"
#include "schemora/database_login.h"
#include "schemora/master_key.h"
#include "tabulor.h"
#include "test_machine.h"
#include "win/fault.h"
#include "win/text.h"

namespace {

using schemora::CCredentialCrypt;

// The release every case's product database is built at; the KeyDatabase constructor passes it to
// ReleaseDatabase.
constexpr const char* kTarget = "04.04.04.02";
// The plain text that every seeded account password must decrypt to; Passwords() results are
// compared against it.
constexpr const char* kPassword = "Mail-Pass-7";

// The level markers encrypted at level 40 with the pass phrase.
constexpr const char* kLevel40Row = "b695c4bf32bad38cf2976848";
// SetLevel(128) writes this row into the enclevel entry of vxss.qmenctype; any other level writes
// kLevel40Row.
constexpr const char* kLevel128Row = "b695c4bf32bad38cf2966e40";

// Master key texts under the pass phrase, and kPassword under each key.
struct KeyVector {
  // The cases use each entry as a pair: AddKey stores `key`, and the account that gets `password`
  // names that key row's id as its keyid.
  const char* key;       // the key text encrypted with the pass phrase
  const char* password;  // kPassword encrypted with the key text
};
// "3141592653589793238462643" and "2718281828459045235360287".
constexpr KeyVector kKeys40[] = {
    {"c0eab3c242d5a4f6ea946940b442410c50aefd33e0ed4bf921", "c92a66fbd90e909a262140"},
    {"c1ecb6cb45d4a7f8ed9f684db4454c0a50aef034e0ef4ff525", "297532e4e894fcd4cc02f8"},
};
// The same pairs at level 128. Only the "at level 128" case uses them, after SetLevel(128).
constexpr KeyVector kKeys128[] = {
    {"64dffad871eb4d1931daefd62d2e69397ace90342c7432a965", "9d1c11a0fa404763ac1826"},
    {"65d9ffd176ea4e1736d1eedb2d29643f7ace9d332c7636a561", "6ac3530758ddf44b54dda0"},
};

// The tool that makes a machine's database writes the level row as this
// code reads it.
static_assert(std::string_view(schemora::kEncryptionLevel40Marker) == kEncryptionLevel40Marker &&
              std::string_view(schemora::kEncryptionLevel128Marker) == kEncryptionLevel128Marker &&
              std::string_view(schemora::kCredentialPassPhrase.name) == kCredentialPassPhraseSetting &&
              std::u16string_view(schemora::kCredentialPassPhrase.shipped) == kCredentialPassPhraseDefault);

// The product database of one case, with its helpers.
class KeyDatabase {
 public:
  // Each case gets a fresh database, and seeded accounts reference its lowest mailbox id. When the
  // query gives no value, "?" goes into AddAccount's SQL as it stands.
  explicit KeyDatabase(const svtest::TestMachine& machine) : db(machine, kTarget) {
    mailbox = db.Value("SELECT min(mailboxid) FROM vorn.qmmboxuser").value_or("?");
  }

  // Set-up past the product's rights, on the engine administrator's session.
  void Admin(const std::string& sql) const { svtest::TestEngine::Get().Query(db.Name(), sql); }

  // Only 128 selects the level-128 row, so SetLevel(40) or SetLevel(0) both write the level-40
  // marker as a '\x' bytea literal.
  void SetLevel(int level) const {
    Admin(std::string("UPDATE vxss.qmenctype SET value = '\\x") + (level == 128 ? kLevel128Row : kLevel40Row) +
          "' WHERE keyname = 'enclevel'");
  }
  // `hex` goes in unescaped as a bytea literal. The cases use type "Latest" for the current key
  // and "Key" for a retired one.
  void AddKey(int id, const std::string& hex, const char* type) const {
    Admin("INSERT INTO vxss.qmmasterkey (keyid, keyvalue, type) VALUES (" + std::to_string(id) + ", '\\x" + hex +
          "', '" + type + "')");
  }
  // Each account starts at modnumber 3, so BumpModNumbersOnce can move it away from what the step
  // read. keyId 0 and an empty hex are used for an account under no key.
  void AddAccount(int emailId, const std::string& hex, int keyId) const {
    Admin("INSERT INTO vorn.qmemailaccount (emailid, mailboxid, password, keyid, modnumber) VALUES (" +
          std::to_string(emailId) + ", " + mailbox + ", '\\x" + hex + "', " + std::to_string(keyId) + ", 3)");
  }
  // The keys as "<id>:<type>" in id order, and the accounts as "<id>:<key id>".
  std::string Keys() const {
    // coalesce turns the NULL of an empty table into "", so a case with no keys expects "". Keys 1
    // retired and 2 current give "1:Key,2:Latest".
    return db.Value("SELECT coalesce(string_agg(keyid || ':' || type, ',' ORDER BY keyid), '') FROM vxss.qmmasterkey")
        .value_or("?");
  }
  // For example, "1:2,2:2" means accounts 1 and 2 are both under key 2.
  std::string Accounts() const {
    return db
        .Value(
            "SELECT coalesce(string_agg(emailid || ':' || keyid, ',' ORDER BY emailid), '') "
            "FROM vorn.qmemailaccount")
        .value_or("?");
  }
  // Every account's password as it reads back through the SQL access
  // library ("rc=<code>" where it does not).
  std::vector<std::string> Passwords() const {
    // The ids come from the administrator's session in emailid order, so each result lines up with
    // the case's expected vector by position.
    CCredentialCrypt crypt;
    std::vector<std::string> passwords;
    for (const auto& row :
         svtest::TestEngine::Get().Query(db.Name(), "SELECT emailid FROM vorn.qmemailaccount ORDER BY emailid")) {
      // `length` goes in as the buffer's capacity and comes back as the password's length, which
      // sizes the string that is built.
      unsigned char text[kAccountPasswordBytes];
      std::uint32_t length = sizeof text;
      int rc = crypt.GetAccountPassword(&length, text, std::stoi(row[0].value_or("0")));
      // A nonzero code keeps the account's place as "rc=<code>", as in {"rc=33818", kPassword}.
      passwords.push_back(rc ? "rc=" + std::to_string(rc) : std::string(reinterpret_cast<char*>(text), length));
    }
    return passwords;
  }

  svtest::ReleaseDatabase db;
  std::string mailbox;
};

class MasterKey : public ::testing::Test {
 protected:
  // Sets the SQL access library's login to the security login before any CCredentialCrypt is made.
  // Each test makes its crypt objects after this.
  MasterKey() {
    const DatabaseLogin& security = kDatabaseLogins[kSecurityLogin];
    EXPECT_EQ(VXdb_SetLogin(security.roleName, security.userId, DatabaseLoginPassword(kSecurityLogin)->c_str()), 0);
  }
  // Runs even when a case stopped at a failed ASSERT, so an armed fault or write hook does not
  // carry into the next test.
  ~MasterKey() override {
    win::fault::ClearFaults();
    QMSQLSetWriteHook(nullptr, nullptr);
  }

  svtest::TestMachine machine;
};

struct Rotation {
  const char* name;
  // Runs on the case's fresh database and may arm a fault or a write hook. The loop clears both
  // after the step.
  std::function<void(const KeyDatabase&)> setUp;
  int answer;
  // The loop presets 99, so a step that leaves the count untouched fails. In these cases it is
  // minus the accounts moved, for example -2 when both go to key 2. It is 1 when the guard or a
  // bad password leaves one account behind.
  int count;
  const char* keys;                    // after the step
  const char* accounts;                // after the step; nullptr: see `check`
  std::vector<std::string> passwords;  // as they read back after it
  const char* check = nullptr;         // a query that gives "t" after it
};

// Another writer of the product changes every account's ModNumber between
// the step's read and its write of the first account it moves.
void BumpModNumbersOnce(const char* operation, const char16_t* table, void* context) {
  // Every other write passes untouched. Only a Modify of QMEmailAccount triggers the bump.
  if (std::string(operation) != "Modify" || std::u16string(table) != u"QMEmailAccount") return;
  // The hook unhooks itself first, so the bump happens once: before the write of the first account
  // the step moves.
  QMSQLSetWriteHook(nullptr, nullptr);
  // `context` is the case's database name, which the case passes in. The UPDATE runs on the
  // administrator's session, not through the library.
  svtest::TestEngine::Get().Query(*static_cast<const std::string*>(context),
                                  "UPDATE vorn.qmemailaccount SET modnumber = modnumber + 1");
}

const std::vector<std::string> kTwoPasswords = {kPassword, kPassword};

// clang-format off
const Rotation kRotations[] = {
    {"no key yet: the first key", [](const KeyDatabase&) {},
     MASTERKEY_NEW_KEY, 0, "1:Latest", "", {}},
    {"an older key with accounts under it", [](const KeyDatabase& t) {
       // Key 1 is the only and current key, with both accounts under it. The step retires key 1,
       // adds key 2 as Latest and moves both accounts, which gives a count of -2.
       t.AddKey(1, kKeys40[0].key, "Latest");
       t.AddAccount(1, kKeys40[0].password, 1);
       t.AddAccount(2, kKeys40[0].password, 1);
     },
     MASTERKEY_NEW_KEY, -2, "1:Key,2:Latest", "1:2,2:2", kTwoPasswords},
    {"accounts behind the current key move first, with no new key", [](const KeyDatabase& t) {
       // Key 2 is already current, but account 1 is still under key 1. The step moves that account
       // and adds no key.
       t.AddKey(1, kKeys40[0].key, "Key");
       t.AddKey(2, kKeys40[1].key, "Latest");
       t.AddAccount(1, kKeys40[0].password, 1);
       t.AddAccount(2, kKeys40[1].password, 2);
     },
     MASTERKEY_ACCOUNTS_MOVED, -1, "1:Key,2:Latest", "1:2,2:2", kTwoPasswords},
    {"a second rotation numbers its key after the first", [](const KeyDatabase& t) {
       t.AddKey(1, kKeys40[0].key, "Latest");
       t.AddAccount(1, kKeys40[0].password, 1);
       // This first rotation runs under the same security login. It leaves key 2 as Latest with
       // account 1 under it, so the case's step makes key 3.
       CCredentialCrypt crypt;
       int count = 0;
       ASSERT_EQ(crypt.UpdateMasterEncryptionKey(&count), MASTERKEY_NEW_KEY);
     },
     MASTERKEY_NEW_KEY, -1, "1:Key,2:Key,3:Latest", "1:3", {kPassword}},
    {"at level 128", [](const KeyDatabase& t) {
       // The level is set before the keys, so the 128-bit vectors are read at the level they were
       // made for.
       t.SetLevel(128);
       t.AddKey(1, kKeys128[0].key, "Key");
       t.AddKey(2, kKeys128[1].key, "Latest");
       t.AddAccount(1, kKeys128[0].password, 1);
       t.AddAccount(2, kKeys128[1].password, 2);
     },
     MASTERKEY_ACCOUNTS_MOVED, -1, "1:Key,2:Latest", "1:2,2:2", kTwoPasswords},
    {"a failed search of the key table makes no second 'Latest' key", [](const KeyDatabase& t) {
       t.AddKey(1, kKeys40[0].key, "Latest");
       t.AddAccount(1, kKeys40[0].password, 1);
       // The fault names its operation and table joined by a colon.
       win::fault::SetFault(std::string(kQmsqlSearchFault) + ":QMMasterKey", 1, 2);
     },
     MASTERKEY_SQL_FAILED, 0, "1:Latest", "1:1", {kPassword}},
    {"a failed search of the accounts rotates nothing", [](const KeyDatabase& t) {
       t.AddKey(1, kKeys40[0].key, "Latest");
       t.AddAccount(1, kKeys40[0].password, 1);
       win::fault::SetFault(std::string(kQmsqlSearchFault) + ":QMEmailAccount", 1, 1);
     },
     MASTERKEY_SQL_FAILED, 0, "1:Latest", "1:1", {kPassword}},
    {"a failed insert keeps the current key", [](const KeyDatabase& t) {
       t.AddKey(1, kKeys40[0].key, "Latest");
       t.AddAccount(1, kKeys40[0].password, 1);
       win::fault::SetFault(std::string(kQmsqlInsertFault) + ":QMMasterKey", 1, 1);
     },
     MASTERKEY_SQL_FAILED, 0, "1:Latest", "1:1", {kPassword}},
    {"the ModNumber guard: a row changed meanwhile stays under its key", [](const KeyDatabase& t) {
       t.AddKey(1, kKeys40[0].key, "Latest");
       t.AddAccount(1, kKeys40[0].password, 1);
       t.AddAccount(2, kKeys40[0].password, 1);
       // The hook takes a void pointer, hence the const_cast. BumpModNumbersOnce only reads the
       // name through it.
       QMSQLSetWriteHook(BumpModNumbersOnce, const_cast<std::string*>(&t.db.Name()));
     },
     MASTERKEY_OK, 1, "1:Key,2:Latest", nullptr, kTwoPasswords,
     "SELECT count(*) FILTER (WHERE keyid = 1) = 1 AND count(*) FILTER (WHERE keyid = 2) = 1 "
     "FROM vorn.qmemailaccount"},
    {"only retired keys", [](const KeyDatabase& t) { t.AddKey(1, kKeys40[0].key, "Key"); },
     MASTERKEY_KEY_MISSING, 0, "1:Key", "", {}},
    {"no level row", [](const KeyDatabase& t) { t.Admin("DELETE FROM vxss.qmenctype"); },
     MASTERKEY_LEVEL_UNKNOWN, 0, "", "", {}},
    {"eleven retired keys: the oldest goes", [](const KeyDatabase& t) {
       // Eleven retired keys (1 to 11) and current key 12. After the step key 1 is gone and key 13
       // is current, which again leaves eleven retired keys (2 to 12).
       for (int id = 1; id <= 11; ++id) t.AddKey(id, kKeys40[1].key, "Key");
       t.AddKey(12, kKeys40[0].key, "Latest");
     },
     MASTERKEY_NEW_KEY, 0, "2:Key,3:Key,4:Key,5:Key,6:Key,7:Key,8:Key,9:Key,10:Key,11:Key,12:Key,13:Latest", "", {}},
    {"a password of 325 bytes fails alone", [](const KeyDatabase& t) {
       t.AddKey(1, kKeys40[0].key, "Latest");
       // 650 hex digits are 325 bytes. Account 2 still moves and reads back, while account 1 stays
       // under key 1 and reads back as an error code.
       t.AddAccount(1, std::string(650, 'a'), 1);
       t.AddAccount(2, kKeys40[0].password, 1);
     },
     MASTERKEY_OK, 1, "1:Key,2:Latest", "1:1,2:2", {"rc=33818", kPassword}},
    {"an account under no key is not taken for the current key's", [](const KeyDatabase& t) {
       t.AddKey(1, kKeys40[0].key, "Latest");
       // Keyid 0 with an empty password. The step must leave it as "1:0" rather than treat it as
       // under key 1.
       t.AddAccount(1, "", 0);
     },
     MASTERKEY_OK, 0, "1:Latest", "1:0", {"rc=33811"}},
};
// clang-format on

TEST_F(MasterKey, EachRotationStepAnswersAndLeavesTheKeysAsItsCaseSays) {
  for (const Rotation& r : kRotations) {
    SCOPED_TRACE(r.name);
    // A fresh database for each case, so no case sees another's keys or accounts.
    KeyDatabase t(machine);
    r.setUp(t);
    int count = 99;
    {
      CCredentialCrypt crypt;
      EXPECT_EQ(crypt.UpdateMasterEncryptionKey(&count), r.answer);
    }
    // Cleared before the checks, so Keys(), Accounts() and Passwords() do not meet a fault or a
    // hook the case armed.
    win::fault::ClearFaults();
    QMSQLSetWriteHook(nullptr, nullptr);
    EXPECT_EQ(count, r.count);
    EXPECT_EQ(t.Keys(), r.keys);
    if (r.accounts) {
      EXPECT_EQ(t.Accounts(), r.accounts);
    }
    if (r.check) {
      EXPECT_EQ(t.db.Value(r.check).value_or("?"), "t");
    }
    EXPECT_EQ(t.Passwords(), r.passwords);
  }
}

TEST_F(MasterKey, AfterTheGuardTheNextStepMovesTheAccountLeftBehind) {
  KeyDatabase t(machine);
  t.AddKey(1, kKeys40[0].key, "Latest");
  t.AddAccount(1, kKeys40[0].password, 1);
  t.AddAccount(2, kKeys40[0].password, 1);
  // The first call leaves one account under key 1. The second call moves it without a new key
  // (-1). The third finds nothing behind and makes key 3.
  QMSQLSetWriteHook(BumpModNumbersOnce, const_cast<std::string*>(&t.db.Name()));
  CCredentialCrypt crypt;
  int count = 0;
  ASSERT_EQ(crypt.UpdateMasterEncryptionKey(&count), MASTERKEY_OK);
  EXPECT_EQ(crypt.UpdateMasterEncryptionKey(&count), MASTERKEY_ACCOUNTS_MOVED);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(t.Accounts(), "1:2,2:2");
  EXPECT_EQ(t.Passwords(), kTwoPasswords);
  EXPECT_EQ(crypt.UpdateMasterEncryptionKey(&count), MASTERKEY_NEW_KEY) << "nothing behind: a new key";
  EXPECT_EQ(t.Keys(), "1:Key,2:Key,3:Latest");
  EXPECT_EQ(t.Passwords(), kTwoPasswords);
}

TEST_F(MasterKey, APasswordSetInTheClearReadsBackAndIsNeverStoredSo) {
  KeyDatabase t(machine);
  t.AddKey(1, kKeys40[0].key, "Latest");
  t.AddAccount(1, "", 1);
  CCredentialCrypt crypt;
  const std::string secret = "Another-Secret-8";
  ASSERT_EQ(crypt.SetAccountPassword(static_cast<std::uint32_t>(secret.size()),
                                     reinterpret_cast<const unsigned char*>(secret.data()), 1),
            MASTERKEY_OK);
  EXPECT_EQ(t.Passwords(), std::vector<std::string>{secret});
  // position gives 0 when the secret's UTF-8 bytes appear nowhere in the stored column.
  EXPECT_EQ(t.db.Value("SELECT position(convert_to('" + secret + "', 'UTF8') IN password) FROM vorn.qmemailaccount"),
            "0");
  // No account has id 77.
  EXPECT_EQ(crypt.SetAccountPassword(4, reinterpret_cast<const unsigned char*>("abcd"), 77), MASTERKEY_NO_ACCOUNT);
  // One byte over the limit that GetAccountPassword's buffer is sized by.
  std::string tooLong(kAccountPasswordBytes + 1, 'x');
  EXPECT_EQ(crypt.SetAccountPassword(static_cast<std::uint32_t>(tooLong.size()),
                                     reinterpret_cast<const unsigned char*>(tooLong.data()), 1),
            MASTERKEY_PASSWORD_TOO_LONG);
  unsigned char small[4];
  std::uint32_t length = sizeof small;
  // The 16-byte secret does not fit a capacity of 4.
  EXPECT_EQ(crypt.GetAccountPassword(&length, small, 1), MASTERKEY_RESULT_TOO_LARGE);
}

TEST_F(MasterKey, WithoutItsConnectionEveryOperationAnswersSo) {
  KeyDatabase t(machine);
  // The security role with a wrong password, so the crypt object made next cannot connect.
  ASSERT_EQ(VXdb_SetLogin(u"security", u"vxss", u"Not-Its-Password-1"), 0);
  CCredentialCrypt crypt;
  EXPECT_FALSE(crypt.Ready());
  EXPECT_EQ(crypt.Status(), MASTERKEY_SQL_FAILED);
  int count = 0;
  EXPECT_EQ(crypt.UpdateMasterEncryptionKey(&count), MASTERKEY_SQL_FAILED);
  // The database starts with no keys, so "" shows the failed step wrote none.
  EXPECT_EQ(t.Keys(), "");
}

// ------------------------------------------------------------ the key check

struct KeyCheck {
  const char* name;
  std::function<void(const KeyDatabase&)> setUp;
  int answer;
  const char* buffer;  // after the check
  // nullptr skips the key comparison; the "no key table" case has no table to read.
  const char* keys;
};

// clang-format off
const KeyCheck kKeyChecks[] = {
    {"a current key: nothing to do", [](const KeyDatabase& t) { t.AddKey(4, kKeys40[0].key, "Latest"); },
     0, "Checking if Master Encryption Key exists", "4:Latest"},
    {"no key: the first is made", [](const KeyDatabase&) {},
     0, "Master Encryption Key not found. Updating...", "1:Latest"},
    {"only retired keys", [](const KeyDatabase& t) { t.AddKey(1, kKeys40[0].key, "Key"); },
     MASTERKEY_KEY_MISSING, "ERROR: Update of Master Encryption Key has failed. rc = 33811", "1:Key"},
    {"no level row", [](const KeyDatabase& t) { t.Admin("DELETE FROM vxss.qmenctype"); },
     MASTERKEY_LEVEL_UNKNOWN, "ERROR: Update of Master Encryption Key has failed. rc = 33835", ""},
    {"no key table", [](const KeyDatabase& t) { t.Admin("DROP TABLE vxss.qmmasterkey"); },
     MASTERKEY_LEVEL_UNREADABLE, "ERROR: Unexpected exception has occurred while calling UpdateMasterEncryptionKey()",
     nullptr},
};
// clang-format on

TEST_F(MasterKey, TheRepairPassesCheckMakesTheFirstKeyOnly) {
  for (const KeyCheck& c : kKeyChecks) {
    SCOPED_TRACE(c.name);
    KeyDatabase t(machine);
    c.setUp(t);
    const DatabaseLogin& security = kDatabaseLogins[kSecurityLogin];
    // A separate ODBC connection as the security login, opened for each case. The check works on
    // this connection, not on the library login.
    classlib::OdbcConnection connection;
    ASSERT_TRUE(connection.Open(win::FromUtf8(
        t.db.ConnectString(win::ToUtf8(security.userId), win::ToUtf8(*DatabaseLoginPassword(kSecurityLogin))))));
    // The buffer is filled beforehand, so each case shows whether the check overwrote the caller's
    // text.
    char text[schemora::kMessageBufferSize] = "the caller's text";
    schemora::MessageBuffer message(text);
    EXPECT_EQ(schemora::CheckMasterEncryptionKey(connection, message), c.answer);
    EXPECT_EQ(std::string(text), c.buffer);
    if (c.keys) {
      EXPECT_EQ(t.Keys(), c.keys);
    }
  }
  // The new key's text: 25 bytes under the pass phrase, never in the log.
  auto lines = machine.InstallLogLines();
  // Neither text may appear in any install-log line collected across every case above.
  for (const char* secret : {"Wm3#Lzp8%e?", "3141592653589793238462643"})
    for (const auto& l : lines) EXPECT_EQ(l.find(secret), std::string::npos) << l;
}

}  // namespace
