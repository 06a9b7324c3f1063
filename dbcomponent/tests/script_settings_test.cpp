// The level's marker as the install's scripts and the baselines fill it in:
// known answers computed apart from this code (MD5 and RC4 in a few lines of
// Python), read back as the master-key code reads the level, and refused
// where the product could not read it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "credential_cipher.h"
#include "credential_crypt.h"
#include "schemora/master_key.h"
#include "script_settings.h"
#include "test_machine.h"
#include "win/secrets.h"

namespace {

std::vector<unsigned char> FromHex(const std::string& literal) {  // "0x..."
  std::vector<unsigned char> out;
  for (std::size_t i = 2; i + 1 < literal.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(literal.substr(i, 2), nullptr, 16)));
  return out;
}

// The marker a filled value decrypts to under the pass phrase the product reads.
std::string AsTheProductReadsIt(const std::string& literal) {
  std::vector<unsigned char> cipher = FromHex(literal), plain(cipher.size());
  schemora::PassPhrase phrase;
  if (!phrase.Read()) return "(no pass phrase)";
  std::uint32_t length = static_cast<std::uint32_t>(cipher.size());
  if (schemora::CCredentialCrypt::DecryptBuffer(kEncryptionLevel40, cipher.data(), &length, plain.data(),
                                                static_cast<std::uint32_t>(plain.size()), phrase.Data(),
                                                phrase.Length()) != 0)
    return "(no decryption)";
  return std::string(plain.begin(), plain.begin() + length);
}

class ScriptSettings : public ::testing::Test {
 protected:
  svtest::TestMachine machine;  // the secrets store and the key containers
};

TEST_F(ScriptSettings, TheMarkerIsWhatTheMasterKeyCodeReadsAsTheLevel) {
  struct Case {
    const char* what;
    const char16_t* phrase;  // nullptr: the shipped default
    const char* placeholder;
    const char* filled;
    const char* marker;
  };
  const Case cases[] = {
      {"level 40, shipped phrase", nullptr, "{{marker:40}}", "0xB695C4BF32BAD38CF2976848", kEncryptionLevel40Marker},
      {"level 128, shipped phrase", nullptr, "{{marker:128}}", "0xB695C4BF32BAD38CF2966E40",
       kEncryptionLevel128Marker},
      // Keyed from the phrase's 8-bit bytes, as the product keys it, not from UTF-8.
      {"level 40, a phrase of 8-bit letters", u"Cl\u00e9 d'\u00e9t\u00e9-9", "{{marker:40}}",
       "0x699F362ED532F47456ADD786", kEncryptionLevel40Marker},
      {"level 128, a phrase of 8-bit letters", u"Cl\u00e9 d'\u00e9t\u00e9-9", "{{marker:128}}",
       "0x699F362ED532F47456ACD18E", kEncryptionLevel128Marker},
  };
  {
    std::string out, error;
    std::vector<std::string> secrets;
    ASSERT_TRUE(schemora::FillScriptSettings("{{marker:40}}", &out, &secrets, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(machine.Root() + "/keysets"))
        << "filling a script makes no key container in the machine";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(win::SetSecret(kCredentialPassPhraseSetting, c.phrase ? c.phrase : kCredentialPassPhraseDefault), 0u);
    std::string out, error;
    std::vector<std::string> secrets;
    ASSERT_TRUE(schemora::FillScriptSettings(std::string("VALUES ('enclevel', ") + c.placeholder + ")", &out,
                                             &secrets, &error))
        << error;
    EXPECT_EQ(out, std::string("VALUES ('enclevel', ") + c.filled + ")");
    EXPECT_EQ(AsTheProductReadsIt(c.filled), c.marker);
  }
}

TEST_F(ScriptSettings, NoMarkerFromAPhraseTheProductCannotRead) {
  std::string out, error;
  std::vector<std::string> secrets;
  ASSERT_EQ(win::SetSecret(kCredentialPassPhraseSetting, u"no 8-bit \u4e00"), 0u);
  EXPECT_FALSE(schemora::FillScriptSettings("{{marker:40}}", &out, &secrets, &error));
  EXPECT_EQ(error, "line 1: the setting CredentialPassPhrase is no 8-bit text");

  ASSERT_EQ(::chmod((machine.Root() + "/secrets.ini").c_str(), 0644), 0);
  EXPECT_FALSE(schemora::FillScriptSettings("\n{{marker:40}}", &out, &secrets, &error));
  EXPECT_EQ(error, "line 2: the machine's secrets store cannot be read (setting CredentialPassPhrase)");
}

}  // namespace
