/*
 * Splits SQL text into typed tokens in one left-to-right pass, choosing each token's kind by its
 * first one or two characters. Quoted runs, block comments and dollar strings are measured by
 * helpers that also report whether they reach the end unclosed. The helpers built on Tokenize
 * split a batch at top-level semicolons, test for an unclosed last token, compare keywords without
 * regard to case, and move between quoted and plain text.
 */
#include "sql_tokens.h"

#include <algorithm>
#include <cctype>

namespace sqlany {

namespace {

// Unlike WordStart, this accepts '$' and digits, so they may continue a word but never begin one,
// which leaves a leading '$' free to open a dollar string.
bool WordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

bool WordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Where a word whose characters go on at j ends: "@@" begins a global
// variable of its own even right after a word ("SELECT@@identity").
std::size_t WordEnd(std::string_view s, std::size_t j) {
  // Stops at an '@' that follows a non-'@' and is followed by '@': in "SELECT@@identity" the word
  // ends after "SELECT", and "@@identity" becomes the next word; j is always at least 1, so s[j -
  // 1] is in range.
  while (j < s.size() && WordChar(s[j]) && !(s[j] == '@' && s[j - 1] != '@' && j + 1 < s.size() && s[j + 1] == '@'))
    ++j;
  return j;
}

// A token's length, and whether it runs to the end of the text unclosed.
struct Run {
  std::size_t length;
  bool open;
};

// The quoted run starting at i (the quote doubled inside), or to the end
// when it never closes. With `escapes`, a backslash takes the character
// after it.
Run QuotedRun(std::string_view s, std::size_t i, char close, bool escapes = false) {
  std::size_t j = i + 1;
  while (j < s.size()) {
    if (escapes && s[j] == '\\') {
      // The skip may pass the end of the text by one, which the min below corrects.
      j += 2;
      continue;
    }
    if (s[j] == close) {
      // Brackets do not double, so "]]" closes at its first ']'; for the quotes, "'it''s'" skips
      // the inner pair and is one token of length 7.
      if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
        j += 2;
        continue;
      }
      return {j + 1 - i, false};
    }
    ++j;
  }
  return {std::min(j, s.size()) - i, true};
}

// /* ... */ at i, nested as the engine nests them.
Run BlockComment(std::string_view s, std::size_t i) {
  std::size_t depth = 0, j = i;
  while (j + 1 < s.size()) {
    if (s[j] == '/' && s[j + 1] == '*') {
      ++depth;
      j += 2;
    } else if (s[j] == '*' && s[j + 1] == '/') {
      j += 2;
      if (--depth == 0) return {j - i, false};
    } else {
      ++j;
    }
  }
  // Unclosed, the comment takes the rest of the text and is marked open.
  return {s.size() - i, true};
}

// $tag$ at i: the whole dollar-quoted string, of length 0 where no tag
// begins there. A tag is made of letters, digits, _ and characters beyond
// ASCII, as PostgreSQL's.
Run DollarRun(std::string_view s, std::size_t i) {
  std::size_t j = i + 1;
  while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' ||
                          static_cast<unsigned char>(s[j]) >= 0x80))
    ++j;
  if (j >= s.size() || s[j] != '$') return {0, false};
  // A tag starting with a digit is refused, so "$1$" is not a dollar string; the empty tag "$$" is
  // allowed.
  if (j > i + 1 && std::isdigit(static_cast<unsigned char>(s[i + 1]))) return {0, false};
  std::string_view tag = s.substr(i, j + 1 - i);
  // The body ends at the next copy of the same tag: "$f$ x $f$" is one token of length 9.
  std::size_t end = s.find(tag, j + 1);
  if (end == std::string_view::npos) return {s.size() - i, true};
  return {end + tag.size() - i, false};
}

}  // namespace

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  // Copies the next length characters as a token and advances i past them; every branch calls it
  // or pushRun exactly once.
  auto push = [&](TokenKind kind, std::size_t length) {
    out.push_back({kind, std::string(s.substr(i, length))});
    i += length;
  };
  auto pushRun = [&](TokenKind kind, Run run) {
    push(kind, run.length);
    out.back().open = run.open;
  };
  while (i < s.size()) {
    char c = s[i];
    char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (std::isspace(static_cast<unsigned char>(c))) {
      std::size_t j = i;
      while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
      push(TokenKind::Space, j - i);
    } else if ((c == '-' && next == '-') || (c == '/' && next == '/')) {
      // The comment stops before the line end, which then becomes a Space token.
      std::size_t end = s.find_first_of("\r\n", i);
      push(TokenKind::Comment, (end == std::string_view::npos ? s.size() : end) - i);
    } else if (c == '/' && next == '*') {
      pushRun(TokenKind::Comment, BlockComment(s, i));
    } else if (c == '\'') {
      // After an E a string takes backslash escapes, as the layer below reads
      // it, which looks only at the character before the quote.
      pushRun(TokenKind::String, QuotedRun(s, i, '\'', i > 0 && s[i - 1] == 'E'));
    } else if (c == '"') {
      pushRun(TokenKind::QuotedName, QuotedRun(s, i, '"'));
    } else if (c == '[') {
      pushRun(TokenKind::Bracketed, QuotedRun(s, i, ']'));
    } else if (c == '$' && DollarRun(s, i).length > 0) {
      pushRun(TokenKind::DollarString, DollarRun(s, i));
    } else if (c == '0' && (next == 'x' || next == 'X') &&
               (i + 2 >= s.size() || !WordChar(s[i + 2]) ||
                std::isxdigit(static_cast<unsigned char>(s[i + 2])))) {
      std::size_t j = i + 2;
      while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
      if (j < s.size() && WordChar(s[j])) {  // 0x12zz is a name, not a literal
        push(TokenKind::Word, WordEnd(s, j) - i);
      } else {
        push(TokenKind::Hex, j - i);
      }
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && std::isdigit(static_cast<unsigned char>(next)))) {
      std::size_t j = i;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
      // The exponent is consumed only when a digit follows it: "1e" gives the Number "1" and then
      // the Word "e".
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
          j = k;
          while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        }
      }
      push(TokenKind::Number, j - i);
    } else if (WordStart(c)) {
      push(TokenKind::Word, WordEnd(s, i + 1) - i);
    } else {
      // Any other character is a one-character Punct, unless it and the next form one of these
      // pairs.
      static const char* kTwo[] = {"<>", "<=", ">=", "!=", "||", "::", ":="};
      std::size_t length = 1;
      for (const char* two : kTwo)
        if (c == two[0] && next == two[1]) length = 2;
      push(TokenKind::Punct, length);
    }
  }
  return out;
}

