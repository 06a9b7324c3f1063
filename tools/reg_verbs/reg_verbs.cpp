/*
 * Implements the reg verbs query, add, delete, import and export on top of the registry layer in
 * win/registry.h. RegVerb picks the verb by its first word, and ParseOptions turns the remaining
 * words into an Options record. The chosen verb function then parses its key with ParseKey and
 * opens or creates the key through an OpenedKey, which closes it on every return. It reports
 * through Fail or a success line. Value data is converted in two directions: DataBytes encodes /d
 * for writing, and ReadValue with DataText decodes stored bytes for printing. Exit code 2 means an
 * unknown verb or a bad switch, 1 a failed or cancelled operation, and 0 success.
 */
#include "reg_verbs.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>

#include "win/registry.h"
#include "win/text.h"

namespace svtool {

using namespace win;

namespace {

struct TypeName {
  const char* name;
  DWORD type;
};
// The table order is the search order for both Add's /t match and TypeText; the user's type text
// is upper-cased before comparison.
constexpr TypeName kTypes[] = {
    {"REG_NONE", REG_NONE},           {"REG_SZ", REG_SZ},         {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_BINARY", REG_BINARY},       {"REG_DWORD", REG_DWORD},   {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_QWORD", REG_QWORD},
};

struct RootName {
  const char* shortName;
  const char* longName;
  int which;
};
// which is passed to RootKey to get the handle. Both spellings of a root are accepted, and the
// long one is what gets displayed and exported.
constexpr RootName kRoots[] = {{"HKCR", "HKEY_CLASSES_ROOT", 0},
                               {"HKCU", "HKEY_CURRENT_USER", 1},
                               {"HKLM", "HKEY_LOCAL_MACHINE", 2}};

// Byte-wise upper-casing used for every case-insensitive match of roots, switches, types and
// verbs.
std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A parsed key argument: the root handle, the root's long name, and the UTF-16 path below it with
// no trailing backslash. An empty subKey means the root itself, so Display then prints only the
// root name.
struct KeyArg {
  HKEY root;
  std::string rootName;  // long form
  std::u16string subKey;
  std::string Display() const {
    return subKey.empty() ? rootName : rootName + "\\" + ToUtf8(subKey);
  }
};

std::optional<KeyArg> ParseKey(const std::string& text) {
  std::string head = text.substr(0, text.find('\\'));
  std::string tail = head.size() < text.size() ? text.substr(head.size() + 1) : "";
  for (const auto& r : kRoots) {
    if (Upper(head) == r.shortName || Upper(head) == r.longName) {
      while (!tail.empty() && tail.back() == '\\') tail.pop_back();
      return KeyArg{RootKey(r.which), r.longName, FromUtf8(tail)};
    }
  }
  std::cerr << "ERROR: Invalid key name: " << text << " (it must start with HKLM, HKCU or HKCR)\n";
  return std::nullopt;
}

// Switch results shared by every verb; each verb reads only the fields it uses. value is present
// but empty for /ve, which the registry calls take as the unnamed default value.
struct Options {
  std::vector<std::string> positional;
  std::optional<std::string> value;  // /v name, or "" for /ve
  bool allValues = false;            // /va
  bool recurse = false;              // query /s
  bool force = false;                // /f
  bool overwrite = false;            // /y
  std::optional<std::string> type, data, separator;
};

// Any word that is not exactly a known switch after / or - is kept as positional, in order.
// Switches that take a value consume the next word through next(), which fails when no word is
// left. /s takes the multi-string separator when addVerb is true and otherwise means recurse. A
// repeated switch overwrites the earlier one.
bool ParseOptions(const std::vector<std::string>& args, bool addVerb, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    // Only the known switches are options, so a host path such as /tmp/x.reg
    // stays an argument.
    static const char* const kSwitches[] = {"V", "VE", "VA", "F", "Y", "S", "T", "D"};
    // For example, /ve gives VE and -f gives F, while /tmp/x.reg gives TMP/X.REG, which matches no
    // switch.
    std::string name = a.size() >= 2 && (a[0] == '/' || a[0] == '-') ? Upper(a.substr(1)) : "";
    bool option = false;
    for (const char* s : kSwitches) option = option || name == s;
    if (!option) {
      o.positional.push_back(a);
      continue;
    }
    // Advances i past the value so the outer loop does not read it as a word.
    auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        std::cerr << "ERROR: " << a << " needs a value\n";
        return std::nullopt;
      }
      return args[++i];
    };
    if (name == "V") {
      if (!(o.value = next())) return false;
    } else if (name == "VE") {
      o.value = "";
    } else if (name == "VA") {
      o.allValues = true;
    } else if (name == "F") {
      o.force = true;
    } else if (name == "Y") {
      o.overwrite = true;
    } else if (name == "S" && addVerb) {
      if (!(o.separator = next())) return false;
    } else if (name == "S") {
      o.recurse = true;
    } else if (name == "T") {
      if (!(o.type = next())) return false;
    } else if (name == "D") {
      if (!(o.data = next())) return false;
    } else {
      std::cerr << "ERROR: Invalid syntax: unknown option " << a << "\n";
      return false;
    }
  }
  return true;
}

