// Arrays of parameters (SQL_ATTR_PARAMSET_SIZE > 1), as fast bulk inserts
// bind them: by column or in rows, moved by a bind offset or not. Every row
// is a row: each row's values go in, and a length that is none in any row
// is refused before anything runs, as for one row.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::Diag;
using sqlany_test::OdbcSession;

constexpr std::size_t kRows = 3;
constexpr SQLLEN kNoLength = -7;  // none of the lengths there are
constexpr SQLLEN kNameCapacity = 21;
constexpr SQLULEN kUntouched = 4711;
constexpr SQLUSMALLINT kStatusUntouched = 0x7777;

// How the application lays its rows out.
enum class Layout {
  kColumns,       // an array per parameter
  kColumnsMoved,  // the same, bound at other arrays that the offset moves from
  kRows,          // a structure per row
  kRowsRelative,  // a structure per row, bound at offsets from 16 and moved to the rows by the offset
};

// The values and lengths of one row's two parameters.
struct RowValues {
  SQLINTEGER id;
  SQLLEN idLength;
  char name[kNameCapacity];
  SQLLEN nameLength;
};

// The arrays of kColumns, and twice for kColumnsMoved: the ones bound hold
// values that would fail (a length that is none), the ones the offset
// moves to hold the rows.
struct Columns {
  SQLINTEGER id[kRows];
  SQLLEN idLength[kRows];
  char name[kRows][kNameCapacity];
  SQLLEN nameLength[kRows];
};
struct MovedColumns {
  Columns bound;
  Columns moved;
};

// One row of kRows and kRowsRelative.
struct Row {
  SQLLEN idLength;
  SQLINTEGER id;
  SQLLEN nameLength;
  char name[kNameCapacity];
};

void Put(Columns& c, std::size_t i, const RowValues& v) {
  c.id[i] = v.id;
  c.idLength[i] = v.idLength;
  std::memcpy(c.name[i], v.name, kNameCapacity);
  c.nameLength[i] = v.nameLength;
}

// The parameters' rows in one layout, and the addresses and attributes
// that bind them.
class ParameterArray {
 public:
  ParameterArray(Layout layout, const std::array<RowValues, kRows>& rows) : layout_(layout) {
    std::memset(&columns_, 0, sizeof columns_);
    std::memset(rows_, 0, sizeof rows_);
    for (std::size_t i = 0; i < kRows; ++i) {
      RowValues decoy{static_cast<SQLINTEGER>(90 + i), kNoLength, "decoy", kNoLength};
      Put(columns_.bound, i, layout == Layout::kColumnsMoved ? decoy : rows[i]);
      Put(columns_.moved, i, rows[i]);
      rows_[i] = Row{rows[i].idLength, rows[i].id, rows[i].nameLength, {}};
      std::memcpy(rows_[i].name, rows[i].name, kNameCapacity);
    }
    if (layout == Layout::kColumnsMoved) offset_ = offsetof(MovedColumns, moved);
    if (layout == Layout::kRowsRelative) offset_ = reinterpret_cast<std::uintptr_t>(rows_) - kRelativeBase;
  }
  ParameterArray(const ParameterArray&) = delete;
  ParameterArray& operator=(const ParameterArray&) = delete;

  SQLRETURN SetAttributes(SQLHSTMT stmt, SQLUSMALLINT* operations) {
    SQLULEN rowSize = ByColumn() ? SQL_PARAM_BIND_BY_COLUMN : sizeof(Row);
    SQLRETURN rc = SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(rowSize), 0);
    if (SQL_SUCCEEDED(rc)) rc = SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
    if (SQL_SUCCEEDED(rc) && offset_) rc = SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset_, 0);
    if (SQL_SUCCEEDED(rc)) rc = SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    if (SQL_SUCCEEDED(rc)) rc = SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
    if (SQL_SUCCEEDED(rc) && operations) rc = SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0);
    return rc;
  }

  // The id as parameter 1, the name as parameter 2 and, where asked, again
  // as parameter 3.
  SQLRETURN Bind(SQLHSTMT stmt, bool nameTwice) {
    Columns& c = layout_ == Layout::kColumns ? columns_.moved : columns_.bound;
    auto* idLength = static_cast<SQLLEN*>(Bound(c.idLength, offsetof(Row, idLength)));
    SQLRETURN rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                    Bound(c.id, offsetof(Row, id)), sizeof(SQLINTEGER), idLength);
    auto* nameLength = static_cast<SQLLEN*>(Bound(c.nameLength, offsetof(Row, nameLength)));
    for (SQLUSMALLINT number = 2; number <= (nameTwice ? 3 : 2) && SQL_SUCCEEDED(rc); ++number)
      rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kNameCapacity - 1, 0,
                            Bound(c.name, offsetof(Row, name)), kNameCapacity, nameLength);
    return rc;
  }

  // Where a row's id is.
  void* IdOfRow(std::size_t i) {
    return ByColumn() ? static_cast<void*>(&columns_.moved.id[i]) : static_cast<void*>(&rows_[i].id);
  }

  SQLULEN processed = kUntouched;
  std::array<SQLUSMALLINT, kRows> status{kStatusUntouched, kStatusUntouched, kStatusUntouched};

 private:
  static constexpr std::uintptr_t kRelativeBase = 16;
  bool ByColumn() const { return layout_ == Layout::kColumns || layout_ == Layout::kColumnsMoved; }

  // A field's address as bound: its column's array, the first row's field,
  // or, as a bulk inserter binds, its place in a row counted from 16, which
  // the bind offset makes an address.
  void* Bound(void* column, std::size_t inRow) {
    if (ByColumn()) return column;
    std::uintptr_t first = layout_ == Layout::kRows ? reinterpret_cast<std::uintptr_t>(rows_) : kRelativeBase;
    return reinterpret_cast<void*>(first + inRow);
  }

  Layout layout_;
  MovedColumns columns_;
  Row rows_[kRows];
  SQLULEN offset_ = 0;
};

