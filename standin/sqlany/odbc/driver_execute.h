// Running a statement: its ODBC escapes translated (odbc_escapes.h), its
// text rewritten (statement_rewrite.h) and checked as the engine checks it
// (a positional INSERT's value count), then run in a savepoint of the
// driver's (statement_savepoint.h): as a load (load_table.h), as a batch of
// parts (batch_run.h, which may fold on a database thrown away), or as one
// text, cast and run again where a parameter's type is not fixed
// (driver_parameters.h). The database file follows what ran.
#pragma once
#include "psqlodbc.h"

namespace sqlany::driver {

// The calls below answer theirs once psqlODBC is loaded and the call's
// diagnostics are cleared (driver_entries.cpp).

SQLRETURN ExecDirect(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length);
SQLRETURN Prepare(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length);
// A parameter bound as binary after the statement was prepared, or no
// longer bound so, or one whose type the statement does not fix bound with
// another type, changes its cast: the statement is prepared again.
SQLRETURN Execute(SQLHSTMT stmt);

// The text as the driver would send it: escapes translated and rewritten.
SQLRETURN NativeSql(SQLHDBC dbc, SQLWCHAR* in, SQLINTEGER inLength, SQLWCHAR* out, SQLINTEGER outCapacity,
                    SQLINTEGER* outLength);

}  // namespace sqlany::driver
