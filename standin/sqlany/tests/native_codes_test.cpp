// The engine's native code and SQLSTATE of each diagnostic, the server's
// and psqlODBC's own alike, under either ODBC version's states.
#include <gtest/gtest.h>

#include "native_codes.h"

namespace {

TEST(NativeCodes, EveryErrorHasTheEnginesCode) {
  struct Case {
    const char* state;
    const char* message;
    int native;
    const char* reported;
    bool warning = false;  // it came with a call that succeeded
  } cases[] = {
      {"42601", "ERROR: syntax error at or near \"SELEC\"", -131, "42000"},
      {"23505", "duplicate key value violates unique constraint", -193, "23000"},
      {"SA103", "Invalid user ID or password", -103, "42000"},
      {"3B001", "savepoint \"x\" does not exist", -220, "3B001"},
      // psqlODBC's own, under ODBC 3 and ODBC 2 states.
      {"HY000", "ODBC escape convert error", -131, "42000"},
      {"S1000", "processParameters closing ) not found", -131, "42000"},
      {"HY000", "param not found", -131, "42000"},
      {"S1000", "convert param count must be 2", -154, "42000"},
      {"HY000", "Could not convert parameter ctype to sqltype", -157, "07006"},
      {"22002", "unexpected NULL parameter value", -188, "07002"},
      {"07002", "Parameters exist but IPD isn't set. Please call SQLDescribeParam()", -188, "07002"},
      {"HY000", "No Table specified to PGAPI_PrimaryKeys.", -141, "42S02"},
      {"S1009", "The table name is required", -141, "42S02"},
      {"S1093", "Invalid parameter number for PGAPI_DescribeParam.", -640, "07009"},
      {"HY004", "Invalid SQL data type", -759, "HY004"},
      {"HY000", "PGAPI_Procedures query error", -300, "HY000"},  // anything else: run time SQL error
      {"XX000", "internal error", -300, "XX000"},
      // Warnings: a value cut short has its code; another has none.
      {"01004", "String data, right truncated", 101, "01004"},
      {"01000", "NOTICE: there is already a transaction in progress", 0, "01000"},
      {"01004", "String data, right truncated", 101, "01004", true},
      // A notice or warning of the server is of class 01, whatever its state.
      {"00000", "NOTICE: table \"nosuch\" does not exist, skipping", 0, "01000", true},
      {"25P01", "WARNING: there is no transaction in progress", 0, "01000", true},
      {"25001", "WARNING: there is already a transaction in progress", 0, "01000", true},
      {"01P01", "WARNING: deprecated", 0, "01P01", true},
      {"25P01", "ERROR: SAVEPOINT can only be used in transaction blocks", -300, "25P01"},  // an error still
      // An interrupted statement: by its timeout, by a cancel, by the server.
      {"57014", "ERROR: canceling statement due to statement timeout", -299, "HYT00"},
      {"57014", "ERROR: canceling statement due to user request", -299, "HY008"},
      {"57014", "ERROR: canceling autovacuum task", -299, "57014"},
  };
  for (const auto& c : cases) {
    sqlany::EngineError e = sqlany::MapDiagnostic(c.state, c.message, c.warning);
    EXPECT_EQ(e.native, c.native) << c.state << " " << c.message;
    EXPECT_EQ(e.sqlstate, c.reported) << c.state << " " << c.message;
  }
}

}  // namespace
