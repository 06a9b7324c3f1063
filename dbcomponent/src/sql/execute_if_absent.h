// ExecuteIfAbsent: the idempotent executor the install passes each statement
// of its scripts through, so that a script runs again over a database that
// already holds part of what it makes. It probes first (Cgentable on
// InstallConnection) and runs the statement only when its object or row is
// not there yet:
//
//   CREATE <kind> <name>   the catalog of that kind (table below) holds name?
//   INSERT INTO T (c, ...) VALUES (v, ...)   [vorn].[T] has a row c=v?
//   DELETE FROM T ... WHERE f                [vorn].[T] has a row f? (else nothing to do)
//   anything else                            not probed
//
// Every CREATE TABLE adds its name to CreatedTableList first, whether it
// runs or not. A statement whose probe fails is never run.
#pragma once
#include <cstdint>
#include <string>

namespace schemora {

// 0 when the statement was skipped, ran, or was not run because `execute`
// is 0; -1 for a CREATE of a kind it does not know ("SQL Statement being
// processed is not supported"); else the failing probe's or statement's
// ODBC return code.
int ExecuteIfAbsent(const std::u16string& statement, std::uint8_t execute);

}  // namespace schemora
