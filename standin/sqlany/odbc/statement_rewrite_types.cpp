// Data types, character types, column definitions and table constraints, as
// CREATE TABLE, ALTER TABLE and routine headers write them; CREATE DATATYPE.
#include "statement_rewrite_forms.h"

#include <charconv>
#include <set>

namespace sqlany::rewrite {

namespace {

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

bool MatchesWords(const StatementTokens& s, std::size_t from, std::size_t to,
                  const std::vector<const char*>& words) {
  bool match = from + words.size() <= to;
  for (std::size_t i = 0; match && i < words.size(); ++i) match = s.Word(from + i, words[i]);
  return match;
}

// The type of a character type at [from, to), or none when it is not one
// (or its length is no number: the engine then says what is wrong).
std::optional<std::string> CharTypeText(const StatementTokens& s, std::size_t from, std::size_t to) {
  for (const auto& type : kCharTypeNames) {
    if (!MatchesWords(s, from, to, type.words)) continue;
    std::size_t rest = from + type.words.size();
    std::string name = "public.citext";
    if (type.bounded) {
      long long n = 1;
      if (s.Punct(rest, "(")) {
        const std::string& length = s.At(rest + 1).text;
        if (!(rest + 2 < to && s.At(rest + 1).kind == TokenKind::Number && s.Punct(rest + 2, ")")))
          return std::nullopt;
        auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), n);
        if (error != std::errc() || end != length.data() + length.size()) return std::nullopt;
        rest += 3;
      }
      s.NeedCharLength(n);  // the engine refuses a length beyond its limits
      name = "svcompat.sa_varchar_" + std::to_string(n);
    }
    s.Note("character-type");
    return name + (rest < to ? std::string(" ").append(s.Text(rest, to)) : std::string());
  }
  return std::nullopt;
}

// Words that end a column's type and begin its constraints.
bool EndsType(const StatementTokens& s, std::size_t k) {
  static const std::set<std::string> kWords = {"NOT", "NULL", "DEFAULT", "CHECK", "PRIMARY",
                                                "UNIQUE", "REFERENCES", "IDENTITY", "COMPUTE",
                                                "CONSTRAINT", "FOREIGN", "AUTOINCREMENT"};
  return s.At(k).kind == TokenKind::Word && kWords.count(Upper(s.At(k).text));
}

}  // namespace

std::size_t TypeEnd(const StatementTokens& s, std::size_t from, std::size_t to) {
  int depth = 0;
  for (std::size_t k = from; k < to; ++k) {
    if (s.Punct(k, "(")) ++depth;
    if (s.Punct(k, ")")) --depth;
    if (depth == 0 && EndsType(s, k)) return k;
  }
  return to;
}

namespace {

// The PostgreSQL text of a type of kTypeNames (or DOUBLE) at [from, to).
std::optional<std::string> EngineTypeText(const StatementTokens& s, std::size_t from, std::size_t to) {
  for (const auto& type : kTypeNames) {
    if (!MatchesWords(s, from, to, type.words)) continue;
    std::size_t rest = from + type.words.size();
    if (type.dropsLength && s.Punct(rest, "(")) rest = s.Closing(rest) + 1;
    s.Note("data-type");
    return type.postgres + (rest < to ? std::string(" ").append(s.Text(rest, to)) : std::string());
  }
  if (s.Word(from, "DOUBLE") && !s.Word(from + 1, "PRECISION")) {
    s.Note("data-type");
    return "double precision" + (from + 1 < to ? std::string(" ").append(s.Text(from + 1, to)) : std::string());
  }
  return std::nullopt;
}

}  // namespace

std::string TypeText(const StatementTokens& s, std::size_t from, std::size_t to) {
  if (auto text = CharTypeText(s, from, to)) return *text;
  if (auto text = EngineTypeText(s, from, to)) return *text;
  return s.Text(from, to);
}

