// The profile reader: the file is parsed afresh at every call into sections
// of entries (UTF-16), and each call copies its answer into the caller's
// buffer with the Windows truncation rules.
#include "win/profile.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "internal.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {

namespace {

// Reads INI-style profile files the way the Windows GetPrivateProfile calls do, rereading and
// parsing the whole file on each call. Load maps the name onto the host, Decode picks UTF-16LE,
// UTF-8 or ToWide by byte-order mark, and Parse builds a list of sections whose entries keep file
// order and duplicates. The W calls look sections and keys up case-insensitively and copy the
// answer through CopyValue or CopyList, which carry the truncation rules and return values. The A
// calls widen their arguments, run the W call into a wide buffer of the same size and narrow the
// result back character for character.
struct Entry {
  std::u16string key;
  bool hasValue = false;  // the line held a '='
  std::u16string value;
};

struct Section {
  std::u16string name;
  std::vector<Entry> entries;
};

using Profile = std::vector<Section>;

// Carriage return counts as a blank, so CRLF lines lose their trailing '\r' in Trim.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; }

std::u16string Trim(std::u16string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::u16string(text.substr(begin, end - begin));
}

std::u16string Decode(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string out;
    // UTF-16LE after the FF FE mark, two bytes per character; an odd last byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return out;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return FromUtf8(std::string_view(bytes).substr(3));
  return ToWide(bytes);
}

Profile Parse(const std::u16string& text) {
  Profile profile;
  std::size_t pos = 0;
  // Looping while pos equals the size still takes a last line that has no newline; text ending in
  // '\n' adds one empty line, which is skipped.
  while (pos <= text.size()) {
    std::size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = Trim(std::u16string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      std::size_t close = line.find(u']');
      // A header without ']' takes the rest of the line, so "[ ab" names section "ab".
      std::size_t stop = close == std::u16string::npos ? line.size() : close;
      // Duplicate section names are each kept: the names list shows them all, while FindSection
      // only ever finds the first.
      profile.push_back(Section{Trim(std::u16string_view(line).substr(1, stop - 1)), {}});
      continue;
    }
    // Entry lines before the first section header belong to no section and are dropped.
    if (profile.empty()) continue;
    Entry entry;
    std::size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) {
      // A line without '=' keeps its whole trimmed text as key with hasValue false; string lookups
      // treat it as missing, but key and section lists still show it.
      entry.key = line;
    } else {
      entry.key = Trim(std::u16string_view(line).substr(0, eq));
      entry.hasValue = true;
      entry.value = Trim(std::u16string_view(line).substr(eq + 1));
    }
    profile.back().entries.push_back(std::move(entry));
  }
  return profile;
}

// A bare file name lives in the Windows folder.
std::u16string ResolveName(const std::u16string& fileName) {
  // For example "win.ini" becomes "C:\Windows\win.ini", while any backslash, slash or colon keeps
  // the name as given.
  if (fileName.find_first_of(u"\\/:") == std::u16string::npos) return u"C:\\Windows\\" + fileName;
  return fileName;
}

// Reads the profile; nullopt (last error set) when the file cannot be read.
std::optional<Profile> Load(const char16_t* fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  std::string host;
  DWORD rc = MapPath(ResolveName(fileName), host);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return std::nullopt;
  }
  std::ifstream in(host, std::ios::binary);
  if (!in) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(Decode(bytes));
}

const Section* FindSection(const Profile& profile, std::u16string_view name) {
  for (const auto& section : profile)
    if (detail::EqualNoCase(section.name, name)) return &section;
  return nullptr;
}

const Entry* FindEntry(const Section& section, std::u16string_view key) {
  for (const auto& entry : section.entries)
    if (detail::EqualNoCase(entry.key, key)) return &entry;
  return nullptr;
}

