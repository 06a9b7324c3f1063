/*
 * Implements the scripted driver-manager fake. Each entry point logs its call name, takes the next
 * queued Step for that name (SQL_SUCCESS with no diagnostics when none is queued) and appends that
 * step's diagnostics to the call's handle if it is live. Handles are Handle objects owned by the
 * current Odbc; freeing only drops them from the live set, so their storage stays valid until the
 * fake is destroyed. ExecDirect loads the rows listed in `results` for the exact statement text
 * into a per-handle cursor, and Fetch copies each row into the columns bound with BindCol. Every
 * function reaches its state through Odbc::current, so an Odbc must exist whenever the library
 * calls through kFakeTable.
 */
#include "odbc_fake.h"

#include <algorithm>
#include <cstring>

#include "module.h"

namespace fake {
namespace {

using tabulor::Succeeded;

// Logs a call and takes its scripted answer; the answer's diagnostics go on
// the handle.
SQLRETURN Answer(const std::string& call, SQLHANDLE handle) {
  // Dereferenced unchecked: valid only between an Odbc's constructor and destructor.
  Odbc& o = *Odbc::current;
  o.calls_.push_back(call);
  Step step = o.Take(call);
  // A null or freed handle still gets its scripted return code, but that step's diagnostics are
  // dropped.
  if (handle && o.Live(handle))
    for (auto& d : step.diagnostics) o.Get(handle)->diagnostics.push_back(d);
  return step.rc;
}

std::u16string Text(const SQLWCHAR* text, SQLINTEGER length) {
  const auto* p = reinterpret_cast<const char16_t*>(text);
  // SQL_NTS reads up to the terminator; any other length counts characters, not bytes.
  if (length == SQL_NTS) return std::u16string(p);
  return std::u16string(p, static_cast<std::size_t>(length));
}

// Copies a text with the driver manager's truncation rule.
SQLRETURN Copy(const std::u16string& text, SQLWCHAR* out, SQLSMALLINT room, SQLSMALLINT* length) {
  // The full length is reported even when the copy is cut short, so a caller can see how much room
  // it lacked.
  if (length) *length = static_cast<SQLSMALLINT>(text.size());
  // No buffer or no room writes nothing and reports truncation.
  if (!out || room <= 0) return SQL_SUCCESS_WITH_INFO;
  // One slot is kept for the terminator: a 600-character text into room 512 copies 511 characters
  // (1022 bytes), writes out[511] = 0 and returns SQL_SUCCESS_WITH_INFO.
  std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(room - 1));
  std::memcpy(out, text.data(), n * 2);
  out[n] = 0;
  return n < text.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  // Logged against the input handle, so diagnostics scripted for AllocHandle land on the parent;
  // on failure the output is set to SQL_NULL_HANDLE.
  SQLRETURN rc = Answer("AllocHandle", input);
  *output = Succeeded(rc) ? Odbc::current->Allocate(type) : SQL_NULL_HANDLE;
  return rc;
}

SQLRETURN FreeHandle(SQLSMALLINT, SQLHANDLE handle) {
  SQLRETURN rc = Answer("FreeHandle", handle);
  // The scripted step is taken before the liveness check, so freeing an unknown handle still
  // consumes a step yet always answers SQL_INVALID_HANDLE.
  if (!Odbc::current->Live(handle)) return SQL_INVALID_HANDLE;
  if (Succeeded(rc)) Odbc::current->Free(handle);
  return rc;
}

SQLRETURN SetEnvAttr(SQLHENV env, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
  return Answer("SetEnvAttr", env);
}

SQLRETURN DataSources(SQLHENV env, SQLUSMALLINT direction, SQLWCHAR* name, SQLSMALLINT nameMax,
                      SQLSMALLINT* nameLength, SQLWCHAR* description, SQLSMALLINT descriptionMax,
                      SQLSMALLINT* descriptionLength) {
  // Static, so the position survives across calls and fake instances; only SQL_FETCH_FIRST
  // restarts it.
  static std::size_t next = 0;
  SQLRETURN rc = Answer("DataSources", env);
  // Any scripted answer other than SQL_SUCCESS ends the listing at once, SQL_SUCCESS_WITH_INFO
  // included.
  if (rc != SQL_SUCCESS) return rc;
  if (direction == SQL_FETCH_FIRST) next = 0;
  auto& sources = Odbc::current->dataSources;
  if (next >= sources.size()) return SQL_NO_DATA;
  const auto& [dsn, driver] = sources[next++];
  SQLRETURN a = Copy(dsn, name, nameMax, nameLength);
  SQLRETURN b = Copy(driver, description, descriptionMax, descriptionLength);
  // Truncation of either the name or the driver text makes the whole call SQL_SUCCESS_WITH_INFO.
  return a == SQL_SUCCESS && b == SQL_SUCCESS ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

SQLRETURN Connect(SQLHDBC dbc, SQLWCHAR* dsn, SQLSMALLINT dsnLength, SQLWCHAR* user,
                  SQLSMALLINT userLength, SQLWCHAR* password, SQLSMALLINT passwordLength) {
  (void)dsn;
  (void)dsnLength;
  // Recorded before the answer, so the credentials are captured even when the connect is scripted
  // to fail; the data source name is ignored.
  Odbc::current->connectUser = Text(user, userLength);
  Odbc::current->connectPassword = Text(password, passwordLength);
  return Answer("Connect", dbc);
}

SQLRETURN Disconnect(SQLHDBC dbc) { return Answer("Disconnect", dbc); }

SQLRETURN SetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER, SQLINTEGER) {
  // The attribute becomes part of the call name (attribute 5 logs "SetConnectAttr:5"), so scripts
  // and counts are per attribute.
  return Answer("SetConnectAttr:" + std::to_string(attribute), dbc);
}

SQLRETURN ExecDirect(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  std::u16string sql = Text(text, length);
  Odbc& o = *Odbc::current;
  // Recorded before the answer, so failed statements are listed too.
  o.executed.push_back(sql);
  SQLRETURN rc = Answer("ExecDirect", stmt);
  if (Succeeded(rc)) {
    // A text with no entry in `results` leaves no rows, so the first Fetch answers SQL_NO_DATA;
    // existing bindings are kept across executes.
    auto& cursor = o.cursors[stmt];
    auto it = o.results.find(sql);
    cursor.rows = it == o.results.end() ? decltype(cursor.rows){} : it->second;
    cursor.next = 0;
  }
  return rc;
}

SQLRETURN RowCount(SQLHSTMT stmt, SQLLEN* count) {
  SQLRETURN rc = Answer("RowCount", stmt);
  *count = Odbc::current->rowCount;
  return rc;
}

SQLRETURN EndTran(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT completion) {
  // Every completion other than SQL_COMMIT is logged as "Rollback".
  return Answer(completion == SQL_COMMIT ? "Commit" : "Rollback", handle);
}

SQLRETURN FreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  // SQL_CLOSE is logged as "CloseCursor" and every other option as "FreeStmt"; only SQL_UNBIND
  // clears bindings, and no option touches the cursor's rows.
  SQLRETURN rc = Answer(option == SQL_CLOSE ? "CloseCursor" : "FreeStmt", stmt);
  if (option == SQL_UNBIND) Odbc::current->cursors[stmt].bindings.clear();
  return rc;
}

