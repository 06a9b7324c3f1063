// The product database's built-in logins (`DatabaseLogin`): one constant,
// ordered table, one row a role. Code picks a login by its row number, never
// by name; the order is fixed. The role name is also the subkey under HKLM
// "Software\Orvane\Database" in which the install stores the login, and the
// key by which tabulor asks for it.
//
// Every password is a setting of the machine's secrets store (win/secrets.h)
// whose default is the value the product shipped with; DatabaseLoginPassword
// reads it. A deployment replaces the defaults. No password is ever logged,
// printed or put into a message.
//
// Rows 10 and 11 are both the engine administrator "dba": row 10 with the
// password the install gives it, row 11 with the engine's factory default,
// used only until the install replaces it with row 10's. Row 11's setting is
// the one the engine itself reads when it makes its first DBA, so the
// factory password is one setting. Only rows 0 to 10 are ever stored in the
// registry.
//
// Self-contained (header only, needs libsvwin): the tools that make a
// machine's database use the same table.
#pragma once
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>

#include "win/secrets.h"

// Row numbers of the table.
enum DatabaseLoginRow : int {
  kSchemaOwnerLogin = 0,        // "vorn": owns every product table; upgrade and repair log in as it
  kInstallerLogin = 1,
  kOperatorLogin = 2,
  kSecurityLogin = 3,           // owns the master-key table
  kSystemAdminLogin = 4,
  kSupportLogin = 5,
  kTelephonyProviderLogin = 6,
  kHandheldLogin = 7,
  kReporterLogin = 8,
  kDirectoryLogin = 9,
  kEngineAdminLogin = 10,       // "dba" with the install's password
  kEngineFactoryAdminLogin = 11,  // "dba" with the engine's factory password
  kDatabaseLoginCount = 12,
};

struct DatabaseLogin {
  const char16_t* roleName;
  const char16_t* userId;
  const char* passwordSetting;     // name in the secrets store
  const char16_t* shippedPassword;  // the setting's default
};

inline constexpr DatabaseLogin kDatabaseLogins[] = {
    /*  0 */ {u"zeph", u"vorn", "DatabaseLogin0Password", u"_tqx41"},
    /*  1 */ {u"sso_sa", u"install", "DatabaseLogin1Password", u"_vej52"},
    /*  2 */ {u"operator", u"operator", "DatabaseLogin2Password", u"_wrdz__"},
    /*  3 */ {u"security", u"vxss", "DatabaseLogin3Password", u"_lom38"},
    /*  4 */ {u"admin", u"sysadmin", "DatabaseLogin4Password", u"_kel__"},
    /*  5 */ {u"support", u"ZephDesign", "DatabaseLogin5Password", u"_hiv63"},
    /*  6 */ {u"zephtsp1", u"tapitsp", "DatabaseLogin6Password", u"mrq4vobe"},
    /*  7 */ {u"pdauser1", u"pdauser1", "DatabaseLogin7Password", u"_wkc7_"},
    /*  8 */ {u"vxreporter", u"mmreporter", "DatabaseLogin8Password", u"_fyt__"},
    /*  9 */ {u"LDAPLogical", u"ldap", "DatabaseLogin9Password", u"qmoz__"},
    /* 10 */ {u"sa", u"dba", "DatabaseLogin10Password", u"_jub24"},
    /* 11 */ {u"sa", u"dba", "EngineFactoryDbaPassword", u"kvt"},
};
static_assert(std::size(kDatabaseLogins) == kDatabaseLoginCount, "one row a role, in row order");

// The rows the install stores in the registry: 0 to 10 (never the factory one).
inline constexpr int kStoredDatabaseLogins = kEngineAdminLogin + 1;

// The row's password from the secrets store (its shipped value when the
// store does not set it). std::nullopt when the row does not exist or the
// store is refused or unreadable (the last error says which, win/secrets.h).
inline std::optional<std::u16string> DatabaseLoginPassword(int row) {
  if (row < 0 || row >= kDatabaseLoginCount) return std::nullopt;
  return win::GetSecret(kDatabaseLogins[row].passwordSetting, kDatabaseLogins[row].shippedPassword);
}
