// What the statement forms share (statement_rewrite.cpp holds their table):
// a statement as tokens, what a form writes, names and calls as PostgreSQL
// text, and the type and column texts of the table forms. Each form is a
// Match function and a Rewrite function, in the file of its family.
#pragma once
#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sql_tokens.h"
#include "statement_rewrite.h"

namespace sqlany::rewrite {

// A statement's tokens with the positions of its significant ones (neither
// blank nor comment), so that forms match on words and still give back the
// blanks and comments between them unchanged.
class StatementTokens {
 public:
  explicit StatementTokens(std::vector<Token> tokens) : tokens_(std::move(tokens)) {
    for (std::size_t i = 0; i < tokens_.size(); ++i)
      if (tokens_[i].kind != TokenKind::Space && tokens_[i].kind != TokenKind::Comment)
        sig_.push_back(i);
  }

  std::size_t Count() const { return sig_.size(); }
  const Token& At(std::size_t k) const { return tokens_[sig_[k]]; }
  bool Word(std::size_t k, std::string_view upper) const { return k < Count() && IsWord(At(k), upper); }
  bool Punct(std::size_t k, std::string_view p) const {
    return k < Count() && At(k).kind == TokenKind::Punct && At(k).text == p;
  }
  bool IsName(std::size_t k) const {
    return k < Count() && (At(k).kind == TokenKind::Word || At(k).kind == TokenKind::QuotedName ||
                           At(k).kind == TokenKind::Bracketed);
  }

  // Generic text of significant tokens [from, to), with what lies between.
  std::string Text(std::size_t from, std::size_t to) const {
    if (from >= to || from >= Count()) return "";
    to = std::min(to, Count());
    std::string out;
    for (std::size_t i = sig_[from]; i <= sig_[to - 1]; ++i) out += Render(tokens_[i]);
    return out;
  }
  // Like Text, with replace(k, &next) giving the text of the significant
  // tokens [k, next) where it answers one (next starts at k + 1).
  template <typename Replace>
  std::string TextWith(std::size_t from, std::size_t to, Replace replace) const {
    std::string out;
    to = std::min(to, Count());
    for (std::size_t k = from; k < to;) {
      std::size_t next = k + 1;
      std::optional<std::string> piece = replace(k, &next);
      out += piece ? *piece : Render(At(k));
      if (next < to)
        for (std::size_t i = sig_[next - 1] + 1; i < sig_[next]; ++i) out += tokens_[i].text;
      k = next;
    }
    return out;
  }
  // Blanks and comments before significant token k (kept where forms rebuild).
  std::string Leading() const {
    std::string out;
    for (std::size_t i = 0; i < (sig_.empty() ? tokens_.size() : sig_[0]); ++i)
      out += tokens_[i].text;
    return out;
  }
  std::string Trailing() const {
    std::string out;
    for (std::size_t i = sig_.empty() ? tokens_.size() : sig_.back() + 1; i < tokens_.size(); ++i)
      out += tokens_[i].text;
    return out;
  }
  std::string Whole() const {
    std::string out;
    for (const auto& t : tokens_) out += Render(t);
    return out;
  }
  // Text of significant tokens [from, to) as written, token forms not applied.
  std::string Written(std::size_t from, std::size_t to) const {
    if (from >= to || from >= Count()) return "";
    to = std::min(to, Count());
    std::string out;
    for (std::size_t i = sig_[from]; i <= sig_[to - 1]; ++i) out += tokens_[i].text;
    return out;
  }
  std::string Written() const {
    std::string out;
    for (const auto& t : tokens_) out += t.text;
    return out;
  }

  // The significant token that closes the parenthesis opened at k.
  std::size_t Closing(std::size_t k) const {
    int depth = 0;
    for (std::size_t j = k; j < Count(); ++j) {
      if (Punct(j, "(")) ++depth;
      if (Punct(j, ")") && --depth == 0) return j;
    }
    return Count();
  }
  // Splits [from, to) at commas outside parentheses.
  std::vector<std::pair<std::size_t, std::size_t>> Split(std::size_t from, std::size_t to) const {
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    int depth = 0;
    std::size_t start = from;
    for (std::size_t j = from; j < to; ++j) {
      if (Punct(j, "(")) ++depth;
      if (Punct(j, ")")) --depth;
      if (depth == 0 && Punct(j, ",")) {
        parts.emplace_back(start, j);
        start = j + 1;
      }
    }
    if (start < to) parts.emplace_back(start, to);
    return parts;
  }

  // A dotted name starting at k: its parts (unquoted, lower case) and the
  // position after it.
  std::vector<std::string> Name(std::size_t k, std::size_t* end) const {
    std::vector<std::string> parts;
    while (IsName(k)) {
      parts.push_back(Lower(Unquoted(At(k))));
      if (!Punct(k + 1, ".")) {
        ++k;
        break;
      }
      k += 2;
    }
    *end = k;
    return parts;
  }

  // Token-level forms, recorded as they apply (statement_rewrite_tokens.cpp).
  std::string Render(const Token& t) const;

