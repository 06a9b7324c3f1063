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

// A dollar-quoted body whose tag the layer below cannot read (it takes
// letters, digits and characters beyond ASCII, not "_") under a tag it
// reads, which the body does not hold: the layer below would otherwise look
// into the body for its own escapes, markers and variables.
std::optional<std::string> RetaggedBody(const std::string& text) {
  std::size_t tagEnd = text.find('$', 1);
  if (tagEnd == std::string::npos) return std::nullopt;
  std::string tag = text.substr(0, tagEnd + 1);
  if (tag.find('_') == std::string::npos) return std::nullopt;
  bool closed = text.size() >= 2 * tag.size() && text.compare(text.size() - tag.size(), tag.size(), tag) == 0;
  std::string body = text.substr(tag.size(), text.size() - tag.size() - (closed ? tag.size() : 0));
  // The body ends where the new tag is first found after it.
  std::string fresh = "$q$";
  for (int n = 1; (body + fresh).find(fresh) != body.size(); ++n) fresh = "$q" + std::to_string(n) + "$";
  return fresh + body + (closed ? fresh : "");
}

}  // namespace

std::string StatementTokens::Render(const Token& t) const {
  switch (t.kind) {
    case TokenKind::Comment:
      // A line comment as the engine writes it, "//", is "--" for PostgreSQL.
      if (t.text.rfind("//", 0) == 0) {
        Note("line-comment");
        return "--" + t.text.substr(2);
      }
      return t.text;
    case TokenKind::DollarString:
      if (auto retagged = RetaggedBody(t.text)) {
        Note("dollar-quote-tag");
        return *retagged;
      }
      return t.text;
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
