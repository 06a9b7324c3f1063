// The driver's catalog calls (SQLTables, SQLColumns, ...) as an application
// makes them: names are found without regard to case, as everywhere else in
// the engine, and come back as they were created.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::OdbcSession;

// A name argument: text, or a null pointer (no restriction).
struct Arg {
  // A default-constructed Arg, written {} in the case tables, passes a null pointer, so the
  // catalog call puts no restriction on that name.
  bool null = true;
  std::vector<SQLWCHAR> text;
  Arg() = default;
  // Converts the UTF-8 text to UTF-16 and appends a zero unit, so Ptr can go with SQL_NTS. It is
  // implicit so the case tables can list plain string literals.
  Arg(const char* value) : null(false) {  // NOLINT: a table of cases reads best with plain strings
    std::u16string wide = win::FromUtf8(value);
    text.assign(wide.begin(), wide.end());
    text.push_back(0);
  }
  // Points into this Arg's own vector, so the pointer holds only while this Arg lives and its text
  // is left unchanged.
  SQLWCHAR* Ptr() { return null ? nullptr : text.data(); }
};

using Call = std::function<SQLRETURN(SQLHSTMT, Arg&, Arg&, Arg&)>;

// The distinct values of one result column, with the call's outcome.
struct Result {
  SQLRETURN rc = SQL_ERROR;
  // A set, so the order of the catalog's rows does not matter and a name returned on several rows
  // is counted once.
  std::set<std::string> values;
  std::string diagnostic;  // of a call that failed
};

// Allocates a statement, runs the call on it and collects the non-null values of resultColumn
// (1-based) from every row as UTF-8. The name arguments are taken by value, so the pointers handed
// to the call point into copies that live until it returns.
Result CallCatalog(SQLHDBC dbc, const Call& call, Arg schema, Arg object, Arg column, SQLUSMALLINT resultColumn,
           bool metadataId = false) {
  Result result;
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  // With SQL_ATTR_METADATA_ID true, ODBC treats the string arguments of catalog functions as
  // identifiers rather than search patterns.
  if (metadataId)
    SQLSetStmtAttrW(stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0);
  result.rc = call(stmt, schema, object, column);
  // The diagnostic is read straight after the failing call, before any other call on the statement
  // replaces its diagnostic records.
  if (!SQL_SUCCEEDED(result.rc)) result.diagnostic = OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt).message;
  if (SQL_SUCCEEDED(result.rc)) {
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
      SQLWCHAR buffer[256];
      SQLLEN length = 0;
      // Reads as SQL_C_WCHAR into a 512-byte buffer. The returned length is in bytes, so it is
      // halved to count UTF-16 units: "qmcos" comes back as 10 bytes, which is 5 units.
      if (SQL_SUCCEEDED(SQLGetData(stmt, resultColumn, SQL_C_WCHAR, buffer, sizeof buffer, &length)) &&
          length != SQL_NULL_DATA)
        result.values.insert(win::ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(buffer),
                                                         static_cast<std::size_t>(length) / 2)));
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return result;
}