bool LeavesQuoteOpen(std::string_view sql) {
  std::vector<Token> tokens = Tokenize(sql);
  // Only the last token can be open, because an open token always runs to the end of the text.
  return !tokens.empty() && tokens.back().open;
}

std::vector<std::vector<Token>> SplitStatements(const std::vector<Token>& tokens) {
  // There is always at least one statement; a final ';' leaves an empty last one, and the empty
  // text gives one empty statement.
  std::vector<std::vector<Token>> out(1);
  int depth = 0;
  for (const auto& t : tokens) {
    if (t.kind == TokenKind::Punct) {
      if (t.text == "(") ++depth;
      // A ')' with no matching '(' is ignored, so the depth never goes below zero.
      if (t.text == ")" && depth > 0) --depth;
      if (t.text == ";" && depth == 0) {
        out.emplace_back();
        continue;
      }
    }
    out.back().push_back(t);
  }
  return out;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsWord(const Token& t, std::string_view upper) {
  return t.kind == TokenKind::Word && Upper(t.text) == upper;
}

std::string Unquoted(const Token& t) {
  // A token shorter than two characters, such as a lone unclosed "'", is returned as it stands.
  if (t.text.size() < 2) return t.text;
  switch (t.kind) {
    case TokenKind::QuotedName:
    case TokenKind::String: {
      char q = t.text[0];
      // An open token has no closing quote, so only the opening one is removed.
      std::string inner = t.text.substr(1, t.text.back() == q ? t.text.size() - 2 : t.text.size() - 1);
      std::string out;
      for (std::size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        // A doubled quote becomes one, so 'it''s' gives it's; backslash escapes are left as they
        // are.
        if (inner[i] == q && i + 1 < inner.size() && inner[i + 1] == q) ++i;
      }
      return out;
    }
    case TokenKind::Bracketed:
      return t.text.substr(1, t.text.back() == ']' ? t.text.size() - 2 : t.text.size() - 1);
    default:
      return t.text;
  }
}

std::string StringLiteral(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // Only single quotes are doubled: it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace sqlany
