// The stand-in's headers before the ODBC ones, whose macros (BOOL, ...)
// would otherwise rename the stand-in's types.
#include "win/text.h"

#include "driver_catalog.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <set>

#include "driver_queries.h"
#include "driver_results.h"
#include "driver_state.h"
#include "driver_text.h"
#include "sql_tokens.h"
#include "statement_savepoint.h"

namespace sqlany::driver {

namespace {

const char16_t* NamesOf(NameKind kind) {
  switch (kind) {
    case NameKind::kSchema: return u"SELECT nspname::text FROM pg_catalog.pg_namespace";
    case NameKind::kTable:
      return u"SELECT relname::text FROM pg_catalog.pg_class WHERE relkind IN ('r', 'v', 'm', 'f', 'p')";
    case NameKind::kColumn:
      return u"SELECT attname::text FROM pg_catalog.pg_attribute WHERE attnum > 0 AND NOT attisdropped";
    case NameKind::kProcedure: return u"SELECT proname::text FROM pg_catalog.pg_proc";
  }
  return u"";
}

// A search pattern (% and _, escape \) goes as it stands when it finds
// every stored name it matches case-blind, else lower-cased when that does
// (every name made through the driver is lower-case), else as the one such
// name, escaped. Names of differing case made past the driver that one
// pattern matches together are found only in the first two ways.
constexpr const char16_t* kPatternChoice = uR"sql(
WITH a(p) AS (SELECT CAST(? AS text)),
     s AS (SELECT DISTINCT n FROM (%NAMES%) AS names(n), a WHERE lower(n) LIKE lower(p) ESCAPE '\')
SELECT CASE
  WHEN NOT EXISTS (SELECT FROM s, a WHERE n NOT LIKE p ESCAPE '\') THEN p
  WHEN NOT EXISTS (SELECT FROM s, a WHERE n NOT LIKE lower(p) ESCAPE '\') THEN lower(p)
  WHEN (SELECT count(*) FROM s) = 1 THEN (SELECT regexp_replace(n, '([\\%_])', '\\\1', 'g') FROM s)
  ELSE lower(p) END
FROM a)sql";

// An ordinary argument names one object: it goes as given when that is
// stored (or nothing matches), else as the one stored name equal to it
// case-blind, else lower-cased when that is stored.
constexpr const char16_t* kNameChoice = uR"sql(
WITH a(p) AS (SELECT CAST(? AS text)),
     s AS (SELECT DISTINCT n FROM (%NAMES%) AS names(n), a WHERE lower(n) = lower(p))
SELECT CASE
  WHEN NOT EXISTS (SELECT FROM s) OR EXISTS (SELECT FROM s, a WHERE n = p) THEN p
  WHEN (SELECT count(*) FROM s) = 1 THEN (SELECT n FROM s)
  WHEN EXISTS (SELECT FROM s, a WHERE n = lower(p)) THEN lower(p)
  ELSE p END
FROM a)sql";

// Only letters have a case: an argument without any ("%", "") goes
// unchanged without a look-up.
bool HasCase(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c > 0x7f;
  });
}

// The stored spelling to give for an argument, or nothing when it goes as
// given (also when the look-up fails: psqlODBC then answers as it would).
std::optional<std::u16string> StoredSpelling(SQLHDBC dbc, NameKind kind, bool pattern,
                                             const std::u16string& given) {
  const auto& p = Psqlodbc();
  std::u16string sql = pattern ? kPatternChoice : kNameChoice;
  sql.replace(sql.find(u"%NAMES%"), 7, NamesOf(kind));
  SQLHANDLE stmt = nullptr;
  if (!dbc || p.SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) return std::nullopt;
  std::vector<SQLWCHAR> value = WideText(given);
  SQLLEN valueBytes = static_cast<SQLLEN>(given.size() * sizeof(SQLWCHAR));
  std::vector<SQLWCHAR> text = WideText(sql);
  std::optional<std::u16string> chosen;
  bool ran = SQL_SUCCEEDED(p.SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                              given.size() + 1, 0, value.data(), valueBytes, &valueBytes)) &&
             SQL_SUCCEEDED(p.SQLExecDirectW(stmt, text.data(), SQL_NTS));
  if (auto* savepoint = StatementSavepoint::Active(dbc); !ran && savepoint) savepoint->Undo();
  if (ran && SQL_SUCCEEDED(p.SQLFetch(stmt))) {
    // An escaped name is at most twice as long as the pattern it matched.
    std::vector<SQLWCHAR> out(given.size() * 2 + 2);
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(p.SQLGetData(stmt, 1, SQL_C_WCHAR, out.data(),
                                   static_cast<SQLLEN>(out.size() * sizeof(SQLWCHAR)), &length)) &&
        length >= 0 && static_cast<std::size_t>(length) < out.size() * sizeof(SQLWCHAR)) {
      std::u16string spelling(reinterpret_cast<const char16_t*>(out.data()),
                              static_cast<std::size_t>(length) / sizeof(SQLWCHAR));
      if (spelling != given) chosen = std::move(spelling);
    }
  }
  p.SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return chosen;
}

}  // namespace

