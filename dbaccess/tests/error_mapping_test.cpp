// The error handler and mapper over the scripted ODBC fake: the mapping
// tables of both database types, no data, invalid handles, the drained
// diagnostics and the fall-back from events to debug prints.
#include <string>

#include "module.h"
#include "tabulor_fixture.h"

namespace {

using namespace tabulor_test;
using fake::Diagnostic;

// Adds to the FakeOdbcTest fixture a helper that maps one diagnostic the way an outside caller
// would, so the file name and number it passes reappear in every event and print checked below.
class ErrorMappingTest : public FakeOdbcTest {
 protected:
  // The outputs of one mapping call: what VXdb_GetDBErr returns, the mapped code it writes back,
  // and the state, native code and message it read.
  struct Mapped {
    int result;
    int code;
    std::u16string state;
    std::int32_t native;
    std::u16string message;
  };
  // Maps the first diagnostic pending on a statement handle.
  Mapped Map(SQLHANDLE stmt, int report = 1, SQLHANDLE dbc = nullptr, SQLHANDLE env = nullptr) {
    // Value-initialized so the native code is zero where the mapper writes none.
    Mapped m{};
    // Six characters: a five-character state and its terminator, the room the fake copies with.
    char16_t state[6];
    char16_t message[128];
    short length = 0;
    // In and out: on entry the code is the return code being reported (events show it as
    // SQL_ERROR, prints as RETCODE=-1), and on return it holds the mapped code.
    m.code = SQL_ERROR;
    // A report of 1 raises events and 0 makes debug prints, as the tests below show.
    m.result = VXdb_GetDBErr(&m.code, env, dbc, stmt, state, &m.native, message, 128, &length,
                             u"caller.cpp", 77, report);
    m.state = state;
    m.message = message;
    return m;
  }
};

TEST_F(ErrorMappingTest, TablesOfBothDatabaseTypes) {
  // Per row: native code and state under one database type and the code expected; the rows show
  // the native code is looked up first, the state only when the native is unlisted, and 41425 when
  // neither is listed. In the masked row 0xFF3F read as a signed 16-bit value is 65343 − 65536 =
  // −193.
  struct Case {
    int type;
    std::int32_t native;
    const char16_t* state;
    int code;
  } cases[] = {
      {0, -193, u"23000", 41424},          // unique key
      {0, -194, u"23000", 41423},          // foreign key
      {0, -602, u"HY000", 41441},
      {0, 0x7FFF0000 | 0xFF3F, u"HY000", 41424},  // only the low 16 bits count: -193
      {0, -100, u"40001", 41440},          // unlisted native code, listed state
      {0, -308, u"08S01", 41437},
      {0, -100, u"08004", 41437},
      {0, -141, u"42S02", 41425},          // neither listed
      {0, -193, u"23000", 41424},
      {1, 546, u"23000", 41423},           // native wins over the state
      {1, 2627, u"23000", 41424},
      {1, -193, u"08007", 41437},          // a type-0 code means nothing on type 1
      {1, -193, u"40001", 41425},
  };
  // One handle serves every row: each Map reads the only pending diagnostic, so the next Pend
  // starts from an empty queue.
  SQLHANDLE stmt = odbc_.MakeHandle(SQL_HANDLE_STMT);
  for (const Case& c : cases) {
    // Setting the type reloads that type's tables before each mapping.
    VXdb_SetDatabaseType(c.type);
    odbc_.Pend(stmt, {{c.state, c.native, u"the message"}});
    Mapped m = Map(stmt);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.code, c.code) << "type " << c.type << " native " << c.native;
    EXPECT_EQ(m.state, c.state);
    EXPECT_EQ(m.native, c.native);
    EXPECT_EQ(m.message, u"the message");
  }
  // Each mapping reports the failed call and one message event.
  auto events = Events();
  // Two events per row, a failed-call event then a message event; the checks look at the first
  // row's pair, whose message event carries the mapped code 41424 and "state: message".
  ASSERT_EQ(events.size(), 2 * std::size(cases));
  EXPECT_EQ(events[0].id, 41415u);
  EXPECT_EQ(events[0].detail, SQL_ERROR);
  EXPECT_EQ(events[0].number, 77);
  EXPECT_EQ(events[1].id, 41414u);
  EXPECT_EQ(events[1].detail, 41424);
  EXPECT_EQ(events[1].text, "23000: the message");
  EXPECT_EQ(events[1].source, 1401);
  EXPECT_EQ(events[1].args, "1,1,1");
  EXPECT_TRUE(events[1].blockZero);
}

