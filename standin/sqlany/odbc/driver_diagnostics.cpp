// The stand-in's headers before the ODBC ones, whose macros (BOOL, ...)
// would otherwise rename the stand-in's types.
#include "win/text.h"

#include "driver_diagnostics.h"

#include <cstring>
#include <vector>

#include "driver_state.h"
#include "driver_text.h"
#include "native_codes.h"

namespace sqlany::driver {

namespace {

// PostgreSQL details a refused row with every value it holds ("Failing row
// contains (...)"), where the engine names only the column; a row may hold a
// password. The detail goes, up to what psqlODBC appends after it (";\n..."),
// so no value of a row reaches a message or a log.
std::u16string WithoutFailingRow(std::u16string message) {
  // Searches each "\nDETAIL:" in turn. Skipping 8 characters passes over that marker and any
  // spaces, and 20 is the length of "Failing row contains". If a ";\n" lies after the detail's
  // text, the erase stops there and keeps what psqlODBC appended; otherwise it runs to the end.
  // Example: "ERROR: x\nDETAIL: Failing row contains (1, pw).;\nmore" becomes "ERROR: x;\nmore".
  // Only the first such detail is removed.
  std::size_t at = message.find(u"\nDETAIL:");
  while (at != std::u16string::npos) {
    std::size_t text = message.find_first_not_of(u' ', at + 8);
    if (text != std::u16string::npos && message.compare(text, 20, u"Failing row contains") == 0) {
      std::size_t tail = message.rfind(u";\n");
      message.erase(at, tail != std::u16string::npos && tail > text ? tail - at : std::u16string::npos);
      break;
    }
    // The search restarts one character past the current match, so a detail that is not a failing
    // row is kept and the next one is checked.
    at = message.find(u"\nDETAIL:", at + 1);
  }
  return message;
}

}  // namespace

// Whenever the handle holds own diagnostics, they answer alone and psqlODBC's are not consulted.
// Records are numbered from 1; any number outside 1..size gives SQL_NO_DATA.
SQLRETURN ReadDiagnostic(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, Diagnostic* out) {
  if (auto own = OwnOf(handle)) {
    if (record < 1 || static_cast<std::size_t>(record) > own->size()) return SQL_NO_DATA;
    const auto& d = (*own)[record - 1];
    *out = {d.sqlstate, d.native, win::FromUtf8(d.message)};
    return SQL_SUCCESS;
  }
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_NO_DATA;
  // Six wide characters: a five-character SQLSTATE and its terminator.
  SQLWCHAR state[6] = {0};
  SQLINTEGER native = 0;
  // A first try with 1024 characters. If psqlODBC reports a longer message, the buffer grows to
  // its length plus a terminator and the record is read again. Example: a length of 1500 gives a
  // 1501-character buffer.
  std::vector<SQLWCHAR> text(1024);
  SQLSMALLINT length = 0;
  SQLRETURN rc = p.SQLGetDiagRecW(type, handle, record, state, &native, text.data(),
                                  static_cast<SQLSMALLINT>(text.size()), &length);
  if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
    text.resize(static_cast<std::size_t>(length) + 1);
    rc = p.SQLGetDiagRecW(type, handle, record, state, &native, text.data(),
                          static_cast<SQLSMALLINT>(text.size()), &length);
  }
  // SQL_NO_DATA and errors from psqlODBC pass through unchanged; this is what ends the record loop
  // in CarryDiagnostics.
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
  // The buffer is read as null-terminated text, and the failing-row detail is removed before the
  // message is mapped, prefixed or handed on.
  std::u16string message = WithoutFailingRow(reinterpret_cast<const char16_t*>(text.data()));
  // psqlODBC numbers its warnings below 0: a notice, a value cut short.
  sqlany::EngineError mapped = sqlany::MapDiagnostic(Utf8In(state, SQL_NTS), win::ToUtf8(message), native < 0);
  *out = {mapped.sqlstate, mapped.native, win::FromUtf8(kMessagePrefix) + message};
  return SQL_SUCCESS;
}

// rfind at position 0 is a starts-with test, so the prefix is stripped only at the very start of
// the text.
std::string Unprefixed(const std::u16string& message) {
  std::string text = win::ToUtf8(message);
  return text.rfind(kMessagePrefix, 0) == 0 ? text.substr(std::strlen(kMessagePrefix)) : text;
}

