#include "statement_rewrite.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <set>

#include "sql_tokens.h"

namespace sqlany {

namespace {

// ------------------------------------------------------------ binary literals

std::string ByteaLiteral(const std::string& lowerDigits) { return "'\\x" + lowerDigits + "'::bytea"; }

// The engine's other binary literal, a string of \xHH pairs and nothing
// else ('\x0A\xFF'): its digits in lower case, or none for another string.
std::optional<std::string> BinaryStringDigits(const std::string& literal) {
  std::size_t inner = literal.size() - 2;
  if (literal.size() < 6 || literal.front() != '\'' || literal.back() != '\'' || inner % 4 != 0)
    return std::nullopt;
  std::string digits;
  for (std::size_t i = 1; i + 1 < literal.size(); i += 4) {
    if (literal[i] != '\\' || (literal[i + 1] != 'x' && literal[i + 1] != 'X') ||
        !std::isxdigit(static_cast<unsigned char>(literal[i + 2])) ||
        !std::isxdigit(static_cast<unsigned char>(literal[i + 3])))
      return std::nullopt;
    digits += Lower(literal.substr(i + 2, 2));
  }
  return digits;
}

// ------------------------------------------------------------ one statement

// A statement's tokens with the positions of its significant ones (neither
// blank nor comment), so that forms match on words and still give back the
// blanks and comments between them unchanged.
class Stmt {
 public:
  explicit Stmt(std::vector<Token> tokens) : tokens_(std::move(tokens)) {
    for (std::size_t i = 0; i < tokens_.size(); ++i)
      if (tokens_[i].kind != TokenKind::Space && tokens_[i].kind != TokenKind::Comment)
        sig_.push_back(i);
  }

  std::size_t Count() const { return sig_.size(); }
  const Token& At(std::size_t k) const { return tokens_[sig_[k]]; }
  bool Word(std::size_t k, std::string_view upper) const { return k < Count() && IsWord(At(k), upper); }
  bool Punct(std::size_t k, std::string_view p) const {
    return k < Count() && At(k).kind == TokenKind::Punct && At(k).text == p;
  }
  bool IsName(std::size_t k) const {
    return k < Count() && (At(k).kind == TokenKind::Word || At(k).kind == TokenKind::QuotedName ||
                           At(k).kind == TokenKind::Bracketed);
  }

  // Generic text of significant tokens [from, to), with what lies between.
  std::string Text(std::size_t from, std::size_t to) const {
    if (from >= to || from >= Count()) return "";
    to = std::min(to, Count());
    std::string out;
    for (std::size_t i = sig_[from]; i <= sig_[to - 1]; ++i) out += Render(tokens_[i]);
    return out;
  }
  // Like Text, with replace(k, &next) giving the text of the significant
  // tokens [k, next) where it answers one (next starts at k + 1).
  template <typename Replace>
  std::string TextWith(std::size_t from, std::size_t to, Replace replace) const {
    std::string out;
    to = std::min(to, Count());
    for (std::size_t k = from; k < to;) {
      std::size_t next = k + 1;
      std::optional<std::string> piece = replace(k, &next);
      out += piece ? *piece : Render(At(k));
      if (next < to)
        for (std::size_t i = sig_[next - 1] + 1; i < sig_[next]; ++i) out += tokens_[i].text;
      k = next;
    }
    return out;
  }
  // Blanks and comments before significant token k (kept where forms rebuild).
  std::string Leading() const {
    std::string out;
    for (std::size_t i = 0; i < (sig_.empty() ? tokens_.size() : sig_[0]); ++i)
      out += tokens_[i].text;
    return out;
  }
  std::string Trailing() const {
    std::string out;
    for (std::size_t i = sig_.empty() ? tokens_.size() : sig_.back() + 1; i < tokens_.size(); ++i)
      out += tokens_[i].text;
    return out;
  }
  std::string Whole() const {
    std::string out;
    for (const auto& t : tokens_) out += Render(t);
    return out;
  }

  // The significant token that closes the parenthesis opened at k.
  std::size_t Closing(std::size_t k) const {
    int depth = 0;
    for (std::size_t j = k; j < Count(); ++j) {
      if (Punct(j, "(")) ++depth;
      if (Punct(j, ")") && --depth == 0) return j;
    }
    return Count();
  }
  // Splits [from, to) at commas outside parentheses.
  std::vector<std::pair<std::size_t, std::size_t>> Split(std::size_t from, std::size_t to) const {
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    int depth = 0;
    std::size_t start = from;
    for (std::size_t j = from; j < to; ++j) {
      if (Punct(j, "(")) ++depth;
      if (Punct(j, ")")) --depth;
      if (depth == 0 && Punct(j, ",")) {
        parts.emplace_back(start, j);
        start = j + 1;
      }
    }
    if (start < to) parts.emplace_back(start, to);
    return parts;
  }

  // A dotted name starting at k: its parts (unquoted, lower case) and the
  // position after it.
  std::vector<std::string> Name(std::size_t k, std::size_t* end) const {
    std::vector<std::string> parts;
    while (IsName(k)) {
      parts.push_back(Lower(Unquoted(At(k))));
      if (!Punct(k + 1, ".")) {
        ++k;
        break;
      }
      k += 2;
    }
    *end = k;
    return parts;
  }

  // Token-level forms, recorded as they apply.
  std::string Render(const Token& t) const {
    switch (t.kind) {
      case TokenKind::Bracketed:
        Note("bracketed-name");
        return QuotedLower(Unquoted(t));
      case TokenKind::QuotedName: {
        std::string inner = Unquoted(t);
        if (Lower(inner) != inner) Note("quoted-name-case");
        return QuotedLower(inner);
      }
      case TokenKind::Word:
        // A global variable. psqlODBC takes "@@identity..." for its own and
        // cannot be given it; any other name is no variable of the engine,
        // and as a quoted name fails as an unknown column, as it should.
        if (t.text.rfind("@@", 0) == 0) {
          Note("global-variable");
          return Lower(t.text) == "@@identity" ? std::string("svcompat.sa_identity()") : QuotedLower(t.text);
        }
        return t.text;
      case TokenKind::Hex: {
        Note("binary-literal");
        std::string digits = Lower(t.text.substr(2));
        if (digits.size() % 2) digits.insert(digits.begin(), '0');
        return ByteaLiteral(digits);
      }
      case TokenKind::String:
        if (auto digits = BinaryStringDigits(t.text)) {
          Note("binary-string-literal");
          return ByteaLiteral(*digits);
        }
        return t.text;
      default:
        return t.text;
    }
  }

