// Bulk load of a table from a delimited text file, by the kind of database
// behind the product data source: on the SQL Anywhere family (type 0)
// through the engine's LOAD TABLE on a connection the library keeps in
// BulkHandleTable; on other databases (type 1) through the product's
// bulk-copy library vavivid, loaded by name on first use. All three
// exports hold the module lock for their whole work; type 0 reports
// through the error handler without events.
#include "bulk_load.h"

#include <array>
#include <optional>
#include <string>

#include "boundary.h"
#include "message_texts.h"
#include "module.h"
#include "odbc_api.h"
#include "reporting.h"
#include "statements.h"
#include "tabulor.h"
#include "vavivid.h"
#include "win/format.h"
#include "win/loader.h"
#include "win/text.h"

namespace tabulor {
namespace {

constexpr char16_t kSourceFile[] = u"bulk_load.cpp";

// ------------------------------------------------------------ BulkHandleTable

// 50 slots; a type-0 handle is a slot's index.
struct BulkSlot {
  bool inUse = false;
  SQLHDBC connection = SQL_NULL_HDBC;
};
constexpr int kBulkSlots = 50;

std::array<BulkSlot, kBulkSlots>& BulkHandleTable() {
  static auto* table = new std::array<BulkSlot, kBulkSlots>;  // outlives every static
  return *table;
}

// The lowest free index, marked in use; nullopt when all are taken.
std::optional<int> TakeSlot() {
  for (int i = 0; i < kBulkSlots; ++i) {
    if (BulkHandleTable()[i].inUse) continue;
    BulkHandleTable()[i].inUse = true;
    return i;
  }
  return std::nullopt;
}

void SetSlot(int index, SQLHDBC connection) { BulkHandleTable()[index].connection = connection; }

// The connection of an index in use; null for any other index (negative
// ones included, which never reach the table).
SQLHDBC LookUpSlot(int index) {
  if (index < 0 || index >= kBulkSlots || !BulkHandleTable()[index].inUse) return SQL_NULL_HDBC;
  return BulkHandleTable()[index].connection;
}

void FreeSlot(int index) { BulkHandleTable()[index] = BulkSlot{}; }

// ------------------------------------------------------------ the bulk-copy library

struct BulkCopyLibrary {
  win::HMODULE loaded = nullptr;
  win::HMODULE module = nullptr;
  DBL_BulkCopyInit_t init = nullptr;
  DBL_BulkCopy_t copy = nullptr;
  DBL_BulkCopyCleanup_t cleanup = nullptr;
};

BulkCopyLibrary& Library() {
  static auto* library = new BulkCopyLibrary;
  return *library;
}

template <class Entry>
bool FindEntry(win::HMODULE module, const char* name, Entry* entry) {
  if (!*entry) *entry = reinterpret_cast<Entry>(win::GetProcAddress(module, name));
  return *entry != nullptr;
}

// Loads what is still missing of the library; what was found is kept.
int LoadBulkCopyLibrary() {
  BulkCopyLibrary& l = Library();
  struct Step {
    bool found;
    MessageId text;
    int code;
  };
  if (!l.loaded) l.loaded = win::LoadLibraryA("VAVIVID.DLL");
  if (!l.loaded) {
    DebugPrint(LoadText(kMsgLoadBulkCopy));
    return VXDB_ERR_BCP_LOAD;
  }
  if (!l.module) l.module = win::GetModuleHandleA("vavivid.dll");
  if (!l.module) {
    DebugPrint(LoadText(kMsgBulkCopyHandle));
    return VXDB_ERR_BCP_MODULE;
  }
  const Step steps[] = {
      {FindEntry(l.module, "DBL_BulkCopyInit", &l.init), kMsgBulkCopyInit, VXDB_ERR_BCP_INIT_ENTRY},
      {FindEntry(l.module, "DBL_BulkCopy", &l.copy), kMsgBulkCopy, VXDB_ERR_BCP_COPY_ENTRY},
      {FindEntry(l.module, "DBL_BulkCopyCleanup", &l.cleanup), kMsgBulkCopyCleanup,
       VXDB_ERR_BCP_CLEANUP_ENTRY},
  };
  for (const Step& step : steps) {
    if (step.found) continue;
    DebugPrint(LoadText(step.text));
    return step.code;
  }
  return 0;
}

// 8-bit text for the library; false when a character has no 8-bit form.
bool Narrow(const char16_t* text, std::string& narrow) {
  auto converted = win::ToNarrow(text);
  if (!converted) return false;
  narrow = std::move(*converted);
  return true;
}

int InitBulkCopy(const char16_t* dataSource, const char16_t* userName, const char16_t* password,
                 int* handle) {
  if (int rc = LoadBulkCopyLibrary()) return rc;
  constexpr std::uint32_t kServerNameBytes = 128;
  char16_t serverName[kServerNameBytes / sizeof(char16_t) + 1] = {};
  if (int rc = GetServerName(dataSource, u"ServerName", serverName, kServerNameBytes)) return rc;
  std::string server, user, secret;
  bool converted = Narrow(serverName, server) && Narrow(userName, user) && Narrow(password, secret);
  int rc = converted ? Library().init(server.c_str(), user.c_str(), secret.c_str(), handle)
                     : VXDB_ERR_BAD_ARGUMENT;
  std::fill(secret.begin(), secret.end(), '\0');
  return rc;
}

int BulkCopy(int handle, const char16_t* table, const char16_t* dataFile, int count, int option,
             const char16_t* delimiter, int* rows) {
  std::string narrowTable, file, narrowDelimiter;
  if (!Narrow(table, narrowTable) || !Narrow(dataFile, file) || !Narrow(delimiter, narrowDelimiter))
    return VXDB_ERR_BAD_ARGUMENT;
  if (!Library().copy) return VXDB_ERR_BCP_NO_COPY;
  return Library().copy(handle, narrowTable.c_str(), file.c_str(), count, option,
                        narrowDelimiter.c_str(), rows);
}

// ------------------------------------------------------------ table names

bool PlainPart(std::u16string_view part) {
  auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
  auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  if (part.empty() || part.size() > 128 || !letter(part[0])) return false;
  for (char16_t c : part)
    if (!letter(c) && !digit(c) && c != u'$' && c != u'#') return false;
  return true;
}

// Whether a table name is plain: "name" or "owner.name", each part a
// letter or "_" followed by letters, digits, "_", "$" or "#", at most 128
// characters. Only such a name is written into a statement.
bool IsPlainTableName(const char16_t* name) {
  std::u16string_view text(name);
  std::size_t dot = text.find(u'.');
  if (dot == std::u16string_view::npos) return PlainPart(text);
  return PlainPart(text.substr(0, dot)) && PlainPart(text.substr(dot + 1));
}

// ------------------------------------------------------------ type 0

void ErrHandler(SQLRETURN rc, SQLHDBC connection, SQLHSTMT statement, int line) {
  VXdb_ErrHandler(rc, SharedEnvironment(), connection, statement, line, 0);
}

int OpenLoad(const char16_t* dataSource, const char16_t* userName, const char16_t* password,
             int* handle) {
  SecretScope secret({password});
  SQLHDBC connection = SQL_NULL_HDBC;
  SQLRETURN rc = Odbc().AllocHandle(SQL_HANDLE_DBC, SharedEnvironment(), &connection);
  if (!Succeeded(rc)) {
    ErrHandler(rc, SQL_NULL_HDBC, SQL_NULL_HSTMT, __LINE__);
    return VXDB_ERR_CONN_ALLOC;
  }
  TraceOff(connection);
  rc = Odbc().Connect(connection, Sql(dataSource), SQL_NTS, Sql(userName), SQL_NTS, Sql(password),
                      SQL_NTS);
  if (rc != SQL_SUCCESS) {
    ErrHandler(rc, connection, SQL_NULL_HSTMT, __LINE__);
    std::u16string text = std::u16string(dataSource) + u", User: " + userName;
    PrintOut(u"Unable to logon as user id fo %s\n", text.c_str());
    DebugPrint(u"ds: %s, user: %s\n", dataSource, userName);
    if (rc != SQL_SUCCESS_WITH_INFO) {
      CleanUpConnection(&connection, nullptr, 0);
      return VXDB_ERR_LOGON;
    }
  }
  std::optional<int> slot = TakeSlot();
  if (!slot) {
    CleanUpConnection(&connection, nullptr, 0);
    return VXDB_ERR_BULK_HANDLES_FULL;
  }
  SetSlot(*slot, connection);
  *handle = *slot;
  return 0;
}

// The statement of one load, dropped at the end whatever happens.
struct LoadStatement {
  SQLHSTMT handle = SQL_NULL_HSTMT;
  ~LoadStatement() {
    if (handle) Odbc().FreeHandle(SQL_HANDLE_STMT, handle);
  }
};

int CountRows(SQLHDBC connection, SQLHSTMT statement, const char16_t* table, SQLINTEGER* count) {
  std::u16string sql = win::FormatW(u"select count(*) from %s", table);
  SQLRETURN rc = Odbc().ExecDirect(statement, Sql(sql.c_str()), SQL_NTS);
  if (!Succeeded(rc)) {
    ErrHandler(rc, connection, statement, __LINE__);
    DebugPrint(LoadText(kMsgExecuteFailed), sql.c_str());
    return VXDB_ERR_EXECUTE;
  }
  SQLLEN indicator = 0;
  *count = 0;
  int result = 0;
  rc = Odbc().BindCol(statement, 1, SQL_C_SLONG, count, 0, &indicator);
  if (Succeeded(rc)) rc = Odbc().Fetch(statement);
  if (!Succeeded(rc)) {
    ErrHandler(rc, connection, statement, __LINE__);
    result = VXDB_ERR_ROW_COUNT;
  }
  Odbc().FreeStmt(statement, SQL_CLOSE);
  Odbc().FreeStmt(statement, SQL_UNBIND);
  return result;
}

// The path in a SQL string literal of the engine, which reads backslash
// escapes there: every backslash and every quote doubled.
std::u16string PathLiteral(const char16_t* path) {
  std::u16string out;
  for (const char16_t* c = path; *c; ++c) {
    out += *c;
    if (*c == u'\\' || *c == u'\'') out += *c;
  }
  return out;
}

int Load(int handle, const char16_t* table, const char16_t* dataFile, const char16_t* delimiter,
         int* rows) {
  SQLHDBC connection = LookUpSlot(handle);
  if (!connection) return VXDB_ERR_BULK_NO_HANDLE;
  LoadStatement statement;
  SQLRETURN rc = Odbc().AllocHandle(SQL_HANDLE_STMT, connection, &statement.handle);
  if (!Succeeded(rc)) {
    statement.handle = SQL_NULL_HSTMT;
    ErrHandler(rc, connection, SQL_NULL_HSTMT, __LINE__);
    return VXDB_ERR_STMT_ALLOC;
  }
  bool counting = *rows != -1;
  SQLINTEGER before = 0, after = 0;
  if (counting)
    if (int code = CountRows(connection, statement.handle, table, &before)) return code;

  std::u16string sql = win::FormatW(
      u"LOAD TABLE %s FROM '%s' FORMAT 'ascii' DELIMITED BY '\\x%x' WITH CHECKPOINT ON", table,
      PathLiteral(dataFile).c_str(), static_cast<unsigned>(delimiter[0]));
  rc = Odbc().ExecDirect(statement.handle, Sql(sql.c_str()), SQL_NTS);
  if (rc != SQL_SUCCESS) {
    int code = rc;
    char16_t state[6] = {};
    std::int32_t native = 0;
    char16_t message[512] = {};
    short length = 0;
    int mapping = VXdb_GetDBErr(&code, SharedEnvironment(), connection, statement.handle, state,
                                &native, message, 512, &length, kSourceFile, __LINE__, 0);
    DebugPrint(LoadText(kMsgExecuteFailed2), sql.c_str(), message);
    if (rc != SQL_SUCCESS_WITH_INFO)
      return mapping != 0 || code == VXDB_ERR_UNMAPPED ? int{VXDB_ERR_EXECUTE} : code;
  }
  SQLLEN loaded = 0;
  rc = Odbc().RowCount(statement.handle, &loaded);
  if (!Succeeded(rc)) {
    ErrHandler(rc, connection, statement.handle, __LINE__);
    return VXDB_ERR_ROW_COUNT;
  }
  if (loaded == 0) {
    DebugPrint(LoadText(kMsgNoDataFound), sql.c_str());
    return VXDB_ERR_BULK_NO_ROWS;
  }
  if (counting) {
    if (int code = CountRows(connection, statement.handle, table, &after)) return code;
    *rows = after - before;
  }
  return 0;
}

int CloseLoad(int handle) {
  SQLHDBC connection = LookUpSlot(handle);
  if (!connection) return VXDB_ERR_BULK_NO_HANDLE;
  FreeSlot(handle);
  CleanUpConnection(&connection, nullptr, 0);
  return 0;
}

}  // namespace

void ReleaseBulkLoads() {
  for (int i = 0; i < kBulkSlots; ++i) {
    SQLHDBC connection = BulkHandleTable()[i].connection;
    if (BulkHandleTable()[i].inUse && connection) CleanUpConnection(&connection, nullptr, 0);
    FreeSlot(i);
  }
  BulkCopyLibrary& l = Library();
  if (l.loaded) win::FreeLibrary(l.loaded);
  l = BulkCopyLibrary{};
}

}  // namespace tabulor

