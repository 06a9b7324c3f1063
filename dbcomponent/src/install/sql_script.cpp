#include "sql_script.h"

#include <vector>

#include "execute_if_absent.h"
#include "install_log.h"
#include "script_settings.h"
#include "win/text.h"

namespace schemora {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

std::u16string WithoutLeadingBlanks(const std::u16string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.substr(i);
}

// Only the first two characters are checked, case-insensitively, after the leading blanks are
// removed.
bool IsGoLine(const std::u16string& line) {
  return line.size() >= 2 && (line[0] == u'g' || line[0] == u'G') && (line[1] == u'o' || line[1] == u'O');
}

// The statement without its comments; false when a comment is still open at
// its end. The character after a "*/" is copied unexamined.
bool StripComments(const std::u16string& text, std::u16string* out) {
  bool inComment = false;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, u"/*") == 0) {
      inComment = true;
      i += 2;
    } else if (text.compare(i, 2, u"*/") == 0) {
      inComment = false;
      i += 2;
      if (i < text.size()) *out += text[i++];
    } else {
      if (!inComment) *out += text[i];
      ++i;
    }
  }
  return !inComment;
}

}  // namespace

// A single counter shared by every script run, readable through this reference.
std::uint32_t& ScriptLineCounter() {
  static std::uint32_t counter = 0;
  return counter;
}

int SplitSqlScript(const ScriptLineReader& next, const ScriptStatementRunner& run) {
  std::uint32_t& counter = ScriptLineCounter();
  counter = 0;
  std::u16string statement;
  while (std::optional<std::u16string> read = next()) {
    ++counter;
    std::u16string line = WithoutLeadingBlanks(*read);
    if (!IsGoLine(line)) {
      // Each line is added after a newline, so a statement begins with "\n"; the blanks are
      // stripped off before it runs.
      statement += u'\n';
      statement += line;
      continue;
    }
    std::u16string scratch;
    // The statement is kept, and the next "go" tries again with the lines added since.
    if (!StripComments(statement, &scratch)) continue;  // the comment runs on past this "go"
    statement = WithoutLeadingBlanks(scratch);
    // A statement that was only comments or blanks is not run.
    if (statement.empty()) continue;
    if (int rc = run(statement)) return rc;
    statement.clear();
  }
  // Text after the last "go" line is never run.
  return 0;
}

std::optional<std::u16string> ReadScriptLine(std::FILE* file) {
  std::string line;
  int c = 0;
  while ((c = std::fgetc(file)) != EOF && c != '\n') line += static_cast<char>(c);
  // A last line without a newline is still returned; only an empty read at EOF ends the script.
  if (c == EOF && line.empty()) return std::nullopt;
  // CRLF files lose the '\r', so "go\r" is still a "go" line.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return win::ToWide(line, win::CodePage::Ansi1252);
}

namespace {

// A statement with the settings it names filled from the secrets store
// (script_settings.h); nullopt, logged, when one cannot be.
std::optional<std::u16string> WithSettings(const std::u16string& statement) {
  // A statement without "{{" is returned unchanged, without a round trip through code page 1252.
  if (statement.find(u"{{") == std::u16string::npos) return statement;
  std::optional<std::string> text = win::ToNarrow(statement, win::CodePage::Ansi1252);
  std::string filled, error;
  std::vector<std::string> secrets;
  if (!text || !FillScriptSettings(*text, &filled, &secrets, &error)) {
    LogError(kDatabaseSource, std::string("A setting of the script cannot be filled: ") + error);
    return std::nullopt;
  }
  std::u16string wide = win::ToWide(filled, win::CodePage::Ansi1252);
  // The narrow copy holding the filled values is overwritten once the wide copy exists.
  std::fill(filled.begin(), filled.end(), '\0');
  return wide;
}

}  // namespace

int RunSqlScript(std::FILE* file, std::uint8_t execute) {
  return SplitSqlScript([file] { return ReadScriptLine(file); },
                        [execute](const std::u16string& statement) {
                          std::optional<std::u16string> filled = WithSettings(statement);
                          // A setting that cannot be filled answers -1, which ends the script.
                          return filled ? ExecuteIfAbsent(*filled, execute) : -1;
                        });
}

}  // namespace schemora
