// The class mapping table VXClassTableMap: object class ids to the table
// that holds them. Rows are added, deleted, read and changed by filter
// records, each export on a connection of its own.
#include <cstring>
#include <iterator>
#include <string>

#include "boundary.h"
#include "message_texts.h"
#include "module.h"
#include "odbc_api.h"
#include "reporting.h"
#include "table_session.h"
#include "tabulor.h"
#include "win/format.h"

namespace tabulor {
namespace {

// The number of characters the TableName field holds, used whenever that field is read or written.
constexpr std::size_t kNameChars = std::size(ClassMapping{}.TableName);
// Bytes in the buffer the read binds for the table name as 8-bit text, terminator included.
constexpr SQLLEN kNameColumnBytes = 256;  // the read's 8-bit table name column

// Member pointers to the four object id fields in order, so ObjectID n is kObjectIds[n] in the
// loops that build the filter text.
std::int32_t ClassMapping::*const kObjectIds[] = {&ClassMapping::ObjectID0, &ClassMapping::ObjectID1,
                                                  &ClassMapping::ObjectID2, &ClassMapping::ObjectID3};

// Every failure in this file is reported on the shared environment with reporting turned on (the
// last argument, 1).
void ErrHandler(SQLRETURN rc, SQLHDBC connection, SQLHSTMT statement, int line) {
  VXdb_ErrHandler(rc, SharedEnvironment(), connection, statement, line, 1);
}

// Prints the null-parameter message with the parameter's name and returns the bad-argument code,
// which the callers answer.
int NullParm(const char16_t* name) {
  PrintErr(LoadText(kMsgNullParm), name);
  return VXDB_ERR_BAD_ARGUMENT;
}

// The filter clause of the delete and the read: empty for a filter that
// matches every row. A table name's "%" and "_" act as patterns.
int FilterClause(const ClassMapping& filter, std::u16string& clause) {
  std::u16string name;
  if (!FieldText(filter.TableName, kNameChars, name)) return VXDB_ERR_BAD_ARGUMENT;
  // A filter field counts as set when the name is not empty, NameType is not 0, or an object id is
  // not -1. With no field set, the clause stays empty.
  bool any = !name.empty() || filter.NameType != 0;
  for (auto id : kObjectIds) any = any || filter.*id != -1;
  clause.clear();
  if (!any) return 0;
  clause = u" WHERE ";
  bool first = true;
  auto join = [&] {
    if (!first) clause += u" AND";
    first = false;
  };
  // Worked example: name "Acct%" with ObjectID0 5 and the rest unset gives " WHERE  TableName LIKE
  // 'Acct%' AND ObjectID0=5". The join step puts " AND" before every condition but the first.
  if (!name.empty()) {
    std::u16string quoted;
    // A quoting failure ends the build with its code, with the clause only partly built.
    if (int rc = Quoted(name, quoted)) return rc;
    join();
    clause += u" TableName LIKE '" + quoted + u"'";
  }
  for (int n = 0; n < 4; ++n) {
    if (filter.*kObjectIds[n] == -1) continue;
    join();
    clause = win::FormatW(u"%s ObjectID%d=%d", clause.c_str(), n, filter.*kObjectIds[n]);
  }
  if (filter.NameType != 0) {
    join();
    clause = win::FormatW(u"%s NameType=%d", clause.c_str(), filter.NameType);
  }
  return 0;
}

// Steps of the read. Each failure goes through the error handler (an
// answer of success with information is no failure) and answers its code.
int CountRows(SQLHDBC connection, SQLHSTMT statement, const std::u16string& clause,
              std::uint32_t* count) {
  // With the clause "FROM VXClassTableMap WHERE ...", this counts the rows the read will fetch,
  // and that count sizes the caller's array.
  std::u16string sql = win::FormatW(u"SELECT count(*) %s", clause.c_str());
  SQLRETURN rc = Odbc().ExecDirect(statement, Sql(sql.c_str()), SQL_NTS);
  if (!Succeeded(rc)) {
    ErrHandler(rc, connection, statement, __LINE__);
    PrintErr(LoadText(kMsgReadMapFailed), clause.c_str());
    return VXDB_ERR_EXECUTE;
  }
  SQLLEN indicator = 0;
  rc = Odbc().BindCol(statement, 1, SQL_C_ULONG, count, 0, &indicator);
  if (!Succeeded(rc)) {
    ErrHandler(rc, connection, statement, __LINE__);
    PrintErr(LoadText(kMsgBindFailed), 0, 0);
    return VXDB_ERR_BIND;
  }
  rc = Odbc().Fetch(statement);
  if (!Succeeded(rc)) {
    ErrHandler(rc, connection, statement, __LINE__);
    PrintErr(LoadText(kMsgFetchFailed), -1);
    return VXDB_ERR_FETCH;
  }
  rc = Odbc().FreeStmt(statement, SQL_CLOSE);
  if (!Succeeded(rc)) {
    ErrHandler(rc, connection, statement, __LINE__);
    PrintErr(u"Unable to free stmt\n");
    return VXDB_ERR_STMT_FREE;
  }
  Odbc().FreeStmt(statement, SQL_UNBIND);  // the count's binding points at the caller's count
  return 0;
}

// Binds ObjectID0 to ObjectID3 and NameType of one array element to result columns 2 to 6. Each
// target is zeroed first, so a NULL column leaves 0. Column 1, the table name, is bound once by
// ReadRows.
int BindRow(SQLHDBC connection, SQLHSTMT statement, ClassMapping& row, std::uint32_t index,
            SQLLEN* indicators) {
  std::int32_t* targets[] = {&row.ObjectID0, &row.ObjectID1, &row.ObjectID2, &row.ObjectID3,
                             &row.NameType};
  for (SQLUSMALLINT i = 0; i < std::size(targets); ++i) {
    *targets[i] = 0;
    SQLUSMALLINT column = static_cast<SQLUSMALLINT>(i + 2);
    SQLRETURN rc = Odbc().BindCol(statement, column, SQL_C_SLONG, targets[i], 0, &indicators[i]);
    if (!Succeeded(rc)) {
      ErrHandler(rc, connection, statement, __LINE__);
      PrintErr(LoadText(kMsgBindFailed), static_cast<int>(column), static_cast<int>(index));
      return VXDB_ERR_BIND;
    }
  }
  return 0;
}

// Reads up to *count rows into the array; *count becomes the number read.
int ReadRows(SQLHDBC connection, SQLHSTMT statement, const std::u16string& clause,
             ClassMapping* rows, std::uint32_t* count) {
  std::u16string sql = win::FormatW(u"SELECT * %s", clause.c_str());
  SQLRETURN rc = Odbc().ExecDirect(statement, Sql(sql.c_str()), SQL_NTS);
  if (!Succeeded(rc)) {
    ErrHandler(rc, connection, statement, __LINE__);
    PrintErr(LoadText(kMsgReadMapFailed), clause.c_str());
    return VXDB_ERR_EXECUTE;
  }
  char name[kNameColumnBytes] = {};
  SQLLEN nameIndicator = 0;
  rc = Odbc().BindCol(statement, 1, SQL_C_CHAR, name, kNameColumnBytes, &nameIndicator);
  if (!Succeeded(rc)) {
    ErrHandler(rc, connection, statement, __LINE__);
    PrintErr(LoadText(kMsgBindFailed), 1, 0);
    return VXDB_ERR_BIND;
  }
  int result = 0;
  std::uint32_t read = 0;
  // Columns are rebound on each pass because each row lands in a different array element. The loop
  // stops at the counted size, at the end of the data, or at the first failure.
  for (; read < *count; ++read) {
    ClassMapping& row = rows[read];
    SQLLEN indicators[5] = {};
    if ((result = BindRow(connection, statement, row, read, indicators)) != 0) break;
    // Cleared before each fetch so the name buffer does not carry over a name the fetch leaves
    // unwritten.
    name[0] = 0;
    rc = Odbc().Fetch(statement);
    // Fewer rows than counted end the read without an error code.
    if (rc == SQL_NO_DATA) break;
    if (!Succeeded(rc)) {
      ErrHandler(rc, connection, statement, __LINE__);
      PrintErr(LoadText(kMsgFetchFailed), static_cast<int>(read));
      result = VXDB_ERR_FETCH;
      break;
    }
    SetField(row.TableName, kNameChars, ColumnText(name, sizeof name, nameIndicator));
    PrintErr(u"ClassIDs: %d %d %d %d, Type: %d, Table:%s\n", row.ObjectID0, row.ObjectID1,
             row.ObjectID2, row.ObjectID3, row.NameType, row.TableName);
  }
  *count = read;
  // The cursor is closed and the bindings into the array are dropped on every path, so the
  // statement keeps no pointers into the caller's memory.
  Odbc().FreeStmt(statement, SQL_CLOSE);
  Odbc().FreeStmt(statement, SQL_UNBIND);
  if (result != 0) return result;
  // A successful read ends its transaction with a commit. If the commit fails, that failure
  // becomes the result even though the rows are already filled.
  rc = Odbc().EndTran(SQL_HANDLE_DBC, connection, SQL_COMMIT);
  if (!Succeeded(rc)) {
    ErrHandler(rc, connection, SQL_NULL_HSTMT, __LINE__);
    return VXDB_ERR_END_TRAN;
  }
  return 0;
}

// Runs under the module lock: builds the clause, opens a session, counts, allocates the caller's
// array and reads into it. Once *rows is set, the array is the caller's to free through
// VXdb_FreeClassMapping, even when the read then fails; *count then holds the rows actually read.
int GetClassMapping(const ClassMapping& filter, std::uint32_t* count, ClassMapping** rows) {
  ModuleGuard guard(ModuleLock());
  std::u16string clause;
  if (int rc = FilterClause(filter, clause)) return rc;
  clause = u"FROM VXClassTableMap " + clause;
  TableSession session;
  if (int rc = session.Open()) return rc;
  if (int rc = CountRows(session.connection(), session.statement(), clause, count))
    return session.Finish(rc);
  // Never a block of 0 bytes: no rows is an empty array the caller frees.
  std::size_t bytes = (*count == 0 ? 1 : static_cast<std::size_t>(*count)) * sizeof(ClassMapping);
  auto* array = static_cast<ClassMapping*>(HeapAllocate(bytes));
  if (!array) {
    PrintErr(LoadText(kMsgAllocEntries), static_cast<int>(*count));
    *count = 0;
    return session.Finish(VXDB_ERR_RESULT_ALLOC);
  }
  // Zeroed so that elements the read never reaches hold zeros.
  std::memset(array, 0, bytes);
  *rows = array;
  return session.Finish(ReadRows(session.connection(), session.statement(), clause, array, count));
}

}  // namespace
}  // namespace tabulor