// A null catalog and a null table-type list, so tables of every type can match.
const Call kTables = [](SQLHSTMT s, Arg& schema, Arg& table, Arg&) {
  return SQLTablesW(s, nullptr, 0, schema.Ptr(), SQL_NTS, table.Ptr(), SQL_NTS, nullptr, 0);
};
const Call kColumns = [](SQLHSTMT s, Arg& schema, Arg& table, Arg& column) {
  return SQLColumnsW(s, nullptr, 0, schema.Ptr(), SQL_NTS, table.Ptr(), SQL_NTS, column.Ptr(), SQL_NTS);
};
const Call kTablePrivileges = [](SQLHSTMT s, Arg& schema, Arg& table, Arg&) {
  return SQLTablePrivilegesW(s, nullptr, 0, schema.Ptr(), SQL_NTS, table.Ptr(), SQL_NTS);
};
const Call kPrimaryKeys = [](SQLHSTMT s, Arg& schema, Arg& table, Arg&) {
  return SQLPrimaryKeysW(s, nullptr, 0, schema.Ptr(), SQL_NTS, table.Ptr(), SQL_NTS);
};
// The keys that point at a table (the third argument names no column here).
const Call kForeignKeysTo = [](SQLHSTMT s, Arg& schema, Arg& table, Arg&) {
  // The schema and table go into the primary-key arguments and the foreign-key arguments stay
  // null. The answer's column 7 (FKTABLE_NAME) names the referencing tables.
  return SQLForeignKeysW(s, nullptr, 0, schema.Ptr(), SQL_NTS, table.Ptr(), SQL_NTS, nullptr, 0, nullptr, 0,
                         nullptr, 0);
};
// The reverse of kForeignKeysTo: the table is named as the foreign-key table, so column 3
// (PKTABLE_NAME) lists the tables it references.
const Call kForeignKeysFrom = [](SQLHSTMT s, Arg& schema, Arg& table, Arg&) {
  return SQLForeignKeysW(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, schema.Ptr(), SQL_NTS,
                         table.Ptr(), SQL_NTS);
};
// SQL_INDEX_ALL includes non-unique indexes, such as UserByCOS. Column 6 of the answer is
// INDEX_NAME.
const Call kStatistics = [](SQLHSTMT s, Arg& schema, Arg& table, Arg&) {
  return SQLStatisticsW(s, nullptr, 0, schema.Ptr(), SQL_NTS, table.Ptr(), SQL_NTS, SQL_INDEX_ALL,
                        SQL_QUICK);
};
const Call kProcedures = [](SQLHSTMT s, Arg& schema, Arg& procedure, Arg&) {
  return SQLProceduresW(s, nullptr, 0, schema.Ptr(), SQL_NTS, procedure.Ptr(), SQL_NTS);
};
const Call kProcedureColumns = [](SQLHSTMT s, Arg& schema, Arg& procedure, Arg& column) {
  return SQLProcedureColumnsW(s, nullptr, 0, schema.Ptr(), SQL_NTS, procedure.Ptr(), SQL_NTS, column.Ptr(),
                              SQL_NTS);
};
// The ANSI call of an ODBC 2 program, which the driver manager converts.
const Call kTablesAnsi = [](SQLHSTMT s, Arg&, Arg& table, Arg&) {
  // Narrows each UTF-16 unit to one char and drops the terminating zero, so only ASCII names pass
  // through unchanged. The schema argument is ignored.
  std::string name;
  for (SQLWCHAR c : table.text)
    if (c) name.push_back(static_cast<char>(c));
  return SQLTables(s, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(name.data()), SQL_NTS, nullptr, 0);
};

// Each test gets two related tables, an index, a procedure, and a table whose quoted name keeps
// its case.
class CatalogCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString()))) << dba.Last().message;
    ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMCOS (COSID integer PRIMARY KEY, COSName varchar(40))"));
    ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMUser (UserID integer PRIMARY KEY, COSID integer "
                       "REFERENCES vorn.QMCOS)"));
    ASSERT_TRUE(dba.Ok("CREATE INDEX UserByCOS ON vorn.QMUser (COSID)"));
    ASSERT_TRUE(dba.Ok("CREATE PROCEDURE vorn.RenameCOS(IN NewCOSName varchar(40)) LANGUAGE plpgsql "
                       "AS $$ BEGIN END $$"));
    // Made past the driver, with a name that keeps its case.
    db.Exec("CREATE TABLE vorn.\"MixedCase\" (\"KeyCol\" integer PRIMARY KEY)");
  }

  // Members are built in declaration order, so the machine exists before db is built on it, and db
  // exists before dba connects to its connect string in SetUp.
  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  OdbcSession dba{SQL_OV_ODBC3};
};

