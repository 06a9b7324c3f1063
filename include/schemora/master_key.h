// What every reader and writer of the product's encrypted e-mail passwords
// shares: the pass phrase of the encryption level and of the master keys (a
// setting of the machine's secrets store, win/secrets.h, whose default is
// the shipped value), and the two 12-character marker texts whose
// encryption in QMEncType's row 'enclevel' tells the product's level.
//
// Encryption scheme: RC4 keyed from the MD5 digest of a text, each text one
// final block (ciphertext as long as plaintext). Level 40: the Base
// provider's 40-bit key (5 digest bytes + 11 zero bytes); level 128: the
// Enhanced provider's 128-bit key (the whole digest). The marker and the
// master keys are keyed from the pass phrase (its 8-bit bytes), the marker
// always at level 40; an account's password from its master key's text.
//
// Header only: the tools that make a machine's database write the same row.
#pragma once

inline constexpr char kCredentialPassPhraseSetting[] = "CredentialPassPhrase";
inline constexpr char16_t kCredentialPassPhraseDefault[] = u"Wm3#Lzp8%e?";

inline constexpr int kEncryptionLevel40 = 40;
inline constexpr int kEncryptionLevel128 = 128;
inline constexpr char kEncryptionLevel40Marker[] = "ENCLEVEL-040";
inline constexpr char kEncryptionLevel128Marker[] = "ENCLEVEL-128";
static_assert(sizeof(kEncryptionLevel40Marker) == 13 && sizeof(kEncryptionLevel128Marker) == 13,
              "the markers are 12 characters");

// A master key's text: decimal digits, at most this many.
inline constexpr int kMasterKeyTextLength = 25;
// The largest stored password (QMEmailAccount.Password).
inline constexpr int kAccountPasswordBytes = 324;
