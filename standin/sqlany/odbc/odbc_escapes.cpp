/*
 * Rewrites the ODBC escapes of a statement into the engine's SQL. TranslateEscapes tokenizes the
 * text and hands the tokens to a Translator, which copies everything outside braces. At each "{"
 * it reads the escape's body up to its "}", translating any nested escape first into a single Word
 * token. The escape's keyword then picks the rewrite: scalar functions through the
 * kScalarFunctions templates or the CONVERT and TIMESTAMPADD/TIMESTAMPDIFF builders, calls through
 * the ProcedureTest, literals by their prefix, and {? = call} kept as an escape. The first failure
 * is kept in the Translator and returned in place of a text.
 */
#include "odbc_escapes.h"

#include <utility>
#include <vector>

#include "parameter_rules.h"
#include "sql_tokens.h"

namespace sqlany {

namespace {

// An ODBC scalar function the engine has under another name or form: its
// text with $1... for the arguments. Each argument stands once and in its
// place, so that the parameter markers inside keep their order.
struct ScalarFunction {
  const char* odbc;  // lower case
  // How many arguments the row takes; a name may have several rows (substring, locate), one per
  // count, and Function picks the one whose count matches the call.
  int arguments;
  // The replacement text; each $n becomes the n-th argument, wrapped in parentheses.
  const char* engine;
};

// Rows of one name stand next to each other, which MappedScalarFunctions relies on to list each
// name once.
const ScalarFunction kScalarFunctions[] = {
    // strings
    {"ascii", 1, "ascii($1)"},
    {"char", 1, "chr($1)"},
    {"concat", 2, "($1 || $2)"},
    {"lcase", 1, "lower($1)"},
    {"ucase", 1, "upper($1)"},
    {"length", 1, "char_length(rtrim($1))"},  // without trailing blanks
    {"char_length", 1, "char_length($1)"},
    {"character_length", 1, "char_length($1)"},
    {"octet_length", 1, "octet_length($1)"},
    {"bit_length", 1, "bit_length($1)"},
    {"left", 2, "left($1, $2)"},
    {"right", 2, "right($1, $2)"},
    {"ltrim", 1, "ltrim($1)"},
    {"rtrim", 1, "rtrim($1)"},
    {"repeat", 2, "repeat($1, $2)"},
    {"replace", 3, "replace($1, $2, $3)"},
    {"space", 1, "repeat(' ', $1)"},
    {"substring", 2, "substr($1, $2)"},
    {"substring", 3, "substr($1, $2, $3)"},
    {"locate", 2, "position($1 IN $2)"},
    // Of arguments that stand more than once or out of their order: each
    // named once, in its place, in a row of its own.
    {"locate", 3,
     "(SELECT CASE WHEN sqlany_at.i = 0 THEN 0 ELSE sqlany_at.i + sqlany_at.s - 1 END FROM (SELECT "
     "strpos(substr(sqlany_args.h, greatest(sqlany_args.s, 1)), sqlany_args.n), greatest(sqlany_args.s, 1) FROM "
     "(SELECT CAST($1 AS text), CAST($2 AS text), CAST($3 AS integer)) AS sqlany_args(n, h, s)) AS sqlany_at(i, s))"},
    {"insert", 4,
     "(SELECT overlay(sqlany_args.s PLACING sqlany_args.r FROM sqlany_args.f FOR sqlany_args.n) FROM (SELECT "
     "CAST($1 AS text), CAST($2 AS integer), CAST($3 AS integer), CAST($4 AS text)) AS sqlany_args(s, f, n, r))"},
    // numbers
    {"abs", 1, "abs($1)"},
    {"acos", 1, "acos($1)"},
    {"asin", 1, "asin($1)"},
    {"atan", 1, "atan($1)"},
    {"atan2", 2, "atan2($1, $2)"},
    {"ceiling", 1, "ceiling($1)"},
    {"cos", 1, "cos($1)"},
    {"cot", 1, "cot($1)"},
    {"degrees", 1, "degrees($1)"},
    {"exp", 1, "exp($1)"},
    {"floor", 1, "floor($1)"},
    {"log", 1, "ln($1)"},  // ODBC's LOG is the natural one
    {"log10", 1, "log($1)"},
    {"mod", 2, "mod($1, $2)"},
    {"pi", 0, "pi()"},
    {"power", 2, "power($1, $2)"},
    {"radians", 1, "radians($1)"},
    {"rand", 0, "random()"},
    {"round", 2, "round(CAST($1 AS numeric), $2)"},
    {"sign", 1, "sign($1)"},
    {"sin", 1, "sin($1)"},
    {"sqrt", 1, "sqrt($1)"},
    {"tan", 1, "tan($1)"},
    {"truncate", 2, "trunc(CAST($1 AS numeric), $2)"},
    // dates and times: the engine's are without time zone
    {"now", 0, "LOCALTIMESTAMP"},
    {"curdate", 0, "CURRENT_DATE"},
    {"current_date", 0, "CURRENT_DATE"},
    {"curtime", 0, "LOCALTIME"},
    {"current_time", 0, "LOCALTIME"},
    {"current_timestamp", 0, "LOCALTIMESTAMP"},
    {"dayname", 1, "to_char($1, 'FMDay')"},
    {"monthname", 1, "to_char($1, 'FMMonth')"},
    {"dayofmonth", 1, "CAST(extract(day FROM $1) AS integer)"},
    {"dayofweek", 1, "(CAST(extract(dow FROM $1) AS integer) + 1)"},
    {"dayofyear", 1, "CAST(extract(doy FROM $1) AS integer)"},
    {"hour", 1, "CAST(extract(hour FROM $1) AS integer)"},
    {"minute", 1, "CAST(extract(minute FROM $1) AS integer)"},
    {"month", 1, "CAST(extract(month FROM $1) AS integer)"},
    {"quarter", 1, "CAST(extract(quarter FROM $1) AS integer)"},
    {"second", 1, "CAST(floor(extract(second FROM $1)) AS integer)"},
    {"week", 1, "CAST(extract(week FROM $1) AS integer)"},
    {"year", 1, "CAST(extract(year FROM $1) AS integer)"},
    // the system
    {"database", 0, "current_database()"},
    {"user", 0, "CURRENT_USER"},
    {"ifnull", 2, "COALESCE($1, $2)"},
};

// The SQL types of CONVERT's second argument.
const std::pair<const char*, SQLSMALLINT> kConvertTypes[] = {
    {"sql_bigint", SQL_BIGINT},       {"sql_binary", SQL_BINARY},
    {"sql_bit", SQL_BIT},             {"sql_char", SQL_CHAR},
    {"sql_date", SQL_DATE},           {"sql_decimal", SQL_DECIMAL},
    {"sql_double", SQL_DOUBLE},       {"sql_float", SQL_FLOAT},
    {"sql_guid", SQL_GUID},           {"sql_integer", SQL_INTEGER},
    {"sql_longvarbinary", SQL_LONGVARBINARY}, {"sql_longvarchar", SQL_LONGVARCHAR},
    {"sql_numeric", SQL_NUMERIC},     {"sql_real", SQL_REAL},
    {"sql_smallint", SQL_SMALLINT},   {"sql_time", SQL_TIME},
    {"sql_timestamp", SQL_TIMESTAMP}, {"sql_tinyint", SQL_TINYINT},
    {"sql_type_date", SQL_TYPE_DATE}, {"sql_type_time", SQL_TYPE_TIME},
    {"sql_type_timestamp", SQL_TYPE_TIMESTAMP}, {"sql_varbinary", SQL_VARBINARY},
    {"sql_varchar", SQL_VARCHAR},     {"sql_wchar", SQL_WCHAR},
    {"sql_wlongvarchar", SQL_WLONGVARCHAR}, {"sql_wvarchar", SQL_WVARCHAR},
};

// The intervals of TIMESTAMPADD and TIMESTAMPDIFF: a unit of time, and for
// a difference the seconds or months it holds.
struct TimeInterval {
  // The interval's name as ODBC writes it, compared with the first argument lower-cased.
  const char* odbc;
  // The amount TIMESTAMPADD multiplies by its count, written inside an INTERVAL literal.
  const char* unit;
  // Exactly one is nonzero in each row: seconds for units of fixed length, dividing the epoch
  // difference; months for month, quarter and year, dividing the month count age() gives.
  int seconds, months;
};

const TimeInterval kTimeIntervals[] = {
    {"sql_tsi_second", "1 second", 1, 0},    {"sql_tsi_minute", "1 minute", 60, 0},
    {"sql_tsi_hour", "1 hour", 3600, 0},     {"sql_tsi_day", "1 day", 86400, 0},
    {"sql_tsi_week", "7 days", 604800, 0},   {"sql_tsi_month", "1 month", 0, 1},
    {"sql_tsi_quarter", "3 months", 0, 3},   {"sql_tsi_year", "1 year", 0, 12},
};

// Spaces and comments are skipped wherever an escape's grammar allows blanks.
bool Blank(const Token& t) { return t.kind == TokenKind::Space || t.kind == TokenKind::Comment; }
bool IsPunct(const Token& t, const char* text) { return t.kind == TokenKind::Punct && t.text == text; }

// The text of tokens [from, to) with outer whitespace trimmed; empty when all are blank, which
// callers treat as a missing name or argument.
std::string Joined(const std::vector<Token>& tokens, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t k = from; k < to; ++k) out += tokens[k].text;
  std::size_t a = out.find_first_not_of(" \t\r\n"), b = out.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : out.substr(a, b + 1 - a);
}

// The engine's syntax error, naming the text it stopped near, such as "{fn".
EscapeError SyntaxError(const std::string& near) {
  return {"42000", -131, "Syntax error near '" + near + "'"};
}

// Walks the tokens once: i_ is shared by Text and the recursive Escape, so each token is read
// exactly once, and error_ holds the first failure.
class Translator {
 public:
  // Holds references only, so the tokens and the test must outlive the Translator.
  Translator(const std::vector<Token>& tokens, const ProcedureTest& isProcedure)
      : t_(tokens), isProcedure_(isProcedure) {}

