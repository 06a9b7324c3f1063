// The master-key cipher against known answers computed apart from this
// code (MD5 and RC4 written out in a few lines of Python at the time the
// test was written), the checks before it runs, and the new key's text.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "credential_crypt.h"
#include "credential_support.h"
#include "schemora/master_key.h"
#include "test_machine.h"
#include "win/fault.h"
#include "win/secrets.h"

namespace {

using schemora::CCredentialCrypt;
using Bytes = std::vector<unsigned char>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

const Bytes kPassPhrase = Text("Wm3#Lzp8%e?");
const Bytes kMasterKey = Text("3141592653589793238462643");

struct KnownAnswer {
  const char* what;
  int level;
  Bytes keyText;
  Bytes plain;
  const char* cipher;  // hex
};

// clang-format off
const KnownAnswer kKnownAnswers[] = {
    {"the level-40 marker under the pass phrase",  40, kPassPhrase, Text("ENCLEVEL-040"), "b695c4bf32bad38cf2976848"},
    {"the level-128 marker under the pass phrase", 40, kPassPhrase, Text("ENCLEVEL-128"), "b695c4bf32bad38cf2966e40"},
    {"a master key at level 40",  40,  kPassPhrase, kMasterKey, "c0eab3c242d5a4f6ea946940b442410c50aefd33e0ed4bf921"},
    {"a master key at level 128", 128, kPassPhrase, kMasterKey, "64dffad871eb4d1931daefd62d2e69397ace90342c7432a965"},
    {"a password at level 40",    40,  kMasterKey, Text("Mail-Pass-7"), "c92a66fbd90e909a262140"},
    {"a password at level 128",   128, kMasterKey, Text("Mail-Pass-7"), "9d1c11a0fa404763ac1826"},
};
// clang-format on

class CredentialCipher : public ::testing::Test {
 protected:
  svtest::TestMachine machine;  // the key containers and the secrets store
};

TEST_F(CredentialCipher, EncryptsAndDecryptsAsTheKnownAnswersSay) {
  for (const KnownAnswer& k : kKnownAnswers) {
    SCOPED_TRACE(k.what);
    Bytes out(40, 0xAA);
    std::uint32_t length = static_cast<std::uint32_t>(k.plain.size());
    ASSERT_EQ(CCredentialCrypt::EncryptBuffer(k.level, k.plain.data(), &length, out.data(),
                                              static_cast<std::uint32_t>(out.size()), k.keyText.data(),
                                              static_cast<std::uint32_t>(k.keyText.size())),
              0);
    EXPECT_EQ(length, k.plain.size()) << "one final block: as long as the text";
    EXPECT_EQ(Bytes(out.begin(), out.begin() + length), Hex(k.cipher));
    EXPECT_EQ(Bytes(out.begin() + length, out.end()), Bytes(out.size() - length, 0)) << "the rest zeroed";

    Bytes back(k.plain.size());
    ASSERT_EQ(CCredentialCrypt::DecryptBuffer(k.level, out.data(), &length, back.data(),
                                              static_cast<std::uint32_t>(back.size()), k.keyText.data(),
                                              static_cast<std::uint32_t>(k.keyText.size())),
              0);
    EXPECT_EQ(back, k.plain);
  }
}

TEST_F(CredentialCipher, RefusesWhatItCannotDoBeforeItStarts) {
  Bytes in = Text("Mail-Pass-7"), out(8);
  std::uint32_t length = static_cast<std::uint32_t>(in.size());
  auto encrypt = [&](int level, unsigned char* output, std::uint32_t size) {
    length = static_cast<std::uint32_t>(in.size());
    return CCredentialCrypt::EncryptBuffer(level, in.data(), &length, output, size, kMasterKey.data(),
                                           static_cast<std::uint32_t>(kMasterKey.size()));
  };
  EXPECT_EQ(encrypt(40, out.data(), 8), MASTERKEY_BAD_ARGUMENT) << "an output shorter than the input";
  EXPECT_EQ(encrypt(40, nullptr, 64), MASTERKEY_BAD_ARGUMENT);
  Bytes room(64);
  EXPECT_EQ(encrypt(56, room.data(), 64), MASTERKEY_LEVEL_UNKNOWN);
  win::fault::SetFault("CryptDeriveKey", 0x80090020u, 1);
  EXPECT_EQ(encrypt(128, room.data(), 64), MASTERKEY_CRYPTO_FAILED);
  EXPECT_EQ(encrypt(128, room.data(), 64), MASTERKEY_OK);
  EXPECT_TRUE(CCredentialCrypt::ProbeEnhancedProvider());
}

TEST_F(CredentialCipher, TheInputMayBeTheOutput) {
  Bytes buffer = Text("Mail-Pass-7");
  buffer.resize(32, 0);
  std::uint32_t length = 11;
  ASSERT_EQ(CCredentialCrypt::EncryptBuffer(128, buffer.data(), &length, buffer.data(), 32, kMasterKey.data(),
                                            static_cast<std::uint32_t>(kMasterKey.size())),
            0);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 11), Hex("9d1c11a0fa404763ac1826"));
}

TEST_F(CredentialCipher, ThePassPhraseIsASettingWithTheShippedDefault) {
  schemora::PassPhrase phrase;
  ASSERT_TRUE(phrase.Read());
  EXPECT_EQ(Bytes(phrase.Data(), phrase.Data() + phrase.Length()), kPassPhrase);
  ASSERT_EQ(win::SetSecret(kCredentialPassPhraseSetting, u"another phrase"), 0u);
  ASSERT_TRUE(phrase.Read());
  EXPECT_EQ(Bytes(phrase.Data(), phrase.Data() + phrase.Length()), Text("another phrase"));
  ASSERT_EQ(win::SetSecret(kCredentialPassPhraseSetting, u"no 8-bit \u4e00"), 0u);
  EXPECT_FALSE(phrase.Read()) << "a phrase that is no 8-bit text cannot key anything";
}

TEST_F(CredentialCipher, ANewKeyIsTwentyFiveRandomDigits) {
  std::set<std::string> keys;
  for (int i = 0; i < 20; ++i) {
    unsigned char text[kMasterKeyTextLength] = {};
    std::uint32_t length = 0;
    ASSERT_TRUE(schemora::MakeMasterKeyText(text, &length));
    ASSERT_EQ(length, static_cast<std::uint32_t>(kMasterKeyTextLength));
    std::string key(reinterpret_cast<char*>(text), length);
    EXPECT_EQ(key.find_first_not_of("0123456789"), std::string::npos) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 20u) << "no two alike";
  win::fault::SetFault("CryptGenRandom", 0x80090020u, 1);
  unsigned char text[kMasterKeyTextLength];
  std::uint32_t length = 0;
  EXPECT_FALSE(schemora::MakeMasterKeyText(text, &length)) << "no key without the random source";
}

}  // namespace