TEST_F(CatalogCalls, FindNamesWithoutRegardToCaseAndAnswerThemAsCreated) {
  // resultColumn is the 1-based column of the catalog answer that is compared. For example, 3 is
  // TABLE_NAME for SQLTables, 4 is COLUMN_NAME for SQLColumns, and 7 is FKTABLE_NAME for
  // SQLForeignKeys.
  struct Case {
    const char* what;
    const Call* call;
    Arg schema, object, column;
    SQLUSMALLINT resultColumn;
    std::set<std::string> expected;
  } cases[] = {
      {"tables by upper case", &kTables, "VORN", "QMCOS", {}, 3, {"qmcos"}},
      {"tables as stored", &kTables, "vorn", "qmcos", {}, 3, {"qmcos"}},
      {"tables by mixed case", &kTables, {}, "QmCoS", {}, 3, {"qmcos"}},
      {"the schema of a table", &kTables, "Vorn", "QMCOS", {}, 2, {"vorn"}},
      {"a table pattern", &kTables, "VORN", "QM%", {}, 3, {"qmcos", "qmuser"}},
      {"_ stays a wildcard", &kTables, "VORN", "QMCO_", {}, 3, {"qmcos"}},
      {"an escaped _ is no wildcard", &kTables, "VORN", "QM\\_COS", {}, 3, {}},
      {"no such table", &kTables, "VORN", "QMCOSX", {}, 3, {}},
      {"a name made with its case", &kTables, "VORN", "MIXEDCASE", {}, 3, {"MixedCase"}},
      {"... by a pattern", &kTables, "VORN", "mixed%", {}, 3, {"MixedCase"}},
      {"... as created", &kTables, "VORN", "MixedCase", {}, 3, {"MixedCase"}},
      {"the ANSI call", &kTablesAnsi, {}, "QMCOS", {}, 3, {"qmcos"}},
      {"columns of a table", &kColumns, "VORN", "QMCOS", {}, 4, {"cosid", "cosname"}},
      {"one column", &kColumns, "VORN", "QMCOS", "COSNAME", 4, {"cosname"}},
      {"a column pattern", &kColumns, {}, "QMCOS", "COS%", 4, {"cosid", "cosname"}},
      {"a column made with its case", &kColumns, "VORN", "MIXEDCASE", "KEYCOL", 4, {"KeyCol"}},
      {"table privileges", &kTablePrivileges, "VORN", "QMCOS", {}, 3, {"qmcos"}},
      {"primary key", &kPrimaryKeys, "VORN", "QMCOS", {}, 4, {"cosid"}},
      {"primary key made with its case", &kPrimaryKeys, "VORN", "MIXEDCASE", {}, 4, {"KeyCol"}},
      {"keys to a table", &kForeignKeysTo, "VORN", "QMCOS", {}, 7, {"qmuser"}},
      {"keys of a table", &kForeignKeysFrom, "VORN", "QMUSER", {}, 3, {"qmcos"}},
      {"statistics", &kStatistics, "VORN", "QMUSER", {}, 6, {"qmuser_pkey", "userbycos"}},
      {"procedures", &kProcedures, "VORN", "RENAMECOS", {}, 3, {"renamecos"}},
      {"procedure parameters", &kProcedureColumns, "VORN", "RENAMECOS", {}, 4, {"newcosname"}},
  };
  // An escaped underscore asks for a literal underscore. No table name has one, so that case
  // expects an empty set while QMCO_ still matches qmcos.
  for (auto& c : cases) {
    Result r = CallCatalog(dba.Dbc(), *c.call, c.schema, c.object, c.column, c.resultColumn);
    EXPECT_TRUE(SQL_SUCCEEDED(r.rc)) << c.what << ": " << r.diagnostic;
    // Compares the whole set, so an extra match, such as a pattern catching a third table, fails
    // the case as surely as a missing one.
    EXPECT_EQ(r.values, c.expected) << c.what;
  }
}

// With names taken as identifiers rather than patterns, the upper-case and lower-case spellings
// both answer the single table stored as qmcos.
TEST_F(CatalogCalls, IdentifierArgumentsAreLeftToPsqlodbcWhichFoldsThem) {
  for (const char* table : {"QMCOS", "qmcos"}) {
    Result r = CallCatalog(dba.Dbc(), kTables, "vorn", table, {}, 3, /*metadataId=*/true);
    EXPECT_TRUE(SQL_SUCCEEDED(r.rc)) << r.diagnostic;
    EXPECT_EQ(r.values, std::set<std::string>{"qmcos"}) << table;
  }
}

// What SQLColumns answers of one column, and what the descriptions of a
// result that selects it answer.
struct ColumnAnswer {
  // Every field is kept as text, with "NULL" for a null value, so a missing default compares as
  // the string "NULL".
  std::string typeName, size, bufferLength, octetLength, columnDefault;
};

