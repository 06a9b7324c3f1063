/*
 * Converts a LOAD TABLE ascii data file into COPY's text format and streams it into PostgreSQL
 * over libpq. RunTableLoad checks the delimiter, maps and opens the file, and opens a session
 * acting as the user with the database's client encoding. It then asks the catalog which loaded
 * columns are bytea, starts COPY FROM STDIN and hands off to Stream. Stream reads the file in 1
 * MiB pieces and passes each through AsciiToCopyText, a byte-at-a-time state machine whose field,
 * quote and escape state survives between Feed calls, so a row may span pieces; Finish must follow
 * the last Feed. Every failure comes back as a LoadOutcome carrying the engine's sqlstate, native
 * code and message.
 */
#include "load_table.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "admin_session.h"
#include "native_codes.h"
#include "win/machine.h"
#include "win/text.h"

namespace sqlany {

namespace {

// Either case of hex digit is accepted; -1 marks any other character, so callers test for >= 0
// before using the value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value in COPY's text format: its backslashes and control characters
// escaped.
void AppendCopyValue(const std::string& value, std::string* out) {
  for (char c : value) {
    switch (c) {
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      case '\0': out->append("\\000"); break;  // the engine refuses it, as text cannot hold it
      default: out->push_back(c);
    }
  }
}

// A binary column's value in COPY's text format: bytea's hex form, its
// backslash doubled for COPY.
void AppendCopyBytes(const std::string& value, std::string* out) {
  static const char kDigits[] = "0123456789abcdef";
  // COPY turns the doubled backslash back into one, leaving bytea's \x hex form; each byte becomes
  // two lower-case digits, so 0xA5 becomes "a5".
  out->append("\\\\x");
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    out->push_back(kDigits[byte >> 4]);
    out->push_back(kDigits[byte & 0x0F]);
  }
}

}  // namespace