// Asks on the terminal; without one the answer is no.
bool Confirm(const std::string& question) {
  std::cout << question << " (Yes/No)? " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  // Only an answer beginning with y or Y counts as yes; an empty line counts as no.
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// Only not-found and access-denied get worded messages; any other code is shown by number.
std::string ErrorText(LONG rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND: return "The system was unable to find the specified registry key or value.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    default: return "registry error " + std::to_string(rc);
  }
}

int Fail(LONG rc) {
  std::cerr << "ERROR: " << ErrorText(rc) << "\n";
  return 1;
}

// Upper-case hex, two digits per byte, with no separators: bytes 0x01 0xAB give 01AB.
std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

// Reads the bytes as little-endian UTF-16 code units, low byte first; an odd trailing byte is
// dropped.
std::u16string Units(const std::string& bytes) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return out;
}

// Types outside kTypes get a name built from their number.
std::string TypeText(DWORD type) {
  for (const auto& t : kTypes)
    if (t.type == type) return t.name;
  return "REG_0x" + std::to_string(type);
}

// Strings lose their trailing NUL units before conversion. Multi-strings print with a literal \0
// between entries: stored units a,0,b,0,0 trim to a,0,b and print as a\0b. DWORD and QWORD print
// in hex only when the byte count matches their width; otherwise they fall back to Hex, as binary
// and unknown types do.
std::string DataText(DWORD type, const std::string& bytes) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::u16string text = Units(bytes);
    while (!text.empty() && text.back() == 0) text.pop_back();
    return ToUtf8(text);
  }
  if (type == REG_MULTI_SZ) {
    std::u16string text = Units(bytes);
    while (!text.empty() && text.back() == 0) text.pop_back();
    std::string out;
    std::size_t start = 0;
    // Allowing start to equal size lets an empty value print as one empty entry. After the last
    // entry, start passes the end and the loop stops.
    while (start <= text.size()) {
      std::size_t end = text.find(u'\0', start);
      if (end == std::u16string::npos) end = text.size();
      if (start) out += "\\0";
      out += ToUtf8(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
  char buf[32];
  if (type == REG_DWORD && bytes.size() == 4) {
    DWORD d;
    std::memcpy(&d, bytes.data(), 4);
    std::snprintf(buf, sizeof buf, "0x%x", d);
    return buf;
  }
  if (type == REG_QWORD && bytes.size() == 8) {
    unsigned long long q;
    std::memcpy(&q, bytes.data(), 8);
    std::snprintf(buf, sizeof buf, "0x%llx", q);
    return buf;
  }
  return Hex(bytes);
}

// Owns an open registry handle and closes it when it leaves scope, so every early return after an
// open or create releases the key.
struct OpenedKey {
  HKEY key = nullptr;
  ~OpenedKey() {
    if (key) RegCloseKey(key);
  }
};

// One output line: the name, or (Default) for the unnamed value, then the type name and the
// decoded data, separated by four spaces.
void PrintValue(const std::u16string& name, DWORD type, const std::string& bytes) {
  std::cout << "    " << (name.empty() ? "(Default)" : ToUtf8(name)) << "    " << TypeText(type)
            << "    " << DataText(type, bytes) << "\n";
}

// The first call passes no buffer and only learns the size; the second reads into a buffer of that
// size. bytes is then cut to the size actually returned, and type is filled in by the call. A
// nonzero code from either call is returned as is.
LONG ReadValue(HKEY key, const std::u16string& name, DWORD& type, std::string& bytes) {
  DWORD size = 0;
  LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (rc) return rc;
  bytes.assign(size, '\0');
  rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
  bytes.resize(size);
  return rc;
}

// Prints the key path, then every value, then each subkey, either as a path line or, with /s, by
// recursing into it with its own opened handle. Subkeys are gathered first, so children appear
// after the parent's values. Any registry error stops the whole walk and is returned.
// ERROR_NO_MORE_ITEMS is the normal end of each enumeration.
LONG QueryKey(HKEY key, const std::string& display, const Options& o) {
  std::cout << "\n" << display << "\n";
  std::vector<std::u16string> subkeys;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD len = 256;
    // len is reset to the buffer size on every pass, because the call overwrites it with the
    // name's length.
    LONG rc = RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc) return rc;
    subkeys.emplace_back(name, len);
  }
  for (DWORD i = 0;; ++i) {
    char16_t name[16384];
    DWORD len = 16384, type = 0;
    LONG rc = RegEnumValueW(key, i, name, &len, nullptr, &type, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc) return rc;
    std::u16string valueName(name, len);
    std::string bytes;
    // The enumeration supplies only the name and type, so the data is read separately by name.
    if ((rc = ReadValue(key, valueName, type, bytes))) return rc;
    PrintValue(valueName, type, bytes);
  }
  for (const auto& sub : subkeys) {
    std::string child = display + "\\" + ToUtf8(sub);
    if (!o.recurse) {
      std::cout << child << "\n";
      continue;
    }
    OpenedKey k;
    if (LONG rc = RegOpenKeyExW(key, sub.c_str(), 0, KEY_READ, &k.key)) return rc;
    if (LONG rc = QueryKey(k.key, child, o)) return rc;
  }
  return ERROR_SUCCESS;
}

