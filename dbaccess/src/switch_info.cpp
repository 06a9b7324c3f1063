// The telephone switch configuration over VXSwitch, VXSwitchCustomer and
// VXSwitchType: read, write and change one switch. ModifyNum is the row
// version; a write or change whose guard finds the row changed answers
// 41413 and keeps nothing. The VXdb_ODBC variants work on the caller's
// connection, the others on one of their own.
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

// The 8-bit columns of the read, by size in bytes.
constexpr SQLLEN kNameBytes = 256, kSerialBytes = 26, kReleaseBytes = 42, kDescriptionBytes = 256;

// The base join of each switch with its customer and type rows. ReadSwitch appends one AND clause
// per filter given, which is why the text ends in a space. Its eleven columns are bound in this
// order by ReadSwitch's column table.
constexpr char16_t kSelectSwitch[] =
    u"SELECT VXSwitch.SwitchID, SwitchName, SwitchType, SwitchSubType, SwitchCustomerNumber, "
    u"CustID, VXSwitch.ModifyNum , SwitchSerialNum, SwitchRelease, SwitchDescription, "
    u"SwitchCustomerID FROM VXSwitch, VXSwitchCustomer, VXSwitchType WHERE "
    u"VXSwitch.SwitchID=VXSwitchCustomer.SwitchID AND VXSwitch.SwitchTypeID=VXSwitchType.SwitchTypeID ";

// Formatted with the record's SwitchType and SwitchSubType as integers. Only the first matching
// row is fetched.
constexpr char16_t kSelectType[] =
    u"SELECT SwitchTypeID FROM VXSwitchType WHERE                SwitchType=%d AND SwitchSubType=%d";

// The record's texts, each checked for its terminator and quote-doubled.
struct SwitchTexts {
  // Filled by ReadTexts. The quoted forms go straight into the string literals of the write and
  // change statements.
  std::u16string name, serial, release, description;
};

// All four fields are checked for a terminator before any is quoted, so a field without one
// answers VXDB_ERR_BAD_ARGUMENT whatever the others hold. The first quoting failure answers its
// code and leaves the later slots of texts as they were.
int ReadTexts(const SwitchInfo& info, SwitchTexts& texts) {
  std::u16string name, serial, release, description;
  if (!FieldText(info.SwitchName, std::size(info.SwitchName), name) ||
      !FieldText(info.SwitchSerialNum, std::size(info.SwitchSerialNum), serial) ||
      !FieldText(info.SwitchRelease, std::size(info.SwitchRelease), release) ||
      !FieldText(info.SwitchDescription, std::size(info.SwitchDescription), description))
    return VXDB_ERR_BAD_ARGUMENT;
  // Each plain text is paired with its quoted slot in texts, so one loop quotes all four.
  for (auto [text, quoted] : {std::pair{&name, &texts.name}, std::pair{&serial, &texts.serial},
                              std::pair{&release, &texts.release},
                              std::pair{&description, &texts.description}})
    if (int rc = Quoted(*text, *quoted)) return rc;
  return 0;
}

// Prints the named parameter in the null-parameter message and answers VXDB_ERR_BAD_ARGUMENT, the
// code that every null-record check in this file gives.
int NullParm(const char16_t* name) {
  PrintErr(LoadText(kMsgNullParm), name);
  return VXDB_ERR_BAD_ARGUMENT;
}