CatalogName::CatalogName(SQLHSTMT stmt, NameKind kind, Use use, SQLWCHAR* text, SQLSMALLINT length)
    : text_(text), length_(length) {
  if (!text) return;
  std::u16string given = WideIn(text, length);
  // A character that no text of the database can hold (a NUL, half a
  // surrogate pair) is the replacement character, as the engine's
  // conversion makes it: it names nothing, and the call finds nothing.
  std::u16string whole = WholeCharacters(given);
  if (whole != given) Give(whole);
  // An identifier argument (SQL_ATTR_METADATA_ID) is psqlODBC's to fold.
  SQLULEN identifiers = SQL_FALSE;
  Psqlodbc().SQLGetStmtAttrW(stmt, SQL_ATTR_METADATA_ID, &identifiers, 0, nullptr);
  if (identifiers == SQL_TRUE || !HasCase(whole)) return;
  if (auto stored = StoredSpelling(ConnectionOfStatement(stmt), kind, use == kPattern, whole)) Give(*stored);
}

namespace {

// The default as written: without the cast to the character type that
// PostgreSQL adds (''::citext, 'a'::svcompat.sa_varchar_10).
std::u16string DefaultAsWritten(const std::u16string& text) {
  std::size_t at = text.rfind(u"::");
  if (at == std::u16string::npos) return text;
  std::u16string type = text.substr(at + 2);
  bool domain = type.rfind(u"svcompat.sa_varchar_", 0) == 0 && type.size() > 20 &&
                std::all_of(type.begin() + 20, type.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  return domain || type == u"citext" || type == u"public.citext" ? text.substr(0, at) : text;
}

// SQLColumns as psqlODBC answers it, with the engine's lengths, type names
// and defaults of the character columns. psqlODBC's answer is read whole on
// a statement of the driver's, corrected, and given to the application as
// the result of a query of those rows, each column of the type psqlODBC
// gave it.
struct ResultColumn {
  std::u16string name;
  std::string type;  // the engine's type of its values
};

struct ResultCopy {
  std::vector<ResultColumn> columns;
  TextRows rows;
};

std::string ResultColumnType(SQLHSTMT stmt, SQLUSMALLINT column) {
  std::string name = win::ToUtf8(AttributeText(stmt, column, SQL_DESC_TYPE_NAME));
  static const std::set<std::string> kPlain = {"int2", "int4", "int8", "oid", "text", "bool", "name"};
  if (kPlain.count(name)) return name;
  SQLLEN length = 0;
  if (name == "varchar" &&
      SQL_SUCCEEDED(Psqlodbc().SQLColAttributeW(stmt, column, SQL_DESC_LENGTH, nullptr, 0, nullptr, &length)) &&
      length > 0)
    return "varchar(" + std::to_string(length) + ")";
  return "text";
}

std::optional<ResultCopy> ReadResult(SQLHSTMT stmt) {
  const auto& p = Psqlodbc();
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(p.SQLNumResultCols(stmt, &count)) || count <= 0) return std::nullopt;
  ResultCopy copy;
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c)
    copy.columns.push_back({AttributeText(stmt, c, SQL_DESC_NAME), ResultColumnType(stmt, c)});
  if (FetchRows(stmt, count, &copy.rows) != SQL_NO_DATA) return std::nullopt;
  return copy;
}

