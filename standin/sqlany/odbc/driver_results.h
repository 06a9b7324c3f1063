// The descriptions of a statement's results: its character columns' and
// SQLColumns' (driver_catalog.h) in the engine's terms, and a statement
// described before it ran.
//
// A character column of n characters is of the domain svcompat.sa_varchar_<n>
// over citext, a long one citext itself (statement_rewrite_types.cpp):
// psqlODBC sees neither length nor type, and answers its largest size and
// the domain's name. The engine answers the declared length and its own
// type name, as psqlODBC does for varchar(n); here from the catalog.
#pragma once
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "driver_state.h"
#include "psqlodbc.h"
#include "statement_savepoint.h"

namespace sqlany::driver {

constexpr long kLongVarcharLength = 32767;  // as the engine's catalog gives it

struct ColumnOf {
  std::u16string schema, table, column;
};

// The declared length (kLongVarcharLength for a long one) and NOT NULL of
// each of the columns that is a character column, by its number in the list.
std::map<std::size_t, DeclaredColumn> DeclaredLengths(SQLHDBC dbc, const std::vector<ColumnOf>& columns);

std::string CharacterTypeName(long length);

// psqlODBC counts a varchar(n) in UTF-16 code units of two bytes.
long OctetLength(long length);

std::u16string AttributeText(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field);

// psqlODBC describes a statement prepared and not yet run by asking the
// server, which parses it: in a transaction, one that does not parse would
// abort the transaction there, so its first description runs in a
// savepoint, as the statement itself would.
template <typename Call>
SQLRETURN Describing(SQLHSTMT stmt, Call call) {
  bool first;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    first = State().undescribed.count(stmt) > 0;
  }
  if (!first) return call();
  StatementSavepoint savepoint(ConnectionOfStatement(stmt));
  SQLRETURN rc = savepoint.Close(call());
  std::lock_guard<std::mutex> guard(State().lock);
  if (SQL_SUCCEEDED(rc)) State().undescribed.erase(stmt);
  return rc;
}

// SQLDescribeColW and SQLColAttributeW, once psqlODBC is loaded and the
// call's diagnostics are cleared (driver_entries.cpp): a result's character
// columns are described with their declared length, the engine's type name
// and, for a user's type, which psqlODBC does not know, their nullability.
SQLRETURN DescribeCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLWCHAR* szColName, SQLSMALLINT cbColNameMax,
                      SQLSMALLINT* pcbColName, SQLSMALLINT* pfSqlType, SQLULEN* pcbColDef, SQLSMALLINT* pibScale,
                      SQLSMALLINT* pfNullable);
SQLRETURN ColAttribute(SQLHSTMT hstmt, SQLUSMALLINT iCol, SQLUSMALLINT iField, SQLPOINTER pCharAttr,
                       SQLSMALLINT cbCharAttrMax, SQLSMALLINT* pcbCharAttr, SQLLEN* pNumAttr);

}  // namespace sqlany::driver
