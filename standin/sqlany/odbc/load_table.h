// LOAD TABLE, which PostgreSQL lacks: what the statement asks for (the
// rewrite table recognises it), its ascii data file converted to COPY's
// text format, and the load itself.
//
// The driver runs the load as the engine does: it commits the connection's
// transaction first, maps the file's Windows path into the machine, reads
// the file itself (the server cannot reach the machine's files) and streams
// it with COPY ... FROM STDIN on a session of the engine's own that acts as
// the connection's user (SET SESSION AUTHORIZATION), so that the user's
// rights apply and the rows are committed when the load answers. Its row
// count is the statement's.
//
// The ascii format as the engine reads it: one row a line (CR LF too; an
// empty line is no row), fields separated by the delimiter (one byte here);
// with QUOTES ON (the default) a field that begins with ' or " runs to the
// matching quote, a doubled quote standing for one, delimiters and line
// ends inside it data; with ESCAPES ON (the default) \n is a line end, \xH
// or \xHH a byte and \\ a backslash (another character after the escape
// character stands as it is, with it); with STRIP ON (the default) trailing
// blanks of an unquoted value go; an empty unquoted value is NULL. The file
// is 8-bit text of the database's character set (Windows-1252, or Shift-JIS
// for a database made with the SJIS collation); the value of a binary
// column is its bytes as they stand (escapes giving any byte).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "connect_attributes.h"

namespace sqlany {

struct TableLoad {
  std::string table;            // PostgreSQL text of the table's name
  std::vector<std::string> columns;  // their names (lower case), or none for all in order
  std::string file;             // the Windows path, its escapes resolved
  std::string delimiter = ",";  // as given; one byte is all COPY takes
  bool quotes = true;
  bool escapes = true;
  bool strip = true;
  char escapeCharacter = '\\';
  bool checkpoint = false;      // WITH CHECKPOINT ON: the database file follows
};

// The value of a string literal as the engine reads it: '' is a quote,
// \\ a backslash, \n a line end, \xH or \xHH a byte; a backslash before
// anything else stands as it is.
std::string EngineStringValue(std::string_view literalText);

// The ascii format of a load into COPY's text format, fed in pieces of any
// size; rows are counted as they end.
class AsciiToCopyText {
 public:
  // binaryFields: which fields of a row go into binary columns.
  explicit AsciiToCopyText(const TableLoad& load, std::vector<bool> binaryFields = {});
  void Feed(std::string_view piece, std::string* out);
  // The end of the file: ends a last row that had no line end.
  void Finish(std::string* out);
  long long Rows() const { return rows_; }

 private:
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterQuote, Escape, Hex };
  void Byte(char c, std::string* out);
  void Data(char c);
  void EndField(std::string* out);
  void EndRow(std::string* out);
  void EndEscape(char c);

  const TableLoad& load_;
  std::vector<bool> binary_;
  char delimiter_;
  State state_ = State::FieldStart;
  State escapedFrom_ = State::Unquoted;  // where an escape sequence began
  char quote_ = 0;
  bool quoted_ = false;                  // the field began with a quote
  std::string field_;
  std::size_t fields_ = 0;               // fields ended in this row
  int hexDigits_ = 0;
  unsigned hexValue_ = 0;
  long long rows_ = 0;
};

struct LoadOutcome {
  bool ok = false;
  long long rows = 0;
  // On failure, the engine's error.
  std::string sqlstate;
  int native = 0;
  std::string message;
};

// Loads the file into the table for the connection's user.
LoadOutcome RunTableLoad(const ConnectTarget& target, const TableLoad& load);

}  // namespace sqlany
