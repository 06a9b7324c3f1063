// The product's SQL access library (qmldpsql.dll): a connection opened as a
// stored login, and table-level search, insert, modify and delete on it.
//
//   CQMSQL sql(nullptr);
//   if (sql.Init(u"vorn", u"security", true) != 0) ...;      // the stored login "security"
//   CQMSQLStmt stmt(&sql, true, nullptr);
//   CQMSQLStmt::CAttrList names;  names.Pushback(u"KeyID");  names.Pushback(u"KeyValue");
//   CQMSQLStmt::CAttrValueList latest;  latest.Pushback(u"Type", u"Latest");
//   CQMSQLResult result;
//   int rc = stmt.Search(u"QMMasterKey", names, u"Type = ?", result, nullptr, &latest);
//   // 0: rows (the first is current), QMSQL_NO_MORE_ROWS: none, else a failure
//
// What it promises:
//   - Init reads the login's user name and password from the stored logins
//     through the database access library, bound by name at run time
//     ("tabulor.dll", VXdb_GetLogin), and connects to the data source with
//     them. The password is held only for the connect and then wiped.
//   - Every value goes to the database as a bound parameter: the values of
//     Insert, Modify and Delete, and those of a Search filter, whose text
//     holds one ? marker for each (in order). No value is ever written into
//     statement text. Table and column names are plain identifiers
//     (optionally owner.name); anything else is refused unrun.
//   - Each call answers 0, QMSQL_NO_MORE_ROWS (54754: no row found, none
//     changed, or the end of a result), or one of the failure codes below.
//   - A failure's line in the log object (when there is one) and its error
//     object name the operation, the table, SQLSTATE and the engine's code,
//     never a value.
//
// Test-only fault hooks (win/fault.h): "QMSQLInit", and "QMSQLSearch:<table>",
// "QMSQLInsert:<table>", "QMSQLModify:<table>", "QMSQLDelete:<table>" with the
// table as the caller names it; each makes that call fail with
// QMSQL_ERR_DATABASE before it reaches the database.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sv_export.h"

inline constexpr int QMSQL_OK = 0;
inline constexpr int QMSQL_ERR_NOT_CONNECTED = 54750;  // Init has not succeeded (or the connection is closed)
inline constexpr int QMSQL_ERR_LOGIN = 54751;          // the stored login cannot be read, or the connect failed
inline constexpr int QMSQL_ERR_ARGUMENT = 54752;       // a missing argument, a bad name, markers and values that differ
inline constexpr int QMSQL_ERR_DATABASE = 54753;       // the database refused the statement
inline constexpr int QMSQL_NO_MORE_ROWS = 54754;       // no row found or changed; past the last row

// The fault hook names (followed by ":<table>" except for Init).
inline constexpr char kQmsqlInitFault[] = "QMSQLInit";
inline constexpr char kQmsqlSearchFault[] = "QMSQLSearch";
inline constexpr char kQmsqlInsertFault[] = "QMSQLInsert";
inline constexpr char kQmsqlModifyFault[] = "QMSQLModify";
inline constexpr char kQmsqlDeleteFault[] = "QMSQLDelete";

// The caller's log: one line a failure.
class SV_CLASS_API CQMSQLLog {
 public:
  virtual ~CQMSQLLog();
  virtual void Write(const std::u16string& line) = 0;
};

// What the last failure left: its code, SQLSTATE, the engine's native code
// and a line naming the operation and table (never a value).
class SV_CLASS_API CQMSQLError {
 public:
  void Clear();
  int code = QMSQL_OK;
  std::string sqlState;
  long nativeError = 0;
  std::u16string text;
};

class SV_CLASS_API CQMSQL {
 public:
  explicit CQMSQL(CQMSQLLog* log = nullptr);
  virtual ~CQMSQL();
  CQMSQL(const CQMSQL&) = delete;
  CQMSQL& operator=(const CQMSQL&) = delete;

  // Connects to `dataSource` as the stored login `logicalUser`. autoCommit
  // true commits each statement as it runs; false keeps them in one
  // transaction until Commit or Rollback. 0, QMSQL_ERR_LOGIN or
  // QMSQL_ERR_ARGUMENT; opening an open connection closes it first.
  int Init(const char16_t* dataSource, const char16_t* logicalUser, bool autoCommit);
  void Close();
  bool IsOpen() const;

  // A transaction over the next statements (on an autocommit connection
  // too): 0 or a failure code. Closing the connection rolls an open one back.
  int BeginTransaction();
  int Commit();
  int Rollback();
  bool InTransaction() const;