SQLRETURN Error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLWCHAR* state, SQLINTEGER* native,
                SQLWCHAR* message, SQLSMALLINT messageMax, SQLSMALLINT* messageLength) {
  Odbc& o = *Odbc::current;
  // Logs and takes its step directly rather than through Answer, so diagnostics in a scripted
  // "Error" step are never attached; only its return code counts.
  o.calls_.push_back("Error");
  // The most specific handle given is the one read: statement, then connection, then environment.
  SQLHANDLE handle = stmt ? stmt : dbc ? dbc : env;
  Step step = o.Take("Error");
  // Returning before the queue is touched means a scripted failure consumes no pending diagnostic.
  if (step.rc != SQL_SUCCESS) return step.rc;  // a scripted failure of the fetch itself
  if (!handle || !o.Live(handle)) return SQL_INVALID_HANDLE;
  auto& pending = o.Get(handle)->diagnostics;
  // The drained queue answers SQL_NO_DATA, which is what ends a loop over the diagnostics.
  if (pending.empty()) return SQL_NO_DATA;
  Diagnostic d = pending.front();
  pending.pop_front();
  // Room 6 holds a five-character state and its terminator; this copy's result is ignored, so only
  // truncation of the message decides the return, and the diagnostic is already popped even when
  // its message is cut.
  Copy(d.state, state, 6, nullptr);
  *native = d.native;
  return Copy(d.message, message, messageMax, messageLength);
}

SQLRETURN BindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value,
                  SQLLEN, SQLLEN* indicator) {
  // Stored before the answer, so a scripted failure still binds; binding a column again replaces
  // the earlier binding.
  Odbc::current->cursors[stmt].bindings[column] = {cType, value, indicator};
  return Answer("BindCol", stmt);
}

