// The stand-in's headers before the ODBC ones, whose macros (BOOL, ...)
// would otherwise rename the stand-in's types.
#include "win/text.h"

#include "driver_results.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "driver_queries.h"
#include "driver_text.h"
#include "sql_tokens.h"

namespace sqlany::driver {

namespace {

// The query that gives, for each of the columns that is a character
// column (through any domain over one), its number in the list, its
// length (-1 for a long one) and whether it is NOT NULL (as SQLColumns
// says). It reads only the catalog, so never fails.
std::u16string DeclaredLengthsQuery(const std::vector<ColumnOf>& columns) {
  std::string list;
  for (std::size_t k = 0; k < columns.size(); ++k)
    list += (k ? ", (" : "(") + std::to_string(k) + ", " + sqlany::StringLiteral(win::ToUtf8(columns[k].schema)) +
            ", " + sqlany::StringLiteral(win::ToUtf8(columns[k].table)) + ", " +
            sqlany::StringLiteral(win::ToUtf8(columns[k].column)) + ")";
  return win::FromUtf8(R"sql(
WITH RECURSIVE chain(k, typ, depth, required) AS (
  SELECT w.k, a.atttypid, 0, a.attnotnull
  FROM (VALUES )sql" + list + R"sql() AS w(k, s, t, c)
  JOIN pg_catalog.pg_namespace n ON n.nspname = w.s
  JOIN pg_catalog.pg_class r ON r.relnamespace = n.oid AND r.relname = w.t
  JOIN pg_catalog.pg_attribute a ON a.attrelid = r.oid AND a.attname = w.c
  UNION ALL
  SELECT c.k, t.typbasetype, c.depth + 1, c.required FROM chain c JOIN pg_catalog.pg_type t ON t.oid = c.typ
  WHERE t.typtype = 'd' AND c.depth < 16)
SELECT DISTINCT ON (c.k) c.k,
       CASE WHEN t.typname IN ('citext', 'sa_name') THEN -1
            ELSE substring(t.typname FROM '^sa_varchar_([0-9]+)$')::integer END,
       c.required
FROM chain c JOIN pg_catalog.pg_type t ON t.oid = c.typ JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace
WHERE (n.nspname = 'svcompat' AND (t.typname ~ '^sa_varchar_[0-9]+$' OR t.typname = 'sa_name'))
   OR (n.nspname = 'public' AND t.typname = 'citext')
ORDER BY c.k, c.depth)sql");
}

// The declared length of a column of the statement's result, when it is
// one of the engine's character types. psqlODBC names the type of a column
// of citext, or of the catalog views' names, "unknown"; the column of the
// table or view behind it says which. Found
// for every column of the result at the first asking.
std::optional<DeclaredColumn> ResultCharacterColumn(SQLHSTMT stmt, SQLUSMALLINT column) {
  {
    std::lock_guard<std::mutex> guard(State().lock);
    auto it = State().declared.find(stmt);
    if (it != State().declared.end()) {
      auto c = it->second.find(column);
      return c == it->second.end() ? std::nullopt : std::optional<DeclaredColumn>(c->second);
    }
  }
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(Psqlodbc().SQLNumResultCols(stmt, &count))) return std::nullopt;
  std::vector<ColumnOf> columns;
  std::vector<SQLUSMALLINT> numbers;
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(count, 0)); ++c) {
    if (AttributeText(stmt, c, SQL_DESC_TYPE_NAME) != u"unknown") continue;
    ColumnOf of{AttributeText(stmt, c, SQL_DESC_SCHEMA_NAME), AttributeText(stmt, c, SQL_DESC_BASE_TABLE_NAME),
                AttributeText(stmt, c, SQL_DESC_BASE_COLUMN_NAME)};
    // psqlODBC names the table but not the column of a domain over a
    // domain (a CREATE DATATYPE over a length): the result's column is
    // taken by its name, a column of that table or none.
    if (of.column.empty()) of.column = AttributeText(stmt, c, SQL_DESC_NAME);
    if (of.table.empty() || of.column.empty()) continue;
    columns.push_back(std::move(of));
    numbers.push_back(c);
  }
  ResultLengths declared;
  for (const auto& [k, found] : DeclaredLengths(ConnectionOfStatement(stmt), columns)) declared[numbers[k]] = found;
  std::lock_guard<std::mutex> guard(State().lock);
  State().declared[stmt] = declared;
  auto c = declared.find(column);
  return c == declared.end() ? std::nullopt : std::optional<DeclaredColumn>(c->second);
}

}  // namespace

