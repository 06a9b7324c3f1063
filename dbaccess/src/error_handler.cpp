// The error handler (every pending diagnostic of a failed call) and the
// error mapper (the first diagnostic, mapped to a result code).
#include <cstring>
#include <string>

#include "message_texts.h"
#include "module.h"
#include "odbc_api.h"
#include "reporting.h"
#include "tabulor.h"

namespace tabulor {
namespace {

constexpr char16_t kSourceFile[] = u"error_handler.cpp";
constexpr SQLSMALLINT kMessageChars = 512;  // 511 characters and the terminator

// Step one of both: the failed call as an event, or as a debug print when
// events are off or the event could not be reported.
void ReportFailedCall(SQLRETURN rc, int line, const char16_t* file, int report) {
  // With report zero, no event is tried; a failed event report also falls back to the debug print.
  bool reported = report && ReportEvent(VXDB_ERR_ODBC_CALL, rc, line, nullptr);
  if (!reported) DebugPrint(LoadText(kMsgOdbcReturn), static_cast<int>(rc), line, file);
}

std::u16string StateAndMessage(const char16_t* state, const char16_t* message) {
  return std::u16string(state) + u": " + message;
}

// Takes at most five characters and stops early at a terminator, turning any character above 255
// into '?'. For example, "42S02" stays "42S02".
std::string Narrow5(const char16_t* state) {
  std::string out;
  for (int i = 0; i < 5 && state[i] != 0; ++i)
    out += state[i] < 256 ? static_cast<char>(state[i]) : '?';
  return out;
}

}  // namespace
}  // namespace tabulor

using namespace tabulor;

SV_API void CDECL_CALL VXdb_ErrHandler(short odbcReturn, void* environment, void* connection,
                                       void* statement, int line, int report) {
  ReportFailedCall(odbcReturn, line, kSourceFile, report);
  // The module lock is held across the whole loop of fetches.
  ModuleGuard guard(ModuleLock());
  // Each pass fetches one diagnostic into fresh, zeroed buffers. The loop ends at the first fetch
  // that Succeeded rejects.
  for (;;) {
    SQLWCHAR state[6] = {};
    SQLINTEGER nativeCode = 0;
    SQLWCHAR message[kMessageChars] = {};
    SQLSMALLINT length = 0;
    SQLRETURN fetched = Odbc().Error(environment, connection, statement, state, &nativeCode,
                                     message, kMessageChars, &length);
    if (!Succeeded(fetched)) break;
    // When the failed call returned success with info, every diagnostic is preceded by a warning
    // line.
    if (odbcReturn == SQL_SUCCESS_WITH_INFO) DebugPrint(u"%s\n", LoadText(kMsgWarning));
    std::u16string text = StateAndMessage(Text(state), Text(message));
    bool reported = report && ReportEvent(VXDB_EVT_ODBC_MESSAGE, odbcReturn, 0, text.c_str());
    if (!reported)
      DebugPrint(LoadText(kMsgOdbcError), Text(state), static_cast<unsigned>(nativeCode),
                 Text(message));
    if (fetched == SQL_SUCCESS_WITH_INFO) break;  // truncated: the rest is not trusted
  }
}

SV_API int CDECL_CALL VXdb_GetDBErr(int* code, void* environment, void* connection,
                                    void* statement, char16_t* sqlState, std::int32_t* nativeCode,
                                    char16_t* message, short messageSize, short* messageLength,
                                    const char16_t* sourceFile, int line, int report) {
  // The code and the three buffers are written on every path.
  if (!code || !sqlState || !nativeCode || !message) return VXDB_ERR_BAD_ARGUMENT;
  // This stays the result if an exception escapes before a case sets one.
  int result = VXDB_ERR_ODBC_CALL;
  ModuleGuard guard(ModuleLock());
  try {
    ReportFailedCall(static_cast<SQLRETURN>(*code), line, sourceFile ? sourceFile : u"", report);
    Module& module = TheModule();
    sqlState[0] = 0;  // a failed fetch leaves no stale state to print
    // The caller's code was read above as the failed call's return value; from here on it is
    // overwritten with the mapped result code.
    SQLRETURN fetched = Odbc().Error(environment, connection, statement, Sql(sqlState), nativeCode,
                                     Sql(message), messageSize, messageLength);
    *code = VXDB_ERR_UNMAPPED;
    std::u16string text;
    switch (fetched) {
      case SQL_SUCCESS:
      case SQL_SUCCESS_WITH_INFO: {
        result = 0;
        // The native code is looked up first; the SQL state is consulted only when that gives 0.
        // If both give 0, the code stays VXDB_ERR_UNMAPPED.
        unsigned mapped = LookUpNativeCode(module.nativeTable, *nativeCode);
        if (mapped == 0) mapped = LookUpSqlState(module.stateTable, Narrow5(sqlState).c_str());
        if (mapped != 0) *code = static_cast<int>(mapped);
        text = StateAndMessage(sqlState, message);
        break;
      }
      case SQL_NO_DATA:
        result = VXDB_ERR_NO_DATA;
        text = u"SQL_NO_DATA_FOUND.\r\n";
        break;
      // The code names the most specific handle passed: statement before connection before
      // environment.
      case SQL_INVALID_HANDLE:
        result = 0;
        if (statement) {
          *code = VXDB_ERR_INVALID_HSTMT;
          text = u"Invalid statement handle.\r\n.";
        } else if (connection) {
          *code = VXDB_ERR_INVALID_HDBC;
          text = u"Invalid database connection handle.\r\n.";
        } else {
          *code = VXDB_ERR_INVALID_HENV;
          text = u"Invalid environment handle.\r\n.";
        }
        break;
      default:
        result = VXDB_ERR_ODBC_CALL;
        text = u"SQL_ERROR.\r\n.";
        break;
    }
    bool reported = report && ReportEvent(VXDB_EVT_ODBC_MESSAGE, *code, 0, text.c_str());
    if (!reported) {
      // After a failed fetch, the native code and message are cleared so the print shows no
      // leftover caller data; the state was already cleared before the fetch.
      if (!Succeeded(fetched)) {
        *nativeCode = 0;
        if (messageSize > 0) message[0] = 0;
      }
      DebugPrint(LoadText(kMsgOdbcError), sqlState, static_cast<unsigned>(*nativeCode), message);
    }
  } catch (...) {
    // Any exception yields VXDB_ERR_ODBC_CALL, and the output buffers may be only partly written.
    result = VXDB_ERR_ODBC_CALL;
  }
  return result;
}
