// The token-level forms, wherever a token stands: bracketed and quoted names,
// global variables and binary literals; and names as PostgreSQL text.
#include "statement_rewrite_forms.h"

#include <cctype>

namespace sqlany::rewrite {

namespace {

std::string ByteaLiteral(const std::string& lowerDigits) { return "'\\x" + lowerDigits + "'::bytea"; }

// The engine's other binary literal, a string of \xHH pairs and nothing
// else ('\x0A\xFF'): its digits in lower case, or none for another string.
std::optional<std::string> BinaryStringDigits(const std::string& literal) {
  std::size_t inner = literal.size() - 2;
  if (literal.size() < 6 || literal.front() != '\'' || literal.back() != '\'' || inner % 4 != 0)
    return std::nullopt;
  std::string digits;
  for (std::size_t i = 1; i + 1 < literal.size(); i += 4) {
    if (literal[i] != '\\' || (literal[i + 1] != 'x' && literal[i + 1] != 'X') ||
        !std::isxdigit(static_cast<unsigned char>(literal[i + 2])) ||
        !std::isxdigit(static_cast<unsigned char>(literal[i + 3])))
      return std::nullopt;
    digits += Lower(literal.substr(i + 2, 2));
  }
  return digits;
}

}  // namespace

std::string StatementTokens::Render(const Token& t) const {
  switch (t.kind) {
    case TokenKind::Bracketed:
      Note("bracketed-name");
      return QuotedLower(Unquoted(t));
    case TokenKind::QuotedName: {
      std::string inner = Unquoted(t);
      if (Lower(inner) != inner) Note("quoted-name-case");
      return QuotedLower(inner);
    }
    case TokenKind::Word:
      // A global variable. psqlODBC takes "@@identity..." for its own and
      // cannot be given it; any other name is no variable of the engine,
      // and as a quoted name fails as an unknown column, as it should.
      if (t.text.rfind("@@", 0) == 0) {
        Note("global-variable");
        return Lower(t.text) == "@@identity" ? std::string("svcompat.sa_identity()") : QuotedLower(t.text);
      }
      return t.text;
    case TokenKind::Hex: {
      Note("binary-literal");
      std::string digits = Lower(t.text.substr(2));
      if (digits.size() % 2) digits.insert(digits.begin(), '0');
      return ByteaLiteral(digits);
    }
    case TokenKind::String:
      if (auto digits = BinaryStringDigits(t.text)) {
        Note("binary-string-literal");
        return ByteaLiteral(*digits);
      }
      return t.text;
    default:
      return t.text;
  }
}

// A qualified name as PostgreSQL text: lower case, quoted where needed.
std::string NameText(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '.';
    bool plain = !p.empty() && !std::isdigit(static_cast<unsigned char>(p[0]));
    for (char c : p) plain = plain && (std::islower(static_cast<unsigned char>(c)) ||
                                       std::isdigit(static_cast<unsigned char>(c)) || c == '_');
    out += plain ? p : StatementTokens::QuotedLower(p);
  }
  return out;
}

}  // namespace sqlany::rewrite