using namespace tabulor;

SV_API int CDECL_CALL VXdb_BulkCopyInit(const char16_t* dataSource, const char16_t* userName,
                                        const char16_t* password, int* handle) {
  return Guarded(u"VXdb_BulkCopyInit", [&] {
    if (!dataSource || !userName || !password || !handle) return int{VXDB_ERR_BAD_ARGUMENT};
    ModuleGuard guard(ModuleLock());
    if (DatabaseType() == VXDB_TYPE_SQL_ANYWHERE) return OpenLoad(dataSource, userName, password, handle);
    SecretScope secret({password});
    return InitBulkCopy(dataSource, userName, password, handle);
  });
}

SV_API int CDECL_CALL VXdb_BulkCopy(int handle, const char16_t* table, const char16_t* dataFile,
                                    int count, int option, const char16_t* delimiter, int* rows) {
  return Guarded(u"VXdb_BulkCopy", [&] {
    if (handle < 0 || !table || !dataFile || !delimiter || !rows || count <= 0 || option == 0)
      return int{VXDB_ERR_BAD_ARGUMENT};
    // The table name goes into the statements as it is: only a plain name
    // may; the delimiter's first character must be one.
    if (!IsPlainTableName(table)) {
      DebugPrint(u"The table name %s is not a plain name.\n", table);
      return int{VXDB_ERR_BAD_ARGUMENT};
    }
    if (!*delimiter) {
      DebugPrint(LoadText(kMsgNullParm), u"delimiter");
      return int{VXDB_ERR_BAD_ARGUMENT};
    }
    ModuleGuard guard(ModuleLock());
    if (DatabaseType() == VXDB_TYPE_SQL_ANYWHERE) return Load(handle, table, dataFile, delimiter, rows);
    return BulkCopy(handle, table, dataFile, count, option, delimiter, rows);
  });
}

SV_API int CDECL_CALL VXdb_BulkCopyCleanup(int handle) {
  return Guarded(u"VXdb_BulkCopyCleanup", [&] {
    ModuleGuard guard(ModuleLock());
    if (DatabaseType() == VXDB_TYPE_SQL_ANYWHERE) return CloseLoad(handle);
    if (!Library().cleanup) return int{VXDB_ERR_BCP_NO_CLEANUP};
    return Library().cleanup(handle);
  });
}