  // The whole text, each escape translated; none with error_ set.
  std::optional<std::string> Text() {
    std::string out;
    while (i_ < t_.size()) {
      // Only a "{" punctuation token opens an escape; braces inside strings, quoted names and
      // comments are other token kinds and are copied as text.
      if (IsPunct(t_[i_], "{")) {
        ++i_;
        auto escape = Escape(1);
        // The error is already in error_; the partial text is dropped.
        if (!escape) return std::nullopt;
        out += *escape;
      } else {
        // A "}" with no escape open is copied unchanged.
        out += t_[i_++].text;
      }
    }
    return out;
  }

  const std::optional<EscapeError>& Error() const { return error_; }

 private:
  // Keeps the first error only, so the innermost failure of nested escapes is the one reported;
  // returning nullopt lets callers write return Fail(...).
  std::nullopt_t Fail(EscapeError e) {
    if (!error_) error_ = std::move(e);
    return std::nullopt;
  }

  // One escape after its "{": its body read to the closing brace, each
  // nested escape one token of its translation, then translated by its keyword.
  std::optional<std::string> Escape(std::size_t depth) {
    // Depth is 1 for an escape at the top level, so the 33rd nested "{" fails before reading
    // further, which bounds the recursion.
    if (depth > kMaxEscapeDepth) return Fail(SyntaxError("{"));
    std::vector<Token> body;
    bool closed = false;
    while (i_ < t_.size() && !closed) {
      const Token& token = t_[i_++];
      if (IsPunct(token, "}")) {
        closed = true;
      } else if (IsPunct(token, "{")) {
        // The nested escape becomes one Word token, so its commas and parentheses never split the
        // outer escape's arguments or change its parenthesis level.
        auto nested = Escape(depth + 1);
        if (!nested) return std::nullopt;
        body.push_back({TokenKind::Word, *nested});
      } else {
        body.push_back(token);
      }
    }
    std::size_t k = 0;
    while (k < body.size() && Blank(body[k])) ++k;
    // Read before the closed check so that an unclosed escape reports its keyword, as "{fn".
    std::string keyword = k < body.size() && body[k].kind == TokenKind::Word ? Lower(body[k].text) : "";
    if (!closed) return Fail(SyntaxError("{" + keyword));
    // A leading "?" is punctuation and leaves keyword empty, so this test must come before the
    // empty-keyword failure.
    if (k < body.size() && IsPunct(body[k], "?")) return ReturnCall(body, k);
    if (keyword.empty()) return Fail(SyntaxError("{"));
    // Past the keyword token; k now indexes what follows it.
    ++k;
    if (keyword == "fn") return Function(body, k);
    if (keyword == "call") return Call(body, k);
    // The outer join is given without its braces, its text (translated nested escapes included)
    // kept as is.
    if (keyword == "oj") return Joined(body, k, body.size());
    if (keyword == "interval") return "INTERVAL " + Joined(body, k, body.size());
    static const std::pair<const char*, const char*> kLiterals[] = {
        {"d", "DATE "}, {"t", "TIME "}, {"ts", "TIMESTAMP "}, {"escape", "ESCAPE "}, {"guid", ""}};
    for (const auto& [name, prefix] : kLiterals) {
      if (keyword != name) continue;
      // The literal must be exactly one String token with only blanks around it: s is that token
      // and end the first non-blank after it, which must be the body's end, so {d} and {d '...' x}
      // both fail.
      std::size_t s = k;
      while (s < body.size() && Blank(body[s])) ++s;
      std::size_t end = s + 1;
      while (end < body.size() && Blank(body[end])) ++end;
      if (s >= body.size() || body[s].kind != TokenKind::String || end != body.size())
        return Fail(SyntaxError("{" + keyword));
      // {guid '...'} has no prefix and becomes CAST('...' AS uuid).
      if (keyword == "guid") return "CAST(" + body[s].text + " AS uuid)";
      return prefix + body[s].text;
    }
    return Fail(SyntaxError("{" + keyword));
  }