  static std::string QuotedLower(const std::string& name) {
    std::string out = "\"";
    for (char c : Lower(name)) {
      if (c == '"') out += '"';
      out += c;
    }
    return out + "\"";
  }

  void Note(const std::string& form) const {
    if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(form);
  }
  std::vector<std::string>& Forms() const { return forms_; }
  // The lengths of the character types the statement names, whose types
  // must exist before it runs.
  void NeedCharLength(long long n) const { charLengths_.insert(n); }
  const std::set<long long>& CharLengths() const { return charLengths_; }

 private:
  std::vector<Token> tokens_;
  std::vector<std::size_t> sig_;
  mutable std::vector<std::string> forms_;
  mutable std::set<long long> charLengths_;
};

// What a form writes: its statements, in order, and what the driver does
// after they ran.
struct FormOutput {
  std::vector<std::string> statements;
  RewrittenStatement* result;
};

// A qualified name as PostgreSQL text: lower case, quoted where needed.
std::string NameText(const std::vector<std::string>& parts);
// "CALL svcompat.<procedure>(args)": the compatibility schema's procedures.
std::string Call(const std::string& procedure, const std::vector<std::string>& args);

// ------------------------------------------------------------ types (statement_rewrite_types.cpp)
// [from, to) are significant tokens of the statement.

std::size_t TypeEnd(const StatementTokens& s, std::size_t from, std::size_t to);
std::string TypeText(const StatementTokens& s, std::size_t from, std::size_t to);
std::optional<std::string> HeaderTypeText(const StatementTokens& s, std::size_t from, std::size_t to);
std::string ColumnRestText(const StatementTokens& s, std::size_t from, std::size_t to);
std::string ColumnDefinitionText(const StatementTokens& s, std::size_t from, std::size_t to);
std::string TableConstraintText(const StatementTokens& s, std::size_t from, std::size_t to);
bool IsTableConstraint(const StatementTokens& s, std::size_t k);

bool MatchCreateDatatype(const StatementTokens& s);
void RewriteCreateDatatype(const StatementTokens& s, FormOutput& out);

// ------------------------------------------------------------ the forms, by family

// statement_rewrite_routines.cpp
bool MatchTsqlCall(const StatementTokens& s);
void RewriteTsqlCall(const StatementTokens& s, FormOutput& out);
bool MatchRoutineHeaderTypes(const StatementTokens& s);
void RewriteRoutineHeaderTypes(const StatementTokens& s, FormOutput& out);

// statement_rewrite_permissions.cpp
bool MatchGrantAuthority(const StatementTokens& s);
void RewriteGrantAuthority(const StatementTokens& s, FormOutput& out);
bool MatchRevokeAuthority(const StatementTokens& s);
void RewriteRevokeAuthority(const StatementTokens& s, FormOutput& out);
bool MatchGrantGroup(const StatementTokens& s);
void RewriteGrantGroup(const StatementTokens& s, FormOutput& out);
bool MatchRevokeGroup(const StatementTokens& s);
void RewriteRevokeGroup(const StatementTokens& s, FormOutput& out);
bool MatchGrantMembership(const StatementTokens& s);
void RewriteGrantMembership(const StatementTokens& s, FormOutput& out);
bool MatchRevokeMembership(const StatementTokens& s);
void RewriteRevokeMembership(const StatementTokens& s, FormOutput& out);
bool MatchGrantTable(const StatementTokens& s);
void RewriteGrantTable(const StatementTokens& s, FormOutput& out);

// statement_rewrite_tables.cpp
bool MatchAlterTable(const StatementTokens& s);
void RewriteAlterTable(const StatementTokens& s, FormOutput& out);
bool MatchCreateTable(const StatementTokens& s);
void RewriteCreateTable(const StatementTokens& s, FormOutput& out);
bool MatchInsertWithoutInto(const StatementTokens& s);
void RewriteInsertWithoutInto(const StatementTokens& s, FormOutput& out);
bool MatchDeleteWithoutFrom(const StatementTokens& s);
void RewriteDeleteWithoutFrom(const StatementTokens& s, FormOutput& out);

// statement_rewrite_indexes_triggers.cpp
bool MatchDropTrigger(const StatementTokens& s);
void RewriteDropTrigger(const StatementTokens& s, FormOutput& out);
bool MatchDropIndex(const StatementTokens& s);
void RewriteDropIndex(const StatementTokens& s, FormOutput& out);
bool MatchCreateWideIndex(const StatementTokens& s);
void RewriteCreateWideIndex(const StatementTokens& s, FormOutput& out);
bool MatchCreateTriggerOrder(const StatementTokens& s);
void RewriteCreateTriggerOrder(const StatementTokens& s, FormOutput& out);

// statement_rewrite_storage.cpp
bool MatchAlterDbspace(const StatementTokens& s);
void RewriteAlterDbspace(const StatementTokens& s, FormOutput& out);
bool MatchCheckpoint(const StatementTokens& s);
void RewriteCheckpoint(const StatementTokens& s, FormOutput& out);
bool MatchLoadTable(const StatementTokens& s);
void RewriteLoadTable(const StatementTokens& s, FormOutput& out);

}  // namespace sqlany::rewrite