// The rows as the result of a query run on the statement.
SQLRETURN GiveResult(SQLHSTMT stmt, const ResultCopy& copy) {
  auto quotedName = [](const std::u16string& name) {
    std::string out = "\"";
    for (char c : win::ToUtf8(name)) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  };
  std::string select, names = "sqlany_row", values;
  for (std::size_t c = 0; c < copy.columns.size(); ++c) {
    select += (c ? ", CAST(r.c" : "CAST(r.c") + std::to_string(c) + " AS " + copy.columns[c].type + ") AS " +
              quotedName(copy.columns[c].name);
    names += ", c" + std::to_string(c);
  }
  auto row = [&](std::size_t number, const std::vector<std::optional<std::u16string>>* cells) {
    // In two steps: GCC 12 at -O3 takes "(" + a temporary for an
    // overlapping copy (a false -Wrestrict) once this is inlined here.
    std::string out = "(";
    out += std::to_string(number);
    for (std::size_t c = 0; c < copy.columns.size(); ++c) {
      bool value = cells && c < cells->size() && (*cells)[c];
      out += ", " + (value ? sqlany::StringLiteral(win::ToUtf8(*(*cells)[c])) : std::string("NULL"));
    }
    return out + ")";
  };
  for (std::size_t r = 0; r < copy.rows.size(); ++r) values += (r ? ", " : "") + row(r, &copy.rows[r]);
  std::string sql = "SELECT " + select + " FROM (VALUES " + (values.empty() ? row(0, nullptr) : values) + ") AS r(" +
                    names + ")" + (values.empty() ? " WHERE false" : "") + " ORDER BY r.sqlany_row";
  std::vector<SQLWCHAR> text = WideStatement(sql);
  return Psqlodbc().SQLExecDirectW(stmt, text.data(), SQL_NTS);
}

// The character columns of SQLColumns' rows in the engine's terms. The
// columns of the result are ODBC's, in its order; psqlODBC adds its own
// after them, of which DISPLAY_SIZE tells a length too.
void WithEngineCharacterTypes(SQLHDBC dbc, ResultCopy* copy) {
  enum { kSchema = 1, kTable = 2, kColumn = 3, kTypeName = 5, kSize = 6, kBuffer = 7, kDefault = 12, kOctets = 15 };
  if (copy->columns.size() <= kOctets) return;
  std::optional<std::size_t> display;
  for (std::size_t c = kOctets + 1; c < copy->columns.size(); ++c)
    if (copy->columns[c].name == u"DISPLAY_SIZE") display = c;
  std::vector<ColumnOf> columns;
  for (const auto& row : copy->rows)
    columns.push_back({row[kSchema].value_or(u""), row[kTable].value_or(u""), row[kColumn].value_or(u"")});
  for (const auto& [k, declared] : DeclaredLengths(dbc, columns)) {
    long length = declared.length;
    auto& row = copy->rows[k];
    auto number = [](long n) { return std::optional<std::u16string>(win::FromUtf8(std::to_string(n))); };
    std::u16string type = row[kTypeName].value_or(u"");
    if (type == u"citext" || type.rfind(u"sa_varchar_", 0) == 0) row[kTypeName] = win::FromUtf8(CharacterTypeName(length));
    row[kSize] = number(length);
    row[kBuffer] = row[kOctets] = number(OctetLength(length));
    if (display) row[*display] = number(length);
    if (row[kDefault]) row[kDefault] = DefaultAsWritten(*row[kDefault]);
  }
}

