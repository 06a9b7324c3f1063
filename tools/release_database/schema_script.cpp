/*
 * Splits a schema script into statements separated by lines that hold only go, and recognizes
 * SETUSER statements. SplitSchemaScript passes each line to ScanLine. Its Scan state carries open
 * comments, quoted text and dollar-quoted bodies across lines, so a go inside them is not a
 * separator. Each statement records the line of its first real text, and statements with only
 * blanks and comments are dropped. An unclosed comment or quote, or text after the last go, makes
 * the split fail.
 */
#include "schema_script.h"

#include <cctype>

namespace svtool {

namespace {

// Where the scan stands at the end of a line: comments and quoted text may
// run over several lines.
enum class Lex { Code, BlockComment, String, QuotedName, DollarBody };

// openedAt feeds the error message when the script ends inside a comment or quoted text.
struct Scan {
  Lex state = Lex::Code;
  std::string dollarTag;  // "$$" or "$name$" of an open body
  int openedAt = 0;       // line of the open comment or quoted text
};

std::string Trim(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

// The match is case-insensitive and allows surrounding whitespace: " GO " qualifies, but "go;"
// does not.
bool IsGoLine(const std::string& line) {
  std::string word = Trim(line);
  return word.size() == 2 && std::tolower(static_cast<unsigned char>(word[0])) == 'g' &&
         std::tolower(static_cast<unsigned char>(word[1])) == 'o';
}

// "$$" or "$tag$" at `at`: its length, else 0.
std::size_t DollarTagAt(const std::string& line, std::size_t at) {
  // A digit right after $ means no tag, so $1 stays code. For example, $body$ at 0 scans to index
  // 5 and returns 6, $$ returns 2, and $ab with no closing $ returns 0.
  std::size_t i = at + 1;
  if (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
  while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) ++i;
  return i < line.size() && line[i] == '$' ? i - at + 1 : 0;
}

// Follows one line; `*firstLine` gets this line's number at the first text
// that is neither blank nor comment.
void ScanLine(const std::string& line, int lineNo, Scan* scan, int* firstLine) {
  // Records the statement's first line at its first real text; later calls leave it unchanged.
  auto words = [&] {
    if (*firstLine == 0) *firstLine = lineNo;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    char next = i + 1 < line.size() ? line[i + 1] : '\0';
    switch (scan->state) {
      case Lex::Code:
        // A line comment ends the scan of this line.
        if (c == '-' && next == '-') return;
        if (c == '/' && next == '*') {
          scan->state = Lex::BlockComment;
          scan->openedAt = lineNo;
          ++i;
        } else if (c == '\'' || c == '"') {
          scan->state = c == '\'' ? Lex::String : Lex::QuotedName;
          scan->openedAt = lineNo;
          words();
        } else if (std::size_t n = c == '$' ? DollarTagAt(line, i) : 0) {
          scan->state = Lex::DollarBody;
          scan->dollarTag = line.substr(i, n);
          scan->openedAt = lineNo;
          words();
          // Skips the rest of the opening tag; the closing tag must match it exactly.
          i += n - 1;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
          words();
        }
        break;
      case Lex::BlockComment:
        if (c == '*' && next == '/') {
          scan->state = Lex::Code;
          ++i;
        }
        break;
      case Lex::String:  // a doubled quote closes and opens again
        if (c == '\'') scan->state = Lex::Code;
        break;
      case Lex::QuotedName:
        if (c == '"') scan->state = Lex::Code;
        break;
      case Lex::DollarBody:
        // A remainder of the line shorter than the tag compares unequal, so the body stays open.
        if (line.compare(i, scan->dollarTag.size(), scan->dollarTag) == 0) {
          scan->state = Lex::Code;
          i += scan->dollarTag.size() - 1;
        }
        break;
    }
  }
}

std::string TrimEnd(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// The statement's words outside comments.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "/*") == 0) {
      flush();
      std::size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 1;
    } else if (text.compare(i, 2, "--") == 0) {
      flush();
      std::size_t end = text.find('\n', i);
      i = end == std::string::npos ? text.size() : end;
    } else if (std::isspace(static_cast<unsigned char>(text[i]))) {
      flush();
    } else {
      word += text[i];
    }
  }
  flush();
  return words;
}

// Case-insensitive whole-word equality: both strings must end at the same point.
bool SameWord(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

}  // namespace

// Only one or two words count. SETUSER alone gives an empty name, which RunScript reads as a
// return to the schema owner. SETUSER "name" gives the name without its quotes. Anything longer is
// an ordinary statement.
std::optional<std::string> SetUserOf(const ScriptStatement& statement) {
  std::vector<std::string> words = Words(statement.text);
  if (words.empty() || words.size() > 2 || !SameWord(words[0], "SETUSER")) return std::nullopt;
  if (words.size() == 1) return std::string();
  std::string login = words[1];
  if (login.size() >= 2 && login.front() == '"' && login.back() == '"') login = login.substr(1, login.size() - 2);
  return login;
}

bool SplitSchemaScript(const std::string& script, std::vector<ScriptStatement>* statements,
                       std::string* error) {
  statements->clear();
  Scan scan;
  ScriptStatement current;
  int lineNo = 0;
  for (std::size_t pos = 0; pos < script.size();) {
    std::size_t end = script.find('\n', pos);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(pos, end - pos);
    pos = end + 1;
    // A trailing CR is dropped, so CRLF scripts split the same way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++lineNo;
    // A go line counts only outside comments and quotes. It ends the statement only if the
    // statement has real text (line set), with trailing whitespace trimmed; otherwise the
    // comment-only text is dropped.
    if (scan.state == Lex::Code && IsGoLine(line)) {
      if (current.line != 0) {
        current.text = TrimEnd(current.text);
        statements->push_back(current);
      }
      current = {};
      continue;
    }
    // Blank lines before any text are not kept, so a statement's text starts at its first
    // non-blank line; blank lines inside quoted text are kept.
    bool blankLead = current.text.empty() && scan.state == Lex::Code && Trim(line).empty();
    ScanLine(line, lineNo, &scan, &current.line);
    if (!blankLead) current.text += line + "\n";
  }
  // An unclosed dollar body is also reported as quoted text.
  if (scan.state != Lex::Code) {
    *error = "line " + std::to_string(scan.openedAt) + ": the " +
             (scan.state == Lex::BlockComment ? "comment" : "quoted text") +
             " that begins here is never closed";
    return false;
  }
  // Text after the last go is an error rather than an extra statement.
  if (current.line != 0) {
    *error = "line " + std::to_string(current.line) +
             ": the statement that begins here is not ended by a \"go\" line";
    return false;
  }
  return true;
}

}  // namespace svtool