// The switch the record's filters name (a non-empty SwitchName, nonzero
// SwitchID, SwitchCustomerID, SwitchCustomerNumber), into the record.
// Only the name is read of the record's texts: the others are the read's
// output and may hold anything.
int ReadSwitch(SQLHDBC connection, SQLHSTMT statement, SwitchInfo& info) {
  std::u16string filterName, quotedName;
  if (!FieldText(info.SwitchName, std::size(info.SwitchName), filterName)) return VXDB_ERR_BAD_ARGUMENT;
  if (int rc = Quoted(filterName, quotedName)) return rc;
  std::u16string sql = kSelectSwitch;
  // Each filter is added only when it is set. For example, an empty name with SwitchID 7 and the
  // rest zero gives the base query plus " AND VXSwitch.SwitchID=7". With no filter set, the first
  // joined row is read.
  if (!filterName.empty()) sql += u" AND SwitchName='" + quotedName + u"'";
  if (info.SwitchID != 0) sql = win::FormatW(u"%s AND VXSwitch.SwitchID=%d", sql.c_str(), info.SwitchID);
  if (info.SwitchCustomerID != 0)
    sql = win::FormatW(u"%s AND SwitchCustomerID=%d", sql.c_str(), info.SwitchCustomerID);
  if (info.SwitchCustomerNumber != 0)
    sql = win::FormatW(u"%s AND SwitchCustomerNumber=%d", sql.c_str(), info.SwitchCustomerNumber);
  SQLRETURN rc = Odbc().ExecDirect(statement, Sql(sql.c_str()), SQL_NTS);
  if (!Succeeded(rc)) {
    VXdb_ErrHandler(rc, SharedEnvironment(), connection, statement, __LINE__, 1);
    PrintErr(LoadText(kMsgExecuteFailed), sql.c_str());
    return VXDB_ERR_EXECUTE;
  }
  char name[kNameBytes] = {}, serial[kSerialBytes] = {}, release[kReleaseBytes] = {},
       description[kDescriptionBytes] = {};
  // One indicator per column, indexed as in columns. The text columns' indicators are read at 1,
  // 7, 8 and 9 below.
  SQLLEN indicators[11] = {};
  // Numeric columns bind straight into the caller's record with length 0, because ODBC takes the
  // size of fixed-length C types from the type. Text columns go to the local byte buffers and are
  // converted after the fetch.
  struct Column {
    SQLSMALLINT type;
    void* target;
    SQLLEN bytes;
  } columns[] = {
      {SQL_C_SLONG, &info.SwitchID, 0},        {SQL_C_CHAR, name, kNameBytes},
      {SQL_C_SLONG, &info.SwitchType, 0},      {SQL_C_SLONG, &info.SwitchSubType, 0},
      {SQL_C_SLONG, &info.SwitchCustomerNumber, 0}, {SQL_C_SLONG, &info.CustID, 0},
      {SQL_C_SLONG, &info.ModifyNum, 0},       {SQL_C_CHAR, serial, kSerialBytes},
      {SQL_C_CHAR, release, kReleaseBytes},    {SQL_C_CHAR, description, kDescriptionBytes},
      {SQL_C_SLONG, &info.SwitchCustomerID, 0},
  };
  int result = 0;
  // Columns are bound as numbers 1 to 11. Binding stops at the first failure, and the failing
  // column's number is printed.
  for (SQLUSMALLINT i = 0; i < std::size(columns) && result == 0; ++i) {
    rc = Odbc().BindCol(statement, static_cast<SQLUSMALLINT>(i + 1), columns[i].type,
                        columns[i].target, columns[i].bytes, &indicators[i]);
    if (!Succeeded(rc)) {
      VXdb_ErrHandler(rc, SharedEnvironment(), connection, statement, __LINE__, 1);
      PrintErr(LoadText(kMsgBindFailed), i + 1, 1);
      result = VXDB_ERR_BIND;
    }
  }
  if (result == 0) {
    // Only one row is fetched. Further matches stay unread and are dropped when the cursor is
    // closed.
    rc = Odbc().Fetch(statement);
    if (rc == SQL_NO_DATA) {
      PrintErr(LoadText(kMsgNoDataFound), sql.c_str());
      result = VXDB_ERR_NO_DATA;
    } else if (!Succeeded(rc)) {
      VXdb_ErrHandler(rc, SharedEnvironment(), connection, statement, __LINE__, 1);
      PrintErr(LoadText(kMsgFetchFailed), 1);
      result = VXDB_ERR_FETCH;
    }
  }
  // Close and unbind run on every path, failures included, before the early return below.
  Odbc().FreeStmt(statement, SQL_CLOSE);
  Odbc().FreeStmt(statement, SQL_UNBIND);  // the bindings point into the caller's record
  if (result != 0) return result;
  // The text fields are written only after a successful fetch, each cut to fit its field.
  SetField(info.SwitchName, std::size(info.SwitchName), ColumnText(name, sizeof name, indicators[1]));
  SetField(info.SwitchSerialNum, std::size(info.SwitchSerialNum),
           ColumnText(serial, sizeof serial, indicators[7]));
  SetField(info.SwitchRelease, std::size(info.SwitchRelease),
           ColumnText(release, sizeof release, indicators[8]));
  SetField(info.SwitchDescription, std::size(info.SwitchDescription),
           ColumnText(description, sizeof description, indicators[9]));
  // The read ends its transaction with a rollback, since it changed nothing. A failure here still
  // answers an error, though the record is already filled.
  rc = Odbc().EndTran(SQL_HANDLE_DBC, connection, SQL_ROLLBACK);
  if (!Succeeded(rc)) {
    VXdb_ErrHandler(rc, SharedEnvironment(), connection, SQL_NULL_HSTMT, __LINE__, 1);
    return VXDB_ERR_END_TRAN;
  }
  return 0;
}

