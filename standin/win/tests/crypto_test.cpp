// The CryptoAPI stand-in: known answers of both providers, the key stream's
// restart after a final block, key containers, buffer rules and faults.
#include "win/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_machine.h"
#include "win/fault.h"
#include "win/last_error.h"

namespace {

using namespace win;

// Lower-case, two digits per byte, high nibble first.
std::string Hex(const BYTE* data, DWORD size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (DWORD i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// The bytes of the UTF-16 code units in memory order, two per unit, with no terminator; this is
// the form in which the tests hash and encrypt text.
std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
  auto* p = reinterpret_cast<const BYTE*>(text.data());
  return std::vector<BYTE>(p, p + text.size() * 2);
}

class CryptoTest : public ::testing::Test {
 protected:
  // A provider of the default container, made on first use as a caller would.
  HCRYPTPROV Acquire(const char16_t* provider, DWORD flags = 0) {
    HCRYPTPROV handle = 0;
    // Opens the default container and creates it with CRYPT_NEWKEYSET only when opening fails, as
    // on a fresh machine.
    if (!CryptAcquireContextW(&handle, nullptr, provider, PROV_RSA_FULL, flags)) {
      EXPECT_TRUE(CryptAcquireContextW(&handle, nullptr, provider, PROV_RSA_FULL,
                                       flags | CRYPT_NEWKEYSET));
    }
    return handle;
  }

  // MD5 of the text's UTF-16 bytes, left open so that a key can be derived from it.
  HCRYPTHASH HashOf(HCRYPTPROV provider, std::u16string_view text) {
    HCRYPTHASH hash = 0;
    EXPECT_TRUE(CryptCreateHash(provider, CALG_MD5, 0, 0, &hash));
    auto bytes = Utf16Bytes(text);
    EXPECT_TRUE(CryptHashData(hash, bytes.data(), static_cast<DWORD>(bytes.size()), 0));
    return hash;
  }

  // Encrypts in place with a buffer exactly the data's size, which suffices because RC4 output is
  // as long as its input: "vorn" gives 8 bytes, or 16 hex digits.
  std::string Encrypted(HCRYPTKEY key, std::u16string_view text, BOOL final = TRUE) {
    auto bytes = Utf16Bytes(text);
    DWORD length = static_cast<DWORD>(bytes.size());
    EXPECT_TRUE(CryptEncrypt(key, 0, final, 0, bytes.data(), &length, length));
    return Hex(bytes.data(), length);
  }

  // A fresh machine per test, so containers made in one test are absent from the next.
  svtest::TestMachine machine_;
};

TEST_F(CryptoTest, KnownAnswersOfBothProviders) {
  HCRYPTPROV base = Acquire(MS_DEF_PROV_W);
  HCRYPTHASH hash = HashOf(base, u"pearl-gearshop");
  BYTE digest[16];
  DWORD size = sizeof digest;
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0));
  EXPECT_EQ(Hex(digest, size), "23ecc97519ff3dcd7de74300381d7a47");

  // The upper 16 bits of flags carry the key length in bits; zero there takes the provider's
  // default.
  struct Case {
    const char16_t* provider;
    DWORD flags;
    const char* cipher;
  } cases[] = {
      {MS_DEF_PROV_W, CRYPT_EXPORTABLE, "bb10d55fa2d850e4"},                   // 5 bytes + 11 zeros
      {MS_DEF_PROV_W, CRYPT_EXPORTABLE | CRYPT_NO_SALT, "f367651fdaf981a8"},   // 5 bytes alone
      {MS_ENHANCED_PROV_W, CRYPT_EXPORTABLE | (128u << 16), "34754ab7ab65cb35"},
      {MS_ENHANCED_PROV_W, CRYPT_EXPORTABLE, "34754ab7ab65cb35"},              // 128 is its default
  };
  for (const Case& c : cases) {
    HCRYPTPROV provider = Acquire(c.provider);
    HCRYPTHASH h = HashOf(provider, u"pearl-gearshop");
    HCRYPTKEY key = 0;
    // A failed derivation prints the last error in hex.
    ASSERT_TRUE(CryptDeriveKey(provider, CALG_RC4, h, c.flags, &key)) << std::hex << GetLastError();
    EXPECT_EQ(Encrypted(key, u"vorn"), c.cipher);
    EXPECT_TRUE(CryptDestroyKey(key));
    EXPECT_TRUE(CryptDestroyHash(h));
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
  }
  EXPECT_TRUE(CryptDestroyHash(hash));
  EXPECT_TRUE(CryptReleaseContext(base, 0));
}

TEST_F(CryptoTest, FinalBlockRestartsTheStreamAndDecryptInverts) {
  HCRYPTPROV provider = Acquire(MS_DEF_PROV_W);
  HCRYPTKEY key = 0;
  ASSERT_TRUE(CryptDeriveKey(provider, CALG_RC4, HashOf(provider, u"pearl-gearshop"), 0, &key));
  // Two final blocks start at the same place of the key stream...
  EXPECT_EQ(Encrypted(key, u"vorn"), "bb10d55fa2d850e4");
  EXPECT_EQ(Encrypted(key, u"vorn"), "bb10d55fa2d850e4");
  // ...a block that is not final goes on with the stream.
  EXPECT_EQ(Encrypted(key, u"vo", FALSE), "bb10d55f");
  EXPECT_EQ(Encrypted(key, u"rn"), "a2d850e4");

  auto bytes = Utf16Bytes(u"vxadmin");
  DWORD length = static_cast<DWORD>(bytes.size());
  ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, bytes.data(), &length, length));
  EXPECT_NE(bytes, Utf16Bytes(u"vxadmin"));
  // Decryption starts the key stream from the same point, so it undoes the encryption.
  ASSERT_TRUE(CryptDecrypt(key, 0, TRUE, 0, bytes.data(), &length));
  EXPECT_EQ(bytes, Utf16Bytes(u"vxadmin"));
}

