#include "odbc_escapes.h"

#include <vector>

#include "sql_tokens.h"

namespace sqlany {

namespace {

constexpr std::size_t kMaxFunctionArguments = 16;  // psqlODBC's table of a function's arguments
constexpr std::size_t kMaxLiteralBody = 126;       // bytes of psqlODBC's buffer of a literal's body, less its end

// An escape open at the point the scan has reached.
struct OpenEscape {
  std::string keyword;        // lower case: fn, d, t, ts, escape, call, oj, ...
  bool keywordRead = false;
  int depth = 0;              // of parentheses within it
  std::size_t commas = 0;     // at its function's first level of parentheses
  std::size_t bodyBytes = 0;  // after its keyword
};

bool LiteralBody(const std::string& keyword) {
  return keyword == "d" || keyword == "t" || keyword == "ts" || keyword == "escape";
}

}  // namespace

std::optional<std::string> UnreadableEscape(std::string_view sql) {
  if (sql.find('{') == std::string_view::npos) return std::nullopt;
  std::vector<OpenEscape> open;
  for (const Token& t : Tokenize(sql)) {
    if (t.kind == TokenKind::Punct && t.text == "{") {
      open.emplace_back();
      if (open.size() > kMaxEscapeDepth) return std::string("{");
      continue;
    }
    if (open.empty()) continue;
    OpenEscape& e = open.back();
    if (t.kind == TokenKind::Punct && t.text == "}") {
      open.pop_back();
      continue;
    }
    if (!e.keywordRead) {
      if (t.kind == TokenKind::Space || t.kind == TokenKind::Comment) continue;
      e.keywordRead = true;
      e.keyword = Lower(t.text);
      continue;
    }
    e.bodyBytes += t.text.size();
    if (LiteralBody(e.keyword) && e.bodyBytes > kMaxLiteralBody) return "{" + e.keyword;
    if (e.keyword != "fn" || t.kind != TokenKind::Punct) continue;
    if (t.text == "(") ++e.depth;
    if (t.text == ")") --e.depth;
    if (t.text == "," && e.depth == 1 && ++e.commas >= kMaxFunctionArguments) return std::string("{fn");
  }
  return std::nullopt;
}

}  // namespace sqlany