constexpr const char* kInsert = "INSERT INTO vorn.FastT (id, name) VALUES (?, ?)";
// Its third marker's type the statement does not fix: the driver casts it
// and runs the statement again.
constexpr const char* kInsertNamed = "INSERT INTO vorn.FastT (id, name) SELECT ?, ? WHERE ? IS NOT NULL";

constexpr std::size_t kNone = kRows;

struct ArrayCase {
  const char* what;
  Layout layout;
  const char* sql = kInsert;
  std::size_t badRow = kNone;      // its name's length is none
  std::size_t nullRow = kNone;     // its name is NULL
  std::size_t ignoredRow = kNone;  // SQL_PARAM_IGNORE, its name's length none
  bool idsAtExecution = false;     // each row's id given by SQLPutData, with SQL_NTS
  const char* rows = "1:n1 2:n2 3:n3";  // the table afterwards, "" for none
  int native = 0;                       // 0: it succeeds
};

// clang-format off
const ArrayCase kCases[] = {
    {.what = "by column", .layout = Layout::kColumns},
    {.what = "by column, moved by the offset", .layout = Layout::kColumnsMoved},
    {.what = "in rows", .layout = Layout::kRows},
    {.what = "in rows bound at offsets from 16", .layout = Layout::kRowsRelative},
    {.what = "a length that is none in the third row, by column", .layout = Layout::kColumns, .badRow = 2,
     .rows = "", .native = -155},
    {.what = "a length that is none in the third row, moved", .layout = Layout::kColumnsMoved, .badRow = 2,
     .rows = "", .native = -155},
    {.what = "a length that is none in the third row, in rows", .layout = Layout::kRowsRelative, .badRow = 2,
     .rows = "", .native = -155},
    {.what = "an ignored row's length is not read", .layout = Layout::kColumnsMoved, .ignoredRow = 1,
     .rows = "1:n1 3:n3"},
    {.what = "a NULL in the second row", .layout = Layout::kRowsRelative, .nullRow = 1, .rows = "1:n1 2:NULL 3:n3"},
    {.what = "a marker of no type, by column", .layout = Layout::kColumnsMoved, .sql = kInsertNamed, .nullRow = 1,
     .rows = "1:n1 3:n3"},
    {.what = "a marker of no type, in rows", .layout = Layout::kRowsRelative, .sql = kInsertNamed, .nullRow = 0,
     .rows = "2:n2 3:n3"},
    {.what = "data at execution of a fixed size, moved", .layout = Layout::kColumnsMoved, .idsAtExecution = true},
    {.what = "data at execution of a fixed size, in rows", .layout = Layout::kRowsRelative, .idsAtExecution = true},
};
// clang-format on

std::array<RowValues, kRows> RowsOf(const ArrayCase& c) {
  std::array<RowValues, kRows> rows{};
  for (std::size_t i = 0; i < kRows; ++i) {
    rows[i].id = static_cast<SQLINTEGER>(i + 1);
    rows[i].idLength = c.idsAtExecution ? SQL_DATA_AT_EXEC : 0;
    std::snprintf(rows[i].name, kNameCapacity, "n%zu", i + 1);
    rows[i].nameLength = i == c.badRow || i == c.ignoredRow ? kNoLength : i == c.nullRow ? SQL_NULL_DATA : SQL_NTS;
  }
  return rows;
}

