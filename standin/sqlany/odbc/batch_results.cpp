#include "batch_results.h"

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>

#include "driver_state.h"

namespace sqlany::driver {

namespace {

struct LaterParts {
  std::deque<SQLHSTMT> parts;  // the current one first, once `onOwn` is over
  bool onOwn = true;           // the application's statement's own results are read now
};

std::mutex gLock;
std::map<SQLHSTMT, LaterParts>& Kept() {
  static auto* kept = new std::map<SQLHSTMT, LaterParts>;  // lives as long as any handle may
  return *kept;
}

// Statement attributes, each a number or a pointer, read and set as a
// SQLULEN.
static_assert(sizeof(SQLULEN) == sizeof(SQLPOINTER));
template <std::size_t n>
void CopyAttributes(SQLHSTMT from, SQLHSTMT to, const SQLINTEGER (&attributes)[n]) {
  const auto& p = Psqlodbc();
  for (SQLINTEGER attribute : attributes) {
    SQLULEN value = 0;
    if (SQL_SUCCEEDED(p.SQLGetStmtAttrW(from, attribute, &value, 0, nullptr)))
      p.SQLSetStmtAttrW(to, attribute, reinterpret_cast<SQLPOINTER>(value), 0);
  }
}

// What bounds how a statement runs at the server. (Its cursor type would
// not hold: psqlODBC gives a text that begins with no query a forward-only
// cursor, and a later part begins where the batch was cut.)
constexpr SQLINTEGER kRunAttributes[] = {SQL_ATTR_QUERY_TIMEOUT, SQL_ATTR_MAX_ROWS};

// What a fetch of the application's uses beside its column bindings (the
// rowset of an ODBC 2 application's SQLExtendedFetch too).
constexpr SQLINTEGER kRowsetAttributes[] = {
    SQL_ATTR_ROW_ARRAY_SIZE,    SQL_ROWSET_SIZE,         SQL_ATTR_ROW_BIND_TYPE,    SQL_ATTR_ROW_BIND_OFFSET_PTR,
    SQL_ATTR_ROW_OPERATION_PTR, SQL_ATTR_ROW_STATUS_PTR, SQL_ATTR_ROWS_FETCHED_PTR,
};

// The application's column bindings and rowset on the part that becomes
// current. psqlODBC's copy of a row descriptor that binds no column leaves
// its target no room for a result's columns at all, and a fetch there then
// fails ("Bindings were not allocated properly"): such a descriptor is not
// copied, and the part, which nothing bound yet, reads as it stands.
void CopyBindings(SQLHSTMT from, SQLHSTMT to) {
  const auto& p = Psqlodbc();
  CopyAttributes(from, to, kRowsetAttributes);
  SQLHDESC source = nullptr, target = nullptr;
  SQLSMALLINT bound = 0;
  if (SQL_SUCCEEDED(p.SQLGetStmtAttrW(from, SQL_ATTR_APP_ROW_DESC, &source, 0, nullptr)) &&
      SQL_SUCCEEDED(p.SQLGetDescFieldW(source, 0, SQL_DESC_COUNT, &bound, 0, nullptr)) && bound > 0 &&
      SQL_SUCCEEDED(p.SQLGetStmtAttrW(to, SQL_ATTR_APP_ROW_DESC, &target, 0, nullptr)))
    p.SQLCopyDesc(source, target);
}

std::vector<SQLHSTMT> Take(SQLHSTMT stmt) {
  std::lock_guard<std::mutex> guard(gLock);
  auto it = Kept().find(stmt);
  if (it == Kept().end()) return {};
  std::vector<SQLHSTMT> parts(it->second.parts.begin(), it->second.parts.end());
  Kept().erase(it);
  return parts;
}

}  // namespace

void FreeParts(const std::vector<SQLHSTMT>& parts) {
  for (SQLHSTMT part : parts) {
    Psqlodbc().SQLFreeHandle(SQL_HANDLE_STMT, part);
    ForgetHandle(part);
  }
}

void TakeRunAttributes(SQLHSTMT stmt, SQLHSTMT part) { CopyAttributes(stmt, part, kRunAttributes); }

SQLHSTMT ResultStatement(SQLHSTMT stmt) {
  std::lock_guard<std::mutex> guard(gLock);
  auto it = Kept().find(stmt);
  if (it == Kept().end() || it->second.onOwn || it->second.parts.empty()) return stmt;
  return it->second.parts.front();
}

void KeepLaterParts(SQLHSTMT stmt, std::vector<SQLHSTMT> parts) {
  FreeParts(Take(stmt));
  if (parts.empty()) return;
  std::lock_guard<std::mutex> guard(gLock);
  Kept()[stmt].parts.assign(parts.begin(), parts.end());
}

void DropLaterParts(SQLHSTMT stmt) { FreeParts(Take(stmt)); }

void DropLaterPartsOf(SQLHDBC dbc) {
  std::vector<SQLHSTMT> statements;
  {
    std::lock_guard<std::mutex> guard(gLock);
    for (const auto& [stmt, kept] : Kept())
      if (ConnectionOfStatement(stmt) == dbc) statements.push_back(stmt);
  }
  for (SQLHSTMT stmt : statements) DropLaterParts(stmt);
}

// From the last result of one part to the first of the next: the next
// part's statement holds its first result already.
SQLRETURN MoreResults(SQLHSTMT stmt) {
  SQLRETURN rc = OnResult(stmt, [](SQLHSTMT current) { return Psqlodbc().SQLMoreResults(current); });
  if (rc != SQL_NO_DATA) return rc;
  SQLHSTMT next = nullptr, done = nullptr;
  {
    std::lock_guard<std::mutex> guard(gLock);
    auto it = Kept().find(stmt);
    if (it == Kept().end()) return rc;
    LaterParts& kept = it->second;
    if (kept.onOwn) {
      kept.onOwn = false;
    } else {
      done = kept.parts.front();
      kept.parts.pop_front();
    }
    if (kept.parts.empty()) Kept().erase(it);
    else next = kept.parts.front();
  }
  if (done) FreeParts({done});
  if (!next) return SQL_NO_DATA;
  CopyBindings(stmt, next);
  return SQL_SUCCESS;
}

}  // namespace sqlany::driver
