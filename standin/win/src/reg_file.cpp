// .reg text ("Windows Registry Editor Version 5.00"): import, all or nothing,
// and export of a subtree.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "internal.h"
#include "registry_store.h"
#include "win/machine.h"
#include "win/registry.h"
#include "win/text.h"

namespace win {

using regstore::KeyId;
using regstore::Store;

namespace {

// Imports and exports registry files in the .reg text format. Import decodes the bytes, splits
// lines and lets Parser turn them into a list of Op records, refusing the whole file at the first
// syntax error with its line number; only then is the store locked, and Apply replays the ops
// inside one Store::Write that is committed at the end. Export walks a key's subtree under the
// same lock and writes each key line with its values as quoted text, dword: or hex lists wrapped
// with continuation lines, the same forms the parser accepts.
constexpr char16_t kHeader[] = u"Windows Registry Editor Version 5.00";
constexpr char16_t kHeader4[] = u"REGEDIT4";

// One parsed line of the file; Apply replays these in file order, so a value op always applies to
// the key op before it.
struct Op {
  enum Kind { kKey, kDeleteKey, kValue, kDeleteValue } kind;
  int line;                // of the file, for an error found when applying it
  std::u16string keyPath;  // full path, for kKey and kDeleteKey
  std::u16string name;
  DWORD type = 0;
  std::string data;
};

// Thrown by the parser and by Apply; its 1-based line and message become the RegImportError.
struct ParseFailure {
  int line;
  std::string message;
};

bool KnownRoot(std::u16string_view full) {
  // Only the part before the first backslash is compared, case-insensitively, so "hkcu\Software"
  // passes.
  std::u16string_view head = full.substr(0, full.find(u'\\'));
  for (const char16_t* r : {u"HKEY_LOCAL_MACHINE", u"HKLM", u"HKEY_CURRENT_USER", u"HKCU",
                            u"HKEY_CLASSES_ROOT", u"HKCR"})
    if (detail::EqualNoCase(head, r)) return true;
  return false;
}

std::u16string Decode(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE)
    return regstore::BytesWide(bytes.substr(2));
  // UTF-16LE after its FF FE mark, UTF-8 with or without its BOM; anything else is read as UTF-8.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return FromUtf8(std::string_view(bytes).substr(3));
  return FromUtf8(bytes);
}

std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::u16string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.push_back(line);
      line.clear();
      // CR LF counts as one break, so "a\r\n\r\nb" gives "a", "", "b"; a lone CR or LF also ends a
      // line.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  // A final line without a break is kept; text ending in a break adds no empty line after it.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::u16string Trim(std::u16string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return std::u16string(s.substr(b, e - b));
}

class Parser {
 public:
  explicit Parser(std::vector<std::u16string> lines) : lines_(std::move(lines)) {}

  std::vector<Op> Parse() {
    bool header = false;
    bool inKey = false, deletedKey = false;
    // at_ is a member because HexBytes moves it over continuation lines, so this loop resumes
    // after them and failures name the line being read.
    for (at_ = 0; at_ < lines_.size(); ++at_) {
      std::u16string line = Trim(lines_[at_]);
      if (line.empty() || line[0] == u';') continue;
      if (!header) {
        // Blank and ';' lines may come before the header; the first other line must be one of the
        // two headers.
        if (line != kHeader && line != kHeader4)
          Fail("not a registry file: the first line must be \"Windows Registry Editor Version 5.00\"");
        header = true;
        continue;
      }
      if (line[0] == u'[') {
        if (line.back() != u']') Fail("a key line must end with ']'");
        bool del = line.size() > 1 && line[1] == u'-';
        // "[-HKCU\X]" drops "[-" and "]" to give "HKCU\X"; trailing backslashes are then removed,
        // so "[HKCU\X\]" names the same key.
        std::u16string path = line.substr(del ? 2 : 1, line.size() - (del ? 3 : 2));
        while (!path.empty() && path.back() == u'\\') path.pop_back();
        if (!KnownRoot(path)) Fail("unknown root key in [" + ToUtf8(path) + "]");
        // "[HKEY_LOCAL_MACHINE\\Software]" would name the root key itself.
        if (path.find(u"\\\\") != std::u16string::npos)
          Fail("an empty key name (a doubled backslash) in [" + ToUtf8(path) + "]");
        // The key op carries the whole path; it is split and resolved only in Apply, against the
        // store.
        ops_.push_back(Op{del ? Op::kDeleteKey : Op::kKey, Line(), path, {}, 0, {}});
        inKey = true;
        // Values are refused after a deletion line until a new key line starts.
        deletedKey = del;
        continue;
      }
      if (line[0] != u'@' && line[0] != u'"') Fail("expected a key in [ ] or a value");
      if (!inKey) Fail("a value before the first key");
      if (deletedKey) Fail("a value under a key being deleted");
      ParseValue(line);
    }
    if (!header) Fail("empty file: no \"Windows Registry Editor Version 5.00\" line");
    return std::move(ops_);
  }