// The type id of (SwitchType, SwitchSubType). Failures are not reported as
// events. A missing row answers `missing`; a null or zero id 41410.
int LookUpType(SQLHDBC connection, SQLHSTMT statement, const SwitchInfo& info, int missing,
               std::int32_t* typeId) {
  std::u16string sql = win::FormatW(kSelectType, info.SwitchType, info.SwitchSubType);
  SQLRETURN rc = Odbc().ExecDirect(statement, Sql(sql.c_str()), SQL_NTS);
  if (!Succeeded(rc)) {
    VXdb_ErrHandler(rc, SharedEnvironment(), connection, statement, __LINE__, 0);
    DebugPrint(LoadText(kMsgExecuteFailed), sql.c_str());
    return VXDB_ERR_EXECUTE;
  }
  *typeId = 0;
  SQLLEN indicator = 0;
  int result = 0;
  rc = Odbc().BindCol(statement, 1, SQL_C_SLONG, typeId, 0, &indicator);
  if (!Succeeded(rc)) {
    VXdb_ErrHandler(rc, SharedEnvironment(), connection, statement, __LINE__, 0);
    result = VXDB_ERR_BIND;
  } else if ((rc = Odbc().Fetch(statement)) == SQL_NO_DATA) {
    result = missing;
  } else if (!Succeeded(rc)) {
    VXdb_ErrHandler(rc, SharedEnvironment(), connection, statement, __LINE__, 0);
    result = VXDB_ERR_FETCH;
  } else if (indicator == SQL_NULL_DATA || *typeId == 0) {
    result = VXDB_ERR_ROW_CHANGED;
  }
  // The cursor is closed and the column unbound on every outcome, since typeId points into the
  // caller's frame.
  Odbc().FreeStmt(statement, SQL_CLOSE);
  Odbc().FreeStmt(statement, SQL_UNBIND);
  return result;
}

// Runs each statement in order with its flags and stops at the first nonzero code. The texts are
// the callers' locals, which stay valid for the whole call.
int RunAll(SQLHDBC connection, SQLHSTMT statement,
           std::initializer_list<std::pair<const std::u16string*, int>> statements) {
  for (auto [sql, flags] : statements)
    if (int rc = VXdb_ExecuteSQL(connection, statement, sql->c_str(), flags)) return rc;
  return 0;
}

