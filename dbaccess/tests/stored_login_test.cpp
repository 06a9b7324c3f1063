// Stored logins in the registry: the exact bytes, the round trip, the
// phrase setting and the failures of each step.
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "stored_login_internal.h"
#include "tabulor_fixture.h"
#include "win/crypto.h"
#include "win/registry.h"
#include "win/secrets.h"

namespace {

using namespace tabulor_test;

class StoredLoginTest : public MachineTest {
 protected:
  // Reads one value of a stored login raw from the machine registry and answers it as lowercase
  // hex, two digits a byte high digit first (0x3a gives "3a"), or "missing" when the key or value
  // cannot be read; the value must be binary.
  std::string StoredHex(const std::u16string& loginKey, const char16_t* value) {
    win::HKEY key = nullptr;
    std::u16string path = std::u16string(kDatabaseKeyPath) + u"\\" + loginKey;
    if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ, &key)) return "missing";
    // 512 bytes holds the longest accepted text: 127 characters × 2 bytes = 254.
    unsigned char data[512];
    win::DWORD size = sizeof data, type = 0;
    win::LONG rc = win::RegQueryValueExW(key, value, nullptr, &type, data, &size);
    win::RegCloseKey(key);
    if (rc != 0) return "missing";
    EXPECT_EQ(type, win::REG_BINARY);
    std::string hex;
    for (win::DWORD i = 0; i < size; ++i) {
      static const char digits[] = "0123456789abcdef";
      hex += digits[data[i] >> 4];
      hex += digits[data[i] & 15];
    }
    return hex;
  }

  // Buffers full of garbage, so a missing terminator shows.
  struct Read {
    int rc;
    char16_t user[kStoredLoginChars];
    char16_t password[kStoredLoginChars];
  };
  Read GetLogin(const char16_t* loginKey) {
    // Filled with '#' so every character the reader does not write stays visible.
    Read r;
    std::fill(std::begin(r.user), std::end(r.user), u'#');
    std::fill(std::begin(r.password), std::end(r.password), u'#');
    r.rc = VXdb_GetLogin(loginKey, r.user, r.password);
    return r;
  }
};

// The guard the password paths hold: every watched text is wiped, its whole
// storage, whether its scope ends by a return or by an exception.
TEST(WipeOnExit, WipesTheWholeStorageOfEveryTextOnEveryWayOut) {
  // The storage a text holds, up to its capacity (its terminator's slot too).
  auto storageIsZero = [](const std::u16string& text) {
    const char16_t* p = text.data();
    // capacity() excludes the terminator's slot, so i <= capacity covers it too.
    for (std::size_t i = 0; i <= text.capacity(); ++i)
      if (p[i] != u'\0') return false;
    return true;
  };
  // Runs once leaving the scope normally and once by an exception, since the guard must wipe on
  // both.
  for (bool throws : {false, true}) {
    std::u16string shortText = u"pw";  // within the string object itself
    std::u16string longText = u"a password long enough for the heap";
    std::u16string shrunk = u"an earlier, longer password";
    // Shrinking keeps the capacity and the old characters past the new end, so wiping only up to
    // size() would leave them.
    shrunk.resize(3);  // the old text stays beyond the end
    auto scope = [&] {
      tabulor::WipeOnExit wipe({&shortText, &longText, &shrunk});
      if (throws) throw std::runtime_error("refused");
    };
    // The exception must pass through the guard unchanged.
    if (throws) EXPECT_THROW(scope(), std::runtime_error);
    else scope();
    for (const auto* text : {&shortText, &longText, &shrunk}) {
      // Besides zeroing the storage the guard empties each text.
      EXPECT_TRUE(text->empty()) << throws;
      EXPECT_TRUE(storageIsZero(*text)) << throws;
    }
  }
}

TEST_F(StoredLoginTest, StoredBytesAreRc4OfTheUtf16TextUnderThe40BitKey) {
  ASSERT_EQ(VXdb_SetLogin(u"zeph", u"vorn", u"vxadmin"), 0);
  // The known-answer vector: "vorn" under the key of "pearl-gearshop".
  EXPECT_EQ(StoredHex(u"zeph", u"Value1"), "bb10d55fa2d850e4");
  // The password starts at the beginning of the key stream too.
  EXPECT_EQ(StoredHex(u"zeph", u"Value2"), "bb10c25fb1d85ae40ae85c04d84d");

  // Reading decrypts both values back to the texts stored.
  Read r = GetLogin(u"zeph");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(std::u16string(r.user), u"vorn");
  EXPECT_EQ(std::u16string(r.password), u"vxadmin");
}

