// What the class-mapping and switch exports share: the connection and
// statement of one export, the texts of the records' fixed fields and of
// 8-bit result columns, and quote-doubled values for SQL string literals.
#pragma once
#include "odbc_headers.h"

#include <cstddef>
#include <string>

namespace tabulor {

// One export's connection and statement, set up by VXdb_DatabaseInit (not
// serializable) on a connection of the session's own or on the caller's
// (connected when it is not yet). Finish cleans up: the own connection is
// closed (VXdb_DatabaseCleanUpHandler, report 1), the caller's stays open
// and only the statement goes (VXdb_StatementCleanUp). When the session
// goes without Finish (an exception unwound the export) it cleans up all
// the same.
class TableSession {
 public:
  // nullptr: a connection of its own.
  explicit TableSession(void** callerConnection = nullptr);
  ~TableSession();
  TableSession(const TableSession&) = delete;
  TableSession& operator=(const TableSession&) = delete;

  // 0, or the code of VXdb_DatabaseInit, printed to standard error.
  int Open();
  SQLHDBC connection() const { return *connection_; }
  SQLHSTMT statement() const { return statement_; }
  // Cleans up; answers result, or the clean-up's code when result is 0.
  int Finish(int result);

 private:
  int CleanUp();
  void* own_ = nullptr;
  void** connection_;
  bool caller_;
  void* statement_ = nullptr;
  bool open_ = false;
};

// The text of a record's fixed field of `chars` characters; false when the
// field holds no terminator (the export then answers 41431).
bool FieldText(const char16_t* field, std::size_t chars, std::u16string& text);
// Writes text into a fixed field, cut to fit and terminated.
void SetField(char16_t* field, std::size_t chars, const std::u16string& text);
// An 8-bit result column bound to a buffer of `size` bytes (the engine's
// driver gives UTF-8), as text: empty when NULL or empty.
std::u16string ColumnText(const char* bytes, std::size_t size, SQLLEN indicator);

// The value with its single quotes doubled for a SQL string literal; 0, or
// 41407 when no copy could be made (an undoubled text is never sent).
int Quoted(const std::u16string& value, std::u16string& quoted);

}  // namespace tabulor
