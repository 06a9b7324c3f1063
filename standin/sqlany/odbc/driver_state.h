// What the driver keeps beside a handle (the handles are psqlODBC's own):
// what SQL Anywhere adds, the connection's engine and database, the
// driver's own diagnostics for a call it refused, a load's row count; and
// what a statement was prepared, bound and described with. One lock guards
// it all.
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "connect_attributes.h"
#include "parameter_rules.h"
#include "psqlodbc.h"

namespace sqlany::driver {

// Every diagnostic's message begins so, the driver's own and psqlODBC's.
constexpr const char* kMessagePrefix = "[Adaptive Server Anywhere]";

struct OwnDiagnostic {
  std::string sqlstate;
  int native;
  std::string message;
};

struct Connection {
  sqlany::ConnectTarget target;      // without its password
  std::optional<bool> throwAway;     // its database is thrown away after use, once asked
};

using Bindings = std::map<SQLUSMALLINT, ParameterBinding>;
// The parameters cast in a text psqlODBC is given, by number, with the
// engine's type of each; see driver_parameters.h.
using Casts = std::map<SQLUSMALLINT, std::string>;

// What a statement was prepared with and the parameters bound to it.
struct PreparedText {
  std::string text;                  // the PostgreSQL text, before casts
  Casts casts;                       // the casts in what psqlODBC prepared
  std::set<SQLUSMALLINT> untyped;    // the parameters whose type the text does not fix
  bool transactionControl = false;   // may end the transaction or move in it
};

// The declared length and nullability of a result's character columns,
// which psqlODBC cannot see (see driver_results.h): by column, none for
// another column.
struct DeclaredColumn {
  long length = 0;
  bool notNull = false;
};
using ResultLengths = std::map<SQLUSMALLINT, DeclaredColumn>;

struct DriverState {
  std::mutex lock;
  std::map<SQLHANDLE, Connection> connections;
  std::map<SQLHANDLE, SQLHANDLE> statementConnection;
  std::map<SQLHANDLE, std::vector<OwnDiagnostic>> own;
  std::map<SQLHANDLE, SQLLEN> loadedRows;  // the row count of a statement's load
  std::map<SQLHANDLE, Bindings> parameters;
  std::map<SQLHANDLE, PreparedText> prepared;
  std::set<SQLHANDLE> undescribed;           // prepared, and neither run nor described yet
  std::map<SQLHANDLE, SQLPOINTER> dataAsked;  // the parameter SQLParamData asked data for
  std::map<SQLHANDLE, ResultLengths> declared;  // of the statement's current result
  std::map<SQLHANDLE, SQLUINTEGER> connectionTimeout;  // SQL_ATTR_CONNECTION_TIMEOUT as set
};

DriverState& State();

void ClearOwn(SQLHANDLE handle);
void PostOwn(SQLHANDLE handle, const std::string& sqlstate, int native, const std::string& message);

// Each call on a handle begins without the diagnostics of the one before,
// the driver's own included: the handle is a call's first argument, or
// its second after a handle type.
template <typename... Rest>
void ClearOwnOfCall(SQLHANDLE handle, Rest...) {
  ClearOwn(handle);
}
template <typename... Rest>
void ClearOwnOfCall(SQLSMALLINT, SQLHANDLE handle, Rest...) {
  ClearOwn(handle);
}

std::optional<std::vector<OwnDiagnostic>> OwnOf(SQLHANDLE handle);
std::optional<Connection> ConnectionOf(SQLHANDLE dbc);

// What the driver keeps of a statement's last execution: its own
// diagnostics and a load's row count.
void ForgetExecution(SQLHANDLE stmt);

// Everything the driver keeps of a handle that is freed.
void ForgetHandle(SQLHANDLE handle);

std::optional<SQLLEN> LoadedRows(SQLHANDLE stmt);

// SQL_ATTR_CONNECTION_TIMEOUT: the seconds a request other than a query
// or a login may wait, 0 for no limit. The engine has no wait of that
// kind that a connection could bound beside the query timeout, so it is
// kept and answered as set.
SQLRETURN SetConnectionTimeout(SQLHANDLE dbc, SQLPOINTER value);
SQLRETURN ConnectionTimeout(SQLHANDLE dbc, SQLPOINTER value, SQLINTEGER* length);
SQLHANDLE ConnectionOfStatement(SQLHANDLE stmt);

}  // namespace sqlany::driver
