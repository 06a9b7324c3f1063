/*
 * Turns a fuzz input into bytes and back, and into text a person can read. Writer and Reader offer
 * the same Field and Count calls, so the one template Fields lists every member of Input once and
 * serves both directions. Each fixed-size field is written as its raw bytes, and each string or
 * vector as a 32-bit count followed by its contents. Decode accepts bytes only when Fields reads
 * them all and nothing is left over. Describe builds a line for each input kind and escapes its
 * texts through Shown.
 */
#include "fuzz_input.h"

#include <cstring>

namespace sqlany_fuzz {

namespace {

// Indexed by Catalog's value. The static_assert below ties the array's length to Catalog::kCount,
// so the two cannot differ in size.
const char* const kCatalogNames[] = {"SQLTables", "SQLColumns", "SQLPrimaryKeys", "SQLForeignKeys",
                                     "SQLStatistics", "SQLProcedures", "SQLProcedureColumns",
                                     "SQLSpecialColumns", "SQLTablePrivileges", "SQLColumnPrivileges",
                                     "SQLGetTypeInfo"};
static_assert(sizeof kCatalogNames / sizeof *kCatalogNames == static_cast<std::size_t>(Catalog::kCount));

// Writes an input's fields (Fields, below, names them once for both ways).
class Writer {
 public:
  template <typename T>
  bool Field(const T& value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out_.append(bytes, sizeof value);
    return true;
  }
  bool Field(const std::string& bytes) {
    // The length goes first as 32 bits, then the bytes: "ab" becomes 02 00 00 00 61 62 on a
    // little-endian machine.
    Field(static_cast<std::uint32_t>(bytes.size()));
    out_ += bytes;
    return true;
  }
  bool Field(const std::u16string& text) {
    Field(static_cast<std::uint32_t>(text.size()));
    // The count is in characters, not bytes: a text of 3 characters writes 3 and then 6 bytes.
    out_.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
    return true;
  }
  template <typename T>
  bool Count(const std::vector<T>& items) {
    // Only the count is written here; Fields writes each item's members after it.
    return Field(static_cast<std::uint32_t>(items.size()));
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads them back; false for bytes that hold no input.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  template <typename T>
  bool Field(T& value) {
    // Fails instead of reading past the end, so a cut input decodes as nothing.
    if (in_.size() < sizeof value) return false;
    std::memcpy(&value, in_.data(), sizeof value);
    in_.remove_prefix(sizeof value);
    return true;
  }
  bool Field(std::string& bytes) {
    std::uint32_t n = 0;
    // A length greater than the bytes left is refused before anything is copied.
    if (!Field(n) || in_.size() < n) return false;
    bytes.assign(in_.data(), n);
    in_.remove_prefix(n);
    return true;
  }
  bool Field(std::u16string& text) {
    std::uint32_t n = 0;
    // Divides the bytes left instead of multiplying n, so a count near 2^32 cannot overflow the
    // check.
    if (!Field(n) || in_.size() / sizeof(char16_t) < n) return false;
    text.resize(n);
    std::memcpy(text.data(), in_.data(), n * sizeof(char16_t));
    in_.remove_prefix(n * sizeof(char16_t));
    return true;
  }
  template <typename T>
  bool Count(std::vector<T>& items) {
    std::uint32_t n = 0;
    // This bounds the resize, so a random count cannot ask for billions of items.
    if (!Field(n) || n > in_.size()) return false;  // every item takes a byte at least
    items.resize(n);
    return true;
  }
  // Decode requires this: bytes left over mean the input is not one that Encode made.
  bool Done() const { return in_.empty(); }

 private:
  std::string_view in_;
};

// The fields of an input, in order, for a Writer (a const input) or a Reader.
template <typename Io, typename In>
bool Fields(Io& io, In& input) {
  // This order is the wire format. Writer and Reader both run this same list, so any change moves
  // both sides at once.
  bool ok = io.Field(input.kind) && io.Field(input.run) && io.Field(input.text) && io.Field(input.catalog) &&
            io.Count(input.arguments);
  // When reading, Count has already resized the vector, so this loop fills the items it made.
  for (auto& a : input.arguments) ok = ok && io.Field(a.null) && io.Field(a.terminated) && io.Field(a.text);
  ok = ok && io.Field(input.option) && io.Field(input.metadataId) && io.Field(input.bindBeforePrepare) &&
       io.Count(input.parameters);
  for (auto& p : input.parameters)
    ok = ok && io.Field(p.number) && io.Field(p.direction) && io.Field(p.cType) && io.Field(p.sqlType) &&
         io.Field(p.size) && io.Field(p.digits) && io.Field(p.value) && io.Field(p.indicator);
  return ok;
}

// Quotes and escapes the text. A run of more than 8 equal characters is shown once, then <xN>:
// nine 'a's become "a<x9>".
std::string Shown(const std::u16string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = 1;
    while (i + run < text.size() && text[i + run] == text[i]) ++run;
    if (run > 8) {
      // Escapes the single character the same way, then strips the two quotes that the call adds.
      out += Shown(std::u16string(1, text[i])).substr(1, std::string::npos);
      out.pop_back();
      out += "<x" + std::to_string(run) + ">";
      i += run;
      continue;
    }
    char16_t c = text[i++];
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out + "\"";
}

std::u16string Bytes16(const std::string& bytes) {
  std::u16string out;
  for (char c : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

}  // namespace

const char* CatalogName(Catalog catalog) {
  auto i = static_cast<std::size_t>(catalog);
  // A value outside the enum, as a decoded input may carry, gives "?" instead of reading past the
  // array.
  return i < static_cast<std::size_t>(Catalog::kCount) ? kCatalogNames[i] : "?";
}

std::string Encode(const Input& input) {
  Writer w;
  Fields(w, input);
  return w.Take();
}

std::optional<Input> Decode(std::string_view bytes) {
  Reader r(bytes);
  Input input;
  // A failed field and leftover bytes both reject the whole input.
  if (!Fields(r, input) || !r.Done()) return std::nullopt;
  return input;
}

std::string Describe(const Input& input) {
  static const char* const kRuns[] = {"SQLExecDirectW", "SQLPrepareW + SQLExecute", "SQLNativeSqlW"};
  std::string out;
  switch (input.kind) {
    case InputKind::kStatement:
      return std::string(kRuns[static_cast<int>(input.run)]) + (input.metadataId && input.run == Run::kPrepared ? " (described first) " : " ") + Shown(input.text);
    case InputKind::kConnect:
      // For a connect input, kDirect stands for SQLDriverConnectW; any other run stands for
      // SQLConnectW.
      return std::string(input.run == Run::kDirect ? "SQLDriverConnectW " : "SQLConnectW (DSN;UID;PWD) ") +
             Shown(input.text);
    case InputKind::kCatalog:
      out = std::string(CatalogName(input.catalog)) + "(";
      for (std::size_t i = 0; i < input.arguments.size(); ++i) {
        const auto& a = input.arguments[i];
        // An argument shows as NULL, or as quoted text with /len when it is passed by length
        // instead of NUL-terminated.
        out += (i ? ", " : "") + (a.null ? std::string("NULL") : Shown(a.text) + (a.terminated ? "" : "/len"));
      }
      out += ") option " + std::to_string(input.option) + (input.metadataId ? " METADATA_ID" : "");
      return out;
    case InputKind::kBinding:
      out = std::string(kRuns[static_cast<int>(input.run)]) + (input.bindBeforePrepare ? " (bound first)" : "") +
            (input.metadataId && input.run == Run::kPrepared ? " (described first)" : "") + " " + Shown(input.text);
      for (const auto& p : input.parameters)
        out += "\n  param " + std::to_string(p.number) + " dir " + std::to_string(p.direction) + " c " +
               std::to_string(p.cType) + " sql " + std::to_string(p.sqlType) + " size " + std::to_string(p.size) +
               " digits " + std::to_string(p.digits) + " ind " + std::to_string(p.indicator) + " value " +
               Shown(Bytes16(p.value));
      return out;
  }
  // Reached only for a kind outside the enum, since every case returns.
  return "?";
}

}  // namespace sqlany_fuzz