 private:
  int Line() const { return static_cast<int>(at_ + 1); }
  [[noreturn]] void Fail(const std::string& message) { throw ParseFailure{Line(), message}; }

  // A quoted text starting at s[pos] == '"'; pos ends after the closing quote.
  std::u16string Quoted(const std::u16string& s, std::size_t& pos) {
    std::u16string out;
    for (++pos; pos < s.size(); ++pos) {
      char16_t c = s[pos];
      if (c == u'"') {
        // pos is left just past the closing quote, so the caller continues from there.
        ++pos;
        return out;
      }
      if (c == u'\\') {
        if (++pos >= s.size()) break;
        if (s[pos] != u'\\' && s[pos] != u'"') Fail("unknown escape \\" + ToUtf8(s.substr(pos, 1)));
        out.push_back(s[pos]);
      } else {
        out.push_back(c);
      }
    }
    Fail("a quoted text is not closed");
  }

  void ParseValue(const std::u16string& line) {
    std::size_t pos = 0;
    std::u16string name;
    // @ names the default value, kept as an empty name.
    if (line[0] == u'@') {
      pos = 1;
    } else {
      name = Quoted(line, pos);
    }
    while (pos < line.size() && line[pos] == u' ') ++pos;
    if (pos >= line.size() || line[pos] != u'=') Fail("expected '=' after the value name");
    ++pos;
    while (pos < line.size() && line[pos] == u' ') ++pos;
    std::u16string data = line.substr(pos);
    Op op{Op::kValue, Line(), {}, name, REG_SZ, {}};
    if (data == u"-") {
      op.kind = Op::kDeleteValue;
    } else if (!data.empty() && data[0] == u'"') {
      std::size_t p = 0;
      std::u16string text = Quoted(data, p);
      if (!Trim(data.substr(p)).empty()) Fail("text after the closing quote");
      // Text is stored as UTF-16 bytes plus two zero bytes for the terminating NUL.
      op.data = regstore::WideBytes(text) + std::string(2, '\0');
    } else if (data.rfind(u"dword:", 0) == 0) {
      std::u16string digits = Trim(data.substr(6));
      if (digits.empty() || digits.size() > 8) Fail("a dword needs 1 to 8 hex digits");
      DWORD v = 0;
      // At most eight digits keep the shifts within 32 bits: "dword:ff" gives 0x000000ff.
      for (char16_t c : digits) v = (v << 4) | HexDigit(c);
      op.type = REG_DWORD;
      // The four bytes are copied in the host's byte order.
      op.data = std::string(reinterpret_cast<const char*>(&v), 4);
    } else if (data.rfind(u"hex", 0) == 0) {
      std::size_t colon = data.find(u':');
      if (colon == std::u16string::npos) Fail("expected ':' after hex");
      std::u16string kind = data.substr(3, colon - 3);
      if (kind.empty()) {
        op.type = REG_BINARY;
      } else {
        // The parentheses take two of at most ten characters, leaving one to eight hex digits for
        // the type; "hex(7):" gives type 7, while "()" is refused.
        if (kind.size() < 3 || kind.front() != u'(' || kind.back() != u')' || kind.size() > 10)
          Fail("expected hex: or hex(type):");
        DWORD t = 0;
        for (char16_t c : kind.substr(1, kind.size() - 2)) t = (t << 4) | HexDigit(c);
        op.type = t;
      }
      op.data = HexBytes(data.substr(colon + 1));
    } else {
      Fail("unknown value data (expected \"text\", dword:, hex:, hex(n): or -)");
    }
    ops_.push_back(std::move(op));
  }

