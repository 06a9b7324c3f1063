// The install's helpers: the configuration and the stored stage in the
// registry, the install connection logged in as a built-in login, the
// logins' users, group and table grants, and the logins stored encrypted in
// the registry for tabulor. The stage machine (component_install.cpp) is
// built from them; none is exported. All work on InstallConnection and
// CreatedTableList (sql_helpers.h); results are 0 or a code.
#pragma once
#include <cstdint>
#include <string>

#include "tabulor/database_config.h"
#include "win/crypto.h"

namespace schemora {

inline constexpr char16_t kInstallKeyPath[] = u"Software\\Orvane\\Database";

// "DBFileSize", "DBPageSize", "DBPath", "DBFileName", in this order, into the
// record's first four fields (the rest untouched): 0, or kitwright's code of
// the first value that cannot be read (the later fields are left as they were).
int ReadDatabaseConfig(DatabaseConfigInfo& config);

// "DBInstallStage": 0 or kitwright's read code.
int ReadInstallStage(std::uint32_t& stage);
// Logs the stage's text and stores its number: 0 or kitwright's write code.
int SetInstallStage(std::uint32_t stage);

// Logs InstallConnection in as `row` of the login table through "sysops"
// (nothing to do when it already is): 0, 41405 when the connection ends
// without one, or the database exception's return code. The row is recorded
// before the attempt.
int LoginDatabaseAs(int row);

// Rows 0 to 9: the login made anew (dropped first when it exists) with its
// authorities; the schema owner made a group and the others its members;
// the row's privilege on every table of CreatedTableList. 0 or the first
// failure's ODBC return code (-1 also for a password that cannot be quoted).
int SetupDatabaseUser(int row);
int SetupUserGroup(int row);
int GrantTableAccess(int row);

// The key of the stored logins, from the pass phrase (the Base provider's RC4
// over the MD5 of its UTF-16 bytes): 0 or the failing call's Windows error.
struct CredentialKey {
  win::HCRYPTPROV provider = 0;
  win::HCRYPTHASH hash = 0;
  win::HCRYPTKEY key = 0;
};
int AcquireCredentialKey(const std::u16string& passPhrase, CredentialKey& key);
void ReleaseCredentialKey(CredentialKey& key);

// The login encrypted as "Value1" (user id) and "Value2" (password) of the
// subkey `roleName`, as tabulor reads it: 0, 41449 when encryption fails,
// the Windows error of the key, or kitwright's write code.
int StoreLoginCredentials(const std::u16string& roleName, const std::u16string& userId,
                          const std::u16string& password);

}  // namespace schemora
