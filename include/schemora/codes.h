// Result codes of the database component's exports. 0 is success; every
// export's own failure is 2. Callers test only for 0.
//
// Besides these, some exports pass on another library's code, as each says
// (schemora.h): the engine-service exports kitwright's service codes
// (kitwright/codes.h, Windows errors), the plain file copy and restore a
// Windows error, and the upgrade and repair the failing statement's ODBC
// return code (normally -1); the repair also a master-key code below.
#pragma once

enum DatabaseComponentResult : int {
  SCHEMORA_OK = 0,
  SCHEMORA_FAILED = 2,  // the export could not do its work; the install log says why
};
// 1 answers only the post-install check (not built yet); the install's
// stages number their failures 100 to 1600 (they come with the install).

// The master encryption key's codes: its rotation step, the reading and
// encrypting of keys and account passwords, and the repair pass's key check,
// whose answer UpdateDatabase passes on. Unused: 33802 to 33809, 33815,
// 33819 to 33834.
enum MasterKeyResult : int {
  MASTERKEY_OK = 0,
  MASTERKEY_ACCOUNTS_MOVED = 33800,     // accounts under older keys moved to the current one; no new key
  MASTERKEY_NEW_KEY = 33801,            // a new key made, every account moved under it (or none there)
  MASTERKEY_LEVEL_UNREADABLE = 33810,   // the level could not be read; also the check's answer to an exception
  MASTERKEY_KEY_MISSING = 33811,        // the key asked for is missing or unreadable
  MASTERKEY_BAD_ARGUMENT = 33812,       // an argument missing, or a buffer shorter than its content
  MASTERKEY_SQL_FAILED = 33813,         // the SQL connection is not open, or a table operation failed
  MASTERKEY_CRYPTO_FAILED = 33814,      // a cryptographic operation failed
  MASTERKEY_NO_ACCOUNT = 33816,         // no e-mail account with that id
  MASTERKEY_PASSWORD_TOO_LONG = 33817,  // a password over 324 bytes, or its encryption too large for its buffer
  MASTERKEY_RESULT_TOO_LARGE = 33818,   // a result too large for the caller's buffer (or a bad length)
  MASTERKEY_LEVEL_UNKNOWN = 33835,      // no 'enclevel' row, neither marker, or a level but 40 and 128
};