  // Every hex digit of a dword, a type or a byte list passes through here, so any other character
  // fails the parse at its line.
  DWORD HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    Fail("not a hex digit: '" + ToUtf8(std::u16string(1, c)) + "'");
  }

  // "aa,bb,\" lines continue on the next line.
  std::string HexBytes(std::u16string text) {
    std::string out;
    for (;;) {
      text = Trim(text);
      // A trailing backslash means the list goes on; the next line is then read into text and
      // split the same way.
      bool more = !text.empty() && text.back() == u'\\';
      if (more) text.pop_back();
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t comma = text.find(u',', start);
        if (comma == std::u16string::npos) comma = text.size();
        std::u16string byte = Trim(text.substr(start, comma - start));
        if (byte.empty()) {
          // An empty item is allowed only after the last comma of a continued line, as in
          // "aa,bb,\"; "aa,,bb" or a trailing comma on the final line fails.
          if (comma != text.size() || !more) Fail("an empty byte in a hex list");
        } else {
          if (byte.size() > 2) Fail("a hex byte has at most two digits");
          DWORD v = 0;
          for (char16_t c : byte) v = (v << 4) | HexDigit(c);
          out.push_back(static_cast<char>(v));
        }
        start = comma + 1;
      }
      if (!more) return out;
      // Moving at_ here also moves Parse's loop past the continuation lines; on running out it
      // steps back so the failure names the last line.
      if (++at_ >= lines_.size()) {
        --at_;
        Fail("a hex list continues past the end of the file");
      }
      text = lines_[at_];
    }
  }

  std::vector<std::u16string> lines_;
  std::size_t at_ = 0;
  std::vector<Op> ops_;
};

void Apply(Store& store, const std::vector<Op>& ops) {
  KeyId current = 0;  // the parser puts a key line before every value line
  for (const auto& op : ops) {
    switch (op.kind) {
      case Op::kKey:
      case Op::kDeleteKey: {
        KeyId root;
        std::vector<std::u16string> parts;
        // A path the store cannot resolve is reported at the line of its key op, like a syntax
        // error.
        if (!regstore::ParseFullKeyPath(store, op.keyPath, root, parts))
          throw ParseFailure{op.line, "not a key path: [" + ToUtf8(op.keyPath) + "]"};
        if (op.kind == Op::kKey) {
          current = regstore::CreatePath(store, root, parts);
        } else {
          // After a deletion no key is current; the parser refuses values there.
          current = 0;
          // Deleting a key that does not exist does nothing, and an empty part list, the root key
          // itself, is never deleted.
          if (auto found = regstore::FindPath(store, root, parts); found && !parts.empty())
            store.DeleteTree(*found);
        }
        break;
      }
      case Op::kValue:
        store.SetValue(current, op.name, op.type, op.data);
        break;
      case Op::kDeleteValue:
        store.DeleteValue(current, op.name);
        break;
    }
  }
}

// Export -----------------------------------------------------------------

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The text of a REG_SZ that can be written as "text": terminated once, at
// the end, and free of line breaks and lone surrogates.
std::optional<std::string> PlainString(const regstore::Value& v) {
  // Anything other than a REG_SZ of whole UTF-16 characters ending in one NUL is written as
  // hex(1): instead.
  if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2) return std::nullopt;
  std::u16string text = regstore::BytesWide(v.data);
  if (text.back() != 0) return std::nullopt;
  text.pop_back();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == 0 || c == u'\r' || c == u'\n') return std::nullopt;
    if (c >= 0xD800 && c < 0xDC00) {
      // A high surrogate must be followed by a low one; the pair is stepped over together, while a
      // lone low surrogate refuses plain text.
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] >= 0xE000) return std::nullopt;
      ++i;
    } else if (c >= 0xDC00 && c < 0xE000) {
      return std::nullopt;
    }
  }
  return ToUtf8(text);
}