  // "name(arguments)" from k: the name, and each argument's text; none
  // when it is not a name with its arguments in parentheses and nothing after.
  bool NameAndArguments(const std::vector<Token>& body, std::size_t k, std::string* name,
                        std::vector<std::string>* arguments, bool* parenthesized) {
    // Only name parts (words, quoted or bracketed names, dots, blanks) may come before "(";
    // anything else, such as an operator, means this is no call.
    std::size_t open = k;
    while (open < body.size() && !IsPunct(body[open], "(")) {
      const Token& n = body[open++];
      bool namePart = Blank(n) || n.kind == TokenKind::Word || n.kind == TokenKind::QuotedName ||
                      n.kind == TokenKind::Bracketed || IsPunct(n, ".");
      if (!namePart) return false;
    }
    *name = Joined(body, k, open);
    *parenthesized = open < body.size();
    if (name->empty()) return false;
    // A bare name, as in {call p}, has no arguments.
    if (!*parenthesized) return true;
    int level = 0;
    std::size_t from = open + 1, close = body.size();
    // The level counts from the "(" itself, so commas at level 1 split arguments, and the ")" that
    // brings it back to 0 ends the list and closes the last argument.
    for (std::size_t j = open; j < body.size() && close == body.size(); ++j) {
      if (IsPunct(body[j], "(")) ++level;
      if (IsPunct(body[j], ")") && --level == 0) close = j;
      if ((IsPunct(body[j], ",") && level == 1) || close == j) {
        arguments->push_back(Joined(body, from, j));
        from = j + 1;
      }
    }
    // No matching ")", or any non-blank text after it, makes the escape malformed.
    if (close == body.size()) return false;
    for (std::size_t j = close + 1; j < body.size(); ++j)
      if (!Blank(body[j])) return false;
    // f() yields one empty argument, read as none; an empty argument anywhere else, as in f(a,,b)
    // or f(a,), fails.
    if (arguments->size() == 1 && arguments->front().empty()) arguments->clear();
    for (const auto& a : *arguments)
      if (a.empty()) return false;
    return true;
  }