// A new handle has nothing pending, so Error answers SQL_NO_DATA; the doubled backslashes make the
// expected texts contain a backslash followed by r or n, not control characters.
TEST_F(ErrorMappingTest, NoDataAndFailedFetches) {
  SQLHANDLE stmt = odbc_.MakeHandle(SQL_HANDLE_STMT);
  Mapped m = Map(stmt);
  EXPECT_EQ(m.result, 41413);
  EXPECT_EQ(m.code, 41425);
  EXPECT_EQ(Events().back().text, "SQL_NO_DATA_FOUND.\\r\\n");

  // A scripted answer makes the fake's Error fail before it looks at any queue.
  odbc_.Script("Error", {SQL_ERROR});
  m = Map(stmt);
  EXPECT_EQ(m.result, 41415);
  EXPECT_EQ(m.code, 41425);
  EXPECT_EQ(Events().back().text, "SQL_ERROR.\\r\\n.");
}

TEST_F(ErrorMappingTest, InvalidHandlesNameTheMostSpecificHandle) {
  struct Case {
    bool stmt, dbc;
    int code;
    const char* text;
  } cases[] = {
      {true, true, 41422, "Invalid statement handle.\\r\\n."},
      {false, true, 41421, "Invalid database connection handle.\\r\\n."},
      {false, false, 41420, "Invalid environment handle.\\r\\n."},
  };
  // An address the fake never allocated, so Live rejects it and Error answers SQL_INVALID_HANDLE.
  int bogus = 0;
  for (const Case& c : cases) {
    // The environment handle is bogus in every row; the statement and connection handles are given
    // or null per row, and the text names the most specific one given.
    Mapped m = Map(c.stmt ? &bogus : nullptr, 1, c.dbc ? &bogus : nullptr, &bogus);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.code, c.code);
    EXPECT_EQ(Events().back().text, c.text);
  }
}

TEST_F(ErrorMappingTest, WithoutEventsTheMapperDebugPrints) {
  SQLHANDLE stmt = odbc_.MakeHandle(SQL_HANDLE_STMT);
  VXdb_SetDatabaseType(0);
  odbc_.Pend(stmt, {{u"23000", -193, u"duplicate"}});
  // With a report of 0 nothing is raised; the same mapping comes out as debug prints instead.
  Mapped m = Map(stmt, /*report=*/0);
  EXPECT_EQ(m.code, 41424);
  EXPECT_TRUE(Events().empty());
  auto prints = Prints();
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_EQ(prints[0].module, "tabulor.dll");
  EXPECT_EQ(prints[0].level, 132);
  EXPECT_EQ(prints[0].mask, 131);
  EXPECT_EQ(prints[0].text, "\\nODBC RETCODE=-1 at line 77 in file caller.cpp \\n");
  // The native code prints as unsigned: 4294967296 − 193 = 4294967103.
  EXPECT_EQ(prints[1].text, "ODBC Error.  ErrState=23000,Native Error=4294967103,ErrMsg=duplicate\\n");

  // A failed fetch prints a zero native code and an empty message.
  Map(stmt, 0);
  // The first Map drained the handle, so this read finds nothing and prints empty fields.
  EXPECT_EQ(Prints().back().text, "ODBC Error.  ErrState=,Native Error=0,ErrMsg=\\n");
}

