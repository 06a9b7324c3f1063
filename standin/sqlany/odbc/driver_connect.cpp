// The stand-in's headers before the ODBC ones, whose macros (BOOL, ...)
// would otherwise rename the stand-in's types.
#include "win/text.h"

#include "driver_connect.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "connect_attributes.h"
#include "connection_calls.h"
#include "driver_state.h"
#include "driver_text.h"

namespace sqlany::driver {

namespace {

// Shared by both connect entries. The ConnectionCall is held for the whole attempt, and the
// handle's own diagnostics are cleared first so that only this attempt's failure is reported.
// SQL_NO_DATA is returned only for a login the engine would prompt for, and only when completion
// allows prompting. On success the resolved target is recorded beside the handle.
SQLRETURN Connect(SQLHDBC dbc, sqlany::ConnectParameters parameters, SQLUSMALLINT completion) {
  sqlany::ConnectionCall call(dbc);
  ClearOwn(dbc);
  const auto& p = Psqlodbc();
  if (!p.loaded) {
    PostOwn(dbc, "08001", -100, "Database server not found: psqlODBC cannot be loaded");
    return SQL_ERROR;
  }
  // The data source's attributes are merged into the parameters before the target is resolved. A
  // missing or empty DSN adds nothing.
  auto dsn = parameters.find("DSN");
  if (dsn != parameters.end() && !dsn->second.empty()) sqlany::AddDataSourceValues(dsn->second, &parameters);
  sqlany::ConnectTarget target;
  sqlany::ConnectFailure failure;
  if (!sqlany::ResolveTarget(parameters, &target, &failure)) {
    // Where the engine would ask for a user ID and the user can be asked,
    // nobody answers here: as a cancelled login.
    if (failure.needsLogin && completion != SQL_DRIVER_NOPROMPT) return SQL_NO_DATA;
    PostOwn(dbc, failure.sqlstate, failure.native, failure.message);
    return SQL_ERROR;
  }
  // The connect string is built from the resolved target, not from the caller's text, so psqlODBC
  // is never given a DSN.
  std::u16string text = win::FromUtf8(sqlany::PsqlodbcConnectString(target));
  // The target's password is overwritten and emptied once it is in the connect string, so the
  // Connection stored on success keeps no password.
  std::fill(target.password.begin(), target.password.end(), '\0');
  target.password.clear();
  std::vector<SQLWCHAR> in = WideText(text);
  SQLRETURN rc;
  {
    // psqlODBC's connect sets the process's locale and reads it back.
    std::lock_guard<std::mutex> turn(sqlany::ProcessTurn());
    // psqlODBC is always asked without prompting and with no window or output buffer, because the
    // string already carries everything it needs.
    rc = p.SQLDriverConnectW(dbc, nullptr, in.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  }
  // The wide copy of the connect string, password included, is zeroed as soon as psqlODBC has it.
  std::fill(in.begin(), in.end(), 0);
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    std::lock_guard<std::mutex> guard(State().lock);
    // Any earlier record for this handle is replaced.
    State().connections[dbc] = Connection{target, std::nullopt};
  }
  return rc;
}

}  // namespace

// An empty UID or PWD is left out of the parameters rather than passed as an empty value.
SQLRETURN ConnectToDataSource(SQLHDBC dbc, SQLWCHAR* dsn, SQLSMALLINT dsnLength, SQLWCHAR* uid, SQLSMALLINT uidLength,
                              SQLWCHAR* pwd, SQLSMALLINT pwdLength) {
  sqlany::ConnectParameters parameters;
  parameters["DSN"] = Utf8In(dsn, dsnLength);
  std::string user = Utf8In(uid, uidLength), password = Utf8In(pwd, pwdLength);
  if (!user.empty()) parameters["UID"] = user;
  if (!password.empty()) parameters["PWD"] = password;
  SQLRETURN rc = Connect(dbc, std::move(parameters), SQL_DRIVER_NOPROMPT);
  std::fill(password.begin(), password.end(), '\0');
  // SQLConnect cannot prompt. With SQL_DRIVER_NOPROMPT, Connect's login branch never yields
  // SQL_NO_DATA, so any SQL_NO_DATA here comes from psqlODBC and is reported as SQL_ERROR.
  return rc == SQL_NO_DATA ? SQL_ERROR : rc;
}

// The connection string given back is the caller's own text, not the resolved one.
SQLRETURN DriverConnect(SQLHDBC dbc, SQLWCHAR* in, SQLSMALLINT inLength, SQLWCHAR* out, SQLSMALLINT outCapacity,
                        SQLSMALLINT* outLength, SQLUSMALLINT completion) {
  std::u16string text = WideIn(in, inLength);
  SQLRETURN rc = Connect(dbc, sqlany::ParseConnectString(win::ToUtf8(text)), completion);
  if (SQL_SUCCEEDED(rc)) {
    // outLength receives the full length in characters even when the copy is cut. A cut copy into
    // a non-null buffer turns success into SQL_SUCCESS_WITH_INFO.
    if (outLength) *outLength = static_cast<SQLSMALLINT>(text.size());
    if (CopyWide(text, out, outCapacity > 0 ? static_cast<std::size_t>(outCapacity) : 0) && out)
      rc = SQL_SUCCESS_WITH_INFO;
  }
  // The caller's text may hold a password, so the local copy is zeroed before returning.
  std::fill(text.begin(), text.end(), u'\0');
  return rc;
}

}  // namespace sqlany::driver