  std::optional<std::string> Function(const std::vector<Token>& body, std::size_t k) {
    std::string name;
    std::vector<std::string> arguments;
    bool parenthesized = false;
    if (!NameAndArguments(body, k, &name, &arguments, &parenthesized)) return Fail(SyntaxError("{fn"));
    std::string lower = Lower(name);
    // Matched in any case and handled outside the table, since their arguments include type and
    // interval names rather than values only.
    if (lower == "convert") return Convert(arguments);
    if (lower == "timestampadd" || lower == "timestampdiff") return TimestampArithmetic(lower, arguments);
    bool named = false;
    // Rows of the name with another count are skipped, and only when none matches is it -154; {fn
    // substring(x, 2)} takes the two-argument row.
    for (const auto& f : kScalarFunctions) {
      if (lower != f.odbc) continue;
      named = true;
      if (static_cast<std::size_t>(f.arguments) != arguments.size()) continue;
      std::string out = f.engine;
      // Replaced from the last marker down: the markers stand in order in each template, so every
      // inserted argument lies after all markers still to be replaced and find() never lands on a
      // "$n" inside an argument's text. {fn concat(a, ?)} gives "((a) || (?))".
      for (std::size_t a = arguments.size(); a > 0; --a) {
        std::string mark(1, '$'), argument(1, '(');
        mark.append(std::to_string(a));  // appended, so that GCC 12 sees no overlap in the optimized build
        argument.append(arguments[a - 1]).append(")");
        out.replace(out.find(mark), mark.size(), argument);
      }
      return out;
    }
    if (named) return Fail(WrongArguments(lower));
    // A name the table lacks is passed through as name(arguments), the arguments joined by ", ".
    std::string out = name + "(";
    for (std::size_t a = 0; a < arguments.size(); ++a) out += (a ? ", " : "") + arguments[a];
    return out + ")";
  }

