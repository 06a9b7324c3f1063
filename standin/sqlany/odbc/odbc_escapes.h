// The ODBC escape sequences a client writes ({call ...}, {? = call ...},
// {fn ...}, {d '...'}, {t '...'}, {ts '...'}, {escape '...'}, {oj ...}),
// translated by the driver into the engine's SQL before the statement is
// rewritten, as the engine's own driver does. psqlODBC reads escapes its
// own way: it calls a procedure as a function, and some escapes it cannot
// read without crashing the process. So it is given none, but for the one
// only it can carry out: {? = call f(...)}, whose value goes into the
// first (output) parameter; its arguments are translated first.
//
// Escapes inside strings, quoted names, bodies and comments are text. A
// broken escape (never closed, of no keyword the driver knows, a literal
// that is not one string, nested more than kMaxEscapeDepth deep) is a
// syntax error (-131), as the engine refuses a statement it cannot read; a
// CONVERT of other than two arguments is -154.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sqlany {

// Escapes nested deeper than this are refused.
constexpr std::size_t kMaxEscapeDepth = 32;

// Why a statement's escapes could not be translated.
struct EscapeError {
  std::string sqlstate;
  int native;
  std::string message;
};

// Whether {call name} calls a procedure (CALL name(...)) or a function
// (SELECT * FROM name(...)); name as written.
using ProcedureTest = std::function<bool(const std::string& name)>;

// Translates the escapes of sql in place; a text without "{" is left
// untouched at no cost.
std::optional<EscapeError> TranslateEscapes(std::string* sql, const ProcedureTest& isProcedure);

// The query whose one value is 1 when the name of a {call} (as written:
// name or owner.name, plain, quoted or bracketed) is a procedure of the
// engine's; its owner, or else the search path, names where.
std::string ProcedureQuery(const std::string& name);

// The ODBC scalar functions the driver maps, by their ODBC names, for
// documentation and tests.
std::vector<std::string> MappedScalarFunctions();

}  // namespace sqlany