// Keys each row by COLUMN_NAME (column 4) and reads TYPE_NAME (6), COLUMN_SIZE (7), BUFFER_LENGTH
// (8), CHAR_OCTET_LENGTH (16) and COLUMN_DEF (13). The schema is left null, so a later row with
// the same column name overwrites an earlier one.
std::map<std::string, ColumnAnswer> ColumnsOf(SQLHDBC dbc, const char* table) {
  std::map<std::string, ColumnAnswer> answers;
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  Arg name(table);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions that
  // return void.
  EXPECT_TRUE(SQL_SUCCEEDED(SQLColumnsW(stmt, nullptr, 0, nullptr, 0, name.Ptr(), SQL_NTS, nullptr, 0)));
  auto text = [&](SQLUSMALLINT column) {
    char buffer[256];
    SQLLEN length = 0;
    SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &length);
    return length == SQL_NULL_DATA ? std::string("NULL") : std::string(buffer);
  };
  while (SQL_SUCCEEDED(SQLFetch(stmt))) answers[text(4)] = {text(6), text(7), text(8), text(16), text(13)};
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return answers;
}

struct Description {
  SQLSMALLINT sqlType = 0;
  SQLULEN size = 0;
  SQLLEN length = 0, displaySize = 0, octetLength = 0;
  std::string typeName;
};

// Fills a Description from one column of a prepared or executed statement. The numeric attributes
// come back through the last argument of SQLColAttributeW, with no character buffer passed. type
// starts zeroed, so a call that fails leaves typeName empty.
Description Describe(SQLHSTMT stmt, SQLUSMALLINT column) {
  Description d;
  SQLWCHAR name[128], type[128] = {0};
  SQLSMALLINT nameLength = 0, digits = 0, nullable = 0, typeLength = 0;
  SQLDescribeColW(stmt, column, name, 128, &nameLength, &d.sqlType, &d.size, &digits, &nullable);
  SQLColAttributeW(stmt, column, SQL_DESC_LENGTH, nullptr, 0, nullptr, &d.length);
  SQLColAttributeW(stmt, column, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &d.displaySize);
  SQLColAttributeW(stmt, column, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &d.octetLength);
  SQLColAttributeW(stmt, column, SQL_DESC_TYPE_NAME, type, sizeof type, &typeLength, nullptr);
  d.typeName = win::ToUtf8(reinterpret_cast<const char16_t*>(type));
  return d;
}

// The catalog sizes in the cases are twice the declared length, as UTF-16 octets: VARCHAR(64)
// answers 128, and LONG VARCHAR answers 32767 characters and 65534 octets.
TEST_F(CatalogCalls, CharacterColumnsAreAnsweredWithTheirDeclaredLengthTypeAndDefault) {
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.Widths (Name VARCHAR(64) NOT NULL DEFAULT '', Code CHAR(10) DEFAULT 'ab', "
                     "Note LONG VARCHAR, Count integer DEFAULT 3)"));
  struct Case {
    const char* column;
    ColumnAnswer catalog;  // as psqlODBC answers for varchar(n): octets of UTF-16
    long length;           // 0: a column of another type, as psqlODBC describes it
  } cases[] = {
      {"name", {"varchar", "64", "128", "128", "''"}, 64},
      {"code", {"varchar", "10", "20", "20", "'ab'"}, 10},
      {"note", {"long varchar", "32767", "65534", "65534", "NULL"}, 32767},
      {"count", {"int4", "10", "4", "-1", "3"}, 0},
  };
  // Each ODBC version gets its own session and connection, so the version set on the environment
  // applies to its SQLColumns call.
  for (long version : {SQL_OV_ODBC3, SQL_OV_ODBC2}) {
    OdbcSession session(version);
    ASSERT_TRUE(SQL_SUCCEEDED(session.Connect(db.ConnectString())));
    // WIDTHS is given in upper case and still finds the table created as vorn.Widths. The answers
    // are keyed by the lower-case names the cases use.
    auto answers = ColumnsOf(session.Dbc(), "WIDTHS");
    for (const auto& c : cases) {
      // operator[] inserts an empty answer for a column that was not returned, so a missing column
      // fails the comparisons instead of crashing.
      const ColumnAnswer& a = answers[c.column];
      std::string what = std::string(c.column) + " ODBC " + std::to_string(version);
      EXPECT_EQ(a.typeName, c.catalog.typeName) << what;
      EXPECT_EQ(a.size, c.catalog.size) << what;
      EXPECT_EQ(a.bufferLength, c.catalog.bufferLength) << what;
      EXPECT_EQ(a.octetLength, c.catalog.octetLength) << what;
      EXPECT_EQ(a.columnDefault, c.catalog.columnDefault) << what;
    }
  }
  // The result of a query, executed or only prepared, and through a view.
  ASSERT_TRUE(dba.Ok("CREATE VIEW vorn.WidthsView AS SELECT Name, Code, Note, Count FROM vorn.Widths"));
  for (const char* from : {"vorn.Widths", "vorn.WidthsView"}) {
    for (bool executed : {true, false}) {
      SQLHSTMT stmt = nullptr;
      SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt);
      Arg sql(("SELECT Name, Code, Note, Count FROM " + std::string(from)).c_str());
      ASSERT_TRUE(SQL_SUCCEEDED(executed ? SQLExecDirectW(stmt, sql.Ptr(), SQL_NTS) : SQLPrepareW(stmt, sql.Ptr(), SQL_NTS)));
      for (SQLUSMALLINT column = 1; column <= 4; ++column) {
        // Relies on the select list having the same order as cases: Name, Code, Note, Count.
        const Case& c = cases[column - 1];
        Description d = Describe(stmt, column);
        std::string what = std::string(from) + " " + c.column + (executed ? "" : " (prepared)");
        // A length of 0 marks the integer column, for which only the type name is checked.
        if (c.length == 0) {
          EXPECT_EQ(d.typeName, "int4") << what;
          continue;
        }
        EXPECT_EQ(d.size, static_cast<SQLULEN>(c.length)) << what;
        EXPECT_EQ(d.length, c.length) << what;
        EXPECT_EQ(d.displaySize, c.length) << what;
        // Octets are twice the characters for these columns: 10 for CHAR(10) gives 20.
        EXPECT_EQ(d.octetLength, 2 * c.length) << what;
        EXPECT_EQ(d.typeName, c.catalog.typeName) << what;
      }
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
  }
}

}  // namespace