using namespace tabulor;

// Inserts one row built from the mapping. With flags 0, the statement runner also checks that a
// row was affected and commits.
SV_API int CDECL_CALL VXdb_AddClassMapping(const ClassMapping* mapping) {
  return Guarded(u"VXdb_AddClassMapping", [&] {
    if (!mapping) return NullParm(u"ClassMapping");
    std::u16string name, quoted;
    if (!FieldText(mapping->TableName, kNameChars, name)) return int{VXDB_ERR_BAD_ARGUMENT};
    if (int rc = Quoted(name, quoted)) return rc;
    TableSession session;
    if (int rc = session.Open()) return rc;
    std::u16string sql = win::FormatW(
        u"INSERT INTO VXClassTableMap (TableName, ObjectID0,  ObjectID1, ObjectID2, ObjectID3, "
        u"NameType) VALUES ('%s', %d, %d, %d, %d, %d)",
        quoted.c_str(), mapping->ObjectID0, mapping->ObjectID1, mapping->ObjectID2,
        mapping->ObjectID3, mapping->NameType);
    int rc = VXdb_ExecuteSQL(session.connection(), session.statement(), sql.c_str(), 0);
    if (rc != 0)
      PrintErr(LoadText(kMsgInsertFailed), name.c_str(), mapping->ObjectID0, mapping->ObjectID1,
               mapping->ObjectID2, mapping->ObjectID3, mapping->NameType);
    return session.Finish(rc);
  });
}