// IS_NULLABLE as ODBC has it ("NO", "YES", "" for unknown), from NULLABLE,
// where psqlODBC answers NULL on every row.
void WithIsNullable(ResultCopy* copy) {
  enum { kNullable = 10, kIsNullable = 17 };
  if (copy->columns.size() <= kIsNullable || copy->columns[kIsNullable].name != u"IS_NULLABLE") return;
  for (auto& row : copy->rows) {
    std::u16string nullable = row[kNullable].value_or(u"");
    row[kIsNullable] = nullable == u"0" ? u"NO" : nullable == u"1" ? u"YES" : u"";
  }
}

// psqlODBC answers every routine as a function (SQL_PT_FUNCTION); the
// catalog says which are procedures. The procedures of the database, by
// schema and name; none when it has none.
constexpr const char16_t* kProceduresQuery =
    u"SELECT n.nspname::text, p.proname::text FROM pg_catalog.pg_proc p "
    u"JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace WHERE p.prokind = 'p'";

void WithProcedureTypes(const std::set<std::pair<std::u16string, std::u16string>>& procedures, ResultCopy* copy) {
  enum { kSchema = 1, kName = 2, kType = 7 };
  if (copy->columns.size() <= kType) return;
  for (auto& row : copy->rows)
    if (procedures.count({row[kSchema].value_or(u""), row[kName].value_or(u"")}))
      row[kType] = win::FromUtf8(std::to_string(SQL_PT_PROCEDURE));
}

// The engine's largest size of each type whose size psqlODBC answers with
// its own settings or not at all (-4); another type keeps psqlODBC's, and
// one whose size is still unknown has none (NULL).
struct TypeSize {
  SQLSMALLINT type;
  long size;
};
constexpr long kLongValue = 2147483647;  // a long value's bytes or characters
const TypeSize kTypeSizes[] = {
    {SQL_BIT, 1},          {SQL_TINYINT, 3},
    {SQL_CHAR, 32767},     {SQL_VARCHAR, 32767},     {SQL_WCHAR, 32767},   {SQL_WVARCHAR, 32767},
    {SQL_LONGVARCHAR, kLongValue}, {SQL_WLONGVARCHAR, kLongValue},
    {SQL_BINARY, 32767},   {SQL_VARBINARY, 32767},   {SQL_LONGVARBINARY, kLongValue},
};

// SQLGetTypeInfo's rows (of every type) in the engine's terms: the sizes
// above, a row for BINARY(n), which psqlODBC lacks (made from its
// VARBINARY's), only the rows of the type asked for, by DATA_TYPE.
void WithEngineTypes(SQLSMALLINT asked, ResultCopy* copy) {
  enum { kTypeName = 0, kDataType = 1, kSize = 2, kCreateParams = 5, kSqlDataType = 15 };
  if (copy->columns.size() <= kSqlDataType) return;
  auto typeOf = [](const std::vector<std::optional<std::u16string>>& row) {
    return std::atoi(win::ToUtf8(row[kDataType].value_or(u"0")).c_str());
  };
  bool binary = false;
  for (const auto& row : copy->rows) binary = binary || typeOf(row) == SQL_BINARY;
  for (std::size_t r = 0; r < copy->rows.size() && !binary; ++r) {
    if (typeOf(copy->rows[r]) != SQL_VARBINARY) continue;
    auto row = copy->rows[r];
    row[kTypeName] = u"binary";
    row[kDataType] = row[kSqlDataType] = win::FromUtf8(std::to_string(SQL_BINARY));
    row[kCreateParams] = u"length";
    copy->rows.push_back(std::move(row));
    binary = true;
  }
  TextRows rows;
  for (auto& row : copy->rows) {
    int type = typeOf(row);
    if (asked != SQL_ALL_TYPES && type != asked) continue;
    for (const auto& t : kTypeSizes)
      if (t.type == type) row[kSize] = win::FromUtf8(std::to_string(t.size));
    if (row[kSize] && !row[kSize]->empty() && (*row[kSize])[0] == u'-') row[kSize].reset();
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return typeOf(a) < typeOf(b); });
  copy->rows = std::move(rows);
}

