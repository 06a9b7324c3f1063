/*
 * Carries one export's connection and statement through open, use and clean-up, and converts
 * between record fields, result columns and texts. open_ is set only by a successful Open and
 * cleared first thing in CleanUp, so Finish and the destructor between them clean up at most once.
 * FieldText, SetField, ColumnText and Quoted are free helpers that do not touch the session.
 */
#include "table_session.h"

#include <algorithm>
#include <cstring>

#include "quote_doubling.h"
#include "reporting.h"
#include "tabulor.h"
#include "win/text.h"

namespace tabulor {

TableSession::TableSession(void** callerConnection)
    : connection_(callerConnection ? callerConnection : &own_), caller_(callerConnection != nullptr) {}

TableSession::~TableSession() {
  if (open_) CleanUp();
}

int TableSession::Open() {
  int rc = VXdb_DatabaseInit(connection_, &statement_, 0);
  if (rc != 0) {
    PrintErr(u"Unable to init database, error %d\n", rc);
    return rc;
  }
  open_ = true;
  return 0;
}

int TableSession::CleanUp() {
  // Cleared before the clean-up call, so the destructor does not clean up again after Finish, even
  // when the clean-up fails.
  open_ = false;
  if (caller_) return VXdb_StatementCleanUp(*connection_, &statement_);
  return VXdb_DatabaseCleanUpHandler(nullptr, connection_, &statement_, 1);
}

int TableSession::Finish(int result) {
  int cleanUp = open_ ? CleanUp() : 0;
  // For example, result 0 with clean-up code 3 answers 3, and result 7 answers 7 whatever the
  // clean-up gave.
  return result != 0 ? result : cleanUp;
}

bool FieldText(const char16_t* field, std::size_t chars, std::u16string& text) {
  const char16_t* end = std::find(field, field + chars, u'\0');
  // No terminator within chars answers false and leaves text unchanged; this includes chars 0.
  if (end == field + chars) return false;
  text.assign(field, end);
  return true;
}

void SetField(char16_t* field, std::size_t chars, const std::u16string& text) {
  // chars must be at least 1. For example, a 5-character text in a 4-character field keeps 3
  // characters and the terminator.
  std::size_t n = std::min(text.size(), chars - 1);
  std::memcpy(field, text.data(), n * sizeof(char16_t));
  field[n] = 0;
}

// The engine's driver hands 8-bit columns out in UTF-8; a character that a
// full buffer cut short goes.
std::u16string ColumnText(const char* bytes, std::size_t size, SQLLEN indicator) {
  if (indicator == SQL_NULL_DATA || indicator <= 0) return {};
  std::string_view text(bytes, ::strnlen(bytes, size));
  std::size_t lead = text.size();
  // Steps back over up to three trailing continuation bytes. For "ab" E2 82, lead stops at 3 with
  // E2 at index 2, a 3-byte lead; 2+3 exceeds 4, so only "ab" is kept.
  while (lead > 0 && lead + 4 > text.size() && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
    --lead;
  if (lead > 0 && static_cast<unsigned char>(text[lead - 1]) >= 0xC0) {
    auto b = static_cast<unsigned char>(text[lead - 1]);
    std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (lead - 1 + length > text.size()) text = text.substr(0, lead - 1);
  }
  return win::FromUtf8(text);
}

int Quoted(const std::u16string& value, std::u16string& quoted) {
  unsigned error = 0;
  return DoubleQuotes(value, quoted, &error) ? 0 : VXDB_ERR_EXECUTE;
}

}  // namespace tabulor