  static EscapeError WrongArguments(const std::string& function) {
    return {"42000", -154, "Wrong number of parameters to function '" + function + "'"};
  }

  std::optional<std::string> Convert(const std::vector<std::string>& arguments) {
    // Every type in kConvertTypes has a name in PostgresType, so the dereference below holds; {fn
    // convert(?, SQL_INTEGER)} gives "CAST((?) AS integer)", and an unknown type is a syntax error
    // near its text.
    if (arguments.size() != 2) return Fail(WrongArguments("convert"));
    for (const auto& [name, type] : kConvertTypes)
      if (Lower(arguments[1]) == name) return "CAST((" + arguments[0] + ") AS " + *PostgresType(type) + ")";
    return Fail(SyntaxError(arguments[1]));
  }

  std::optional<std::string> TimestampArithmetic(const std::string& function,
                                                 const std::vector<std::string>& arguments) {
    if (arguments.size() != 3) return Fail(WrongArguments(function));
    for (const auto& i : kTimeIntervals) {
      if (Lower(arguments[0]) != i.odbc) continue;
      const std::string& a = arguments[1];
      const std::string& b = arguments[2];
      // {fn timestampadd(SQL_TSI_DAY, 2, d)} gives "((2) * INTERVAL '1 day' + (d))".
      if (function == "timestampadd") return "((" + a + ") * INTERVAL '" + i.unit + "' + (" + b + "))";
      // The difference b - a, written with a first to keep the markers' order.
      if (i.seconds)
        return "CAST(trunc(-extract(epoch FROM (CAST((" + a + ") AS timestamp) - CAST((" + b + ") AS timestamp))) / " +
               std::to_string(i.seconds) + ") AS integer)";
      // Month units: age(a, b) gives a - b in years and months, turned into a signed month count,
      // negated and divided; for a quarter with age -6 months this is 2. The seconds branch works
      // alike: for hours with a three and a half hours before b, the epoch difference -12600 gives
      // 3 after truncation.
      return "(SELECT CAST(trunc(-(extract(year FROM sqlany_age.a) * 12 + extract(month FROM sqlany_age.a)) / " +
             std::to_string(i.months) + ") AS integer) FROM (SELECT age((" + a + "), (" + b + ")) AS a) AS sqlany_age)";
    }
    // The first argument names no interval in kTimeIntervals.
    return Fail(SyntaxError(arguments[0]));
  }