// Deletes every row that matches the filter; an all-unset filter gives an empty clause and so
// deletes every row. When nothing matches, the row-count check makes the call answer the no-data
// code.
SV_API int CDECL_CALL VXdb_DeleteClassMapping(const ClassMapping* filter) {
  return Guarded(u"VXdb_DeleteClassMapping", [&] {
    if (!filter) return NullParm(u"ClassMapping");
    std::u16string clause;
    if (int rc = FilterClause(*filter, clause)) return rc;
    TableSession session;
    if (int rc = session.Open()) return rc;
    std::u16string sql = u"DELETE FROM VXClassTableMap" + clause;
    int rc = VXdb_ExecuteSQL(session.connection(), session.statement(), sql.c_str(), 0);
    if (rc != 0) PrintErr(LoadText(kMsgDeleteMapFailed), sql.c_str());
    return session.Finish(rc);
  });
}

// The output arguments are reset before the read, so a failure before the array is allocated
// leaves no stale count or pointer.
SV_API int CDECL_CALL VXdb_GetClassMapping(const ClassMapping* filter, std::uint32_t* count,
                                           ClassMapping** rows) {
  return Guarded(u"VXdb_GetClassMapping", [&] {
    if (!filter) return NullParm(u"ClassMapping");
    if (!count) return NullParm(u"count");
    if (!rows) return NullParm(u"ClassMapping array");
    *count = 0;
    *rows = nullptr;
    return GetClassMapping(*filter, count, rows);
  });
}

