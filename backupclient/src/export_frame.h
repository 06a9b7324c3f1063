// The frame every export runs in, and the one place where its failures turn
// into codes: the entry line; the body, which answers 0 or its own 400/401;
// a ServerError into 400, the export's server-error line and
// DisplayErrorMsg; anything else into 400, the unexpected-error line, the
// user text + " Unexpected exception." in the buffer and that buffer in the
// log; then the clean-up, on every path. Nothing escapes.
#pragma once
#include <cstdint>
#include <string_view>

#include "client_log.h"
#include "export_texts.h"
#include "field_text.h"
#include "rescuvault/codes.h"
#include "server_call.h"

namespace rescuvault {

inline void WriteMessage(char16_t* buffer, std::u16string_view text) noexcept { WriteText(buffer, text); }
// The buffer receives the user message; the line
// "<user message> <server description> hr = <HRESULT unsigned>" (at most
// 1024 characters) goes to the log.
void DisplayErrorMsg(const ServerError& error, const char16_t* userMessage, char16_t* buffer) noexcept;

void ReportServerError(const ExportTexts& texts, const ServerError& error, char16_t* buffer) noexcept;
void ReportUnexpected(const ExportTexts& texts, char16_t* buffer) noexcept;

struct NoCleanup {
  void operator()() const noexcept {}
};

template <class Body, class Cleanup = NoCleanup>
std::int32_t RunExport(Export id, char16_t* message, Body&& body, Cleanup&& cleanup = {}) noexcept {
  const ExportTexts& texts = TextsOf(id);
  std::int32_t result = BACKUP_CLIENT_FAILURE;
  try {
    if (texts.entryLine) LogText(texts.entryLine);
    result = body();
  } catch (const ServerError& error) {
    result = BACKUP_CLIENT_FAILURE;
    ReportServerError(texts, error, message);
  } catch (...) {
    result = BACKUP_CLIENT_FAILURE;
    ReportUnexpected(texts, message);
  }
  cleanup();
  return result;
}

}  // namespace rescuvault
