// SQL Anywhere's native error codes, derived from the SQLSTATE (and, where
// one SQLSTATE covers several of the engine's errors, from the message) of
// every diagnostic, with the ODBC SQLSTATE the engine reports for them.
#pragma once
#include <string>
#include <string_view>

namespace sqlany {

struct EngineError {
  int native;             // the engine's code (-193 ...); 0 only for a warning it has none for
  std::string sqlstate;   // the SQLSTATE the application sees
};

// sqlstate: what the server or psqlODBC reported; message: its text;
// warning: it came with a call that succeeded.
EngineError MapDiagnostic(std::string_view sqlstate, std::string_view message, bool warning = false);

}  // namespace sqlany