// Needs exactly one positional key. With /v or /ve it prints only that value under the key's path;
// otherwise it lists the key through QueryKey.
int Query(const Options& o) {
  if (o.positional.size() != 1) return Fail(ERROR_INVALID_PARAMETER);
  auto k = ParseKey(o.positional[0]);
  if (!k) return 1;
  OpenedKey key;
  if (LONG rc = RegOpenKeyExW(k->root, k->subKey.c_str(), 0, KEY_READ, &key.key)) return Fail(rc);
  if (o.value) {
    DWORD type = 0;
    std::string bytes;
    std::u16string name = FromUtf8(*o.value);
    if (LONG rc = ReadValue(key.key, name, type, bytes)) return Fail(rc);
    std::cout << "\n" << k->Display() << "\n";
    PrintValue(name, type, bytes);
    std::cout << "\n";
    return 0;
  }
  if (LONG rc = QueryKey(key.key, k->Display(), o)) return Fail(rc);
  std::cout << "\n";
  return 0;
}

// The bytes of /d for a type.
std::optional<std::string> DataBytes(DWORD type, const std::string& data, const std::string& separator) {
  // Serializes UTF-16 little-endian, low byte first, which is the reverse of Units.
  auto wide = [](const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    }
    return out;
  };
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      // A string gets one terminating NUL unit, so x becomes the bytes 78 00 00 00.
      return wide(FromUtf8(data) + u'\0');
    case REG_MULTI_SZ: {
      std::u16string text;
      std::size_t start = 0;
      // Splits data on the separator, ends each piece with a NUL, then adds a final NUL for the
      // list. With the two-character separator \0, the text a\0b gives units a,0,b,0,0. Empty data
      // gives only the final NUL.
      while (!data.empty() && start <= data.size()) {
        std::size_t end = data.find(separator, start);
        if (end == std::string::npos) end = data.size();
        text += FromUtf8(data.substr(start, end - start)) + u'\0';
        start = end + separator.size();
      }
      return wide(text + u'\0');
    }
    case REG_DWORD:
    case REG_QWORD: {
      errno = 0;
      char* end = nullptr;
      // Base 0 accepts decimal, 0x hex and leading-0 octal. The value is rejected when it is
      // empty, when anything follows the number, on a range error, when it starts with a minus
      // sign, or when a DWORD exceeds 32 bits.
      unsigned long long v = std::strtoull(data.c_str(), &end, 0);
      if (data.empty() || *end || errno || data[0] == '-' ||
          (type == REG_DWORD && v > 0xFFFFFFFFull))
        return std::nullopt;
      std::string out(reinterpret_cast<const char*>(&v), type == REG_DWORD ? 4 : 8);
      return out;
    }
    // Every other type, binary included, takes pairs of hex digits: 01ab gives bytes 0x01 0xAB. An
    // odd length or any pair that is not two hex digits rejects the whole value. The isxdigit
    // check on the first character rejects a sign or space that strtol would skip.
    default: {
      if (data.size() % 2) return std::nullopt;
      std::string out;
      for (std::size_t i = 0; i < data.size(); i += 2) {
        char* end = nullptr;
        std::string pair = data.substr(i, 2);
        long b = std::strtol(pair.c_str(), &end, 16);
        if (*end || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return std::nullopt;
        out.push_back(static_cast<char>(b));
      }
      return out;
    }
  }
}

