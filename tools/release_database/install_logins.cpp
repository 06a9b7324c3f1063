/*
 * Sets up the built-in database logins. LoginPasswords reads each row's password from the secrets
 * store. MakeInstallLogins uses a DBA connection to create the logins with their authorities and
 * the schema owner's group. GrantTableAccess later grants each row's table privilege on an owner's
 * base tables. Errors from making the logins have every password scrubbed out.
 */
#include "install_logins.h"

#include "win/text.h"

namespace svtool {

namespace {

std::string Quoted(const std::string& user) { return "\"" + user + "\""; }

}  // namespace

// Fills byRow for every login row. An unreadable store or an empty password stops at that row, and
// the message names the setting but not the value.
bool LoginPasswords::Read(std::string* error) {
  byRow.assign(kDatabaseLoginCount, "");
  for (int row = 0; row < kDatabaseLoginCount; ++row) {
    std::optional<std::u16string> value = DatabaseLoginPassword(row);
    std::string setting = kDatabaseLogins[row].passwordSetting;
    if (!value) {
      *error = "the machine's secrets store cannot be read (setting " + setting + ")";
      return false;
    }
    if (value->empty()) {
      *error = "the setting " + setting + " is empty";
      return false;
    }
    byRow[static_cast<std::size_t>(row)] = win::ToUtf8(*value);
  }
  return true;
}

std::string LoginPasswords::UserId(int row) const { return win::ToUtf8(kDatabaseLogins[row].userId); }

bool MakeInstallLogins(EngineConnection& dba, const LoginPasswords& passwords, std::string* error) {
  for (int row = 0; row < kDatabaseUserCount; ++row) {
    const DatabaseUserAttributes& a = kDatabaseUserAttributes[row];
    std::string user = passwords.UserId(row);
    // Each row becomes a login with its password and full name, then gets its authorities one
    // GRANT at a time; the first failure ends the row and the whole call.
    bool ok = dba.Exec("SP_ADDLOGIN " + SqlLiteral(user) + ", " + SqlLiteral(passwords.Of(row)) + ", NULL, NULL, " +
                           SqlLiteral(win::ToUtf8(a.fullName)),
                       error);
    for (int i = 0; ok && i < a.authorityCount; ++i)
      ok = dba.Exec("GRANT " + win::ToUtf8(a.authorities[i]) + " TO " + Quoted(user), error);
    if (!ok) {
      *error = "cannot make the login " + user + ": " + Scrub(*error, passwords.All());
      return false;
    }
  }
  std::string owner = passwords.UserId(kSchemaOwnerLogin);
  bool ok = dba.Exec("GRANT GROUP TO " + Quoted(owner), error);
  // Membership starts at row 1, so each later row up to kDatabaseUserCount joins the owner's
  // group.
  for (int row = 1; ok && row < kDatabaseUserCount; ++row)
    ok = dba.Exec("GRANT MEMBERSHIP IN GROUP " + owner + " TO " + Quoted(passwords.UserId(row)), error);
  if (!ok) *error = "cannot make the group " + owner + ": " + Scrub(*error, passwords.All());
  return ok;
}

bool GrantTableAccess(EngineConnection& ownerSession, const std::string& owner, std::string* error) {
  std::vector<EngineRow> tables;
  // Lists the owner's base tables as owner.table in sorted order, so the grants always run in the
  // same order.
  if (!ownerSession.Rows("SELECT u.user_name || '.' || t.table_name FROM sys.systable t "
                         "JOIN sys.sysuserperm u ON u.user_id = t.creator WHERE t.table_type = 'BASE' "
                         "AND u.user_name = " + SqlLiteral(owner) + " ORDER BY 1",
                         &tables, error))
    return false;
  for (int row = 0; row < kDatabaseUserCount; ++row) {
    std::string privilege = win::ToUtf8(kDatabaseUserAttributes[row].tablePrivilege);
    // Rows without a table privilege get no grants, and a null table name is skipped.
    if (privilege.empty()) continue;
    std::string user = Quoted(win::ToUtf8(kDatabaseLogins[row].userId));
    for (const auto& table : tables)
      if (table[0] && !ownerSession.Exec("GRANT " + privilege + " ON " + *table[0] + " TO " + user, error)) {
        *error = "cannot grant " + privilege + " on " + *table[0] + ": " + *error;
        return false;
      }
  }
  return true;
}

}  // namespace svtool
