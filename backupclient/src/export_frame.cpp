/*
 * Turns a failed export into its log lines and the caller's message. A server error logs the
 * export's server-error line, falling back to its unexpected-error line when that is null, then
 * writes the user text to the buffer and logs it with the server's description and HRESULT. Any
 * other error logs the unexpected-error line and writes the user text with a fixed suffix, which
 * is logged as well. Every function catches its own exceptions.
 */
#include "export_frame.h"

#include <string>

#include "client_log.h"
#include "win/format.h"

namespace rescuvault {

void DisplayErrorMsg(const ServerError& error, const char16_t* userMessage, char16_t* buffer) noexcept {
  try {
    WriteMessage(buffer, userMessage);
    constexpr std::size_t kLineChars = 1024;  // the terminator included
    std::u16string line = win::FormatW(u"%s %s hr = %u", userMessage, error.Description().c_str(),
                                       static_cast<unsigned>(error.Result()));
    // The log line is capped at 1023 characters: a 1500-character line is cut to its first 1023.
    if (line.size() >= kLineChars) line.resize(kLineChars - 1);
    LogText(line);
  } catch (...) {
    LogText(u"DisplayErrorMsg. Unexpected exception has been caught.");
  }
}

void ReportServerError(const ExportTexts& texts, const ServerError& error, char16_t* buffer) noexcept {
  // Exports whose row has no server-error line fall back to the unexpected-error line.
  LogText(texts.serverErrorLine ? texts.serverErrorLine : texts.unexpectedLine);
  DisplayErrorMsg(error, texts.userText, buffer);
}

void ReportUnexpected(const ExportTexts& texts, char16_t* buffer) noexcept {
  LogText(texts.unexpectedLine);
  try {
    // The suffixed text is both the caller's message and a log line.
    const std::u16string message = std::u16string(texts.userText) + kUnexpectedSuffix;
    WriteMessage(buffer, message);
    LogText(message);
  } catch (...) {
  }
}

}  // namespace rescuvault
