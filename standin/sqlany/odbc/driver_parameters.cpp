// The stand-in's headers before the ODBC ones, whose macros (BOOL, ...)
// would otherwise rename the stand-in's types.
#include "win/text.h"

#include "driver_parameters.h"

#include <cstdlib>
#include <mutex>

#include "driver_text.h"
#include "parameter_rules.h"
#include "sql_tokens.h"
#include "throwaway_batch.h"
#include "statement_savepoint.h"

namespace sqlany::driver {

namespace {

// psqlODBC gives {? = call f(...)} the server without its first marker,
// which takes the value.
bool ReturnsIntoFirstParameter(const std::string& sql) {
  // Only the first non-blank characters count, so "  {? = call f(?)}" matches but "SELECT '{?'"
  // does not.
  std::size_t at = sql.find_first_not_of(" \t\r\n");
  return at != std::string::npos && sql.compare(at, 2, "{?") == 0;
}

// As the application set them; one row bound by column where psqlODBC
// does not answer.
sqlany::ParameterRows RowsOf(SQLHSTMT stmt) {
  const auto& p = Psqlodbc();
  sqlany::ParameterRows rows;
  // These defaults, one row bound by column, stay wherever psqlODBC refuses an attribute. A set
  // size of 0 also keeps one row.
  SQLULEN count = 1, rowSize = SQL_PARAM_BIND_BY_COLUMN;
  SQLLEN* offset = nullptr;
  SQLUSMALLINT* operations = nullptr;
  if (SQL_SUCCEEDED(p.SQLGetStmtAttrW(stmt, SQL_ATTR_PARAMSET_SIZE, &count, 0, nullptr)) && count > 0)
    rows.count = count;
  if (SQL_SUCCEEDED(p.SQLGetStmtAttrW(stmt, SQL_ATTR_PARAM_BIND_TYPE, &rowSize, 0, nullptr))) rows.rowSize = rowSize;
  // The offset is read through the application's pointer now, so its value at this call is the one
  // used.
  if (SQL_SUCCEEDED(p.SQLGetStmtAttrW(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0, nullptr)) && offset)
    rows.offset = *offset;
  if (SQL_SUCCEEDED(p.SQLGetStmtAttrW(stmt, SQL_ATTR_PARAM_OPERATION_PTR, &operations, 0, nullptr)))
    rows.operations = operations;
  return rows;
}

}  // namespace

// A copy is taken under the lock, so callers may use it after the lock is released. A statement
// with nothing bound gives an empty map.
Bindings BindingsOf(SQLHANDLE stmt) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto it = State().parameters.find(stmt);
  return it == State().parameters.end() ? Bindings{} : it->second;
}

// A binary binding is always cast to bytea. Any other binding is cast only when it is named in
// untyped, is not output-only, and its SQL type maps to a PostgreSQL type.
Casts CastsOf(const Bindings& bindings, const std::set<SQLUSMALLINT>& untyped) {
  Casts casts;
  for (const auto& [number, binding] : bindings) {
    if (binding.Binary()) casts[number] = "bytea";
    else if (untyped.count(number) && binding.direction != SQL_PARAM_OUTPUT)
      if (auto type = sqlany::PostgresType(binding.sqlType)) casts[number] = *type;
  }
  return casts;
}

std::optional<SQLUSMALLINT> UntypedParameter(SQLHSTMT stmt, SQLRETURN rc, const std::string& sql,
                                             const Bindings& bindings, const Casts& casts) {
  // A batch gives no single failing parameter to retry, so only an error from one statement is
  // examined.
  if (rc != SQL_ERROR || sqlany::IsBatch(sql)) return std::nullopt;
  SQLWCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLWCHAR text[512] = {0};
  SQLSMALLINT length = 0;
  // Only the first diagnostic record is read, and only PostgreSQL's SQLSTATE 42P18, an
  // indeterminate parameter type, counts.
  if (!SQL_SUCCEEDED(Psqlodbc().SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, text, 512, &length)) ||
      Utf8In(state, SQL_NTS) != "42P18")
    return std::nullopt;
  std::string message = Utf8In(text, SQL_NTS);
  std::size_t at = message.find("parameter $");
  if (at == std::string::npos) return std::nullopt;
  // The 11 skipped characters are "parameter $". For "...parameter $2", n is 2, and it becomes 3
  // for a "{?" call because psqlODBC dropped the first marker.
  unsigned long n = std::strtoul(message.c_str() + at + 11, nullptr, 10);
  if (ReturnsIntoFirstParameter(sql)) ++n;
  if (n == 0 || n > 0xFFFF) return std::nullopt;
  auto number = static_cast<SQLUSMALLINT>(n);
  auto b = bindings.find(number);
  // None is returned for an unbound parameter, for one already cast, and for one that no cast
  // could fix. This ends the callers' retry loops instead of repeating the same text.
  if (b == bindings.end() || casts.count(number) || CastsOf(bindings, {number}).count(number) == 0)
    return std::nullopt;
  return number;
}