  static std::string QuotedLower(const std::string& name) {
    std::string out = "\"";
    for (char c : Lower(name)) {
      if (c == '"') out += '"';
      out += c;
    }
    return out + "\"";
  }

  void Note(const std::string& form) const {
    if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(form);
  }
  std::vector<std::string>& Forms() const { return forms_; }
  // The lengths of the character types the statement names, whose types
  // must exist before it runs.
  void NeedCharLength(long long n) const { charLengths_.insert(n); }
  const std::set<long long>& CharLengths() const { return charLengths_; }

 private:
  std::vector<Token> tokens_;
  std::vector<std::size_t> sig_;
  mutable std::vector<std::string> forms_;
  mutable std::set<long long> charLengths_;
};

// A qualified name as PostgreSQL text: lower case, quoted where needed.
std::string NameText(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '.';
    bool plain = !p.empty() && !std::isdigit(static_cast<unsigned char>(p[0]));
    for (char c : p) plain = plain && (std::islower(static_cast<unsigned char>(c)) ||
                                       std::isdigit(static_cast<unsigned char>(c)) || c == '_');
    out += plain ? p : Stmt::QuotedLower(p);
  }
  return out;
}

std::string JoinStatements(const std::vector<std::string>& statements) {
  std::string out;
  for (const auto& s : statements) out += (out.empty() ? "" : "; ") + s;
  return out;
}

// ------------------------------------------------------------ types

// SQL Anywhere data types PostgreSQL lacks, by their leading words.
struct TypeName {
  std::vector<const char*> words;
  const char* postgres;
  bool dropsLength;  // "binary(162)": the length has no PostgreSQL form
};

const TypeName kTypeNames[] = {
    {{"LONG", "BINARY"}, "bytea", false},
    {{"UNSIGNED", "BIGINT"}, "numeric(20)", false},
    {{"UNSIGNED", "INTEGER"}, "bigint", false},
    {{"UNSIGNED", "INT"}, "bigint", false},
    {{"UNSIGNED", "SMALLINT"}, "integer", false},
    {{"UNSIGNED", "TINYINT"}, "smallint", false},
    {{"BINARY"}, "bytea", true},
    {{"VARBINARY"}, "bytea", true},
    {{"IMAGE"}, "bytea", false},
    {{"TINYINT"}, "smallint", false},
    {{"BIT"}, "smallint", false},
    {{"DATETIME"}, "timestamp", false},
    {{"SMALLDATETIME"}, "timestamp", false},
    {{"MONEY"}, "numeric(19,4)", false},
    {{"SMALLMONEY"}, "numeric(10,4)", false},
};

// The character types. Their data compares without regard to case, as in a
// database made by the install's dbinit, and keeps its length limit: a type
// of n characters is the domain svcompat.sa_varchar_<n> over citext, which
// the statement makes sure of first; the long types are citext itself.
// (CHAR is not blank-padded, as in a database made without -b.)
struct CharTypeName {
  std::vector<const char*> words;
  bool bounded;  // takes a length, 1 when none is given
};

const CharTypeName kCharTypeNames[] = {
    {{"LONG", "VARCHAR"}, false}, {{"LONG", "NVARCHAR"}, false}, {{"TEXT"}, false},
    {{"NTEXT"}, false},           {{"CHARACTER", "VARYING"}, true}, {{"CHAR", "VARYING"}, true},
    {{"CHARACTER"}, true},        {{"CHAR"}, true},              {{"VARCHAR"}, true},
    {{"NCHAR"}, true},            {{"NVARCHAR"}, true},
};

bool MatchesWords(const Stmt& s, std::size_t from, std::size_t to, const std::vector<const char*>& words) {
  bool match = from + words.size() <= to;
  for (std::size_t i = 0; match && i < words.size(); ++i) match = s.Word(from + i, words[i]);
  return match;
}

// The type of a character type at [from, to), or none when it is not one
// (or its length is no number: the engine then says what is wrong).
std::optional<std::string> CharTypeText(const Stmt& s, std::size_t from, std::size_t to) {
  for (const auto& type : kCharTypeNames) {
    if (!MatchesWords(s, from, to, type.words)) continue;
    std::size_t rest = from + type.words.size();
    std::string name = "public.citext";
    if (type.bounded) {
      long long n = 1;
      if (s.Punct(rest, "(")) {
        if (!(rest + 2 < to && s.At(rest + 1).kind == TokenKind::Number && s.Punct(rest + 2, ")")))
          return std::nullopt;
        n = std::atoll(s.At(rest + 1).text.c_str());
        rest += 3;
      }
      s.NeedCharLength(n);  // the engine refuses a length beyond its limits
      name = "svcompat.sa_varchar_" + std::to_string(n);
    }
    s.Note("character-type");
    return name + (rest < to ? " " + s.Text(rest, to) : std::string());
  }
  return std::nullopt;
}

// Words that end a column's type and begin its constraints.
bool EndsType(const Stmt& s, std::size_t k) {
  static const std::set<std::string> kWords = {"NOT", "NULL", "DEFAULT", "CHECK", "PRIMARY",
                                                "UNIQUE", "REFERENCES", "IDENTITY", "COMPUTE",
                                                "CONSTRAINT", "FOREIGN", "AUTOINCREMENT"};
  return s.At(k).kind == TokenKind::Word && kWords.count(Upper(s.At(k).text));
}

std::size_t TypeEnd(const Stmt& s, std::size_t from, std::size_t to) {
  int depth = 0;
  for (std::size_t k = from; k < to; ++k) {
    if (s.Punct(k, "(")) ++depth;
    if (s.Punct(k, ")")) --depth;
    if (depth == 0 && EndsType(s, k)) return k;
  }
  return to;
}

// The PostgreSQL text of a type of kTypeNames (or DOUBLE) at [from, to).
std::optional<std::string> EngineTypeText(const Stmt& s, std::size_t from, std::size_t to) {
  for (const auto& type : kTypeNames) {
    if (!MatchesWords(s, from, to, type.words)) continue;
    std::size_t rest = from + type.words.size();
    if (type.dropsLength && s.Punct(rest, "(")) rest = s.Closing(rest) + 1;
    s.Note("data-type");
    return type.postgres + (rest < to ? " " + s.Text(rest, to) : std::string());
  }
  if (s.Word(from, "DOUBLE") && !s.Word(from + 1, "PRECISION")) {
    s.Note("data-type");
    return "double precision" + (from + 1 < to ? " " + s.Text(from + 1, to) : std::string());
  }
  return std::nullopt;
}

std::string TypeText(const Stmt& s, std::size_t from, std::size_t to) {
  if (auto text = CharTypeText(s, from, to)) return *text;
  if (auto text = EngineTypeText(s, from, to)) return *text;
  return s.Text(from, to);
}

// A type of a procedure's or function's header, where the character types
// stay PostgreSQL's own: a call resolves its procedure by implicit casts
// only, and a varchar argument has none to the case-blind types, so a
// caller passing one would find no procedure. Only the character types
// PostgreSQL lacks are renamed. None when the type needs no change.
std::optional<std::string> HeaderTypeText(const Stmt& s, std::size_t from, std::size_t to) {
  static const std::pair<std::vector<const char*>, const char*> kHeaderCharTypes[] = {
      {{"LONG", "VARCHAR"}, "text"}, {{"LONG", "NVARCHAR"}, "text"}, {{"NTEXT"}, "text"},
      {{"NVARCHAR"}, "varchar"}};
  for (const auto& [words, postgres] : kHeaderCharTypes) {
    if (!MatchesWords(s, from, to, words)) continue;
    std::size_t rest = from + words.size();
    return postgres + (rest < to ? " " + s.Text(rest, to) : std::string());
  }
  return EngineTypeText(s, from, to);
}

// Column constraints and defaults: the engine's special default values.
std::string ColumnRestText(const Stmt& s, std::size_t from, std::size_t to) {
  return s.TextWith(from, to, [&](std::size_t k, std::size_t* next) -> std::optional<std::string> {
    if ((s.Word(k, "DEFAULT") && s.Word(k + 1, "AUTOINCREMENT")) || s.Word(k, "IDENTITY")) {
      *next = k + (s.Word(k, "DEFAULT") ? 2 : 1);
      s.Note("column-default");
      return "GENERATED BY DEFAULT AS IDENTITY";
    }
    if (s.Word(k, "CURRENT") && (s.Word(k + 1, "TIMESTAMP") || s.Word(k + 1, "DATE") ||
                                 s.Word(k + 1, "TIME") || s.Word(k + 1, "USER"))) {
      *next = k + 2;
      s.Note("column-default");
      return "CURRENT_" + Upper(s.At(k + 1).text);
    }
    if (s.Word(k, "DEFAULT") && s.Word(k + 1, "TIMESTAMP")) {
      *next = k + 2;
      s.Note("column-default");
      return std::string("DEFAULT CURRENT_TIMESTAMP");
    }
    if (s.Word(k, "CHECK") && s.Word(k + 1, "ON") && s.Word(k + 2, "COMMIT")) {
      *next = k + 3;
      return std::string("DEFERRABLE INITIALLY DEFERRED");
    }
    return std::nullopt;
  });
}

std::string ColumnDefinitionText(const Stmt& s, std::size_t from, std::size_t to) {
  std::size_t typeFrom = from + 1;
  std::size_t typeTo = TypeEnd(s, typeFrom, to);
  std::string out = s.Text(from, typeFrom);
  if (typeFrom < typeTo) out += " " + TypeText(s, typeFrom, typeTo);
  if (typeTo < to) out += " " + ColumnRestText(s, typeTo, to);
  return out;
}

// "(a ASC, b DESC)" of a primary key: the key takes no order.
std::string KeyColumnsText(const Stmt& s, std::size_t open, std::size_t close) {
  std::string out = "(";
  for (auto [a, b] : s.Split(open + 1, close)) {
    while (b > a && (s.Word(b - 1, "ASC") || s.Word(b - 1, "DESC"))) --b;
    out += (out.size() > 1 ? ", " : "") + s.Text(a, b);
  }
  return out + ")";
}

// A table constraint: FOREIGN KEY role (...) names the key; a primary key
// lists its columns without order.
std::string TableConstraintText(const Stmt& s, std::size_t from, std::size_t to) {
  if (s.Word(from, "FOREIGN") && s.Word(from + 1, "KEY")) {
    std::size_t k = from + 2;
    std::string role;
    if (s.IsName(k) && !s.Word(k, "REFERENCES")) {
      std::size_t end;
      role = NameText(s.Name(k, &end));
      k = end;
      s.Note("foreign-key-role");
    }
    return (role.empty() ? "" : "CONSTRAINT " + role + " ") + "FOREIGN KEY " +
           ColumnRestText(s, k, to);
  }
  if (s.Word(from, "PRIMARY") && s.Word(from + 1, "KEY") && s.Punct(from + 2, "(")) {
    std::size_t close = s.Closing(from + 2);
    return "PRIMARY KEY " + KeyColumnsText(s, from + 2, close) +
           (close + 1 < to ? " " + s.Text(close + 1, to) : "");
  }
  if (s.Word(from, "CONSTRAINT") && s.IsName(from + 1)) {
    std::size_t end;
    std::string name = NameText(s.Name(from + 1, &end));
    return "CONSTRAINT " + name + " " + TableConstraintText(s, end, to);
  }
  return ColumnRestText(s, from, to);
}

bool IsTableConstraint(const Stmt& s, std::size_t k) {
  return s.Word(k, "PRIMARY") || s.Word(k, "FOREIGN") || s.Word(k, "UNIQUE") ||
         s.Word(k, "CHECK") || s.Word(k, "CONSTRAINT");
}

// ------------------------------------------------------------ the forms

struct Output {
  std::vector<std::string> statements;
  RewrittenStatement* result;
};

// [EXEC[UTE]] sp_name arg, arg: the Transact-SQL call, whose double-quoted
// and bare words are strings.
bool MatchTsqlCall(const Stmt& s) {
  if (s.Word(0, "EXEC") || s.Word(0, "EXECUTE")) return s.IsName(1);
  return s.Count() > 0 && s.At(0).kind == TokenKind::Word && Upper(s.At(0).text).rfind("SP_", 0) == 0 &&
         !s.Punct(1, "(") && !s.Punct(1, ".");
}

std::string CallArgumentText(const Stmt& s, std::size_t a, std::size_t b) {
  if (s.At(a).kind == TokenKind::Word && s.At(a).text[0] == '@' && s.Punct(a + 1, "=")) {
    return s.At(a).text.substr(1) + " => " + CallArgumentText(s, a + 2, b);
  }
  if (b == a + 1) {
    const Token& t = s.At(a);
    if (t.kind == TokenKind::QuotedName) return StringLiteral(Unquoted(t));
    if (t.kind == TokenKind::Word && !IsWord(t, "NULL") && !IsWord(t, "DEFAULT"))
      return StringLiteral(t.text);
  }
  return s.Text(a, b);
}

void RewriteTsqlCall(const Stmt& s, Output& out) {
  std::size_t k = (s.Word(0, "EXEC") || s.Word(0, "EXECUTE")) ? 1 : 0;
  std::size_t end;
  std::vector<std::string> name = s.Name(k, &end);
  if (name.size() == 1 && name[0].rfind("sp_", 0) == 0) name.insert(name.begin(), "dbo");
  std::string args;
  for (auto [a, b] : s.Split(end, s.Count()))
    args += (args.empty() ? "" : ", ") + CallArgumentText(s, a, b);
  out.statements.push_back("CALL " + NameText(name) + "(" + args + ")");
}

// The authorities of GRANT/REVOKE <authority, ...> TO|FROM users.
bool Authorities(const Stmt& s, std::size_t k, const char* stop, std::vector<std::string>* list,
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
std::vector<std::string> NameList(const Stmt& s, std::size_t k, const char* stop,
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

std::string Call(const std::string& procedure, const std::vector<std::string>& args) {
  std::string text = "CALL svcompat." + procedure + "(";
  for (std::size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i];
  return text + ")";
}

std::string LiteralOrNull(const std::vector<std::string>& values, std::size_t i) {
  return i < values.size() ? StringLiteral(values[i]) : "NULL";
}

bool MatchGrantAuthority(const Stmt& s) {
  std::vector<std::string> list;
  std::size_t end;
  return s.Word(0, "GRANT") && Authorities(s, 1, "TO", &list, &end);
}

void RewriteGrantAuthority(const Stmt& s, Output& out) {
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

bool MatchRevokeAuthority(const Stmt& s) {
  std::vector<std::string> list;
  std::size_t end;
  return s.Word(0, "REVOKE") && Authorities(s, 1, "FROM", &list, &end);
}

void RewriteRevokeAuthority(const Stmt& s, Output& out) {
  std::vector<std::string> authorities;
  std::size_t k;
  Authorities(s, 1, "FROM", &authorities, &k);
  for (const auto& u : NameList(s, k + 1, nullptr, &k, false))
    for (const auto& a : authorities)
      out.statements.push_back(a == "CONNECT" ? Call("sa_revoke_connect", {StringLiteral(u)})
                                              : Call("sa_revoke_authority", {StringLiteral(a), StringLiteral(u)}));
}

bool MatchGrantGroup(const Stmt& s) { return s.Word(0, "GRANT") && s.Word(1, "GROUP") && s.Word(2, "TO"); }
void RewriteGrantGroup(const Stmt& s, Output& out) {
  std::size_t k;
  for (const auto& u : NameList(s, 3, nullptr, &k, false))
    out.statements.push_back(Call("sa_grant_group", {StringLiteral(u)}));
}

bool MatchRevokeGroup(const Stmt& s) { return s.Word(0, "REVOKE") && s.Word(1, "GROUP") && s.Word(2, "FROM"); }
void RewriteRevokeGroup(const Stmt& s, Output& out) {
  std::size_t k;
  for (const auto& u : NameList(s, 3, nullptr, &k, false))
    out.statements.push_back(Call("sa_revoke_group", {StringLiteral(u)}));
}

bool MatchMembership(const Stmt& s, const char* verb, const char* direction) {
  return s.Word(0, verb) && s.Word(1, "MEMBERSHIP") && s.Word(2, "IN") && s.Word(3, "GROUP") &&
         s.IsName(4) && s.Word(5, direction);
}
bool MatchGrantMembership(const Stmt& s) { return MatchMembership(s, "GRANT", "TO"); }
bool MatchRevokeMembership(const Stmt& s) { return MatchMembership(s, "REVOKE", "FROM"); }
void RewriteMembership(const Stmt& s, Output& out, const char* procedure) {
  std::string group = Lower(Unquoted(s.At(4)));
  std::size_t k;
  for (const auto& u : NameList(s, 6, nullptr, &k, false))
    out.statements.push_back(Call(procedure, {StringLiteral(group), StringLiteral(u)}));
}
void RewriteGrantMembership(const Stmt& s, Output& out) { RewriteMembership(s, out, "sa_grant_membership"); }
void RewriteRevokeMembership(const Stmt& s, Output& out) { RewriteMembership(s, out, "sa_revoke_membership"); }

// GRANT privilege, ... ON [owner.]table TO user, ...: the engine's DBA
// authority covers every table, another DBA's included, so the grant runs
// through the engine's own procedure, which checks the caller is a DBA or
// the table's owner.
bool TablePrivileges(const Stmt& s, std::vector<std::string>* privileges, std::size_t* on) {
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
std::size_t GrantTableNameEnd(const Stmt& s, std::size_t on) {
  std::size_t k = on + 1;
  if (!s.IsName(k) || s.Word(k, "TABLE")) return 0;
  while (s.Punct(k + 1, ".") && s.IsName(k + 2)) k += 2;
  return s.Word(k + 1, "TO") ? k : 0;
}

bool MatchGrantTable(const Stmt& s) {
  std::vector<std::string> privileges;
  std::size_t on;
  return s.Word(0, "GRANT") && TablePrivileges(s, &privileges, &on) && GrantTableNameEnd(s, on) != 0;
}

void RewriteGrantTable(const Stmt& s, Output& out) {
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

// ALTER TABLE t clause, clause: ADD, MODIFY, DELETE / DROP (a column, a
// foreign key by role, the primary key), RENAME.
bool MatchAlterTable(const Stmt& s) { return s.Word(0, "ALTER") && s.Word(1, "TABLE") && s.IsName(2); }

void RewriteAlterTable(const Stmt& s, Output& out) {
  std::size_t k;
  std::string table = NameText(s.Name(2, &k));
  std::vector<std::string> pending;
  auto flush = [&] {
    if (pending.empty()) return;
    std::string clauses;
    for (const auto& c : pending) clauses += (clauses.empty() ? "" : ", ") + c;
    out.statements.push_back("ALTER TABLE " + table + " " + clauses);
    pending.clear();
  };
  auto alone = [&](const std::string& statement) {
    flush();
    out.statements.push_back(statement);
  };
  std::string lastVerb = "ADD";
  for (auto [a, b] : s.Split(k, s.Count())) {
    std::string verb = s.At(a).kind == TokenKind::Word ? Upper(s.At(a).text) : "";
    if (verb == "ADD" || verb == "MODIFY" || verb == "DELETE" || verb == "DROP" ||
        verb == "RENAME" || verb == "ALTER" || verb == "REPLICATE") {
      lastVerb = verb;
      ++a;
    } else {
      verb = lastVerb;  // "ADD a int, b int": the list goes on
    }
    if (verb == "ADD") {
      if (s.Word(a, "COLUMN")) ++a;
      pending.push_back("ADD " + (IsTableConstraint(s, a) ? TableConstraintText(s, a, b)
                                                         : ColumnDefinitionText(s, a, b)));
    } else if (verb == "MODIFY") {
      s.Note("alter-table-modify");
      std::string column = NameText({Lower(Unquoted(s.At(a)))});
      std::size_t typeTo = TypeEnd(s, a + 1, b);
      if (a + 1 < typeTo)
        alone(Call("sa_modify_column", {StringLiteral(table), StringLiteral(Lower(Unquoted(s.At(a)))),
                                        StringLiteral(TypeText(s, a + 1, typeTo))}));
      for (std::size_t j = typeTo; j < b;) {
        if (s.Word(j, "NOT") && s.Word(j + 1, "NULL")) {
          pending.push_back("ALTER COLUMN " + column + " SET NOT NULL");
          j += 2;
        } else if (s.Word(j, "NULL")) {
          pending.push_back("ALTER COLUMN " + column + " DROP NOT NULL");
          j += 1;
        } else if (s.Word(j, "DEFAULT")) {
          std::size_t e = j + 1;
          int depth = 0;
          while (e < b && !(depth == 0 && (s.Word(e, "NOT") || s.Word(e, "CHECK") ||
                                           (s.Word(e, "NULL") && e > j + 1)))) {
            if (s.Punct(e, "(")) ++depth;
            if (s.Punct(e, ")")) --depth;
            ++e;
          }
          if (e == j + 2 && s.Word(j + 1, "NULL"))
            pending.push_back("ALTER COLUMN " + column + " DROP DEFAULT");
          else
            pending.push_back("ALTER COLUMN " + column + " SET DEFAULT " + ColumnRestText(s, j + 1, e));
          j = e;
        } else if (s.Word(j, "CHECK")) {
          pending.push_back("ADD " + s.Text(j, b));
          j = b;
        } else {
          pending.push_back(s.Text(j, b));  // let the engine say what it is
          j = b;
        }
      }
    } else if (verb == "DELETE" || verb == "DROP") {
      if (verb == "DELETE") s.Note("alter-table-delete");
      if (s.Word(a, "PRIMARY") && s.Word(a + 1, "KEY")) {
        s.Note("alter-table-drop-primary-key");
        alone(Call("sa_drop_primary_key", {StringLiteral(table)}));
      } else if (s.Word(a, "FOREIGN") && s.Word(a + 1, "KEY")) {
        std::size_t e;
        pending.push_back("DROP CONSTRAINT " + NameText(s.Name(a + 2, &e)));
      } else if (s.Word(a, "CONSTRAINT") || s.Word(a, "COLUMN")) {
        pending.push_back("DROP " + s.Text(a, b));
      } else {
        pending.push_back("DROP COLUMN " + s.Text(a, b));
      }
    } else if (verb == "RENAME") {
      s.Note("alter-table-rename");
      if (s.Word(a, "COLUMN") || s.Word(a, "CONSTRAINT") || s.Word(a, "TO"))
        alone("ALTER TABLE " + table + " RENAME " + s.Text(a, b));
      else if (s.Word(a + 1, "TO"))
        alone("ALTER TABLE " + table + " RENAME COLUMN " + s.Text(a, b));
      else
        alone("ALTER TABLE " + table + " RENAME TO " + s.Text(a, b));
    } else if (verb == "REPLICATE") {
      // Replication does not exist here.
    } else {
      pending.push_back("ALTER " + s.Text(a, b));
    }
  }
  flush();
}

// CREATE DATATYPE / CREATE DOMAIN name type [NOT NULL] [DEFAULT x] [CHECK
// (... @value ...)]: a domain, whose check names the value VALUE.
bool MatchCreateDatatype(const Stmt& s) {
  return s.Word(0, "CREATE") && (s.Word(1, "DATATYPE") || s.Word(1, "DOMAIN"));
}

void RewriteCreateDatatype(const Stmt& s, Output& out) {
  s.Note("create-datatype");
  std::size_t k = s.Word(2, "AS") ? 3 : 2;
  std::size_t end;
  std::string name = NameText(s.Name(k, &end));
  if (s.Word(end, "AS")) ++end;
  std::size_t typeTo = TypeEnd(s, end, s.Count());
  std::string text = "CREATE DOMAIN " + name + " AS " + TypeText(s, end, typeTo);
  if (typeTo < s.Count())
    text += " " + s.TextWith(typeTo, s.Count(), [&](std::size_t k, std::size_t*) -> std::optional<std::string> {
      const Token& t = s.At(k);
      if (t.kind == TokenKind::Word && t.text[0] == '@') return std::string("VALUE");
      return std::nullopt;
    });
  out.statements.push_back(text);
}

// CREATE TABLE t (columns and constraints) [IN dbspace]
bool MatchCreateTable(const Stmt& s) {
  std::size_t k = 1;
  if (s.Word(k, "GLOBAL") || s.Word(k, "LOCAL")) ++k;
  if (s.Word(k, "TEMPORARY")) ++k;
  return s.Word(0, "CREATE") && s.Word(k, "TABLE");
}

void RewriteCreateTable(const Stmt& s, Output& out) {
  std::size_t k = 1;
  while (!s.Word(k, "TABLE")) ++k;
  std::size_t end;
  std::vector<std::string> name = s.Name(k + 1, &end);
  if (name.empty() || !s.Punct(end, "(")) {
    out.statements.push_back(s.Text(0, s.Count()));
    return;
  }
  std::size_t close = s.Closing(end);
  std::string elements;
  for (auto [a, b] : s.Split(end + 1, close)) {
    std::string element = IsTableConstraint(s, a) ? TableConstraintText(s, a, b)
                                                   : ColumnDefinitionText(s, a, b);
    elements += (elements.empty() ? "" : ", ") + element;
  }
  std::string text = s.Text(0, k + 1) + " " + NameText(name) + " (" + elements + ")";
  std::size_t rest = close + 1;
  if (s.Word(rest, "IN") && s.IsName(rest + 1)) {
    s.Note("create-table-dbspace");
    rest += 2;
  }
  if (rest < s.Count()) text += " " + s.Text(rest, s.Count());
  out.statements.push_back(text);
}

// insert T values(...): INTO is optional in SQL Anywhere.
bool MatchInsertWithoutInto(const Stmt& s) {
  return s.Word(0, "INSERT") && s.IsName(1) && !s.Word(1, "INTO");
}
void RewriteInsertWithoutInto(const Stmt& s, Output& out) {
  out.statements.push_back(s.Text(0, 1) + " INTO " + s.Text(1, s.Count()));
}

// DELETE T WHERE ...: FROM is optional too.
bool MatchDeleteWithoutFrom(const Stmt& s) {
  return s.Word(0, "DELETE") && s.IsName(1) && !s.Word(1, "FROM");
}
void RewriteDeleteWithoutFrom(const Stmt& s, Output& out) {
  out.statements.push_back(s.Text(0, 1) + " FROM " + s.Text(1, s.Count()));
}

// ALTER DBSPACE name ADD n [PAGES | KB | MB | GB | TB]
bool MatchAlterDbspace(const Stmt& s) {
  return s.Word(0, "ALTER") && s.Word(1, "DBSPACE") && s.IsName(2) && s.Word(3, "ADD") &&
         4 < s.Count() && s.At(4).kind == TokenKind::Number;
}

void RewriteAlterDbspace(const Stmt& s, Output& out) {
  std::string dbspace = Upper(Unquoted(s.At(2)));
  long long amount = std::atoll(s.At(4).text.c_str());
  std::string unit = s.Count() > 5 && s.At(5).kind == TokenKind::Word ? Upper(s.At(5).text) : "PAGES";
  if (unit == "PAGE") unit = "PAGES";
  out.statements.push_back(Call("sa_alter_dbspace",
                                {StringLiteral(dbspace), std::to_string(amount), StringLiteral(unit)}));
  if (dbspace == "SYSTEM") {
    static const std::pair<const char*, long long> kUnits[] = {
        {"KB", 1024LL}, {"MB", 1024LL * 1024}, {"GB", 1024LL * 1024 * 1024},
        {"TB", 1024LL * 1024 * 1024 * 1024}};
    if (unit == "PAGES") out.result->dbspacePages = amount;
    for (auto [name, bytes] : kUnits)
      if (unit == name) out.result->dbspaceBytes = amount * bytes;
  }
  if (dbspace == "TRANSLOG" && unit == "PAGES") out.result->translogPages = amount;
}

// DROP TRIGGER [owner.][table.]name, DROP INDEX [owner.][table.]name: the
// engine finds the object by its name and the qualifiers given.
bool MatchDropQualified(const Stmt& s, const char* what) {
  return s.Word(0, "DROP") && s.Word(1, what) && s.IsName(2) && !s.Word(2, "IF");
}
bool MatchDropTrigger(const Stmt& s) { return MatchDropQualified(s, "TRIGGER"); }
bool MatchDropIndex(const Stmt& s) { return MatchDropQualified(s, "INDEX"); }

void RewriteDropQualified(const Stmt& s, Output& out, const char* procedure) {
  std::size_t end;
  std::string parts;
  for (const auto& p : s.Name(2, &end)) parts += (parts.empty() ? "" : ", ") + StringLiteral(p);
  if (end < s.Count()) {  // not a form of ours ("DROP TRIGGER t ON tbl")
    out.statements.push_back(s.Text(0, s.Count()));
    return;
  }
  out.statements.push_back(Call(procedure, {"ARRAY[" + parts + "]"}));
}
void RewriteDropTrigger(const Stmt& s, Output& out) { RewriteDropQualified(s, out, "sa_drop_trigger"); }
void RewriteDropIndex(const Stmt& s, Output& out) { RewriteDropQualified(s, out, "sa_drop_index"); }

// CREATE [UNIQUE] INDEX name ON table (columns) over more columns than an
// index of the engine takes (32): the compatibility schema makes one index
// over a row of the columns.
constexpr std::size_t kEngineIndexColumns = 32;

struct IndexStatement {
  bool unique = false;
  std::size_t name = 0, table = 0, open = 0, close = 0;
};

bool ParseCreateIndex(const Stmt& s, IndexStatement* index) {
  if (!s.Word(0, "CREATE")) return false;
  index->unique = s.Word(1, "UNIQUE");
  std::size_t k = index->unique ? 2 : 1;
  if (!s.Word(k, "INDEX") || !s.IsName(k + 1)) return false;
  index->name = k + 1;
  std::size_t end;
  s.Name(index->name, &end);
  if (!s.Word(end, "ON") || !s.IsName(end + 1)) return false;
  index->table = end + 1;
  s.Name(index->table, &end);
  if (!s.Punct(end, "(")) return false;
  index->open = end;
  index->close = s.Closing(end);
  return index->close + 1 == s.Count();
}

bool MatchCreateWideIndex(const Stmt& s) {
  IndexStatement index;
  return ParseCreateIndex(s, &index) && s.Split(index.open + 1, index.close).size() > kEngineIndexColumns;
}

void RewriteCreateWideIndex(const Stmt& s, Output& out) {
  IndexStatement index;
  ParseCreateIndex(s, &index);
  std::size_t end;
  std::vector<std::string> name = s.Name(index.name, &end);
  std::string table = NameText(s.Name(index.table, &end));
  std::string columns;
  for (auto [a, b] : s.Split(index.open + 1, index.close)) {
    bool descending = b > a + 1 && s.Word(b - 1, "DESC");
    if (b > a + 1 && (s.Word(b - 1, "ASC") || descending)) --b;
    columns += (columns.empty() ? "" : ", ") + StringLiteral(Lower(Unquoted(s.At(a))) + (descending ? " desc" : ""));
  }
  out.statements.push_back(Call("sa_create_wide_index", {StringLiteral(name.back()), StringLiteral(table),
                                                         index.unique ? "true" : "false",
                                                         "ARRAY[" + columns + "]"}));
}

// CREATE [OR REPLACE] PROCEDURE | FUNCTION name (parameters) [RETURNS type]
// ...: the engine's types of the parameters and the result, as in a table's
// columns (HeaderTypeText); the body stays as written.
struct TypeSpan {
  std::size_t from, to;
  std::string text;
};

std::vector<TypeSpan> RoutineHeaderTypes(const Stmt& s) {
  std::vector<TypeSpan> spans;
  std::size_t k = 1;
  if (s.Word(k, "OR") && s.Word(k + 1, "REPLACE")) k += 2;
  if (!s.Word(0, "CREATE") || !(s.Word(k, "PROCEDURE") || s.Word(k, "FUNCTION")) || !s.IsName(k + 1)) return spans;
  std::size_t open;
  s.Name(k + 1, &open);
  if (!s.Punct(open, "(")) return spans;
  std::size_t close = s.Closing(open);
  auto add = [&](std::size_t from, std::size_t to) {
    if (from >= to) return;
    if (auto text = HeaderTypeText(s, from, to)) spans.push_back({from, to, *text});
  };
  for (auto [a, b] : s.Split(open + 1, close)) {
    while (a < b && (s.Word(a, "IN") || s.Word(a, "OUT") || s.Word(a, "INOUT") || s.Word(a, "VARIADIC"))) ++a;
    std::size_t type = b - a > 1 ? a + 1 : a;  // "name type" or a type alone
    std::size_t end = type;
    while (end < b && !s.Word(end, "DEFAULT") && !s.Punct(end, "=")) ++end;
    add(type, end);
  }
  if (s.Word(close + 1, "RETURNS") && !s.Word(close + 2, "TABLE") && !s.Word(close + 2, "SETOF")) {
    static const char* kAfterResult[] = {"LANGUAGE", "AS",   "IMMUTABLE", "STABLE",   "VOLATILE", "STRICT",
                                         "CALLED",   "SECURITY", "SET",   "COST",     "ROWS",     "PARALLEL",
                                         "LEAKPROOF", "NOT",  "WINDOW",    "BEGIN",    "RETURN"};
    std::size_t end = close + 2;
    auto ends = [&](std::size_t j) {
      if (s.At(j).kind == TokenKind::DollarString || s.At(j).kind == TokenKind::String) return true;
      return std::any_of(std::begin(kAfterResult), std::end(kAfterResult), [&](const char* w) { return s.Word(j, w); });
    };
    while (end < s.Count() && !ends(end)) ++end;
    add(close + 2, end);
  }
  return spans;
}

bool MatchRoutineHeaderTypes(const Stmt& s) { return !RoutineHeaderTypes(s).empty(); }

void RewriteRoutineHeaderTypes(const Stmt& s, Output& out) {
  std::vector<TypeSpan> spans = RoutineHeaderTypes(s);
  out.statements.push_back(s.TextWith(0, s.Count(), [&](std::size_t k, std::size_t* next) -> std::optional<std::string> {
    for (const auto& span : spans)
      if (span.from == k) {
        *next = span.to;
        return span.text;
      }
    return std::nullopt;
  }));
}

// CREATE TRIGGER name time events ORDER n ON table ...: the triggers of one
// table, time and event fire in their order (the compatibility schema names
// the trigger so that PostgreSQL's name order is that order). The statement
// goes to it without its ORDER clause, its name a placeholder.
struct OrderedTrigger {
  std::size_t nameEnd = 0, order = 0, on = 0;
};

bool ParseOrderedTrigger(const Stmt& s, OrderedTrigger* trigger) {
  if (!s.Word(0, "CREATE") || !s.Word(1, "TRIGGER") || !s.IsName(2)) return false;
  s.Name(2, &trigger->nameEnd);
  std::size_t k = trigger->nameEnd;
  while (k < s.Count() && !s.Word(k, "ON")) {
    if (s.Word(k, "ORDER") && k + 1 < s.Count() && s.At(k + 1).kind == TokenKind::Number) trigger->order = k;
    ++k;
  }
  trigger->on = k;
  return trigger->order != 0 && s.IsName(k + 1);
}

bool MatchCreateTriggerOrder(const Stmt& s) {
  OrderedTrigger trigger;
  return ParseOrderedTrigger(s, &trigger);
}

void RewriteCreateTriggerOrder(const Stmt& s, Output& out) {
  OrderedTrigger t;
  ParseOrderedTrigger(s, &t);
  std::size_t end;
  std::string name = s.Name(2, &end).back();
  std::string table = NameText(s.Name(t.on + 1, &end));
  auto formatText = [](const std::string& text) {  // as format() takes it: % doubled
    std::string out;
    for (char c : text) out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
  };
  std::string statement = std::string("CREATE TRIGGER %I ") + formatText(s.Text(t.nameEnd, t.order)) + " " +
                          formatText(s.Text(t.order + 2, s.Count()));
  out.statements.push_back(Call("sa_create_ordered_trigger", {StringLiteral(table), StringLiteral(name),
                                                              s.At(t.order + 1).text, StringLiteral(statement)}));
}

bool MatchCheckpoint(const Stmt& s) { return s.Count() == 1 && s.Word(0, "CHECKPOINT"); }
void RewriteCheckpoint(const Stmt&, Output& out) {
  out.statements.push_back("CHECKPOINT");
  out.result->checkpoint = true;
}

// LOAD TABLE t [(columns)] FROM 'file' [FORMAT 'ascii'] [DELIMITED BY 'c']
// [QUOTES | ESCAPES | STRIP ON|OFF] [ESCAPE CHARACTER 'c'] [WITH CHECKPOINT
// ON|OFF] [ORDER ON|OFF] [PCTFREE n]: the driver runs it (load_table.h).
// A statement with an option it does not know stays as it is, for the
// engine to refuse.
bool ParseLoadTable(const Stmt& s, TableLoad* load) {
  if (!(s.Word(0, "LOAD") && s.Word(1, "TABLE") && s.IsName(2))) return false;
  std::size_t k;
  load->table = NameText(s.Name(2, &k));
  if (s.Punct(k, "(")) {
    std::size_t close = s.Closing(k);
    if (close >= s.Count()) return false;
    for (auto [a, b] : s.Split(k + 1, close)) {
      if (b != a + 1 || !s.IsName(a)) return false;
      load->columns.push_back(Lower(Unquoted(s.At(a))));
    }
    k = close + 1;
  }
  auto text = [&](std::size_t at, std::string* value) {
    if (at >= s.Count() || s.At(at).kind != TokenKind::String) return false;
    *value = EngineStringValue(s.At(at).text);
    return true;
  };
  auto onOff = [&](std::size_t at, bool* value) {
    if (!s.Word(at, "ON") && !s.Word(at, "OFF")) return false;
    *value = s.Word(at, "ON");
    return true;
  };
  if (!s.Word(k, "FROM") || !text(k + 1, &load->file)) return false;
  std::string value;
  bool order = false;  // the rows keep the file's order either way
  for (k += 2; k < s.Count();) {
    if (s.Word(k, "FORMAT") && text(k + 1, &value) && Lower(value) == "ascii") {
      k += 2;
    } else if (s.Word(k, "DELIMITED") && s.Word(k + 1, "BY") && text(k + 2, &load->delimiter)) {
      k += 3;
    } else if ((s.Word(k, "QUOTES") && onOff(k + 1, &load->quotes)) ||
               (s.Word(k, "ESCAPES") && onOff(k + 1, &load->escapes)) ||
               (s.Word(k, "STRIP") && onOff(k + 1, &load->strip)) ||
               (s.Word(k, "ORDER") && onOff(k + 1, &order))) {
      k += 2;
    } else if (s.Word(k, "ESCAPE") && s.Word(k + 1, "CHARACTER") && text(k + 2, &value) &&
               value.size() == 1) {
      load->escapeCharacter = value[0];
      k += 3;
    } else if (s.Word(k, "WITH") && s.Word(k + 1, "CHECKPOINT") && onOff(k + 2, &load->checkpoint)) {
      k += 3;
    } else if (s.Word(k, "PCTFREE") && k + 1 < s.Count() && s.At(k + 1).kind == TokenKind::Number) {
      k += 2;  // no pages of ours to leave room in
    } else {
      return false;
    }
  }
  return true;
}

bool MatchLoadTable(const Stmt& s) {
  TableLoad load;
  return ParseLoadTable(s, &load);
}

void RewriteLoadTable(const Stmt& s, Output& out) {
  TableLoad load;
  ParseLoadTable(s, &load);
  std::string columns;
  for (const auto& name : load.columns) columns += (columns.empty() ? "" : ", ") + NameText({name});
  out.statements.push_back("COPY " + load.table + (columns.empty() ? "" : " (" + columns + ")") +
                           " FROM STDIN");
  out.result->checkpoint = load.checkpoint;
  out.result->load = std::move(load);
}

// The table of statement forms, tried in this order.
struct StatementForm {
  const char* name;
  bool (*matches)(const Stmt&);
  void (*rewrite)(const Stmt&, Output&);
};

const StatementForm kStatementForms[] = {
    {"tsql-procedure-call", MatchTsqlCall, RewriteTsqlCall},
    {"grant-authority", MatchGrantAuthority, RewriteGrantAuthority},
    {"grant-group", MatchGrantGroup, RewriteGrantGroup},
    {"grant-membership", MatchGrantMembership, RewriteGrantMembership},
    {"grant-table", MatchGrantTable, RewriteGrantTable},
    {"revoke-authority", MatchRevokeAuthority, RewriteRevokeAuthority},
    {"revoke-group", MatchRevokeGroup, RewriteRevokeGroup},
    {"revoke-membership", MatchRevokeMembership, RewriteRevokeMembership},
    {"alter-table", MatchAlterTable, RewriteAlterTable},
    {"create-datatype", MatchCreateDatatype, RewriteCreateDatatype},
    {"create-table", MatchCreateTable, RewriteCreateTable},
    {"insert-without-into", MatchInsertWithoutInto, RewriteInsertWithoutInto},
    {"delete-without-from", MatchDeleteWithoutFrom, RewriteDeleteWithoutFrom},
    {"alter-dbspace", MatchAlterDbspace, RewriteAlterDbspace},
    {"drop-trigger", MatchDropTrigger, RewriteDropTrigger},
    {"drop-index", MatchDropIndex, RewriteDropIndex},
    {"checkpoint", MatchCheckpoint, RewriteCheckpoint},
    {"create-wide-index", MatchCreateWideIndex, RewriteCreateWideIndex},
    {"create-trigger-order", MatchCreateTriggerOrder, RewriteCreateTriggerOrder},
    {"routine-header-types", MatchRoutineHeaderTypes, RewriteRoutineHeaderTypes},
    {"load-table", MatchLoadTable, RewriteLoadTable},
};

// ------------------------------------------------------------ the checks

// INSERT [INTO] t VALUES (...)[, (...)]: a positional insert, whose value
// count the driver compares with the table's columns before it runs.
void NotePositionalInsert(const Stmt& s, RewrittenStatement* result) {
  if (!s.Word(0, "INSERT")) return;
  std::size_t k = s.Word(1, "INTO") ? 2 : 1;
  if (!s.IsName(k)) return;
  std::size_t end;
  PositionalInsert insert{NameText(s.Name(k, &end)), {}};
  if (!s.Word(end, "VALUES")) return;  // a column list, a SELECT, DEFAULT VALUES
  for (std::size_t j = end + 1; s.Punct(j, "(");) {
    std::size_t close = s.Closing(j);
    insert.valueCounts.push_back(s.Split(j + 1, close).size());
    j = close + 1;
    if (!s.Punct(j, ",")) break;
    ++j;
  }
  if (!insert.valueCounts.empty()) result->positionalInserts.push_back(std::move(insert));
}

// The table of checks, applied to every statement.
struct StatementCheck {
  const char* name;
  void (*note)(const Stmt&, RewrittenStatement*);
};

const StatementCheck kStatementChecks[] = {
    {"positional-insert", NotePositionalInsert},
};

// The character types a statement names, made before it runs.
std::string CharTypesCall(const std::set<long long>& lengths) {
  std::string list;
  for (long long n : lengths) list += (list.empty() ? "" : ", ") + std::to_string(n);
  return "CALL svcompat.sa_char_types(ARRAY[" + list + "])";
}

std::string RewriteOne(const std::vector<Token>& tokens, RewrittenStatement* result) {
  Stmt s(tokens);
  for (const auto& check : kStatementChecks) check.note(s, result);
  for (const auto& form : kStatementForms) {
    if (!form.matches(s)) continue;
    Output out{{}, result};
    form.rewrite(s, out);
    if (!s.CharLengths().empty()) out.statements.insert(out.statements.begin(), CharTypesCall(s.CharLengths()));
    std::vector<std::string> forms = s.Forms();
    forms.insert(forms.begin(), form.name);
    for (const auto& f : forms)
      if (std::find(result->forms.begin(), result->forms.end(), f) == result->forms.end())
        result->forms.push_back(f);
    return s.Leading() + JoinStatements(out.statements) + s.Trailing();
  }
  std::string text = s.Whole();
  for (const auto& f : s.Forms())
    if (std::find(result->forms.begin(), result->forms.end(), f) == result->forms.end())
      result->forms.push_back(f);
  return text;
}

}  // namespace

RewrittenStatement RewriteStatement(std::string_view sql) {
  RewrittenStatement result;
  std::string text;
  bool first = true;
  std::size_t statements = 0;
  for (const auto& statement : SplitStatements(Tokenize(sql))) {
    if (!first) text += ";";
    first = false;
    text += RewriteOne(statement, &result);
    statements += Stmt(statement).Count() > 0;
  }
  result.text = result.forms.empty() ? std::string(sql) : text;
  // The driver runs a load on its own: in a batch, the engine refuses it.
  if (result.load && statements > 1) {
    RewrittenStatement unchanged;
    unchanged.text = std::string(sql);
    return unchanged;
  }
  return result;
}

std::vector<std::string> StatementFormNames() {
  std::vector<std::string> names;
  for (const auto& form : kStatementForms) names.push_back(form.name);
  return names;
}

std::string ColumnCountQuery(const PositionalInsert& insert) {
  std::string table = StringLiteral(insert.table);
  return "SELECT count(a.attnum) FROM (SELECT pg_catalog.to_regclass(" + table + ") AS rel) t "
         "JOIN pg_catalog.pg_attribute a ON a.attrelid = t.rel AND a.attnum > 0 AND NOT a.attisdropped "
         "GROUP BY t.rel";
}

}  // namespace sqlany
