/*
 * Carries a failed ODBC call's return code, SQLSTATE, native error and message, and builds one
 * from a handle's first diagnostic record. The constructor trims the message, joins state, native
 * code and origin into one UTF-16 line, and keeps both lines as UTF-8 for what().
 * ExceptionFromHandle splits the bracketed prefixes off the driver's message to form the origin.
 */
#include "classlib/database_exception.h"

#include "odbc_api.h"

namespace classlib {

CLASSLIB_IMPLEMENT_RUNTIME(DatabaseException, ObjectBase)

namespace {

// Removes only trailing spaces, tabs, CRs and LFs, so an all-blank text becomes empty.
std::u16string TrimEnd(std::u16string text) {
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\n' || text.back() == u'\r' ||
                           text.back() == u'\t'))
    text.pop_back();
  return text;
}

}  // namespace

DatabaseException::DatabaseException(short returnCode, std::string sqlstate, long nativeError,
                                     std::u16string origin, std::u16string message)
    : returnCode_(returnCode),
      sqlstate_(std::move(sqlstate)),
      nativeError_(nativeError),
      message_(TrimEnd(std::move(message))) {
  // Built in the body, after the state and native code are set. State "42S02", native 208 and
  // origin "[a][b]" give "State:42S02,Native:208,Origin:[a][b]".
  stateNativeOrigin_ = TrimEnd(u"State:" + win::FromUtf8(sqlstate_) + u",Native:" +
                               win::FromUtf8(std::to_string(nativeError_)) + u",Origin:" + origin);
  what_ = win::ToUtf8(stateNativeOrigin_) + " " + win::ToUtf8(message_);
}

void DatabaseException::Dump(DumpContext& dc) const {
  ObjectBase::Dump(dc);
  dc << "return code = " << static_cast<int>(returnCode_) << "\n"
     << stateNativeOrigin_ << "\n"
     << message_ << "\n";
}

DatabaseException ExceptionFromHandle(short returnCode, short handleType, void* handle) {
  // Room for the five-character SQLSTATE and its terminator.
  SQLWCHAR state[6] = {0};
  SQLINTEGER native = 0;
  std::vector<SQLWCHAR> text(2048);
  SQLSMALLINT length = 0;
  std::u16string message;
  std::string sqlstate;
  // Reads only diagnostic record 1. A message longer than the buffer still succeeds, truncated, so
  // it is measured up to its terminator rather than by the reported length.
  if (handle && SQL_SUCCEEDED(SQLGetDiagRecW(handleType, handle, 1, state, &native, text.data(),
                                             static_cast<SQLSMALLINT>(text.size()), &length))) {
    message = odbc::FromWide(text.data(), std::char_traits<char16_t>::length(
                                              reinterpret_cast<const char16_t*>(text.data())));
    sqlstate = win::ToUtf8(odbc::FromWide(state, 5));
  } else if (returnCode == SQL_INVALID_HANDLE) {
    sqlstate = "HY000";
    message = u"Invalid handle";
  }
  // "[vendor][driver]text": the bracketed prefixes are the origin.
  std::u16string origin;
  // "[a][b]Table missing" becomes origin "[a][b]" and message "Table missing". A '[' with no
  // closing ']' ends the loop and leaves the rest of the message as it is.
  while (!message.empty() && message[0] == u'[') {
    auto close = message.find(u']');
    if (close == std::u16string::npos) break;
    origin += message.substr(0, close + 1);
    message.erase(0, close + 1);
  }
  return DatabaseException(returnCode, sqlstate, native, origin, message);
}

}  // namespace classlib