// A type of a procedure's or function's header, where the character types
// stay PostgreSQL's own: a call resolves its procedure by implicit casts
// only, and a varchar argument has none to the case-blind types, so a
// caller passing one would find no procedure. Only the character types
// PostgreSQL lacks are renamed. None when the type needs no change.
std::optional<std::string> HeaderTypeText(const StatementTokens& s, std::size_t from, std::size_t to) {
  static const std::pair<std::vector<const char*>, const char*> kHeaderCharTypes[] = {
      {{"LONG", "VARCHAR"}, "text"}, {{"LONG", "NVARCHAR"}, "text"}, {{"NTEXT"}, "text"},
      {{"NVARCHAR"}, "varchar"}};
  for (const auto& [words, postgres] : kHeaderCharTypes) {
    if (!MatchesWords(s, from, to, words)) continue;
    std::size_t rest = from + words.size();
    return postgres + (rest < to ? std::string(" ").append(s.Text(rest, to)) : std::string());
  }
  return EngineTypeText(s, from, to);
}

// Column constraints and defaults: the engine's special default values.
std::string ColumnRestText(const StatementTokens& s, std::size_t from, std::size_t to) {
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

std::string ColumnDefinitionText(const StatementTokens& s, std::size_t from, std::size_t to) {
  std::size_t typeFrom = from + 1;
  std::size_t typeTo = TypeEnd(s, typeFrom, to);
  std::string out = s.Text(from, typeFrom);
  if (typeFrom < typeTo) out.append(" ").append(TypeText(s, typeFrom, typeTo));
  if (typeTo < to) out.append(" ").append(ColumnRestText(s, typeTo, to));
  return out;
}

namespace {

// "(a ASC, b DESC)" of a primary key: the key takes no order.
std::string KeyColumnsText(const StatementTokens& s, std::size_t open, std::size_t close) {
  std::string out = "(";
  for (auto [a, b] : s.Split(open + 1, close)) {
    while (b > a && (s.Word(b - 1, "ASC") || s.Word(b - 1, "DESC"))) --b;
    out += (out.size() > 1 ? ", " : "") + s.Text(a, b);
  }
  return out + ")";
}

// A constraint after its names.
std::string UnnamedConstraintText(const StatementTokens& s, std::size_t from, std::size_t to) {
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
           (close + 1 < to ? std::string(" ").append(s.Text(close + 1, to)) : "");
  }
  return ColumnRestText(s, from, to);
}

}  // namespace

// A table constraint: FOREIGN KEY role (...) names the key; a primary key
// lists its columns without order. Its names (CONSTRAINT name, as often as
// written) are read one after the other, however many a statement repeats.
std::string TableConstraintText(const StatementTokens& s, std::size_t from, std::size_t to) {
  std::string names;
  while (from < to && s.Word(from, "CONSTRAINT") && s.IsName(from + 1)) {
    std::size_t end;
    names += "CONSTRAINT " + NameText(s.Name(from + 1, &end)) + " ";
    from = end;
  }
  return names + UnnamedConstraintText(s, from, to);
}

bool IsTableConstraint(const StatementTokens& s, std::size_t k) {
  return s.Word(k, "PRIMARY") || s.Word(k, "FOREIGN") || s.Word(k, "UNIQUE") ||
         s.Word(k, "CHECK") || s.Word(k, "CONSTRAINT");
}

// CREATE DATATYPE / CREATE DOMAIN name type [NOT NULL] [DEFAULT x] [CHECK
// (... @value ...)]: a domain, whose check names the value VALUE.
bool MatchCreateDatatype(const StatementTokens& s) {
  return s.Word(0, "CREATE") && (s.Word(1, "DATATYPE") || s.Word(1, "DOMAIN"));
}

void RewriteCreateDatatype(const StatementTokens& s, FormOutput& out) {
  s.Note("create-datatype");
  std::size_t k = s.Word(2, "AS") ? 3 : 2;
  std::size_t end;
  std::string name = NameText(s.Name(k, &end));
  if (s.Word(end, "AS")) ++end;
  std::size_t typeTo = TypeEnd(s, end, s.Count());
  std::string text = "CREATE DOMAIN " + name + " AS " + TypeText(s, end, typeTo);
  if (typeTo < s.Count())
    text.append(" ").append(s.TextWith(typeTo, s.Count(), [&](std::size_t k, std::size_t*) -> std::optional<std::string> {
      const Token& t = s.At(k);
      if (t.kind == TokenKind::Word && t.text[0] == '@') return std::string("VALUE");
      return std::nullopt;
    }));
  out.statements.push_back(text);
}

}  // namespace sqlany::rewrite