// Whether the statement's last call was stopped by a cancel or its
// timeout (SQLSTATE 57014, which psqlODBC passes on as HY008 or the
// server's own); the whole record read, so that no part is left as read.
bool Interrupted(SQLHSTMT stmt) {
  SQLWCHAR state[6] = {0}, message[SQL_MAX_MESSAGE_LENGTH];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(Psqlodbc().SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message,
                                               SQL_MAX_MESSAGE_LENGTH, &length)))
    return false;
  std::u16string sqlstate(reinterpret_cast<const char16_t*>(state));
  return sqlstate == u"HY008" || sqlstate == u"S1008" || sqlstate == u"57014" || sqlstate == u"HYT00" ||
         sqlstate == u"S1T00";
}

// psqlODBC's answer to `read`, read whole on a statement of the driver's
// with the application's way of reading names, corrected and given to the
// application; should that fail, psqlODBC's answer to `fallback` as it is.
SQLRETURN CorrectedResult(SQLHSTMT stmt, const CatalogCall& read, const CatalogCall& fallback,
                          const std::function<void(SQLHDBC, ResultCopy*)>& correct) {
  const auto& p = Psqlodbc();
  SQLHDBC dbc = ConnectionOfStatement(stmt);
  SQLHANDLE own = nullptr;
  std::optional<ResultCopy> copy;
  if (dbc && p.SQLAllocHandle(SQL_HANDLE_STMT, dbc, &own) == SQL_SUCCESS) {
    SQLULEN identifiers = SQL_FALSE;
    p.SQLGetStmtAttrW(stmt, SQL_ATTR_METADATA_ID, &identifiers, 0, nullptr);
    p.SQLSetStmtAttrW(own, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(identifiers), 0);
    if (SQL_SUCCEEDED(read(own))) copy = ReadResult(own);
    p.SQLFreeHandle(SQL_HANDLE_STMT, own);
  }
  if (!copy) return fallback(stmt);
  correct(dbc, &*copy);
  SQLRETURN rc = GiveResult(stmt, *copy);
  if (SQL_SUCCEEDED(rc) || Interrupted(stmt)) return rc;  // a cancel or a timeout is the call's answer
  // What failed at the server left the transaction aborted: rolled back to
  // the call's savepoint before psqlODBC answers as it is.
  if (auto* savepoint = StatementSavepoint::Active(dbc)) savepoint->Undo();
  return fallback(stmt);
}

}  // namespace

SQLRETURN CorrectedColumns(SQLHSTMT stmt, const CatalogCall& columns) {
  return CorrectedResult(stmt, columns, columns, [](SQLHDBC dbc, ResultCopy* copy) {
    WithEngineCharacterTypes(dbc, copy);
    WithIsNullable(copy);
  });
}

SQLRETURN CorrectedProcedures(SQLHSTMT stmt, const CatalogCall& procedures) {
  // Only where the database has procedures is the answer read and corrected.
  std::set<std::pair<std::u16string, std::u16string>> found;
  for (const auto& row : QueryRows(ConnectionOfStatement(stmt), kProceduresQuery).value_or(TextRows{}))
    if (row.size() == 2 && row[0] && row[1]) found.insert({*row[0], *row[1]});
  if (found.empty()) return procedures(stmt);
  return CorrectedResult(stmt, procedures, procedures,
                         [&](SQLHDBC, ResultCopy* copy) { WithProcedureTypes(found, copy); });
}

SQLRETURN EngineTypeInfo(SQLHSTMT stmt, SQLSMALLINT type) {
  const auto& p = Psqlodbc();
  return CorrectedResult(
      stmt, [&](SQLHSTMT on) { return p.SQLGetTypeInfoW(on, SQL_ALL_TYPES); },
      [&](SQLHSTMT on) { return p.SQLGetTypeInfoW(on, type); },
      [&](SQLHDBC, ResultCopy* copy) { WithEngineTypes(type, copy); });
}

}  // namespace sqlany::driver