TEST_F(CryptoTest, BufferAndArgumentRules) {
  HCRYPTPROV provider = Acquire(MS_DEF_PROV_W);
  HCRYPTHASH hash = HashOf(provider, u"x");
  HCRYPTKEY key = 0;
  // The Base provider stops at 56 bits.
  EXPECT_FALSE(CryptDeriveKey(provider, CALG_RC4, hash, 128u << 16, &key));
  EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
  // An algorithm the provider does not offer is refused with NTE_BAD_ALGID.
  EXPECT_FALSE(CryptDeriveKey(provider, 0x6610 /* AES */, hash, 0, &key));
  EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
  ASSERT_TRUE(CryptDeriveKey(provider, CALG_RC4, hash, 0, &key));
  // Deriving finished the hash.
  BYTE more = 1;
  EXPECT_FALSE(CryptHashData(hash, &more, 1, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);

  BYTE data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  DWORD length = 8;
  // A buffer of 7 for 8 bytes of data is refused with ERROR_MORE_DATA.
  EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0, data, &length, 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(data[0], 1) << "a refused block is left as it was";
  // A null buffer only asks for the output size, which for 8 bytes of RC4 input is 8.
  EXPECT_TRUE(CryptEncrypt(key, 0, TRUE, 0, nullptr, &length, 0));
  EXPECT_EQ(length, 8u) << "a size query answers the stream's length";

  // A handle that was never handed out.
  EXPECT_FALSE(CryptEncrypt(0xDEAD, 0, TRUE, 0, data, &length, 8));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
  EXPECT_TRUE(CryptDestroyKey(key));
  EXPECT_FALSE(CryptDestroyKey(key)) << "a destroyed key's handle is dead";
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
  // A released provider's handle no longer works, even for creating a hash.
  EXPECT_FALSE(CryptCreateHash(provider, CALG_MD5, 0, 0, &hash));
  EXPECT_EQ(GetLastError(), NTE_BAD_UID);
}

TEST_F(CryptoTest, KeyContainersLiveInTheMachine) {
  HCRYPTPROV provider = 0;
  // Without CRYPT_NEWKEYSET a missing container is not created.
  EXPECT_FALSE(CryptAcquireContextW(&provider, u"Logins", MS_DEF_PROV_W, PROV_RSA_FULL, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
  ASSERT_TRUE(CryptAcquireContextW(&provider, u"Logins", MS_DEF_PROV_W, PROV_RSA_FULL,
                                   CRYPT_NEWKEYSET));
  CryptReleaseContext(provider, 0);
  EXPECT_FALSE(CryptAcquireContextW(&provider, u"logins", MS_DEF_PROV_W, PROV_RSA_FULL,
                                    CRYPT_NEWKEYSET));
  EXPECT_EQ(GetLastError(), NTE_EXISTS) << "container names ignore case";
  ASSERT_TRUE(CryptAcquireContextA(&provider, "LOGINS", MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0))
      << "the RSA providers share their containers";
  CryptReleaseContext(provider, 0);
  // With CRYPT_VERIFYCONTEXT the container name is not used, so even a path-like name succeeds.
  EXPECT_TRUE(CryptAcquireContextW(&provider, u"../../etc", nullptr, PROV_RSA_FULL,
                                   CRYPT_VERIFYCONTEXT))
      << "a verify context needs no container";
  CryptReleaseContext(provider, 0);
  EXPECT_FALSE(CryptAcquireContextW(&provider, nullptr, u"Microsoft Strong Cryptographic Provider",
                                    PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  EXPECT_EQ(GetLastError(), NTE_KEYSET_NOT_DEF);
}

TEST_F(CryptoTest, FaultHookFailsTheNamedCall) {
  HCRYPTPROV provider = Acquire(MS_DEF_PROV_W);
  // Arms one failure, NTE_BAD_DATA, for the next CryptHashData; other calls are unaffected.
  fault::SetFault("CryptHashData", NTE_BAD_DATA, 1);
  HCRYPTHASH hash = 0;
  ASSERT_TRUE(CryptCreateHash(provider, CALG_MD5, 0, 0, &hash));
  BYTE byte = 0;
  EXPECT_FALSE(CryptHashData(hash, &byte, 1, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
  EXPECT_TRUE(CryptHashData(hash, &byte, 1, 0)) << "the fault fired once";
  BYTE random[32] = {};
  ASSERT_TRUE(CryptGenRandom(provider, sizeof random, random));
  // 32 random bytes are expected not to be all zero.
  EXPECT_NE(Hex(random, 32), std::string(64, '0'));
  // Disarms faults so none carries into later tests.
  fault::ClearFaults();
}

}  // namespace