// One leading and one trailing quote are dropped if present. For example, the text 'a''b\x4'
// yields a, a quote, b and the byte 4.
std::string EngineStringValue(std::string_view text) {
  std::string out;
  std::size_t i = 0, end = text.size();
  if (end >= 1 && text[0] == '\'') i = 1;
  if (end >= 2 && text[end - 1] == '\'') --end;
  while (i < end) {
    char c = text[i];
    if (c == '\'' && i + 1 < end && text[i + 1] == '\'') {
      out += '\'';
      i += 2;
    } else if (c == '\\' && i + 1 < end && text[i + 1] == '\\') {
      out += '\\';
      i += 2;
    } else if (c == '\\' && i + 1 < end && text[i + 1] == 'n') {
      out += '\n';
      i += 2;
    } else if (c == '\\' && i + 2 < end && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
               HexValue(text[i + 2]) >= 0) {
      unsigned value = static_cast<unsigned>(HexValue(text[i + 2]));
      i += 3;
      // The second digit is optional: \x4g yields byte 4 followed by g, and \x41 yields A.
      if (i < end && HexValue(text[i]) >= 0) value = value * 16 + static_cast<unsigned>(HexValue(text[i++]));
      out += static_cast<char>(value);
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// ------------------------------------------------------------ the ascii format

AsciiToCopyText::AsciiToCopyText(const TableLoad& load, std::vector<bool> binaryFields)
    : load_(load), binary_(std::move(binaryFields)), delimiter_(load.delimiter.empty() ? ',' : load.delimiter[0]) {}

// Output is appended to out, and all parse state stays in the object, so a piece may end anywhere,
// even inside a quote or an escape.
void AsciiToCopyText::Feed(std::string_view piece, std::string* out) {
  for (char c : piece) Byte(c, out);
}

void AsciiToCopyText::Data(char c) { field_.push_back(c); }

void AsciiToCopyText::Byte(char c, std::string* out) {
  switch (state_) {
    case State::FieldStart:
      // A quote opens a quoted field only as the field's first byte; a quote later in unquoted
      // data is plain data.
      if (load_.quotes && (c == '\'' || c == '"')) {
        quote_ = c;
        quoted_ = true;
        state_ = State::Quoted;
        return;
      }
      state_ = State::Unquoted;
      [[fallthrough]];
    case State::Unquoted:
      if (c == delimiter_) return EndField(out);
      if (c == '\n') return EndRow(out);
      if (load_.escapes && c == load_.escapeCharacter) {
        escapedFrom_ = State::Unquoted;
        state_ = State::Escape;
        return;
      }
      return Data(c);
    case State::Quoted:
      if (c == quote_) {
        state_ = State::QuoteInQuoted;
        return;
      }
      if (load_.escapes && c == load_.escapeCharacter) {
        escapedFrom_ = State::Quoted;
        state_ = State::Escape;
        return;
      }
      return Data(c);
    case State::QuoteInQuoted:
      // Seeing a quote right after a quote means a doubled quote; any other byte means the quote
      // closed the field and is handled as AfterQuote.
      if (c == quote_) {  // a doubled quote
        state_ = State::Quoted;
        return Data(c);
      }
      state_ = State::AfterQuote;
      [[fallthrough]];
    case State::AfterQuote:
      if (c == delimiter_) return EndField(out);
      if (c == '\n') return EndRow(out);
      // Other bytes after the closing quote join the field, so "ab"c gives abc.
      if (c == '\r' || c == ' ') return;  // blanks between the closing quote and what follows
      return Data(c);
    case State::Escape:
      if (c == 'x' || c == 'X') {
        state_ = State::Hex;
        hexDigits_ = 0;
        hexValue_ = 0;
        return;
      }
      state_ = escapedFrom_;
      if (c == 'n') return Data('\n');
      if (c == load_.escapeCharacter) return Data(c);
      Data(load_.escapeCharacter);
      return Byte(c, out);
    case State::Hex:
      if (int value = HexValue(c); value >= 0) {
        hexValue_ = hexValue_ * 16 + static_cast<unsigned>(value);
        if (++hexDigits_ == 2) {
          state_ = escapedFrom_;
          Data(static_cast<char>(hexValue_));
        }
        return;
      }
      // A byte that is not a hex digit ends \x or \xH early; EndEscape emits what was gathered and
      // the byte is then parsed normally, so \x4, gives byte 4 and ends the field.
      EndEscape('x');
      return Byte(c, out);
  }
}

// An escape sequence cut short: "\x" without digits stands as it is, "\xH"
// is the byte of its one digit.
void AsciiToCopyText::EndEscape(char x) {
  // Finish also calls this from Escape, where only the escape character is emitted; from Hex
  // without digits, the escape character and x are emitted.
  if (state_ == State::Hex && hexDigits_ > 0) {
    Data(static_cast<char>(hexValue_));
  } else if (state_ == State::Hex || state_ == State::Escape) {
    Data(load_.escapeCharacter);
    if (state_ == State::Hex) Data(x);
  }
  state_ = escapedFrom_;
}

void AsciiToCopyText::EndField(std::string* out) {
  // Tab separates fields in COPY text; it comes before every field but the first.
  if (fields_ > 0) out->push_back('\t');
  if (!quoted_ && load_.strip)
    while (!field_.empty() && field_.back() == ' ') field_.pop_back();
  // Stripping happens first, so an unquoted field of only blanks becomes NULL (\N), while a quoted
  // empty field stays an empty string.
  if (!quoted_ && field_.empty())
    out->append("\\N");
  else if (fields_ < binary_.size() && binary_[fields_])
    AppendCopyBytes(field_, out);
  else
    AppendCopyValue(field_, out);
  ++fields_;
  field_.clear();
  quoted_ = false;
  state_ = State::FieldStart;
}

void AsciiToCopyText::EndRow(std::string* out) {
  // The CR of a CR LF line end is dropped here; a CR that closes a quoted field was already
  // dropped in AfterQuote.
  if (!quoted_ && !field_.empty() && field_.back() == '\r') field_.pop_back();
  // An empty line yields no row and is not counted.
  if (fields_ == 0 && !quoted_ && field_.empty()) {  // an empty line
    state_ = State::FieldStart;
    return;
  }
  EndField(out);
  out->push_back('\n');
  fields_ = 0;
  ++rows_;
}

void AsciiToCopyText::Finish(std::string* out) {
  // At end of file a pending escape is flushed, and anything still open, even an unclosed quote,
  // ends as a last row.
  if (state_ == State::Escape || state_ == State::Hex) EndEscape('x');
  if (fields_ > 0 || quoted_ || !field_.empty()) EndRow(out);
}

// ------------------------------------------------------------ the load

namespace {

LoadOutcome Failure(const std::string& sqlstate, int native, const std::string& message) {
  LoadOutcome outcome;
  outcome.sqlstate = sqlstate;
  outcome.native = native;
  outcome.message = message;
  return outcome;
}

// The engine's error of a failed result (or of the connection).
LoadOutcome EngineFailure(pg_conn* conn, PGresult* result) {
  // With no result, the message comes from the connection, and the sqlstate defaults to 08S01 for
  // the mapping.
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string message = primary ? primary : PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  EngineError mapped = MapDiagnostic(state ? state : "08S01", message);
  return Failure(mapped.sqlstate, mapped.native, message);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct ResultClearer {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

// Read size per fread, and the base size of the output buffer.
constexpr std::size_t kReadBytes = 1 << 20;

// The engine's character set for the file's 8-bit text.
std::string ClientEncoding(AdminSession& session) {
  // SJIS is used only when the setting reads exactly SJIS; a failed query, a missing setting
  // (current_setting with true gives NULL) or any other value gives WIN1252.
  std::vector<Row> rows;
  std::string ignored;
  if (session.Query("SELECT current_setting('sqlany.collation', true)", {}, &rows, &ignored) &&
      !rows.empty() && rows[0][0] && *rows[0][0] == "SJIS")
    return "SJIS";
  return "WIN1252";
}

// Which of the loaded columns are binary (bytea, or a domain over it), in
// the order of the file's fields; false with the engine's failure when the
// table or a column is not there.
bool BinaryColumns(AdminSession& session, const TableLoad& load, std::vector<bool>* binary,
                   LoadOutcome* failure) {
  // The table name is bound as a parameter and cast to regclass, so an unknown table fails the
  // query and is reported as the engine's failure; a domain is judged by its base type.
  PGresult* raw = PQexecParams(
      session.Connection(),
      "SELECT a.attname, coalesce(nullif(t.typbasetype, 0), a.atttypid) = 'bytea'::regtype "
      "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
      "WHERE a.attrelid = $1::regclass AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      1, nullptr, std::vector<const char*>{load.table.c_str()}.data(), nullptr, nullptr, 0);
  Result result(raw);
  if (PQresultStatus(raw) != PGRES_TUPLES_OK) {
    *failure = EngineFailure(session.Connection(), raw);
    return false;
  }
  std::vector<std::pair<std::string, bool>> columns;
  // The boolean comes back as the text t or f.
  for (int r = 0; r < PQntuples(raw); ++r)
    columns.emplace_back(PQgetvalue(raw, r, 0), std::string(PQgetvalue(raw, r, 1)) == "t");
  binary->clear();
  // Without a column list, COPY fills every live column in attnum order, so the flags follow that
  // order.
  if (load.columns.empty()) {
    for (const auto& column : columns) binary->push_back(column.second);
    return true;
  }
  for (const auto& name : load.columns) {
    auto it = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.first == name; });
    if (it == columns.end()) {
      *failure = Failure("42S22", -143, "Column '" + name + "' not found");
      return false;
    }
    binary->push_back(it->second);
  }
  return true;
}

std::string CopyStatement(AdminSession& session, const TableLoad& load) {
  std::string columns;
  // Column names are quoted by Identifier; the table is already PostgreSQL text and goes in as
  // given.
  for (const auto& name : load.columns) columns += (columns.empty() ? "" : ", ") + session.Identifier(name);
  return "COPY " + load.table + (columns.empty() ? "" : " (" + columns + ")") + " FROM STDIN";
}

// Streams the converted file; the outcome of COPY.
LoadOutcome Stream(pg_conn* conn, std::FILE* file, const TableLoad& load, std::vector<bool> binary) {
  AsciiToCopyText converter(load, std::move(binary));
  std::string in(kReadBytes, '\0'), out;
  // Escaping can lengthen the output beyond the input; this only reserves space, and the string
  // still grows as needed.
  out.reserve(kReadBytes + kReadBytes / 2);
  bool sent = true;
  for (;;) {
    // Zero means end of file or a read error; ferror below tells them apart.
    std::size_t n = std::fread(in.data(), 1, in.size(), file);
    if (n == 0) break;
    converter.Feed(std::string_view(in.data(), n), &out);
    // PQputCopyData returns 1 once the data is queued; on failure reading stops and the error
    // comes from the COPY result.
    if (!out.empty() && PQputCopyData(conn, out.data(), static_cast<int>(out.size())) != 1) {
      sent = false;
      break;
    }
    out.clear();
  }
  if (sent) {
    converter.Finish(&out);
    if (!out.empty()) sent = PQputCopyData(conn, out.data(), static_cast<int>(out.size())) == 1;
  }
  bool readFailed = std::ferror(file) != 0;
  // A non-null message makes the server fail the COPY, so no rows of a partly read file are
  // committed.
  PQputCopyEnd(conn, readFailed ? "the data file could not be read" : nullptr);
  Result result(PQgetResult(conn));
  LoadOutcome outcome;
  if (readFailed) {
    outcome = Failure("HY000", -602, std::string("Cannot access file '") + load.file + "' -- " +
                                         std::strerror(errno));
  } else if (PQresultStatus(result.get()) != PGRES_COMMAND_OK || !sent) {
    outcome = EngineFailure(conn, result.get());
  } else {
    outcome.ok = true;
    // PQcmdTuples holds COPY's row count as text.
    outcome.rows = std::strtoll(PQcmdTuples(result.get()), nullptr, 10);
  }
  while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
  return outcome;
}

}  // namespace

LoadOutcome RunTableLoad(const ConnectTarget& target, const TableLoad& load) {
  // Exactly one byte is required, so an empty delimiter is refused here too.
  if (load.delimiter.size() != 1)
    return Failure("42000", -131, "Syntax error: DELIMITED BY takes one character here");
  std::string host;
  // A nonzero return means the Windows path has no place on this machine.
  if (win::MapPath(win::FromUtf8(load.file), host) != 0)
    return Failure("HY000", -602, "Cannot access file '" + load.file + "' -- not a path of this machine");
  // Binary mode passes CR LF through unchanged; the converter drops the CR itself.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(host.c_str(), "rb"));
  if (!file)
    return Failure("HY000", -602, "Cannot access file '" + load.file + "' -- " + std::strerror(errno));

  std::string error;
  auto session = AdminSession::Connect(target.socketDir, target.database, &error);
  if (!session) return Failure("08S01", -85, "Communication error: " + error);
  // A failure of either SET is reported as an invalid user.
  if (!session->Exec("SET SESSION AUTHORIZATION " + session->Identifier(target.user), &error) ||
      !session->Exec("SET client_encoding = '" + ClientEncoding(*session) + "'", &error))
    return Failure("28000", -103, "Invalid user ID or password: " + error);
  std::vector<bool> binary;
  LoadOutcome failure;
  if (!BinaryColumns(*session, load, &binary, &failure)) return failure;
  Result started(PQexec(session->Connection(), CopyStatement(*session, load).c_str()));
  // A refused COPY, for example for lack of rights, is reported as the engine's failure.
  if (PQresultStatus(started.get()) != PGRES_COPY_IN) return EngineFailure(session->Connection(), started.get());
  // The COPY_IN result is freed before streaming starts.
  started.reset();
  return Stream(session->Connection(), file.get(), load, std::move(binary));
}

}  // namespace sqlany
