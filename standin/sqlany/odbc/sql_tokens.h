// SQL text as tokens, so that rewrites never touch the inside of a string,
// a quoted name, a dollar-quoted body or a comment.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sqlany {

enum class TokenKind {
  Space,        // blanks and line ends
  Comment,      // -- ..., // ..., /* ... */
  Word,         // a name or keyword: letters, digits, _ @ # $
  QuotedName,   // "name"
  Bracketed,    // [name]
  String,       // 'text' ('' inside)
  DollarString, // $tag$ ... $tag$ (bodies written in the procedural language)
  Number,       // 12, 1.5, 1e3
  Hex,          // 0x0AFF
  Punct,        // ( ) , ; . = and the other operators
};

struct Token {
  TokenKind kind;
  std::string text;
  bool open = false;  // a quote, body or block comment the text never closes
};

// The tokens as the engine reads them: block comments nest, a quote runs
// to the end of the text when nothing closes it (the token is open then).
std::vector<Token> Tokenize(std::string_view sql);

// Whether the text leaves a quote, a quoted name, a body or a block comment
// open: the engine answers it with a syntax error, and the layer below
// reads such a text in ways of its own.
bool LeavesQuoteOpen(std::string_view sql);

// The statements of a batch, split at top-level semicolons (kept out).
std::vector<std::vector<Token>> SplitStatements(const std::vector<Token>& tokens);

bool IsWord(const Token& t, std::string_view upper);  // case-insensitive keyword test
std::string Upper(std::string_view text);
std::string Lower(std::string_view text);

// The contents of a quoted name, bracketed name or string, unquoted.
std::string Unquoted(const Token& t);
// A SQL string literal ('' doubled).
std::string StringLiteral(std::string_view text);

}  // namespace sqlany