TEST_F(StoredLoginTest, RoundTripOfNamesAndPasswordsOfEveryLength) {
  struct Case {
    std::u16string user, password;
  } cases[] = {
      {u"dba", u""},
      {u"abcde", u"it's \u20ac \u00e9"},
      {std::u16string(127, u'u'), std::u16string(127, u'p')},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(VXdb_SetLogin(u"key1", c.user.c_str(), c.password.c_str()), 0);
    // Stored without a terminator: 2 bytes a character, 2 hex digits a byte.
    EXPECT_EQ(StoredHex(u"key1", u"Value1").size(), c.user.size() * 4) << "2 bytes a character";
    Read r = GetLogin(u"key1");
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(std::u16string(r.user), c.user);
    EXPECT_EQ(std::u16string(r.password), c.password);
    // The other reader answers success on the same login.
    EXPECT_EQ(VXdb_GetLoginU(u"key1", r.user, r.password), 0);
  }
  // A 5-character name is 10 bytes, and the reader ends the text there.
  ASSERT_EQ(VXdb_SetLogin(u"key5", u"abcde", u"x"), 0);
  EXPECT_EQ(StoredHex(u"key5", u"Value1").size(), 20u);
  Read r = GetLogin(u"key5");
  // The reader writes the terminator right after the 5 characters and nothing beyond, so the next
  // slot keeps its fill.
  EXPECT_EQ(r.user[5], u'\0');
  EXPECT_EQ(r.user[6], u'#');
}

