/*
 * Rules for bound parameters: the byte size of fixed-length C types, the C type SQL_C_DEFAULT
 * stands for, the PostgreSQL type of each SQL type, which C-to-SQL conversions are allowed, which
 * length or indicator values are valid, and where a row's length lies among bound parameters.
 * Conversions rest on a shared classification: HeldByCType and HeldBySqlType put each type into a
 * Holds class, and Converts, KnownSqlType and KnownCType compare classes rather than types.
 */
#include "parameter_rules.h"

#include <cstdint>

namespace sqlany {

// The buffer size of a C type whose length is fixed; nullopt for character, wide character,
// binary, default and unknown types, whose length must come from elsewhere.
std::optional<SQLLEN> FixedSize(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_BIT: case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT: return 1;
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT: return 2;
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: case SQL_C_FLOAT: return 4;
    case SQL_C_DOUBLE: case SQL_C_SBIGINT: case SQL_C_UBIGINT: return 8;
    case SQL_C_DATE: case SQL_C_TYPE_DATE: return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TIME: case SQL_C_TYPE_TIME: return sizeof(SQL_TIME_STRUCT);
    case SQL_C_TIMESTAMP: case SQL_C_TYPE_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_NUMERIC: return sizeof(SQL_NUMERIC_STRUCT);
    case SQL_C_GUID: return sizeof(SQLGUID);
    default:
      if (cType >= SQL_C_INTERVAL_YEAR && cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND) return sizeof(SQL_INTERVAL_STRUCT);
      return std::nullopt;
  }
}

// SQL_C_DEFAULT resolves through the SQL type: wide text gets SQL_C_WCHAR, while other text,
// decimal, numeric and any type not listed fall back to SQL_C_CHAR.
SQLSMALLINT ValueCType(const ParameterBinding& b) {
  if (b.cType != SQL_C_DEFAULT) return b.cType;
  switch (b.sqlType) {
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR: return SQL_C_WCHAR;
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TINYINT: return SQL_C_STINYINT;
    case SQL_SMALLINT: return SQL_C_SSHORT;
    case SQL_INTEGER: return SQL_C_SLONG;
    case SQL_BIGINT: return SQL_C_SBIGINT;
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_FLOAT: case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return SQL_C_BINARY;
    case SQL_DATE: case SQL_TYPE_DATE: return SQL_C_TYPE_DATE;
    case SQL_TIME: case SQL_TYPE_TIME: return SQL_C_TYPE_TIME;
    case SQL_TIMESTAMP: case SQL_TYPE_TIMESTAMP: return SQL_C_TYPE_TIMESTAMP;
    case SQL_GUID: return SQL_C_GUID;
    default:
      if (b.sqlType >= SQL_INTERVAL_YEAR && b.sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND)
        return static_cast<SQLSMALLINT>(b.sqlType);  // the interval C types have the SQL types' numbers
      return SQL_C_CHAR;
  }
}

namespace {

// What a C type or an SQL type holds, for the conversions between them.
enum class Holds { kText, kNumber, kBytes, kDate, kTime, kTimestamp, kGuid, kInterval, kAny, kNone };

Holds HeldBySqlType(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
      return Holds::kText;
    case SQL_DECIMAL: case SQL_NUMERIC: case SQL_SMALLINT: case SQL_INTEGER: case SQL_REAL: case SQL_FLOAT:
    case SQL_DOUBLE: case SQL_BIT: case SQL_TINYINT: case SQL_BIGINT:
      return Holds::kNumber;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return Holds::kBytes;
    case SQL_DATE: case SQL_TYPE_DATE: return Holds::kDate;
    case SQL_TIME: case SQL_TYPE_TIME: return Holds::kTime;
    case SQL_TIMESTAMP: case SQL_TYPE_TIMESTAMP: return Holds::kTimestamp;
    case SQL_GUID: return Holds::kGuid;
    default:
      return type >= SQL_INTERVAL_YEAR && type <= SQL_INTERVAL_MINUTE_TO_SECOND ? Holds::kInterval : Holds::kNone;
  }
}