// Needs one positional key. The type defaults to REG_SZ and /d to empty. The data is encoded
// before the key is touched, so bad data fails without creating anything. The key is created if
// missing, and without /v or /ve nothing else is written. An existing value is replaced after a
// yes, or at once with /f.
int Add(const Options& o) {
  if (o.positional.size() != 1) return Fail(ERROR_INVALID_PARAMETER);
  auto k = ParseKey(o.positional[0]);
  if (!k) return 1;
  DWORD type = REG_SZ;
  if (o.type) {
    bool known = false;
    for (const auto& t : kTypes)
      if (Upper(*o.type) == t.name) {
        type = t.type;
        known = true;
      }
    if (!known) {
      std::cerr << "ERROR: Invalid type " << *o.type << "\n";
      return 1;
    }
  }
  // The default multi-string separator is the two characters backslash and 0.
  auto bytes = DataBytes(type, o.data.value_or(""), o.separator.value_or("\\0"));
  if (!bytes) {
    std::cerr << "ERROR: Invalid data for " << TypeText(type) << ": " << o.data.value_or("") << "\n";
    return 1;
  }
  OpenedKey key;
  if (LONG rc = RegCreateKeyExW(k->root, k->subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key.key, nullptr))
    return Fail(rc);
  if (o.value) {
    std::u16string name = FromUtf8(*o.value);
    DWORD size = 0;
    // Existence is probed with a size-only query, and any failure, not only not-found, counts as
    // absent.
    bool exists = RegQueryValueExW(key.key, name.c_str(), nullptr, nullptr, nullptr, &size) == 0;
    if (exists && !o.force && !Confirm("Value " + (o.value->empty() ? "(Default)" : *o.value) +
                                       " exists, overwrite")) {
      std::cerr << "The operation was cancelled.\n";
      return 1;
    }
    if (LONG rc = RegSetValueExW(key.key, name.c_str(), 0, type,
                                 reinterpret_cast<const BYTE*>(bytes->data()),
                                 static_cast<DWORD>(bytes->size())))
      return Fail(rc);
  }
  std::cout << "The operation completed successfully.\n";
  return 0;
}

