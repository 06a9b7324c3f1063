/*
 * Keeps the driver's side tables for each handle in one process-wide DriverState, and every access
 * holds its single mutex. The functions post and read a handle's own diagnostics, look up a
 * connection's target and a statement's connection, and keep the connection timeout as it was set.
 * They also drop a statement's per-execution entries, or every entry of a freed handle. Lookups
 * answer values built while the lock is held, so callers never hold it afterwards.
 */
#include "driver_state.h"

namespace sqlany::driver {

DriverState& State() {
  // The state is never deleted, so no destructor runs at exit. The local static is initialised
  // once even when several threads call at the same time.
  static DriverState* state = new DriverState;  // lives as long as any handle may
  return *state;
}

void ClearOwn(SQLHANDLE handle) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().own.erase(handle);
}

void PostOwn(SQLHANDLE handle, const std::string& sqlstate, int native, const std::string& message) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().own[handle].push_back({sqlstate, native, std::string(kMessagePrefix) + message});
}

std::optional<std::vector<OwnDiagnostic>> OwnOf(SQLHANDLE handle) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto it = State().own.find(handle);
  // An empty list answers the same as an absent one. What is returned is a copy made while the
  // lock is held.
  if (it == State().own.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

std::optional<Connection> ConnectionOf(SQLHANDLE dbc) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto it = State().connections.find(dbc);
  if (it == State().connections.end()) return std::nullopt;
  return it->second;
}

void ForgetExecution(SQLHANDLE stmt) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().own.erase(stmt);
  // The bindings, the prepared text and the statement's connection stay, so the statement can run
  // again with them.
  State().loadedRows.erase(stmt);
  State().declared.erase(stmt);
}

void ForgetHandle(SQLHANDLE handle) {
  std::lock_guard<std::mutex> guard(State().lock);
  DriverState& s = State();
  s.own.erase(handle);
  s.connections.erase(handle);
  s.statementConnection.erase(handle);
  s.loadedRows.erase(handle);
  s.parameters.erase(handle);
  s.prepared.erase(handle);
  s.undescribed.erase(handle);
  s.dataAsked.erase(handle);
  s.declared.erase(handle);
  s.connectionTimeout.erase(handle);
}

std::optional<SQLLEN> LoadedRows(SQLHANDLE stmt) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto it = State().loadedRows.find(stmt);
  if (it == State().loadedRows.end()) return std::nullopt;
  return it->second;
}

SQLRETURN SetConnectionTimeout(SQLHANDLE dbc, SQLPOINTER value) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().connectionTimeout[dbc] = static_cast<SQLUINTEGER>(reinterpret_cast<SQLULEN>(value));
  return SQL_SUCCESS;
}

SQLRETURN ConnectionTimeout(SQLHANDLE dbc, SQLPOINTER value, SQLINTEGER* length) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto it = State().connectionTimeout.find(dbc);
  // An unset timeout answers 0, meaning no limit. The length is always sizeof(SQLUINTEGER).
  if (value) *static_cast<SQLUINTEGER*>(value) = it == State().connectionTimeout.end() ? 0 : it->second;
  if (length) *length = sizeof(SQLUINTEGER);
  return SQL_SUCCESS;
}

SQLHANDLE ConnectionOfStatement(SQLHANDLE stmt) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto it = State().statementConnection.find(stmt);
  return it == State().statementConnection.end() ? nullptr : it->second;
}

}  // namespace sqlany::driver