  // The ODBC connection handle, for the statements.
  void* Handle() const;
  CQMSQLLog* Log() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The rows of a Search: every row is read at once; the current row starts
// at the first.
class SV_CLASS_API CQMSQLResult {
 public:
  CQMSQLResult();
  ~CQMSQLResult();
  CQMSQLResult(const CQMSQLResult&) = delete;
  CQMSQLResult& operator=(const CQMSQLResult&) = delete;

  // The bytes of a column of the current row, by its place in the
  // attribute list (0 first): integer columns as their 32-bit value (4 bytes,
  // the host's order), binary columns as stored, others as UTF-16 text
  // without a terminator. nullptr (length 0) for NULL, a bad index or no
  // current row.
  const unsigned char* GetRawData(int column, std::uint32_t* length) const;
  // To the next row: 0, or QMSQL_NO_MORE_ROWS after the last.
  int NextRow();
  int RowCount() const;

 private:
  friend class CQMSQLStmt;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class SV_CLASS_API CQMSQLStmt {
 public:
  // The columns a Search selects.
  class SV_CLASS_API CAttrList {
   public:
    void Pushback(const char16_t* name);
    // A null-terminated array of names.
    void Populate(const char16_t* const* names);
    const std::vector<std::u16string>& Names() const { return names_; }

   private:
    std::vector<std::u16string> names_;
  };

  // Named values: the values of a row, the keys that pick rows, or the
  // values of a filter's markers (there the names only document them).
  class SV_CLASS_API CAttrValueList {
   public:
    enum class Kind { Integer, Text, Bytes };
    struct Value {
      std::u16string name;
      Kind kind = Kind::Integer;
      std::int32_t integer = 0;
      std::u16string text;
      std::vector<unsigned char> bytes;
    };
    CAttrValueList() = default;
    ~CAttrValueList();  // wipes the values (they may be secrets)
    CAttrValueList(const CAttrValueList&) = delete;
    CAttrValueList& operator=(const CAttrValueList&) = delete;

    void Pushback(const char16_t* name, std::int32_t value);
    void Pushback(const char16_t* name, const char16_t* text);
    void Pushback(const char16_t* name, const unsigned char* bytes, std::uint32_t length);
    const std::vector<Value>& Values() const { return values_; }

   private:
    std::vector<Value> values_;
  };

  // reportErrors: failure lines go to the connection's log object; `error`:
  // the error object a call uses when it is given none.
  CQMSQLStmt(CQMSQL* connection, bool reportErrors = true, CQMSQLError* error = nullptr);
  ~CQMSQLStmt();
  CQMSQLStmt(const CQMSQLStmt&) = delete;
  CQMSQLStmt& operator=(const CQMSQLStmt&) = delete;

  // SELECT the attributes FROM table [WHERE filter], the filter's markers
  // bound to `filterValues`: 0 with the rows in `result`, QMSQL_NO_MORE_ROWS
  // when there is none, or a failure.
  int Search(const char16_t* table, const CAttrList& attributes, const char16_t* filter, CQMSQLResult& result,
             CQMSQLError* error = nullptr, const CAttrValueList* filterValues = nullptr);
  // INSERT INTO table (names) VALUES (values): 0 or a failure.
  int Insert(const char16_t* table, const CAttrValueList& values, CQMSQLError* error = nullptr);
  // UPDATE table SET values WHERE every key equals its value: 0 with the
  // rows changed in `count`, QMSQL_NO_MORE_ROWS when no row matched (count
  // 0), or a failure. At least one key.
  int Modify(const char16_t* table, const CAttrValueList& keys, const CAttrValueList& values, int* count,
             CQMSQLError* error = nullptr);
  // DELETE FROM table WHERE every key equals its value: as Modify.
  int Delete(const char16_t* table, const CAttrValueList& keys, int* count, CQMSQLError* error = nullptr);

 private:
  struct Call;
  int Fail(Call& call, int code, const std::string& sqlState, long nativeError);
  CQMSQL* connection_;
  bool reportErrors_;
  CQMSQLError* error_;
};

// Test only: called before each Insert, Modify and Delete runs, with the
// operation ("Insert", "Modify", "Delete") and the table; null removes it.
// Lets a test change a row between a read and a guarded write, as a
// concurrent writer would.
using QMSQLWriteHook = void (*)(const char* operation, const char16_t* table, void* context);
SV_API void QMSQLSetWriteHook(QMSQLWriteHook hook, void* context);
