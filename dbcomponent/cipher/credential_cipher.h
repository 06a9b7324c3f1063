// The product's credential cipher (the scheme is in schemora/master_key.h):
// RC4 keyed from the MD5 digest of a key text at level 40 or 128, each text
// one final block, and the buffers that hold its secrets. Both the master-key
// code and the settings the install's scripts name (the level's marker)
// encrypt with it and read the pass phrase as it does, so the two cannot
// drift apart.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace schemora {

// Overwrites memory that held a secret, in a way the compiler keeps.
void Wipe(void* data, std::size_t size);

// Bytes that may hold a secret: zeroed when they go.
class SecretBytes {
 public:
  explicit SecretBytes(std::size_t size) : bytes_(size, 0) {}
  // A copy of `length` bytes, in room for at least `capacity`.
  SecretBytes(const unsigned char* data, std::size_t length, std::size_t capacity = 0);
  ~SecretBytes() { Wipe(bytes_.data(), bytes_.size()); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  unsigned char* Data() { return bytes_.data(); }
  std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }

 private:
  std::vector<unsigned char> bytes_;
};

// The pass phrase's 8-bit bytes (kCredentialPassPhraseSetting). Read is
// false when the store is refused or the phrase is not 8-bit text.
class PassPhrase {
 public:
  bool Read();
  const unsigned char* Data() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  std::uint32_t Length() const { return static_cast<std::uint32_t>(bytes_.size()); }
  ~PassPhrase() { Wipe(bytes_.data(), bytes_.size()); }

 private:
  std::vector<unsigned char> bytes_;
};

// Where the provider's key lives: the product keeps the level's default key
// container (made when it is missing); a tool that only computes a value
// asks for none.
enum class CipherContainer { kDefault, kNone };

// `*length` bytes of `input` copied into the zeroed `output` and encrypted
// (decrypted) there with the key of `keyText` at `level`; the input may be
// the output. Answers MASTERKEY_OK, MASTERKEY_BAD_ARGUMENT,
// MASTERKEY_LEVEL_UNKNOWN, MASTERKEY_CRYPTO_FAILED (the last error says
// why) or MASTERKEY_RESULT_TOO_LARGE (the length then 0).
int RunCredentialCipher(bool encrypting, int level, const unsigned char* input, std::uint32_t* length,
                        unsigned char* output, std::uint32_t outputSize, const unsigned char* keyText,
                        std::uint32_t keyTextLength, CipherContainer container = CipherContainer::kDefault);

}  // namespace schemora