bool LengthsAreLengths(SQLHSTMT stmt) {
  Bindings bindings = BindingsOf(stmt);
  sqlany::ParameterRows rows = RowsOf(stmt);
  // An empty bindings map skips every row. Rows marked to be ignored are not checked.
  for (SQLULEN row = 0; row < rows.count && !bindings.empty(); ++row) {
    if (rows.Ignored(row)) continue;
    for (const auto& [number, b] : bindings) {
      const SQLLEN* length = sqlany::LengthAt(b, rows, row);
      // Output parameters, and bindings with no length pointer, are never checked.
      if (!length || b.direction == SQL_PARAM_OUTPUT || sqlany::IsLength(b, *length)) continue;
      PostOwn(stmt, "HY090", -155, "Invalid string or buffer length");
      return false;
    }
  }
  return true;
}

void ForgetParameters(SQLHANDLE stmt) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().parameters.erase(stmt);
}

// Markers are numbered from 1 in token order, and only punctuation "?" tokens count. With casts
// {2: bytea}, only the second marker becomes CAST(? AS bytea).
std::string WithCasts(const std::string& sql, const Casts& casts) {
  if (casts.empty()) return sql;
  std::string out;
  std::size_t marker = 0;
  for (const auto& t : sqlany::Tokenize(sql)) {
    bool isMarker = t.kind == sqlany::TokenKind::Punct && t.text == "?";
    auto cast = isMarker ? casts.find(static_cast<SQLUSMALLINT>(++marker)) : casts.end();
    if (cast != casts.end()) out += "CAST(? AS " + cast->second + ")";
    else out += t.text;
  }
  return out;
}

SQLRETURN ParamData(SQLHSTMT stmt, SQLPOINTER* value) {
  const auto& p = Psqlodbc();
  // While psqlODBC still needs data, the value address it returns is kept so that PutData can find
  // the binding. Any other result forgets it.
  StatementSavepoint savepoint(ConnectionOfStatement(stmt));
  SQLRETURN rc = savepoint.Close(p.SQLParamData(stmt, value));
  std::lock_guard<std::mutex> guard(State().lock);
  if (rc == SQL_NEED_DATA && value) State().dataAsked[stmt] = *value;
  else State().dataAsked.erase(stmt);
  return rc;
}

SQLRETURN PutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length) {
  const auto& p = Psqlodbc();
  std::optional<ParameterBinding> binding;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    auto asked = State().dataAsked.find(stmt);
    auto bound = State().parameters.find(stmt);
    // SQLParamData names the parameter by its value's address as bound
    // (SQL_DESC_DATA_PTR), whatever the row and offset.
    if (asked != State().dataAsked.end() && bound != State().parameters.end())
      for (const auto& [number, b] : bound->second)
        if (b.value == asked->second) binding = b;
  }
  // For a fixed-size C type the given length is replaced by the type's own size, except for null
  // and default.
  std::optional<SQLLEN> fixed = binding ? sqlany::FixedSize(sqlany::ValueCType(*binding)) : std::nullopt;
  // Data-at-execution lengths are refused here, because a value given through SQLPutData cannot
  // ask for more data.
  bool dataAtExecution = length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET;
  bool isLength = binding ? sqlany::IsLength(*binding, length)
                          : length >= 0 || length == SQL_NTS || length == SQL_NULL_DATA || length == SQL_DEFAULT_PARAM;
  if (!isLength || dataAtExecution) {
    PostOwn(stmt, "HY090", -155, "Invalid string or buffer length");
    return SQL_ERROR;
  }
  if (fixed && length != SQL_NULL_DATA && length != SQL_DEFAULT_PARAM) length = *fixed;
  return p.SQLPutData(stmt, data, length);
}

SQLRETURN BindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT cType,
                        SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value, SQLLEN capacity,
                        SQLLEN* length) {
  const auto& p = Psqlodbc();
  // psqlODBC takes any number for an SQL type, and runs the statement with it.
  if (!sqlany::KnownSqlType(sqlType)) {
    PostOwn(stmt, "HY004", -759, "Invalid SQL data type");
    return SQL_ERROR;
  }
  if (!sqlany::KnownCType(cType)) {
    PostOwn(stmt, "HY003", -759, "Invalid application buffer type");
    return SQL_ERROR;
  }
  if (!sqlany::Converts(cType, sqlType)) {
    PostOwn(stmt, "07006", -157, "Restricted data type attribute violation");
    return SQL_ERROR;
  }
  SQLRETURN rc =
      p.SQLBindParameter(stmt, number, direction, cType, sqlType, size, digits, value, capacity, length);
  if (SQL_SUCCEEDED(rc)) {
    std::lock_guard<std::mutex> guard(State().lock);
    // The binding is recorded only after psqlODBC accepted it. Binding the same number again
    // replaces the entry.
    State().parameters[stmt][number] = {direction, cType, sqlType, size, digits, value, capacity, length};
  }
  return rc;
}

}  // namespace sqlany::driver