// The write: every switch's ConfigState to 15, this one's values with
// ConfigState 3, and its customer row guarded by ModifyNum; one commit at
// the end, so that a stale ModifyNum keeps nothing.
int WriteSwitch(SQLHDBC connection, SQLHSTMT statement, const SwitchInfo& info,
                const SwitchTexts& texts) {
  std::int32_t typeId = 0;
  // The type is resolved first, so an unknown type answers before any update runs.
  if (int rc = LookUpType(connection, statement, info, VXDB_ERR_ROW_CHANGED, &typeId)) return rc;
  const std::u16string configState = u"UPDATE VXSwitch SET ConfigState=15";
  std::u16string writeSwitch = win::FormatW(
      u"UPDATE VXSwitch SET SwitchName='%s', ModifyNum=%d,                          "
      u"SwitchTypeID=%d, SwitchRelease='%s', SwitchSerialNum = '%s',                          "
      u"SwitchDescription = '%s', ConfigState = 3",
      texts.name.c_str(), info.ModifyNum + 1, typeId, texts.release.c_str(), texts.serial.c_str(),
      texts.description.c_str());
  // SwitchID is appended after the value list. For example, a record with ModifyNum 4 writes
  // ModifyNum 5 to that switch.
  writeSwitch = win::FormatW(u"%s WHERE SwitchID=%d", writeSwitch.c_str(), info.SwitchID);
  // Matches only while the stored ModifyNum still equals the record's. For example, a record with
  // ModifyNum 4 sets 5 WHERE ModifyNum=4, so a row that has already moved to 5 is not matched.
  std::u16string writeCustomer = win::FormatW(
      u"UPDATE VXSwitchCustomer SET                            SwitchCustomerNumber=%d, "
      u"CustID=%d, ModifyNum=%d                            WHERE ModifyNum=%d AND SwitchID=%d",
      info.SwitchCustomerNumber, info.CustID, info.ModifyNum + 1, info.ModifyNum, info.SwitchID);
  if (info.SwitchCustomerID != 0)
    writeCustomer = win::FormatW(u"%s AND SwitchCustomerID=%d", writeCustomer.c_str(), info.SwitchCustomerID);
  // Only the last statement runs without VXDB_EXEC_NO_COMMIT, so the commit comes with it. A
  // failure before it stops the run before any commit is issued.
  return RunAll(connection, statement,
                {{&configState, VXDB_EXEC_NO_COMMIT},
                 {&writeSwitch, VXDB_EXEC_NO_COMMIT},
                 {&writeCustomer, 0}});
}

int SetSwitchInfo(void** connection, const SwitchInfo* info) {
  if (!info) return NullParm(u"SwitchInfo");
  // A zero SwitchID is answered before any connection is made, because the write addresses its row
  // by SwitchID.
  if (info->SwitchID == 0) return VXDB_ERR_ROW_CHANGED;
  SwitchTexts texts;
  // Texts are checked and quoted before the session opens, so a bad record costs no connection.
  if (int rc = ReadTexts(*info, texts)) return rc;
  TableSession session(connection);
  if (int rc = session.Open()) return rc;
  return session.Finish(WriteSwitch(session.connection(), session.statement(), *info, texts));
}

int GetSwitchInfo(void** connection, SwitchInfo* info) {
  if (!info) return NullParm(u"SwitchInfo");
  // The lock is taken before the session exists, so it is held across open, read and clean-up and
  // is released only after the session is gone.
  ModuleGuard guard(ModuleLock());
  TableSession session(connection);
  if (int rc = session.Open()) return rc;
  // The read fills *info in place. Its text fields are written only when the fetch succeeds.
  return session.Finish(ReadSwitch(session.connection(), session.statement(), *info));
}

