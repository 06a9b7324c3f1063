// The install's attributes of the built-in logins (`DatabaseUserAttributes`):
// one row for each of rows 0 to 9 of the login table (database_login.h), in
// the same order: the full name the engine is given when the login is made,
// the privilege granted on every table the install's scripts create (empty:
// none), and the authorities granted to the login (only the first
// `authorityCount` are used).
//
// Header only: the install and the tools that make a machine's database set
// the logins up from the same table.
#pragma once
#include <iterator>

#include "schemora/database_login.h"

struct DatabaseUserAttributes {
  const char16_t* fullName;
  const char16_t* tablePrivilege;
  int authorityCount;
  const char16_t* authorities[2];
};

inline constexpr DatabaseUserAttributes kDatabaseUserAttributes[] = {
    /* 0 */ {u"Zeph", u"", 1, {u"RESOURCE", nullptr}},
    /* 1 */ {u"Installer", u"", 1, {u"DBA", nullptr}},
    /* 2 */ {u"Operator", u"select", 1, {u"DBA", nullptr}},
    /* 3 */ {u"Security", u"", 2, {u"DBA", u"RESOURCE"}},
    /* 4 */ {u"admin", u"select", 0, {nullptr, nullptr}},
    /* 5 */ {u"support", u"select", 0, {nullptr, nullptr}},
    /* 6 */ {u"zephtsp1", u"", 1, {u"DBA", nullptr}},
    /* 7 */ {u"pdauser1", u"", 1, {u"DBA", nullptr}},
    /* 8 */ {u"vxreporter", u"select", 0, {nullptr, nullptr}},
    /* 9 */ {u"LDAPLogical", u"", 1, {u"DBA", nullptr}},
};

// Rows 0 to 9 of the login table are the product's users; 10 and 11 are the
// engine's administrator.
inline constexpr int kDatabaseUserCount = 10;
static_assert(std::size(kDatabaseUserAttributes) == kDatabaseUserCount, "rows 0 to 9 of the login table");
static_assert(kDatabaseUserCount == kEngineAdminLogin, "the users are the rows before the engine's administrator");

constexpr bool AuthorityCountsFit() {
  for (const auto& a : kDatabaseUserAttributes) {
    if (a.authorityCount < 0 || a.authorityCount > 2) return false;
    for (int i = 0; i < 2; ++i)
      if ((a.authorities[i] != nullptr) != (i < a.authorityCount)) return false;
  }
  return true;
}
static_assert(AuthorityCountsFit(), "each row names exactly its count of authorities");
