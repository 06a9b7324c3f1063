// The parameters the application binds: checked as the engine checks them
// (parameter_rules.h), kept beside the statement (driver_state.h), given
// their data at execution, and cast where PostgreSQL needs their type.
//
// The engine takes a parameter with the type its binding gives. PostgreSQL
// types a parameter by where it stands, psqlODBC sending text (and a few
// other types) untyped: one that stands alone (SELECT ?) is text, so
// psqlODBC sends a binary value's bytes as text, which fails on a NUL byte;
// one whose place fixes no type (? IS NULL) fails the statement (42P18).
// So a parameter bound as binary is cast to bytea in the text psqlODBC is
// given (a no-op where it is a binary column's), and one whose type the
// statement does not fix, as the server says, is cast to its binding's type
// and the statement run again. Only such a statement costs the server's
// answer once more (a prepared one once); where the statement fixes the
// type, the value converts to it, as the engine converts it (a text bound
// for an integer column), which a cast would forbid.
#pragma once
#include <optional>
#include <set>
#include <string>

#include "driver_state.h"
#include "psqlodbc.h"

namespace sqlany::driver {

Bindings BindingsOf(SQLHANDLE stmt);
Casts CastsOf(const Bindings& bindings, const std::set<SQLUSMALLINT>& untyped);

// After a call that failed: the parameter (counted from 1, as bound) whose
// type the statement did not fix, as the server named it, when casting it
// to its binding's type is something not tried yet.
std::optional<SQLUSMALLINT> UntypedParameter(SQLHSTMT stmt, SQLRETURN rc, const std::string& sql,
                                             const Bindings& bindings, const Casts& casts);

// Whether each bound parameter's length in every row of the statement's
// parameters, as it is about to run, is one (parameter_rules.h); false,
// with the diagnostic, when one is none.
bool LengthsAreLengths(SQLHSTMT stmt);

void ForgetParameters(SQLHANDLE stmt);

// The text with each of the given parameter markers (counted from 1,
// outside strings, names and comments) as CAST(? AS type).
std::string WithCasts(const std::string& sql, const Casts& casts);

// The calls below answer theirs once psqlODBC is loaded and the call's
// diagnostics are cleared (driver_entries.cpp).

// A statement given its data at execution runs at its last SQLParamData.
SQLRETURN ParamData(SQLHSTMT stmt, SQLPOINTER* value);

// The data of a parameter at execution. A length is read only for text
// and bytes: for a value of fixed size, as for the engine, what is given is
// the value (psqlODBC would take SQL_NTS there for a length); a length
// that is none of the lengths there are is refused.
SQLRETURN PutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length);

// SQLBindParameter: a binding kept beside the statement once psqlODBC took it.
SQLRETURN BindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT cType,
                        SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value, SQLLEN capacity,
                        SQLLEN* length);

}  // namespace sqlany::driver