// The change: the old record names the rows (ModifyNum always, SwitchName,
// SwitchID and SwitchCustomerID when given), the new one the values.
int ModifySwitch(SQLHDBC connection, SQLHSTMT statement, const SwitchInfo& old,
                 const SwitchInfo& values, const SwitchTexts& oldTexts, const SwitchTexts& texts) {
  std::int32_t typeId = 0;
  // The new values name the type. An unknown pair answers VXDB_ERR_FETCH before any update runs.
  if (int rc = LookUpType(connection, statement, values, VXDB_ERR_FETCH, &typeId)) return rc;
  std::u16string changeSwitch = win::FormatW(
      u"UPDATE VXSwitch SET SwitchName='%s', SwitchTypeID=%d, ModifyNum=%d, SwitchRelease='%s', "
      u"SwitchSerialNum='%s', SwitchDescription='%s'",
      texts.name.c_str(), typeId, old.ModifyNum + 1, texts.release.c_str(), texts.serial.c_str(),
      texts.description.c_str());
  // Guards on the old ModifyNum and writes old plus one. For example, old 4 with SwitchID 9 and an
  // empty name gives "... ModifyNum=5 ... WHERE ModifyNum=4 AND VXSwitch.SwitchID=9".
  changeSwitch = win::FormatW(u"%s WHERE ModifyNum=%d", changeSwitch.c_str(), old.ModifyNum);
  // oldTexts.name is already quote-doubled by ReadTexts, so it goes into the literal as it is.
  if (!oldTexts.name.empty()) changeSwitch += u" AND SwitchName='" + oldTexts.name + u"'";
  if (old.SwitchID != 0)
    changeSwitch = win::FormatW(u"%s AND VXSwitch.SwitchID=%d", changeSwitch.c_str(), old.SwitchID);
  // The customer row takes the same ModifyNum guard and increment as the switch row.
  std::u16string changeCustomer = win::FormatW(
      u"UPDATE VXSwitchCustomer SET SwitchCustomerNumber=%d,                            CustID=%d, "
      u"ModifyNum=%d WHERE ModifyNum=%d",
      values.SwitchCustomerNumber, values.CustID, old.ModifyNum + 1, old.ModifyNum);
  if (old.SwitchID != 0)
    changeCustomer = win::FormatW(u"%s AND SwitchID=%d", changeCustomer.c_str(), old.SwitchID);
  // The old record names the customer row: its id, when it gives one.
  if (old.SwitchCustomerID != 0)
    changeCustomer = win::FormatW(u"%s AND SwitchCustomerID=%d", changeCustomer.c_str(), old.SwitchCustomerID);
  // The customer update carries the commit, so a failure in the switch update stops the run before
  // any commit.
  return RunAll(connection, statement, {{&changeSwitch, VXDB_EXEC_NO_COMMIT}, {&changeCustomer, 0}});
}

}  // namespace
}  // namespace tabulor

using namespace tabulor;

// The ODBC variants reject a null connection slot and then work on the caller's connection. The
// plain variants pass nullptr, so the session opens a connection of its own.
SV_API int CDECL_CALL VXdb_ODBCGetSwitchInfo(void** connection, SwitchInfo* info) {
  return Guarded(u"VXdb_ODBCGetSwitchInfo", [&] {
    if (!connection) return NullParm(u"connection");
    return GetSwitchInfo(connection, info);
  });
}

SV_API int CDECL_CALL VXdb_GetSwitchInfo(SwitchInfo* info) {
  return Guarded(u"VXdb_GetSwitchInfo", [&] { return GetSwitchInfo(nullptr, info); });
}

SV_API int CDECL_CALL VXdb_ODBCSetSwitchInfo(void** connection, const SwitchInfo* info) {
  return Guarded(u"VXdb_ODBCSetSwitchInfo", [&] {
    if (!connection) return NullParm(u"connection");
    return SetSwitchInfo(connection, info);
  });
}

SV_API int CDECL_CALL VXdb_SetSwitchInfo(const SwitchInfo* info) {
  return Guarded(u"VXdb_SetSwitchInfo", [&] { return SetSwitchInfo(nullptr, info); });
}

// old is checked before values, so when both are null the message names the old record. The texts
// of both records are checked before connecting.
SV_API int CDECL_CALL VXdb_ModifySwitchInfo(const SwitchInfo* old, const SwitchInfo* values) {
  return Guarded(u"VXdb_ModifySwitchInfo", [&] {
    if (!old) return NullParm(u"old SwitchInfo");
    if (!values) return NullParm(u"SwitchInfo");
    SwitchTexts oldTexts, texts;
    if (int rc = ReadTexts(*old, oldTexts)) return rc;
    if (int rc = ReadTexts(*values, texts)) return rc;
    // A connection of its own; this export takes no caller connection.
    TableSession session;
    if (int rc = session.Open()) return rc;
    return session.Finish(
        ModifySwitch(session.connection(), session.statement(), *old, *values, oldTexts, texts));
  });
}