// The target's own diagnostics are replaced by the source's records, read until the first one that
// is not SQL_SUCCESS. Each message is stored without the prefix ReadDiagnostic added.
void CarryDiagnostics(SQLHSTMT from, SQLHSTMT to) {
  ClearOwn(to);
  Diagnostic d;
  for (SQLSMALLINT record = 1; ReadDiagnostic(SQL_HANDLE_STMT, from, record, &d) == SQL_SUCCESS; ++record)
    PostOwn(to, d.sqlstate, d.native, Unprefixed(d.message));
}

// length receives the whole message length in characters, even when the copy is cut.
// SQL_SUCCESS_WITH_INFO is returned only when a non-null buffer was too small.
SQLRETURN GetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* sqlstate, SQLINTEGER* native,
                     SQLWCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
  Diagnostic d;
  SQLRETURN rc = ReadDiagnostic(type, handle, record, &d);
  if (rc != SQL_SUCCESS) return rc;
  if (sqlstate) CopyWide(win::FromUtf8(d.sqlstate), sqlstate, 6);
  if (native) *native = d.native;
  if (length) *length = static_cast<SQLSMALLINT>(d.message.size());
  bool cut = CopyWide(d.message, message, capacity > 0 ? static_cast<std::size_t>(capacity) : 0);
  return cut && message ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// Header fields (record 0) of own diagnostics are answered here. SQL_DIAG_RETURNCODE always
// reports SQL_ERROR, and any other header field gives SQL_NO_DATA.
SQLRETURN GetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER info,
                       SQLSMALLINT capacity, SQLSMALLINT* length) {
  auto own = OwnOf(handle);
  if (own && record == 0) {
    if (field == SQL_DIAG_NUMBER) {
      if (info) *static_cast<SQLINTEGER*>(info) = static_cast<SQLINTEGER>(own->size());
      return SQL_SUCCESS;
    }
    if (field == SQL_DIAG_RETURNCODE) {
      if (info) *static_cast<SQLRETURN*>(info) = SQL_ERROR;
      return SQL_SUCCESS;
    }
    return SQL_NO_DATA;
  }
  // SQLSTATE, native code and message text always go through ReadDiagnostic, whether the records
  // are own or psqlODBC's. The application then sees the same mapped state, engine code and
  // cleaned message as through SQLGetDiagRec.
  bool ours = field == SQL_DIAG_SQLSTATE || field == SQL_DIAG_NATIVE || field == SQL_DIAG_MESSAGE_TEXT;
  // The other record fields of own diagnostics get fixed answers, after the same 1-based range
  // check as ReadDiagnostic.
  if (own && !ours) {
    if (record < 1 || static_cast<std::size_t>(record) > own->size()) return SQL_NO_DATA;
    switch (field) {
      case SQL_DIAG_CLASS_ORIGIN:
      case SQL_DIAG_SUBCLASS_ORIGIN:
        return WriteInfoText("ISO 9075", info, capacity, length);
      case SQL_DIAG_CONNECTION_NAME:
      case SQL_DIAG_SERVER_NAME:
        return WriteInfoText("", info, capacity, length);
      case SQL_DIAG_COLUMN_NUMBER:
      case SQL_DIAG_ROW_NUMBER:
        // ODBC defines -1 as no row number and no column number.
        if (info) *static_cast<SQLLEN*>(info) = -1;
        return SQL_SUCCESS;
      default:
        return SQL_NO_DATA;
    }
  }
  // Any other field of psqlODBC's records is forwarded as it is. Without psqlODBC loaded, the
  // handle cannot be one of its handles.
  if (!ours) {
    const auto& p = Psqlodbc();
    if (!p.loaded) return SQL_INVALID_HANDLE;
    return p.SQLGetDiagFieldW(type, handle, record, field, info, capacity, length);
  }
  Diagnostic d;
  SQLRETURN rc = ReadDiagnostic(type, handle, record, &d);
  if (rc != SQL_SUCCESS) return rc;
  if (field == SQL_DIAG_NATIVE) {
    if (info) *static_cast<SQLINTEGER*>(info) = d.native;
    return SQL_SUCCESS;
  }
  // The message is turned back to UTF-8 because WriteInfoText takes narrow text.
  return WriteInfoText(field == SQL_DIAG_SQLSTATE ? d.sqlstate : win::ToUtf8(d.message), info,
                       capacity, length);
}

}  // namespace sqlany::driver