// Character, wide, binary and default C types can carry a value of any class as text or bytes, so
// they are kAny.
Holds HeldByCType(SQLSMALLINT type) {
  switch (type) {
    case SQL_C_CHAR: case SQL_C_WCHAR: case SQL_C_BINARY: case SQL_C_DEFAULT: return Holds::kAny;
    case SQL_C_BIT: case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT: case SQL_C_SHORT:
    case SQL_C_SSHORT: case SQL_C_USHORT: case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: case SQL_C_FLOAT:
    case SQL_C_DOUBLE: case SQL_C_SBIGINT: case SQL_C_UBIGINT: case SQL_C_NUMERIC:
      return Holds::kNumber;
    case SQL_C_DATE: case SQL_C_TYPE_DATE: return Holds::kDate;
    case SQL_C_TIME: case SQL_C_TYPE_TIME: return Holds::kTime;
    case SQL_C_TIMESTAMP: case SQL_C_TYPE_TIMESTAMP: return Holds::kTimestamp;
    case SQL_C_GUID: return Holds::kGuid;
    default:
      return type >= SQL_C_INTERVAL_YEAR && type <= SQL_C_INTERVAL_MINUTE_TO_SECOND ? Holds::kInterval : Holds::kNone;
  }
}

}  // namespace

// The type name used in casts, as by CONVERT's escape; nullopt for an SQL type outside these.
std::optional<std::string> PostgresType(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_WCHAR: case SQL_WVARCHAR: return "varchar";
    case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR: return "text";
    case SQL_BIT: case SQL_TINYINT: case SQL_SMALLINT: return "smallint";  // the engine's BIT is 0 or 1
    case SQL_INTEGER: return "integer";
    case SQL_BIGINT: return "bigint";
    case SQL_REAL: return "real";
    case SQL_FLOAT: case SQL_DOUBLE: return "double precision";
    case SQL_DECIMAL: case SQL_NUMERIC: return "numeric";
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return "bytea";
    case SQL_DATE: case SQL_TYPE_DATE: return "date";
    case SQL_TIME: case SQL_TYPE_TIME: return "time";
    case SQL_TIMESTAMP: case SQL_TYPE_TIMESTAMP: return "timestamp";
    case SQL_GUID: return "uuid";
    default:
      if (sqlType >= SQL_INTERVAL_YEAR && sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND) return "interval";
      return std::nullopt;
  }
}

bool KnownSqlType(SQLSMALLINT type) { return HeldBySqlType(type) != Holds::kNone; }
bool KnownCType(SQLSMALLINT type) { return HeldByCType(type) != Holds::kNone; }

// By classes: numbers go to text, numbers or intervals; dates and times to text, their own class
// or timestamps; timestamps also to dates or times; a C type of no class converts to nothing.
// SQL_C_SLONG to SQL_DATE, for example, is false.
bool Converts(SQLSMALLINT cType, SQLSMALLINT sqlType) {
  Holds from = HeldByCType(cType), to = HeldBySqlType(sqlType);
  switch (from) {
    case Holds::kAny: return true;
    case Holds::kNumber: return to == Holds::kText || to == Holds::kNumber || to == Holds::kInterval;
    case Holds::kDate: return to == Holds::kText || to == Holds::kDate || to == Holds::kTimestamp;
    case Holds::kTime: return to == Holds::kText || to == Holds::kTime || to == Holds::kTimestamp;
    case Holds::kTimestamp:
      return to == Holds::kText || to == Holds::kDate || to == Holds::kTime || to == Holds::kTimestamp;
    case Holds::kGuid: return to == Holds::kText || to == Holds::kGuid;
    case Holds::kInterval: return to == Holds::kText || to == Holds::kInterval || to == Holds::kNumber;
    default: return false;
  }
}

// A valid length or indicator is any byte count, one of the special markers, any
// SQL_LEN_DATA_AT_EXEC(n) value (at or below the offset), or SQL_NTS, except for binary values,
// which have no terminator.
bool IsLength(const ParameterBinding& b, SQLLEN n) {
  return n >= 0 || n == SQL_NULL_DATA || n == SQL_DEFAULT_PARAM || n == SQL_DATA_AT_EXEC ||
         n <= SQL_LEN_DATA_AT_EXEC_OFFSET || (n == SQL_NTS && ValueCType(b) != SQL_C_BINARY);
}

SQLLEN* LengthAt(const ParameterBinding& b, const ParameterRows& rows, SQLULEN row) {
  // Null when no length array is bound.
  if (!b.length) return nullptr;
  // Row-wise binding steps by the row size, column-wise by one SQLLEN; with rowSize 24, offset 8
  // and row 2, the result is b.length plus 8 plus 48 bytes.
  SQLULEN stride = rows.rowSize != SQL_PARAM_BIND_BY_COLUMN ? rows.rowSize : sizeof(SQLLEN);
  // As an integer: ODBC asks only that the sum be an address (the one
  // bound may be a mere offset into a row).
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(b.length) + static_cast<std::uintptr_t>(rows.offset);
  return reinterpret_cast<SQLLEN*>(at + row * stride);
}

}  // namespace sqlany
