// What the engine takes of a parameter the application binds, and psqlODBC
// would take anyway, with worse results: an SQL type ODBC does not have
// (psqlODBC runs the statement with it), a conversion ODBC does not define
// (psqlODBC crashes converting a date to a number), a length that is none
// (psqlODBC reads it as a count and does not come back), the length of a
// value of fixed size given as SQL_NTS (psqlODBC asks for memory of a
// negative size). A statement's parameters may be an array of rows, each
// at the addresses ODBC gives it (ParameterRows).
#pragma once
#include <optional>
#include <string>

#include "psqlodbc.h"

namespace sqlany {

// A parameter as the application bound it.
struct ParameterBinding {
  SQLSMALLINT direction, cType, sqlType;
  SQLULEN size;
  SQLSMALLINT digits;
  SQLPOINTER value;
  SQLLEN capacity;
  SQLLEN* length;

  bool Binary() const {
    return direction == SQL_PARAM_INPUT &&
           (sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY);
  }
};

bool KnownSqlType(SQLSMALLINT type);
// The engine's type of a value of an SQL type (varchar for text, bytea for
// bytes, ...); none for a type not known.
std::optional<std::string> PostgresType(SQLSMALLINT sqlType);
bool KnownCType(SQLSMALLINT type);
// The conversions of a parameter's value that ODBC defines: text and bytes
// to any type; a number to text, numbers and intervals; a date to text,
// dates and time stamps; a time to text, times and time stamps; a time
// stamp to text, dates, times and time stamps; a GUID to text and GUIDs;
// an interval to text, intervals and numbers.
bool Converts(SQLSMALLINT cType, SQLSMALLINT sqlType);

// The C type of the value: the one bound, or for SQL_C_DEFAULT the one of
// its SQL type.
SQLSMALLINT ValueCType(const ParameterBinding& b);
// The size of a value of a C type of fixed size; none for text and bytes
// (and a type not known).
std::optional<SQLLEN> FixedSize(SQLSMALLINT cType);
// Whether n is a length of the parameter's value: a count of bytes, or
// SQL_NTS (not of bytes), SQL_NULL_DATA, SQL_DEFAULT_PARAM, data at
// execution.
bool IsLength(const ParameterBinding& b, SQLLEN n);

// Where the rows of a statement's parameters lie as it runs: how many
// (SQL_ATTR_PARAMSET_SIZE), bound by column or in rows of a size
// (SQL_ATTR_PARAM_BIND_TYPE), moved by an offset (the value that
// SQL_ATTR_PARAM_BIND_OFFSET_PTR points to), some rows perhaps ignored
// (SQL_ATTR_PARAM_OPERATION_PTR).
struct ParameterRows {
  SQLULEN count = 1;
  SQLULEN rowSize = SQL_PARAM_BIND_BY_COLUMN;
  SQLLEN offset = 0;
  const SQLUSMALLINT* operations = nullptr;

  bool Ignored(SQLULEN row) const { return operations && operations[row] == SQL_PARAM_IGNORE; }
};

// The address of a parameter's length in a row, as ODBC computes it: the
// offset added to a bound address that is not null, then a row's size per
// row, or by column a length's size. Null where none is bound.
SQLLEN* LengthAt(const ParameterBinding& b, const ParameterRows& rows, SQLULEN row);

}  // namespace sqlany