// Accepts a null pointer or an already freed array, and nulls the caller's pointer so that a
// second call does nothing.
SV_API void CDECL_CALL VXdb_FreeClassMapping(ClassMapping** rows) {
  if (!rows || !*rows) return;
  HeapFree(*rows);
  *rows = nullptr;
}

// Overwrites all six columns of the matching rows with values. The key matches by exact TableName
// (no patterns) plus each of its object ids that is not -1; its NameType is not used. An empty key
// name answers the row-changed code.
SV_API int CDECL_CALL VXdb_ModifyClassMapping(const ClassMapping* key, const ClassMapping* values) {
  return Guarded(u"VXdb_ModifyClassMapping", [&] {
    if (!key) return NullParm(u"ClassMapping key");
    if (!values) return NullParm(u"ClassMapping");
    std::u16string keyName, name, quotedKey, quoted;
    if (!FieldText(key->TableName, kNameChars, keyName) ||
        !FieldText(values->TableName, kNameChars, name))
      return int{VXDB_ERR_BAD_ARGUMENT};
    if (keyName.empty()) {
      PrintErr(LoadText(kMsgNullParm), u"TableName");
      return int{VXDB_ERR_ROW_CHANGED};
    }
    if (int rc = Quoted(keyName, quotedKey)) return rc;
    if (int rc = Quoted(name, quoted)) return rc;
    std::u16string sql = win::FormatW(
        u"UPDATE VXClassTableMap SET TableName='%s',       ObjectID0=%d, ObjectID1=%d, "
        u"ObjectID2=%d, ObjectID3=%d, NameType=%d",
        quoted.c_str(), values->ObjectID0, values->ObjectID1, values->ObjectID2,
        values->ObjectID3, values->NameType);
    // Example: key "T1" with only ObjectID2 set to 7 appends " WHERE TableName='T1' AND
    // ObjectID2=7".
    sql += u" WHERE TableName='" + quotedKey + u"'";
    for (int n = 0; n < 4; ++n)
      if (key->*kObjectIds[n] != -1)
        sql = win::FormatW(u"%s AND ObjectID%d=%d", sql.c_str(), n, key->*kObjectIds[n]);
    TableSession session;
    if (int rc = session.Open()) return rc;
    return session.Finish(VXdb_ExecuteSQL(session.connection(), session.statement(), sql.c_str(), 0));
  });
}