TEST_F(StoredLoginTest, TooLongTextsAreRefusedAndNothingIsStored) {
  std::u16string long128(128, u'x');
  // A 128-character text is refused whether it is the name or the password.
  EXPECT_EQ(VXdb_SetLogin(u"long", long128.c_str(), u"p"), VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(VXdb_SetLogin(u"long", u"u", long128.c_str()), VXDB_ERR_BAD_ARGUMENT);
  // Both lengths are checked before anything is written: the second call had a valid name and
  // still stored nothing.
  EXPECT_EQ(StoredHex(u"long", u"Value1"), "missing");
}

TEST_F(StoredLoginTest, PassPhraseIsTheSettingOfTheSecretsStore) {
  ASSERT_EQ(VXdb_SetLogin(u"zeph", u"vorn", u"pw"), 0);
  std::string underDefault = StoredHex(u"zeph", u"Value1");
  // Changing the phrase changes the key; reading still answers success, as nothing checks the
  // decrypted text.
  ASSERT_EQ(win::SetSecret(kLoginPassPhraseSetting, u"another phrase"), 0u);
  // Read under another phrase, the stored name decrypts to other text.
  Read r = GetLogin(u"zeph");
  ASSERT_EQ(r.rc, 0);
  EXPECT_NE(std::u16string(r.user), u"vorn");
  ASSERT_EQ(VXdb_SetLogin(u"zeph", u"vorn", u"pw"), 0);
  // Storing again under the new phrase writes other bytes and reads back correctly.
  EXPECT_NE(StoredHex(u"zeph", u"Value1"), underDefault);
  EXPECT_EQ(std::u16string(GetLogin(u"zeph").user), u"vorn");

  // A store others can read is not used at all.
  ASSERT_EQ(::chmod((machine_.Root() + "/secrets.ini").c_str(), 0644), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(GetLogin(u"zeph").rc, VXDB_ERR_CRYPTO);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to get key, error=41449\n");
  EXPECT_EQ(Events().back().text, "GetSecret");
  EXPECT_EQ(Events().back().detail, 5);
  // The phrase appears in no recorded event or print.
  EXPECT_EQ(AllRecorded().find("another phrase"), std::string::npos);
}

TEST_F(StoredLoginTest, MissingKeyOrValueAnswers41450WithItsEvent) {
  // No key for the login fails the open with the registry's code.
  EXPECT_EQ(GetLogin(u"nobody").rc, VXDB_ERR_REGISTRY);
  EXPECT_EQ(Events().back().id, 41450u);
  EXPECT_EQ(Events().back().text, "RegOpenKeyEx");
  EXPECT_EQ(Events().back().detail, 2);

  machine_.ImportReg(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Database\\half]\r\n"
      "\"Value1\"=hex:bb,10,d5,5f,a2,d8,50,e4\r\n");
  testing::internal::CaptureStderr();
  Read r = GetLogin(u"half");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not retrieve value2 2\n");
  EXPECT_EQ(r.rc, VXDB_ERR_REGISTRY);
  EXPECT_EQ(std::u16string(r.user), u"vorn") << "the name was read before the failure";
  EXPECT_EQ(Events().back().text, "RegQueryValueEx value 2");
  EXPECT_EQ(Events().back().detail, 2);

  // A value longer than 255 bytes cannot be read.
  std::string hex;
  // 256 zero bytes, one more than the reader accepts.
  for (int i = 0; i < 256; ++i) hex += i ? ",00" : "00";
  machine_.ImportReg("Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Database\\big]\r\n"
                     "\"Value1\"=hex:" + hex + "\r\n\"Value2\"=hex:00\r\n");
  EXPECT_EQ(GetLogin(u"big").rc, VXDB_ERR_REGISTRY);
  EXPECT_EQ(Events().back().text, "RegQueryValueEx value 1");
  EXPECT_EQ(Events().back().detail, 234);

  // The read connects to the registry before opening the key; a failed connect fails the read and
  // names that call.
  win::fault::SetFault("RegConnectRegistry", 53, 1);
  EXPECT_EQ(GetLogin(u"half").rc, VXDB_ERR_REGISTRY);
  EXPECT_EQ(Events().back().text, "RegConnectRegistry");
}

TEST_F(StoredLoginTest, CryptographicFailuresNameTheCall) {
  ASSERT_EQ(VXdb_SetLogin(u"zeph", u"vorn", u"pw"), 0);
  struct Case {
    const char* fault;
    const char* text;
  } cases[] = {
      {"CryptAcquireContext", "CryptAcquireContext"},
      {"CryptCreateHash", "CryptCreateHash"},
      {"CryptHashData", "CryptHashData"},
      {"CryptDeriveKey", "CryptDeriveKey"},
      {"CryptDecrypt", "CryptDecrypt"},
  };
  for (const Case& c : cases) {
    // Faults are cleared each time so exactly one step fails; the event names that step and
    // carries its code.
    win::fault::ClearFaults();
    win::fault::SetFault(c.fault, win::NTE_BAD_DATA);
    EXPECT_EQ(GetLogin(u"zeph").rc, VXDB_ERR_CRYPTO) << c.fault;
    EXPECT_EQ(Events().back().id, 41449u);
    EXPECT_EQ(Events().back().text, c.text);
    EXPECT_EQ(static_cast<unsigned>(Events().back().detail), win::NTE_BAD_DATA);
  }
  win::fault::ClearFaults();
  // With encryption failing, setting a login fails and must leave the stored login as it was.
  win::fault::SetFault("CryptEncrypt", win::NTE_BAD_DATA);
  testing::internal::CaptureStderr();
  EXPECT_EQ(VXdb_SetLogin(u"zeph", u"other", u"pw"), VXDB_ERR_CRYPTO);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to encrypt, error=41449\n");
  win::fault::ClearFaults();
  EXPECT_EQ(std::u16string(GetLogin(u"zeph").user), u"vorn") << "the stored login is unchanged";
}

TEST_F(StoredLoginTest, FailedRegistryWritesAnswerTheirCode) {
  // A failed registry write answers the registry's own code rather than a library error code.
  win::fault::SetFault("RegSetValueEx", 5, 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(VXdb_SetLogin(u"zeph", u"vorn", u"pw"), 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to set to key 1 zeph, er=5\n");

  win::fault::SetFault("RegCreateKeyEx", 5, 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(VXdb_SetLogin(u"zeph", u"vorn", u"pw"), 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open to key zeph, er=5\n");
}

}  // namespace
