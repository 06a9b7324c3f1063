// Stored database logins: for each login key, the subkey of that name under
// HKLM "SOFTWARE\Orvane\Database" holds "Value1" (user name) and "Value2"
// (password) as REG_BINARY: the text's UTF-16LE bytes without terminator,
// RC4-encrypted as one final block (so each value is as long as its text),
// keyed from the MD5 digest of the pass phrase the way the Base
// Cryptographic Provider derives a 40-bit key. A value holds at most 255
// bytes, so names and passwords of at most 127 characters can be stored.
#pragma once

// Everything that reads or writes the store (this library and the database
// install) takes the pass phrase from this setting of the secrets store;
// its default is the phrase the existing stored logins were written with.
inline constexpr char kLoginPassPhraseSetting[] = "LoginPassPhrase";
inline constexpr char16_t kLoginPassPhraseDefault[] = u"pearl-gearshop";

// The key under which the logins are stored, below HKLM.
inline constexpr char16_t kDatabaseKeyPath[] = u"SOFTWARE\\Orvane\\Database";

// The caller's user name and password buffers hold at least this many
// UTF-16 characters (255 bytes of text and a terminator).
inline constexpr int kStoredLoginChars = 128;
