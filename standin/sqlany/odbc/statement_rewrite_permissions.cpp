// Authorities, groups and their members, and table privileges: GRANT and
// REVOKE in the engine's forms, through the compatibility schema's procedures.
#include "statement_rewrite_forms.h"

#include <algorithm>
#include <set>

namespace sqlany::rewrite {

namespace {

// The authorities of GRANT/REVOKE <authority, ...> TO|FROM users.
bool Authorities(const StatementTokens& s, std::size_t k, const char* stop, std::vector<std::string>* list,
                 std::size_t* end) {
  static const std::set<std::string> kAuthorities = {"CONNECT", "DBA", "RESOURCE", "SCHEDULE",
                                                      "PUBLISH"};
  while (k < s.Count() && !s.Word(k, stop)) {
    if (s.Word(k, "REMOTE") && s.Word(k + 1, "DBA")) {
      list->push_back("REMOTE DBA");
      k += 2;
    } else if (s.At(k).kind == TokenKind::Word && kAuthorities.count(Upper(s.At(k).text))) {
      list->push_back(Upper(s.At(k).text));
      ++k;
    } else {
      return false;
    }
    if (s.Punct(k, ",")) ++k;
  }
  *end = k;
  return !list->empty() && s.Word(k, stop);
}

// Names (users, passwords) separated by commas from k up to a stop word.
std::vector<std::string> NameList(const StatementTokens& s, std::size_t k, const char* stop,
                                  std::size_t* end, bool keepCase) {
  std::vector<std::string> names;
  while (k < s.Count() && !(stop && s.Word(k, stop))) {
    const Token& t = s.At(k);
    if (t.kind != TokenKind::Punct) names.push_back(keepCase ? Unquoted(t) : Lower(Unquoted(t)));
    ++k;
  }
  *end = k;
  return names;
}

std::string LiteralOrNull(const std::vector<std::string>& values, std::size_t i) {
  return i < values.size() ? StringLiteral(values[i]) : "NULL";
}

}  // namespace

bool MatchGrantAuthority(const StatementTokens& s) {
  std::vector<std::string> list;
  std::size_t end;
  return s.Word(0, "GRANT") && Authorities(s, 1, "TO", &list, &end);
}

void RewriteGrantAuthority(const StatementTokens& s, FormOutput& out) {
  std::vector<std::string> authorities;
  std::size_t k;
  Authorities(s, 1, "TO", &authorities, &k);
  std::vector<std::string> users = NameList(s, k + 1, "IDENTIFIED", &k, false);
  std::vector<std::string> passwords;
  bool identified = s.Word(k, "IDENTIFIED") && s.Word(k + 1, "BY");
  if (identified) passwords = NameList(s, k + 2, nullptr, &k, true);
  bool connect = std::find(authorities.begin(), authorities.end(), "CONNECT") != authorities.end();
  for (std::size_t i = 0; i < users.size(); ++i) {
    if (connect || identified)
      out.statements.push_back(Call("sa_grant_connect", {StringLiteral(users[i]), LiteralOrNull(passwords, i)}));
    for (const auto& a : authorities)
      if (a != "CONNECT")
        out.statements.push_back(Call("sa_grant_authority", {StringLiteral(a), StringLiteral(users[i])}));
  }
}

bool MatchRevokeAuthority(const StatementTokens& s) {
  std::vector<std::string> list;
  std::size_t end;
  return s.Word(0, "REVOKE") && Authorities(s, 1, "FROM", &list, &end);
}

void RewriteRevokeAuthority(const StatementTokens& s, FormOutput& out) {
  std::vector<std::string> authorities;
  std::size_t k;
  Authorities(s, 1, "FROM", &authorities, &k);
  for (const auto& u : NameList(s, k + 1, nullptr, &k, false))
    for (const auto& a : authorities)
      out.statements.push_back(a == "CONNECT" ? Call("sa_revoke_connect", {StringLiteral(u)})
                                              : Call("sa_revoke_authority", {StringLiteral(a), StringLiteral(u)}));
}

bool MatchGrantGroup(const StatementTokens& s) {
  return s.Word(0, "GRANT") && s.Word(1, "GROUP") && s.Word(2, "TO");
}
void RewriteGrantGroup(const StatementTokens& s, FormOutput& out) {
  std::size_t k;
  for (const auto& u : NameList(s, 3, nullptr, &k, false))
    out.statements.push_back(Call("sa_grant_group", {StringLiteral(u)}));
}

bool MatchRevokeGroup(const StatementTokens& s) {
  return s.Word(0, "REVOKE") && s.Word(1, "GROUP") && s.Word(2, "FROM");
}
void RewriteRevokeGroup(const StatementTokens& s, FormOutput& out) {
  std::size_t k;
  for (const auto& u : NameList(s, 3, nullptr, &k, false))
    out.statements.push_back(Call("sa_revoke_group", {StringLiteral(u)}));
}

namespace {

bool MatchMembership(const StatementTokens& s, const char* verb, const char* direction) {
  return s.Word(0, verb) && s.Word(1, "MEMBERSHIP") && s.Word(2, "IN") && s.Word(3, "GROUP") &&
         s.IsName(4) && s.Word(5, direction);
}

}  // namespace

bool MatchGrantMembership(const StatementTokens& s) { return MatchMembership(s, "GRANT", "TO"); }
bool MatchRevokeMembership(const StatementTokens& s) { return MatchMembership(s, "REVOKE", "FROM"); }

namespace {

void RewriteMembership(const StatementTokens& s, FormOutput& out, const char* procedure) {
  std::string group = Lower(Unquoted(s.At(4)));
  std::size_t k;
  for (const auto& u : NameList(s, 6, nullptr, &k, false))
    out.statements.push_back(Call(procedure, {StringLiteral(group), StringLiteral(u)}));
}

}  // namespace

void RewriteGrantMembership(const StatementTokens& s, FormOutput& out) {
  RewriteMembership(s, out, "sa_grant_membership");
}
void RewriteRevokeMembership(const StatementTokens& s, FormOutput& out) {
  RewriteMembership(s, out, "sa_revoke_membership");
}

namespace {

// GRANT privilege, ... ON [owner.]table TO user, ...: the engine's DBA
// authority covers every table, another DBA's included, so the grant runs
// through the engine's own procedure, which checks the caller is a DBA or
// the table's owner.
bool TablePrivileges(const StatementTokens& s, std::vector<std::string>* privileges, std::size_t* on) {
  static const std::set<std::string> kPrivileges = {"SELECT", "INSERT", "UPDATE", "DELETE", "REFERENCES", "ALL"};
  std::size_t k = 1;
  while (k < s.Count() && !s.Word(k, "ON")) {
    if (s.At(k).kind != TokenKind::Word || !kPrivileges.count(Upper(s.At(k).text))) return false;
    privileges->push_back(Upper(s.At(k).text));
    ++k;
    if (s.Punct(k, ",")) ++k;
  }
  *on = k;
  return !privileges->empty() && s.Word(k, "ON");
}

// The last significant token of the table's name after ON, or 0.
std::size_t GrantTableNameEnd(const StatementTokens& s, std::size_t on) {
  std::size_t k = on + 1;
  if (!s.IsName(k) || s.Word(k, "TABLE")) return 0;
  while (s.Punct(k + 1, ".") && s.IsName(k + 2)) k += 2;
  return s.Word(k + 1, "TO") ? k : 0;
}

}  // namespace

bool MatchGrantTable(const StatementTokens& s) {
  std::vector<std::string> privileges;
  std::size_t on;
  return s.Word(0, "GRANT") && TablePrivileges(s, &privileges, &on) && GrantTableNameEnd(s, on) != 0;
}

void RewriteGrantTable(const StatementTokens& s, FormOutput& out) {
  std::vector<std::string> privileges;
  std::size_t on;
  TablePrivileges(s, &privileges, &on);
  std::size_t end = GrantTableNameEnd(s, on);
  std::vector<std::string> parts;
  for (std::size_t k = on + 1; k <= end; k += 2) parts.push_back(Lower(Unquoted(s.At(k))));
  std::string list;
  for (const auto& p : privileges) list += (list.empty() ? "" : ", ") + p;
  std::size_t k;
  for (const auto& u : NameList(s, end + 2, nullptr, &k, false))
    out.statements.push_back(Call("sa_grant_table", {StringLiteral(list),
                                                     std::string("svcompat.sa_table(") + StringLiteral(NameText(parts)) + ")",
                                                     StringLiteral(u)}));
}

}  // namespace sqlany::rewrite