// The rest of an execution that asks for data: each row's id, the row
// the one that SQL_ATTR_PARAMS_PROCESSED_PTR counts to, as ODBC says.
SQLRETURN GiveData(SQLHSTMT stmt, SQLRETURN rc, ParameterArray& array) {
  while (rc == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    rc = SQLParamData(stmt, &token);
    if (rc != SQL_NEED_DATA) break;
    if (array.processed < 1 || array.processed > kRows) {
      ADD_FAILURE() << "data asked for in row " << array.processed;
      return SQL_ERROR;
    }
    SQLRETURN put = SQLPutData(stmt, array.IdOfRow(array.processed - 1), SQL_NTS);
    if (!SQL_SUCCEEDED(put)) return put;
  }
  return rc;
}

struct Outcome {
  SQLRETURN rc;
  Diag diag;
};

class ParameterArrays : public ::testing::TestWithParam<long> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(session.Connect(db.ConnectString()))) << session.Last().message;
    ASSERT_TRUE(session.Ok("CREATE TABLE vorn.FastT (id integer PRIMARY KEY, name varchar(20))"));
  }

  bool Odbc2() const { return GetParam() == SQL_OV_ODBC2; }

  // Prepared, as a bulk inserter runs it, or directly.
  Outcome Run(const ArrayCase& c, bool prepared, ParameterArray& array) {
    std::array<SQLUSMALLINT, kRows> operations{SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED};
    if (c.ignoredRow != kNone) operations[c.ignoredRow] = SQL_PARAM_IGNORE;
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, session.Dbc(), &stmt);
    std::vector<SQLCHAR> sql(c.sql, c.sql + std::strlen(c.sql) + 1);
    SQLRETURN rc = prepared ? SQLPrepare(stmt, sql.data(), SQL_NTS) : SQL_SUCCESS;
    if (SQL_SUCCEEDED(rc)) rc = array.Bind(stmt, c.sql == kInsertNamed);
    if (SQL_SUCCEEDED(rc)) rc = array.SetAttributes(stmt, c.ignoredRow != kNone ? operations.data() : nullptr);
    if (SQL_SUCCEEDED(rc)) rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, sql.data(), SQL_NTS);
    rc = GiveData(stmt, rc, array);
    Outcome o{rc, rc == SQL_ERROR ? OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt) : Diag{}};
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return o;
  }

  std::string Rows() {
    return db.Text("SELECT coalesce(string_agg(id || ':' || coalesce(name, 'NULL'), ' ' ORDER BY id), '') "
                   "FROM vorn.FastT");
  }

  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  OdbcSession session{GetParam()};
};

TEST_P(ParameterArrays, EveryRowGoesInOrTheWholeArrayIsRefused) {
  for (const auto& c : kCases) {
    for (bool prepared : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (prepared ? ", prepared" : ", direct"));
      db.Exec("TRUNCATE vorn.FastT");
      ParameterArray array(c.layout, RowsOf(c));
      Outcome o = Run(c, prepared, array);
      EXPECT_EQ(Rows(), c.rows);
      if (c.native != 0) {
        EXPECT_EQ(o.rc, SQL_ERROR);
        EXPECT_EQ(o.diag.native, c.native) << o.diag.sqlstate << " " << o.diag.message;
        EXPECT_EQ(o.diag.sqlstate, Odbc2() ? "S1090" : "HY090") << o.diag.message;
        EXPECT_EQ(array.processed, kUntouched) << "nothing ran";
        for (SQLUSMALLINT s : array.status) EXPECT_EQ(s, kStatusUntouched) << "nothing ran";
        continue;
      }
      EXPECT_TRUE(SQL_SUCCEEDED(o.rc)) << o.diag.sqlstate << " " << o.diag.native << " " << o.diag.message;
      EXPECT_EQ(array.processed, kRows - (c.ignoredRow != kNone ? 1 : 0)) << "the rows processed";
      for (std::size_t i = 0; i < kRows; ++i) {
        SQLUSMALLINT expected = i == c.ignoredRow ? SQL_PARAM_UNUSED : SQL_PARAM_SUCCESS;
        EXPECT_EQ(array.status[i], expected) << "row " << i + 1;
      }
    }
  }
  EXPECT_EQ(session.Value("SELECT 1"), "1") << "the connection goes on";
}

INSTANTIATE_TEST_SUITE_P(OdbcVersions, ParameterArrays, ::testing::Values(SQL_OV_ODBC3, SQL_OV_ODBC2),
                         [](const auto& info) { return info.param == SQL_OV_ODBC3 ? "Odbc3" : "Odbc2"; });

}  // namespace