std::string ValueLine(const regstore::Value& v) {
  std::string line = "@=";
  if (!v.name.empty()) line = std::string("\"").append(Escape(ToUtf8(v.name))).append("\"=");
  if (auto text = PlainString(v)) return line + "\"" + Escape(*text) + "\"";
  char buf[32];
  // A REG_DWORD whose data is not four bytes falls through to hex(4):.
  if (v.type == REG_DWORD && v.data.size() == 4) {
    DWORD d;
    std::memcpy(&d, v.data.data(), 4);
    std::snprintf(buf, sizeof buf, "dword:%08x", d);
    return line + buf;
  }
  if (v.type == REG_BINARY)
    line += "hex:";
  else {
    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
    line += buf;
  }
  std::size_t width = line.size();
  for (std::size_t i = 0; i < v.data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(v.data[i]));
    line += buf;
    width += 2;
    if (i + 1 < v.data.size()) {
      line += ",";
      ++width;
      // width counts characters since the last break; once a comma pushes it past 76 the line
      // breaks with a backslash and a two-space indent, restarting width at 2. No break follows
      // the last byte.
      if (width > 76) {
        line += "\\\n  ";
        width = 2;
      }
    }
  }
  return line;
}

void ExportKey(Store& store, KeyId id, const std::string& path, std::string& out) {
  // Values come before subkeys, each key is followed by a blank line, and children are visited
  // depth first.
  out += "[" + path + "]\n";
  for (const auto& v : store.Values(id)) out += ValueLine(v) + "\n";
  out += "\n";
  for (const auto& child : store.Children(id))
    ExportKey(store, child.id, path + "\\" + ToUtf8(child.name), out);
}

std::string CanonicalRoot(std::u16string_view head) {
  if (detail::EqualNoCase(head, u"HKLM") || detail::EqualNoCase(head, u"HKEY_LOCAL_MACHINE"))
    return "HKEY_LOCAL_MACHINE";
  if (detail::EqualNoCase(head, u"HKCU") || detail::EqualNoCase(head, u"HKEY_CURRENT_USER"))
    return "HKEY_CURRENT_USER";
  // Any head other than the four names above is written as HKEY_CLASSES_ROOT.
  return "HKEY_CLASSES_ROOT";
}

}  // namespace

bool RegImportText(const std::string& text, RegImportError* error) {
  std::vector<Op> ops;
  try {
    // The whole file is parsed before the store lock is taken, so a syntax error leaves the store
    // untouched.
    ops = Parser(SplitLines(Decode(text))).Parse();
  } catch (const ParseFailure& f) {
    if (error) *error = RegImportError{f.line, f.message};
    return false;
  }
  std::lock_guard<std::recursive_mutex> guard(Store::Mutex());
  try {
    Store& store = Store::Get();
    Store::Write write(store);
    Apply(store, ops);
    // Commit is reached only when every op applied without throwing.
    write.Commit();
  } catch (const ParseFailure& f) {
    if (error) *error = RegImportError{f.line, f.message};
    return false;
  } catch (const regstore::StoreError& e) {
    if (error) *error = RegImportError{0, "registry store: " + e.message};
    return false;
  }
  return true;
}

bool RegImportFile(const std::string& hostPath, RegImportError* error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    if (error) *error = RegImportError{0, "cannot read " + hostPath};
    return false;
  }
  std::stringstream buffer;
  // The file is read as raw bytes; Decode picks the encoding from its mark.
  buffer << in.rdbuf();
  return RegImportText(buffer.str(), error);
}

LONG RegExportText(const std::u16string& fullKeyPath, std::string* text) {
  if (!text) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::recursive_mutex> guard(Store::Mutex());
  try {
    Store& store = Store::Get();
    KeyId root;
    std::vector<std::u16string> parts;
    if (!regstore::ParseFullKeyPath(store, fullKeyPath, root, parts)) return ERROR_BAD_PATHNAME;
    std::string path = CanonicalRoot(std::u16string_view(fullKeyPath).substr(0, fullKeyPath.find(u'\\')));
    KeyId at = root;
    for (const auto& part : parts) {
      auto child = store.FindChild(at, part);
      if (!child) return ERROR_FILE_NOT_FOUND;
      at = *child;
      // The path is built from each key's stored name, not the caller's spelling, so
      // "hklm\software" exports under HKEY_LOCAL_MACHINE with the subkey named as stored.
      path.append("\\").append(ToUtf8(store.Name(at)));
    }
    *text = "Windows Registry Editor Version 5.00\n\n";
    // Any earlier content of *text has been replaced by the header before the subtree is appended.
    ExportKey(store, at, path, *text);
    return ERROR_SUCCESS;
  } catch (const regstore::StoreError& e) {
    // The store's own error code becomes the result.
    return static_cast<LONG>(e.code);
  }
}

}  // namespace win