std::u16string StripQuotes(const std::u16string& value) {
  // Only a matching pair is removed: "'a b'" gives "a b", while a lone quote or mismatched quotes
  // stay.
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// A single text: cut to size - 1 characters.
DWORD CopyValue(const std::u16string& value, char16_t* out, DWORD size) {
  if (out == nullptr || size == 0) return 0;
  // For size 5 and "abcdef", the four characters "abcd" are copied, the fifth slot takes the NUL
  // and 4 is returned.
  std::size_t n = value.size() < size - 1 ? value.size() : size - 1;
  value.copy(out, n);
  out[n] = 0;
  return static_cast<DWORD>(n);
}

// NUL-separated items and a final NUL; cut lists answer size - 2.
DWORD CopyList(const std::vector<std::u16string>& items, char16_t* out, DWORD size) {
  if (out == nullptr || size == 0) return 0;
  std::u16string data;
  for (const auto& item : items) {
    data += item;
    data.push_back(0);
  }
  // A one-character buffer can hold only an empty list, so it gets a single NUL and 0.
  if (size < 2) {
    out[0] = 0;
    return 0;
  }
  // For {"ab","cd"} data is "ab\0cd\0", six characters; with size 7 or more it is copied whole, a
  // second NUL goes at index 6 and 6 is returned.
  if (data.size() + 1 <= size) {
    data.copy(out, data.size());
    out[data.size()] = 0;
    // An empty list still needs two NULs; size is at least 2 here, so out[1] exists.
    if (data.empty()) out[1] = 0;
    return static_cast<DWORD>(data.size());
  }
  // With size 5 the same list copies "ab\0", writes NULs at indexes 3 and 4 and returns 3, that is
  // size - 2.
  data.copy(out, size - 2);
  out[size - 2] = 0;
  out[size - 1] = 0;
  return size - 2;
}

std::u16string DefaultText(const char16_t* defaultValue) {
  std::u16string text = defaultValue ? std::u16string(defaultValue) : std::u16string();
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
  return text;
}

std::u16string Widen(LPCSTR text) {
  return ToWide(text ? std::string_view(text) : std::string_view());
}

// Copies a UTF-16 answer into an 8-bit buffer of the same size (one byte a
// character, so the truncation and the return value carry over).
void NarrowInto(const std::u16string& wide, DWORD count, LPSTR out) {
  // A character above 0xFF has no single byte and becomes '?'.
  for (DWORD i = 0; i < count; ++i) out[i] = wide[i] > 0xFF ? '?' : static_cast<char>(wide[i]);
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out,
                               DWORD size, LPCWSTR fileName) {
  std::optional<Profile> profile = Load(fileName);
  // A null section lists all section names, empty when the file could not be loaded; Load has then
  // set the last error.
  if (section == nullptr) {
    std::vector<std::u16string> names;
    if (profile)
      for (const auto& s : *profile) names.push_back(s.name);
    return CopyList(names, out, size);
  }
  const Section* found = profile ? FindSection(*profile, section) : nullptr;
  if (key == nullptr) {
    std::vector<std::u16string> keys;
    if (found)
      for (const auto& e : found->entries) keys.push_back(e.key);
    // The last error is set here only when the file loaded but lacks the section; on a load
    // failure the error Load set stays.
    if (profile && !found) SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyList(keys, out, size);
  }
  const Entry* entry = found ? FindEntry(*found, key) : nullptr;
  // A missing file, section or key, or a key line without '=', answers the default text.
  if (entry == nullptr || !entry->hasValue) {
    if (profile) SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyValue(DefaultText(defaultValue), out, size);
  }
  SetLastError(ERROR_SUCCESS);
  return CopyValue(StripQuotes(entry->value), out, size);
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out,
                               DWORD size, LPCSTR fileName) {
  if (out == nullptr || size == 0) return 0;
  std::u16string wSection = Widen(section), wKey = Widen(key), wDefault = Widen(defaultValue);
  std::u16string wFile = Widen(fileName);
  std::u16string buffer(size, u'\0');
  DWORD n =
      GetPrivateProfileStringW(section ? wSection.c_str() : nullptr, key ? wKey.c_str() : nullptr,
                               defaultValue ? wDefault.c_str() : nullptr, buffer.data(), size,
                               fileName ? wFile.c_str() : nullptr);
  // Lists end in two NULs past n; a value in one.
  DWORD used = (section == nullptr || key == nullptr) ? (size >= 2 ? n + 2 : 1) : n + 1;
  // The wide buffer starts zeroed, so the list's second NUL is copied even where CopyList did not
  // write it; clamping to size covers a truncated list, where n is size - 2 and n + 2 equals size.
  NarrowInto(buffer, used > size ? size : used, out);
  return n;
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR fileName) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
  char16_t buffer[64];
  // The value is read into 64 characters, so at most 63 reach the parse; an empty or missing value
  // gives the default.
  DWORD n = GetPrivateProfileStringW(section, key, u"", buffer, 64, fileName);
  if (n == 0) return static_cast<UINT>(defaultValue);
  DWORD i = 0;
  while (i < n && (buffer[i] == u' ' || buffer[i] == u'\t')) ++i;
  bool negative = false;
  if (i < n && (buffer[i] == u'-' || buffer[i] == u'+')) negative = buffer[i++] == u'-';
  UINT value = 0;
  // Parsing stops at the first non-digit, so "12abc" gives 12 and "abc" gives 0, not the default;
  // more digits than UINT holds wrap around.
  for (; i < n && buffer[i] >= u'0' && buffer[i] <= u'9'; ++i)
    value = value * 10u + static_cast<UINT>(buffer[i] - u'0');
  // A minus sign negates in unsigned arithmetic: "-5" returns 0u - 5, the UINT bit pattern of -5.
  return negative ? 0u - value : value;
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
  std::u16string wSection = Widen(section), wKey = Widen(key), wFile = Widen(fileName);
  // A null file name stays null rather than becoming an empty string.
  return GetPrivateProfileIntW(wSection.c_str(), wKey.c_str(), defaultValue,
                               fileName ? wFile.c_str() : nullptr);
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR out, DWORD size, LPCWSTR fileName) {
  std::vector<std::u16string> lines;
  std::optional<Profile> profile = Load(fileName);
  // A null section finds nothing; if the file loaded, that sets ERROR_FILE_NOT_FOUND like a
  // missing section.
  const Section* found = (profile && section) ? FindSection(*profile, section) : nullptr;
  if (found) {
    for (const auto& e : found->entries)
      lines.push_back(e.hasValue ? e.key + u"=" + e.value : e.key);
  } else if (profile) {
    SetLastError(ERROR_FILE_NOT_FOUND);
  }
  return CopyList(lines, out, size);
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR out, DWORD size, LPCSTR fileName) {
  if (out == nullptr || size == 0) return 0;
  std::u16string wSection = Widen(section), wFile = Widen(fileName);
  std::u16string buffer(size, u'\0');
  DWORD n = GetPrivateProfileSectionW(section ? wSection.c_str() : nullptr, buffer.data(), size,
                                      fileName ? wFile.c_str() : nullptr);
  // A section is always a list, so its two closing NULs are copied as in GetPrivateProfileStringA.
  DWORD used = size >= 2 ? n + 2 : 1;
  NarrowInto(buffer, used > size ? size : used, out);
  return n;
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR out, DWORD size, LPCWSTR fileName) {
  // Null section and key select the section-name list of GetPrivateProfileStringW.
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, out, size, fileName);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR out, DWORD size, LPCSTR fileName) {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, out, size, fileName);
}

}  // namespace win