// The key is opened before the prompt, so a missing key fails without asking. /v deletes one
// value, and /va deletes every value but keeps the subkeys. Otherwise RegDeleteTreeW deletes the
// key with all its subkeys, which is refused when only a root is named.
int Delete(const Options& o) {
  if (o.positional.size() != 1) return Fail(ERROR_INVALID_PARAMETER);
  auto k = ParseKey(o.positional[0]);
  if (!k) return 1;
  OpenedKey key;
  if (LONG rc = RegOpenKeyExW(k->root, k->subKey.c_str(), 0, KEY_ALL_ACCESS, &key.key)) return Fail(rc);
  std::string what = o.value ? "the registry value " + (o.value->empty() ? "(Default)" : *o.value)
                     : o.allValues ? "all values under the registry key " + k->Display()
                                   : "the registry key " + k->Display();
  if (!o.force && !Confirm("Delete " + what)) {
    std::cerr << "The operation was cancelled.\n";
    return 1;
  }
  LONG rc;
  if (o.value) {
    rc = RegDeleteValueW(key.key, FromUtf8(*o.value).c_str());
  } else if (o.allValues) {
    rc = ERROR_SUCCESS;
    for (;;) {
      char16_t name[16384];
      DWORD len = 16384;
      // Always reads index 0, because each deletion shifts the remaining values down. The loop
      // stops at the first enumeration or deletion error.
      LONG e = RegEnumValueW(key.key, 0, name, &len, nullptr, nullptr, nullptr, nullptr);
      if (e == ERROR_NO_MORE_ITEMS) break;
      if ((rc = e) || (rc = RegDeleteValueW(key.key, std::u16string(name, len).c_str()))) break;
    }
  } else {
    if (k->subKey.empty()) {
      std::cerr << "ERROR: A root key cannot be deleted.\n";
      return 1;
    }
    rc = RegDeleteTreeW(k->root, k->subKey.c_str());
  }
  if (rc) return Fail(rc);
  std::cout << "The operation completed successfully.\n";
  return 0;
}

// The file is passed whole to RegImportFile; on failure its line number and message are printed
// after the file name.
int Import(const Options& o) {
  if (o.positional.size() != 1) return Fail(ERROR_INVALID_PARAMETER);
  RegImportError error;
  if (!RegImportFile(o.positional[0], &error)) {
    std::cerr << "ERROR: " << o.positional[0] << ":" << error.line << ": " << error.message
              << " (nothing was imported)\n";
    return 1;
  }
  std::cout << "The operation completed successfully.\n";
  return 0;
}

// Takes a key and a target file. An existing file is replaced only after a yes or with /y. The
// exported path uses the root's long name, as in HKEY_CURRENT_USER\Software. The text is written
// byte for byte over any earlier content.
int Export(const Options& o) {
  if (o.positional.size() != 2) return Fail(ERROR_INVALID_PARAMETER);
  auto k = ParseKey(o.positional[0]);
  if (!k) return 1;
  const std::string& file = o.positional[1];
  std::error_code ec;
  if (std::filesystem::exists(file, ec) && !o.overwrite &&
      !Confirm("File " + file + " already exists. Overwrite")) {
    std::cerr << "The operation was cancelled.\n";
    return 1;
  }
  std::string text;
  std::u16string full = FromUtf8(k->rootName) + (k->subKey.empty() ? u"" : u"\\" + k->subKey);
  if (LONG rc = RegExportText(full, &text)) return Fail(rc);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  // A failed open shows up here as well as a failed write, since both leave the stream failed.
  if (!out) {
    std::cerr << "ERROR: cannot write " << file << "\n";
    return 1;
  }
  std::cout << "The operation completed successfully.\n";
  return 0;
}

}  // namespace

// The verb is matched case-insensitively. A missing or unknown verb, or a bad switch, returns 2
// before the registry is touched; otherwise the verb's own exit code is returned.
int RegVerb(const std::vector<std::string>& args) {
  static const std::map<std::string, int (*)(const Options&)> kVerbs = {
      {"QUERY", Query}, {"ADD", Add}, {"DELETE", Delete}, {"IMPORT", Import}, {"EXPORT", Export}};
  if (args.empty()) {
    std::cerr << "ERROR: Invalid syntax: reg needs a verb (query, add, delete, import, export)\n";
    return 2;
  }
  auto verb = kVerbs.find(Upper(args[0]));
  if (verb == kVerbs.end()) {
    std::cerr << "ERROR: Invalid syntax: unknown verb " << args[0] << "\n";
    return 2;
  }
  Options o;
  if (!ParseOptions(std::vector<std::string>(args.begin() + 1, args.end()), verb->first == "ADD", o))
    return 2;
  return verb->second(o);
}

}  // namespace svtool