SQLRETURN Fetch(SQLHSTMT stmt) {
  SQLRETURN rc = Answer("Fetch", stmt);
  if (!Succeeded(rc)) return rc;
  auto& cursor = Odbc::current->cursors[stmt];
  // Past the last row the position is not advanced, so every later Fetch also answers SQL_NO_DATA.
  if (cursor.next >= cursor.rows.size()) return SQL_NO_DATA;
  const auto& row = cursor.rows[cursor.next++];
  for (auto& [column, b] : cursor.bindings) {
    // Columns are numbered from 1; a column beyond the row or holding nullopt gets SQL_NULL_DATA
    // and its value is left as it was.
    const bool present = column <= row.size() && row[column - 1].has_value();
    // A present value always reports 8 whatever the bound C type is.
    if (b.indicator) *b.indicator = present ? 8 : SQL_NULL_DATA;
    if (!present) continue;
    const long long v = *row[column - 1];
    // Only these three C types receive the value; the 32-bit ones take it through a narrowing
    // cast, and any other type gets an indicator but no value.
    if (b.cType == SQL_C_SLONG) *static_cast<SQLINTEGER*>(b.value) = static_cast<SQLINTEGER>(v);
    if (b.cType == SQL_C_ULONG) *static_cast<SQLUINTEGER*>(b.value) = static_cast<SQLUINTEGER>(v);
    if (b.cType == SQL_C_SBIGINT) *static_cast<SQLBIGINT*>(b.value) = v;
  }
  return rc;
}

// Aggregate initialization fills tabulor::OdbcApi in member order, so this list has to follow that
// order.
const tabulor::OdbcApi kFakeTable = {
    AllocHandle, FreeHandle, SetEnvAttr, DataSources, Connect, Disconnect, SetConnectAttr,
    ExecDirect,  RowCount,   EndTran,    FreeStmt,    Error,   BindCol,    Fetch,
};

}  // namespace

// Null until a fake is constructed and again after it is destroyed.
Odbc* Odbc::current = nullptr;

Odbc::Odbc() {
  // Reset runs first so the library sets itself up anew against this fake instead of keeping state
  // from an earlier one.
  tabulor::ResetModuleForTest();
  current = this;
  tabulor::SetOdbcApiForTest(&kFakeTable);
}

Odbc::~Odbc() {
  // The reset happens while this fake is still installed and current, so anything it calls through
  // the table still reaches this instance.
  tabulor::ResetModuleForTest();
  tabulor::SetOdbcApiForTest(nullptr);
  current = nullptr;
}

// Steps for one name form a queue: each Script adds an answer for the next not-yet-answered call
// of that name.
void Odbc::Script(const std::string& call, Step step) { script_[call].push_back(std::move(step)); }

Step Odbc::Take(const std::string& call) {
  auto it = script_.find(call);
  // An unscripted or exhausted name answers the default Step, SQL_SUCCESS with no diagnostics.
  if (it == script_.end() || it->second.empty()) return {};
  Step step = std::move(it->second.front());
  it->second.pop_front();
  return step;
}

void Odbc::Pend(SQLHANDLE handle, std::vector<Diagnostic> diagnostics) {
  // New diagnostics go behind any already pending on the handle.
  for (auto& d : diagnostics) Get(handle)->diagnostics.push_back(d);
}

std::size_t Odbc::Pending(SQLHANDLE handle) const {
  // No liveness check: a freed handle still reports its queue, since handles_ keeps the object.
  return static_cast<Handle*>(handle)->diagnostics.size();
}

// Bypasses Answer, so no call is logged and no scripted step is consumed.
SQLHANDLE Odbc::MakeHandle(SQLSMALLINT type) { return Allocate(type); }

int Odbc::Count(const std::string& call) const {
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

SQLHANDLE Odbc::Allocate(SQLSMALLINT type) {
  // handles_ owns every Handle for the fake's lifetime; the raw pointer doubles as the SQLHANDLE.
  handles_.push_back(std::make_unique<Handle>());
  handles_.back()->type = type;
  live_.insert(handles_.back().get());
  return handles_.back().get();
}

// The object stays in handles_; only Live turns false, after which FreeHandle and Error answer
// SQL_INVALID_HANDLE and Answer drops diagnostics.
void Odbc::Free(SQLHANDLE handle) { live_.erase(static_cast<Handle*>(handle)); }

}  // namespace fake