TEST_F(ErrorMappingTest, EventThatCannotBeReportedFallsBackToDebugPrint) {
  SQLHANDLE stmt = odbc_.MakeHandle(SQL_HANDLE_STMT);
  odbc_.Pend(stmt, {{u"HY000", 5, u"boom"}});
  // Reporting the event fails, so the mapper falls back to the same two prints a report of 0
  // makes.
  win::fault::SetFault("VXflt_ReportEvent", 1);
  Map(stmt);
  EXPECT_TRUE(Events().empty());
  ASSERT_EQ(Prints().size(), 2u);
  EXPECT_EQ(Prints()[1].text, "ODBC Error.  ErrState=HY000,Native Error=5,ErrMsg=boom\\n");
}

TEST_F(ErrorMappingTest, HandlerDrainsEveryMessageUntilOneIsTruncated) {
  SQLHANDLE stmt = odbc_.MakeHandle(SQL_HANDLE_STMT);
  odbc_.Pend(stmt, {{u"01004", 1, u"first"}, {u"42000", 2, u"second"}, {u"HY000", 3, u"third"}});
  // The handler keeps reading until Error answers SQL_NO_DATA: one failed-call event, then one
  // message event per diagnostic.
  VXdb_ErrHandler(SQL_ERROR, nullptr, nullptr, stmt, 12, 1);
  EXPECT_EQ(odbc_.Pending(stmt), 0u);
  EXPECT_EQ(EventIds(), (std::vector<unsigned>{41415, 41414, 41414, 41414}));
  EXPECT_EQ(Events()[0].number, 12);
  EXPECT_EQ(Events()[2].text, "42000: second");
  // Unlike the mapper's events, message events from the handler carry number 0 and the return code
  // as detail, not a mapped code.
  EXPECT_EQ(Events()[2].number, 0);
  EXPECT_EQ(Events()[2].detail, SQL_ERROR);

  // A message longer than 511 characters is the last one read.
  odbc_.Pend(stmt, {{u"HY000", 4, std::u16string(600, u'x')}, {u"HY000", 5, u"left"}});
  VXdb_ErrHandler(SQL_ERROR, nullptr, nullptr, stmt, 13, 1);
  EXPECT_EQ(odbc_.Pending(stmt), 1u);
  EXPECT_EQ(Events().back().text, "HY000: " + std::string(511, 'x'));
}

TEST_F(ErrorMappingTest, HandlerWithoutReportsPrintsAWarningForSuccessWithInfo) {
  SQLHANDLE stmt = odbc_.MakeHandle(SQL_HANDLE_STMT);
  odbc_.Pend(stmt, {{u"01000", 0, u"one"}, {u"01000", 0, u"two"}});
  // Without reports, each SQL_SUCCESS_WITH_INFO diagnostic gets a warning line before its error
  // line; the header carries the handler's own file name and the number passed here.
  VXdb_ErrHandler(SQL_SUCCESS_WITH_INFO, nullptr, nullptr, stmt, 40, 0);
  EXPECT_TRUE(Events().empty());
  std::vector<std::string> texts;
  for (const auto& p : Prints()) texts.push_back(p.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "\\nODBC RETCODE=1 at line 40 in file error_handler.cpp \\n",
                       "Warning \\n",
                       "ODBC Error.  ErrState=01000,Native Error=0,ErrMsg=one\\n",
                       "Warning \\n",
                       "ODBC Error.  ErrState=01000,Native Error=0,ErrMsg=two\\n",
                   }));
}

