// The results of a batch the driver cut into parts (batch_run.h). The
// first part runs on the application's statement; each later one runs on
// a statement of the driver's, kept until the application has read it:
// SQLMoreResults goes on from the last result of one part to the first of
// the next, so the application reads every result of every part, in
// order, with its row count, as from a batch run whole. The calls that
// read a result (fetch, get data, bind, describe, row count) go to the
// statement that holds the result read now, and what they leave to read
// there (an error, a warning) stands on the application's statement; its
// column bindings and rowset are the application's statement's, copied as
// it becomes current.
#pragma once
#include <vector>

#include "driver_diagnostics.h"
#include "psqlodbc.h"

namespace sqlany::driver {

// The statement whose result the application reads through `stmt` now.
SQLHSTMT ResultStatement(SQLHSTMT stmt);

// `call` on the statement whose result the application reads through
// `stmt` now, its diagnostics on `stmt`.
template <typename Call>
SQLRETURN OnResult(SQLHSTMT stmt, Call call) {
  SQLHSTMT on = ResultStatement(stmt);
  SQLRETURN rc = call(on);
  if (on != stmt && (rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO)) CarryDiagnostics(on, stmt);
  return rc;
}

// A later part's statement of `stmt`'s batch, before it runs, takes what
// the application set on `stmt` that bounds how a statement runs: its
// query timeout and row limit.
void TakeRunAttributes(SQLHSTMT stmt, SQLHSTMT part);

// The later parts' statements, in order, whose results follow those on `stmt`.
void KeepLaterParts(SQLHSTMT stmt, std::vector<SQLHSTMT> parts);

// Frees what is kept for `stmt` (it runs again, is closed or freed), or for
// every statement of a connection (it disconnects).
void DropLaterParts(SQLHSTMT stmt);
void DropLaterPartsOf(SQLHDBC dbc);

// SQLMoreResults of the application's statement.
SQLRETURN MoreResults(SQLHSTMT stmt);

// Frees statements of the driver's that held parts.
void FreeParts(const std::vector<SQLHSTMT>& parts);

}  // namespace sqlany::driver