  // {call name[(arguments)]}: a procedure is called, a function's rows selected.
  std::optional<std::string> Call(const std::vector<Token>& body, std::size_t k) {
    // The name goes to isProcedure_ as written; without parentheses it is still called with an
    // empty list, {call p} giving "CALL p()" or "SELECT * FROM p()".
    std::string name;
    std::vector<std::string> arguments;
    bool parenthesized = false;
    if (!NameAndArguments(body, k, &name, &arguments, &parenthesized)) return Fail(SyntaxError("{call"));
    std::string list;
    for (std::size_t a = 0; a < arguments.size(); ++a) list += (a ? ", " : "") + arguments[a];
    return (isProcedure_(name) ? "CALL " : "SELECT * FROM ") + name + "(" + list + ")";
  }

  // {? = call f(...)}: left to psqlODBC, which puts the value into the
  // first parameter, with its arguments translated.
  std::optional<std::string> ReturnCall(const std::vector<Token>& body, std::size_t k) {
    // k is the "?"; blanks, "=", blanks and the word CALL must follow, or it is a syntax error.
    std::size_t j = k + 1;
    while (j < body.size() && Blank(body[j])) ++j;
    if (j >= body.size() || !IsPunct(body[j], "=")) return Fail(SyntaxError("{?"));
    ++j;
    while (j < body.size() && Blank(body[j])) ++j;
    if (j >= body.size() || !IsWord(body[j], "CALL")) return Fail(SyntaxError("{?"));
    std::string name;
    std::vector<std::string> arguments;
    bool parenthesized = false;
    if (!NameAndArguments(body, j + 1, &name, &arguments, &parenthesized)) return Fail(SyntaxError("{?"));
    std::string list;
    for (std::size_t a = 0; a < arguments.size(); ++a) list += (a ? ", " : "") + arguments[a];
    // psqlODBC finds the function's parameters by its name as written, and
    // the engine's names are lower case (as unquoted, quoted and bracketed
    // ones are read).
    return "{? = call " + Lower(name) + "(" + list + ")}";
  }

  // Borrowed from TranslateEscapes, whose vector lives for the whole translation.
  const std::vector<Token>& t_;
  const ProcedureTest& isProcedure_;
  // Index of the next unread token.
  std::size_t i_ = 0;
  // Set by Fail, once.
  std::optional<EscapeError> error_;
};

}  // namespace

// Without "{" there can be no escape token, so the text is not tokenized. On failure the statement
// is left as it was and the error returned; nullopt means success.
std::optional<EscapeError> TranslateEscapes(std::string* sql, const ProcedureTest& isProcedure) {
  if (sql->find('{') == std::string::npos) return std::nullopt;
  std::vector<Token> tokens = Tokenize(*sql);
  Translator translator(tokens, isProcedure);
  auto text = translator.Text();
  if (!text) return translator.Error();
  *sql = std::move(*text);
  return std::nullopt;
}

// Plain words and the unquoted text of quoted or bracketed names are lower-cased alike. With two
// or more parts the one before last is the schema, so "dba.Proc" checks schema 'dba' and name
// 'proc'; a single part searches current_schemas(true), the search path with its implicit schemas.
// prokind 'p' admits procedures only, so a function gives 0.
std::string ProcedureQuery(const std::string& name) {
  std::vector<std::string> parts;
  for (const Token& t : Tokenize(name)) {
    if (t.kind == TokenKind::Word) parts.push_back(Lower(t.text));
    // Quoted and bracketed names compare without case, so are lower-cased.
    if (t.kind == TokenKind::QuotedName || t.kind == TokenKind::Bracketed) parts.push_back(Lower(Unquoted(t)));
  }
  std::string owner = parts.size() > 1 ? "= " + StringLiteral(parts[parts.size() - 2])
                                       : std::string("= ANY (pg_catalog.current_schemas(true))");
  return "SELECT CASE WHEN EXISTS (SELECT FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
         "WHERE p.prokind = 'p' AND p.proname = " + StringLiteral(parts.empty() ? "" : parts.back()) +
         " AND n.nspname " + owner + ") THEN 1 ELSE 0 END";
}

// Drops repeats of neighbouring rows (substring, locate), then adds the three names Function
// handles outside the table.
std::vector<std::string> MappedScalarFunctions() {
  std::vector<std::string> names;
  for (const auto& f : kScalarFunctions)
    if (names.empty() || names.back() != f.odbc) names.push_back(f.odbc);
  names.insert(names.end(), {"convert", "timestampadd", "timestampdiff"});
  return names;
}

}  // namespace sqlany