namespace {

// The catalog views' names are of the compatibility schema's own name type,
// which psqlODBC does not know: they are described as the engine's long
// character type, as before the type was theirs.
TEST_F(CatalogCalls, TheCatalogViewsNamesAreDescribedAsTheEnginesLongCharacterType) {
  // Only prepared, so each name column is described without any rows being executed or fetched.
  for (const char* sql : {"SELECT name FROM dbo.sysobjects", "SELECT name FROM dbo.syscolumns",
                          "SELECT table_name FROM sys.systable", "SELECT tname FROM sys.syscolumns"}) {
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt);
    Arg text(sql);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepareW(stmt, text.Ptr(), SQL_NTS))) << sql;
    const Description d = Describe(stmt, 1);
    EXPECT_EQ(d.typeName, "long varchar") << sql;
    // The same size, 32767, and octet length, 65534, that the LONG VARCHAR column of vorn.Widths
    // answers in the test above.
    EXPECT_EQ(d.size, 32767u) << sql;
    EXPECT_EQ(d.octetLength, 65534) << sql;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
}

// The ids of sysobjects and syscolumns are the catalog's oids (the engine's
// unsigned integers): described as integers, read as the table ids of
// systable.
TEST_F(CatalogCalls, TheIdsOfSysobjectsAndSyscolumnsAreIntegersOfTheTablesIds) {
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.Ident (K integer)"));
  // value_or("") turns a query with no row into an empty string, which the next assertion stops
  // on.
  const std::string table = dba.Value("SELECT table_id FROM sys.systable WHERE table_name = 'Ident'").value_or("");
  ASSERT_FALSE(table.empty());
  // The nested query spells the table IDENT, so it also depends on sysobjects names matching
  // without regard to case.
  for (const char* sql : {"SELECT id FROM dbo.sysobjects WHERE name = 'Ident'",
                          "SELECT id FROM dbo.syscolumns WHERE name = 'K' AND id IN "
                          "(SELECT id FROM dbo.sysobjects WHERE name = 'IDENT')"}) {
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt);
    Arg text(sql);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirectW(stmt, text.Ptr(), SQL_NTS))) << sql;
    EXPECT_EQ(Describe(stmt, 1).sqlType, SQL_INTEGER) << sql;
    SQLINTEGER id = 0;
    // Requires exactly SQL_SUCCESS, so a fetch that returns only a warning fails the test.
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << sql;
    // SQL_C_SLONG is a fixed-length type, so the buffer length of 0 is ignored. No length or
    // indicator pointer is passed.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, nullptr))) << sql;
    // Compares the decimal text of the fetched id with systable's table_id read as text.
    EXPECT_EQ(std::to_string(id), table) << sql;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
}

}  // namespace