std::map<std::size_t, DeclaredColumn> DeclaredLengths(SQLHDBC dbc, const std::vector<ColumnOf>& columns) {
  std::map<std::size_t, DeclaredColumn> found;
  if (columns.empty()) return found;
  auto rows = QueryRows(dbc, DeclaredLengthsQuery(columns));
  for (const auto& row : rows.value_or(TextRows{})) {
    if (row.size() != 3 || !row[0] || !row[1]) continue;
    long n = std::strtol(win::ToUtf8(*row[1]).c_str(), nullptr, 10);
    found[std::strtoul(win::ToUtf8(*row[0]).c_str(), nullptr, 10)] = {n < 0 ? kLongVarcharLength : n,
                                                                      row[2] && *row[2] == u"1"};
  }
  return found;
}

std::string CharacterTypeName(long length) { return length == kLongVarcharLength ? "long varchar" : "varchar"; }

long OctetLength(long length) { return length * static_cast<long>(sizeof(SQLWCHAR)); }

std::u16string AttributeText(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field) {
  SQLWCHAR text[256] = {0};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(Psqlodbc().SQLColAttributeW(stmt, column, field, text, sizeof text, &length, nullptr))) return {};
  return reinterpret_cast<const char16_t*>(text);
}

SQLRETURN DescribeCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLWCHAR* szColName, SQLSMALLINT cbColNameMax,
                      SQLSMALLINT* pcbColName, SQLSMALLINT* pfSqlType, SQLULEN* pcbColDef, SQLSMALLINT* pibScale,
                      SQLSMALLINT* pfNullable) {
  const auto& p = Psqlodbc();
  return Describing(hstmt, [&] {
    SQLRETURN rc =
        p.SQLDescribeColW(hstmt, icol, szColName, cbColNameMax, pcbColName, pfSqlType, pcbColDef, pibScale, pfNullable);
    if (!SQL_SUCCEEDED(rc) || (!pcbColDef && !pfNullable)) return rc;
    if (auto declared = ResultCharacterColumn(hstmt, icol)) {
      if (pcbColDef) *pcbColDef = static_cast<SQLULEN>(declared->length);
      if (pfNullable && declared->notNull) *pfNullable = SQL_NO_NULLS;
    }
    return rc;
  });
}

SQLRETURN ColAttribute(SQLHSTMT hstmt, SQLUSMALLINT iCol, SQLUSMALLINT iField, SQLPOINTER pCharAttr,
                       SQLSMALLINT cbCharAttrMax, SQLSMALLINT* pcbCharAttr, SQLLEN* pNumAttr) {
  const auto& p = Psqlodbc();
  return Describing(hstmt, [&] {
    SQLRETURN rc = p.SQLColAttributeW(hstmt, iCol, iField, pCharAttr, cbCharAttrMax, pcbCharAttr, pNumAttr);
    if (!SQL_SUCCEEDED(rc)) return rc;
    switch (iField) {
      case SQL_DESC_LENGTH: case SQL_COLUMN_PRECISION: case SQL_DESC_DISPLAY_SIZE:
      case SQL_COLUMN_LENGTH: case SQL_DESC_OCTET_LENGTH: case SQL_DESC_TYPE_NAME: case SQL_DESC_LOCAL_TYPE_NAME:
      case SQL_DESC_NULLABLE: case SQL_COLUMN_NULLABLE:
        break;
      default:
        return rc;
    }
    auto declared = ResultCharacterColumn(hstmt, iCol);
    if (!declared) return rc;
    long length = declared->length;
    if (iField == SQL_DESC_TYPE_NAME || iField == SQL_DESC_LOCAL_TYPE_NAME)
      return WriteInfoText(CharacterTypeName(length), pCharAttr, cbCharAttrMax, pcbCharAttr);
    if (iField == SQL_DESC_NULLABLE || iField == SQL_COLUMN_NULLABLE) {
      if (pNumAttr && declared->notNull) *pNumAttr = SQL_NO_NULLS;
      return rc;
    }
    bool octets = iField == SQL_COLUMN_LENGTH || iField == SQL_DESC_OCTET_LENGTH;
    if (pNumAttr) *pNumAttr = octets ? OctetLength(length) : length;
    return rc;
  });
}

}  // namespace sqlany::driver