TEST_F(ErrorMappingTest, MissingTablesLeaveEveryErrorUnmapped) {
  // Runs set-up first while the tables can still be loaded, so only the reload below meets the
  // fault.
  VXdb_GetDatabaseType();  // set up with the tables in place
  win::fault::SetFault("FindResource", 1813);
  testing::internal::CaptureStdout();
  // Changing the type reloads both tables; each load fails with the faulted code and says so on
  // stdout.
  VXdb_SetDatabaseType(0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Unable to get error code table: 1813\nUnable to get error state table: 1813\n");
  SQLHANDLE stmt = odbc_.MakeHandle(SQL_HANDLE_STMT);
  odbc_.Pend(stmt, {{u"40001", -193, u"x"}});
  // With no tables even a native code mapped on type 0 stays at 41425.
  EXPECT_EQ(Map(stmt).code, 41425);
}

// DatabaseType from the driver of the data source "vorn" at set-up.
TEST_F(ErrorMappingTest, DatabaseTypeFromTheProductDataSource) {
  // Per row: the listed data sources and the type expected. The name match ignores case but must
  // be exact, the first matching source decides, and with no match or an empty list the type is 1.
  struct Case {
    std::vector<std::pair<std::u16string, std::u16string>> sources;
    int type;
  } cases[] = {
      {{}, 1},
      {{{u"sysops", u"Adaptive Server Anywhere 7.0"}}, 1},
      {{{u"sysops", u"PostgreSQL"}, {u"VORN", u"Adaptive Server Anywhere 7.0"}}, 0},
      {{{u"vorn", u"SQL Anywhere 5.0"}}, 0},
      {{{u"vorn", u"SQL Server"}, {u"vorn", u"Adaptive Server Anywhere 7.0"}}, 1},  // the first counts
      {{{u"vornx", u"Adaptive Server Anywhere 7.0"}}, 1},
  };
  for (const Case& c : cases) {
    // Resets the library so set-up runs again and reads the new list from SQL_FETCH_FIRST.
    tabulor::ResetModuleForTest();
    odbc_.dataSources = c.sources;
    EXPECT_EQ(VXdb_GetDatabaseType(), c.type);
  }
  // The tables follow the type found: -193 maps on type 0 only.
  SQLHANDLE stmt = odbc_.MakeHandle(SQL_HANDLE_STMT);
  odbc_.Pend(stmt, {{u"HY000", -193, u"x"}});
  // The last row left type 1, where neither −193 nor HY000 is listed.
  EXPECT_EQ(Map(stmt).code, 41425);
}

TEST_F(ErrorMappingTest, EnvironmentIsOdbc2AndItsFailureIsReported) {
  void* env = nullptr;
  // The first call allocates the environment and sets its attribute once.
  VXdb_GetHenv(&env);
  EXPECT_NE(env, nullptr);
  EXPECT_EQ(odbc_.Count("SetEnvAttr"), 1);
  void* again = nullptr;
  // Later calls answer the same handle without allocating again.
  VXdb_GetHenv(&again);
  EXPECT_EQ(again, env) << "one environment for the process";
  EXPECT_EQ(odbc_.Count("AllocHandle"), 1);

  tabulor::ResetModuleForTest();
  // After a reset the allocation is scripted to fail: the handle stays null and a failed-call
  // event is raised.
  odbc_.Script("AllocHandle", {SQL_ERROR});
  VXdb_GetHenv(&env);
  EXPECT_EQ(env, nullptr);
  EXPECT_EQ(Events().back().id, 41415u);
}

TEST_F(ErrorMappingTest, DebugPrintFormatsUpToTheFormattersLimit) {
  testing::internal::CaptureStderr();
  // UTF-16 format and arguments come out as UTF-8 on stderr and in the recorded print: é becomes
  // the bytes C3 A9.
  VXdb_DebugPrintf(u"%s=%d;", u"caf\u00e9", 42);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "caf\xc3\xa9=42;");
  EXPECT_EQ(Prints().back().text, "caf\xc3\xa9=42;");

  std::u16string longText(3000, u'y');
  VXdb_DebugPrintf(u"%s", longText.c_str());
  // A 3000-character text is cut to the formatter's 1024 characters.
  EXPECT_EQ(Prints().back().text, std::string(1024, 'y'));

  // With its buffer's allocation faulted, the print is skipped, so the count stays at the earlier
  // two.
  win::fault::SetFault("HeapAlloc", 8, 1);
  VXdb_DebugPrintf(u"never");
  EXPECT_EQ(Prints().size(), 2u) << "without its buffer nothing is printed";
}

}  // namespace
