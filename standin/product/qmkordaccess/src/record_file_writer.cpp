/*
 * Turns a text description into the bytes of a KORD record file and writes them into the machine.
 * BuildRecordFile reads the description line by line and keeps each record as a zero-filled
 * RecordImage in a map keyed by record number. A per-byte used mask catches fields that overlap.
 * FieldBytes, helped by Number, QuotedText and HexBytes, turns a single field into its bytes. Once
 * every line passes, the header, a directory with an entry for each number up to the highest, and
 * the records in number order are joined, and WriteRecordFile stores the result at the host path
 * it maps to.
 */
#include "qmkord/record_file_writer.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "record_file_format.h"
#include "win/machine.h"
#include "win/text.h"

namespace qmkord {

namespace {

// bytes holds the record's content and used marks each byte a field has already written; both are
// sized to the record's length.
struct RecordImage {
  std::vector<std::uint8_t> bytes;
  std::vector<bool> used;
};

// std::stoll with base 0 takes decimal, 0x hex and leading-0 octal, so "010" is 8. The whole text
// must be consumed, so "12abc" fails, and any throw from stoll becomes false.
bool Number(const std::string& text, long long* value) {
  if (text.empty()) return false;
  std::size_t end = 0;
  try {
    *value = std::stoll(text, &end, 0);
  } catch (...) {
    return false;
  }
  return end == text.size();
}

// The quoted text after the width: "..." with \" and \\.
bool QuotedText(std::istringstream& in, std::string* text) {
  in >> std::ws;
  if (in.get() != '"') return false;
  // Reaching the end of the line before the closing quote fails, and so does a backslash followed
  // by anything but a quote or a backslash.
  for (int c; (c = in.get()) != EOF;) {
    if (c == '"') return true;
    if (c == '\\') {
      c = in.get();
      if (c != '"' && c != '\\') return false;
    }
    text->push_back(static_cast<char>(c));
  }
  return false;
}

bool HexBytes(const std::string& hex, std::vector<std::uint8_t>* out) {
  if (hex.empty() || hex.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    long long v = 0;
    // Each pair of digits becomes one byte, so "a0b1" gives 0xA0 and then 0xB1.
    if (!Number("0x" + hex.substr(i, 2), &v)) return false;
    out->push_back(static_cast<std::uint8_t>(v));
  }
  return true;
}

// The field's bytes of a line "<offset> <kind> ...", or a message.
std::string FieldBytes(const std::string& kind, std::istringstream& in, std::vector<std::uint8_t>* out) {
  std::string word;
  if (kind == "u8" || kind == "u16" || kind == "u32" || kind == "i32") {
    long long v = 0;
    if (!(in >> word) || !Number(word, &v)) return "a number is expected";
    // u8 is 1 byte, u16 is 2, and u32 and i32 are 4. The unsigned range is 0 to 2^(8*width)-1
    // (65535 for u16), while i32 takes the int32 range.
    int width = kind == "u8" ? 1 : kind == "u16" ? 2 : 4;
    long long low = kind == "i32" ? INT32_MIN : 0;
    long long high = kind == "i32" ? INT32_MAX : (1LL << (8 * width)) - 1;
    if (v < low || v > high) return word + " does not fit " + kind;
    // The cast gives a negative i32 its two's-complement bits, so -2 is written FE FF FF FF,
    // lowest byte first.
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < width; ++i) out->push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    return "";
  }
  if (kind == "text") {
    long long width = 0;
    std::string text;
    // The width counts bytes of UTF-16 code units, two each, so it must be positive and even.
    if (!(in >> word) || !Number(word, &width) || width <= 0 || width % 2 != 0) return "an even width is expected";
    if (!QuotedText(in, &text)) return "a quoted text is expected";
    std::u16string wide = win::FromUtf8(text);
    // The code units plus the terminator must fit at two bytes each: "J#" needs 3*2 = 6 bytes, and
    // "abc" needs 8, so it fails width 6.
    if (static_cast<long long>(wide.size() + 1) * 2 > width) return "the text and its terminator exceed the width";
    // Zero-filling the whole width supplies both the terminator and the padding after it.
    out->assign(static_cast<std::size_t>(width), 0);
    for (std::size_t i = 0; i < wide.size(); ++i) {
      (*out)[2 * i] = static_cast<std::uint8_t>(wide[i] & 0xFF);
      (*out)[2 * i + 1] = static_cast<std::uint8_t>(wide[i] >> 8);
    }
    return "";
  }
  if (kind == "bytes") {
    if (!(in >> word) || !HexBytes(word, out)) return "hex digits in pairs are expected";
    return "";
  }
  return "unknown kind " + kind;
}

// Where a comment begins: the first '#' outside a quoted text.
std::size_t CommentStart(const std::string& line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Inside quotes a backslash skips the next character, so an escaped quote does not end the
    // quoted text and a '#' inside quotes is not a comment.
    if (quoted && line[i] == '\\') ++i;
    else if (line[i] == '"') quoted = !quoted;
    else if (line[i] == '#' && !quoted) return i;
  }
  return line.size();
}

}  // namespace

bool BuildRecordFile(const std::string& description, std::string* bytes, std::string* error) {
  std::map<unsigned long, RecordImage> records;
  RecordImage* current = nullptr;
  long long base = 0;
  std::istringstream lines(description);
  std::string line;
  // number counts every line, blank or comment-only, so messages name the line as it stands in the
  // description.
  for (int number = 1; std::getline(lines, line); ++number) {
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    line.erase(CommentStart(line));
    std::istringstream in(line);
    std::string first, kind;
    // A blank or comment-only line has no first word and is skipped.
    if (!(in >> first)) continue;
    if (first == "record") {
      long long n = 0, size = 0;
      std::string a, b;
      // Record numbers must lie in 0..65535 and lengths in 0..0x7FFFFFFF; anything outside, or a
      // non-number, gets this one message.
      if (!(in >> a >> b) || !Number(a, &n) || !Number(b, &size) || n < 0 || size < 0 || n > 65535 ||
          size > 0x7FFFFFFF)
        return fail("record <number> <length> is expected");
      auto [it, added] = records.try_emplace(static_cast<unsigned long>(n));
      if (!added) return fail("record " + a + " is given twice");
      it->second.bytes.assign(static_cast<std::size_t>(size), 0);
      it->second.used.assign(static_cast<std::size_t>(size), false);
      current = &it->second;
      // Each record line resets base, so a base line applies only until the next record begins.
      base = 0;
      continue;
    }
    // A base line, like a field line, needs a record to belong to.
    if (!current) return fail("a field before the first record");
    long long offset = 0;
    if (first == "base") {
      std::string a;
      if (!(in >> a) || !Number(a, &offset) || offset < 0) return fail("base <offset> is expected");
      base = offset;
      continue;
    }
    if (!Number(first, &offset) || offset < 0 || !(in >> kind)) return fail("<offset> <kind> is expected");
    std::vector<std::uint8_t> field;
    if (std::string why = FieldBytes(kind, in, &field); !why.empty()) return fail(why);
    std::string rest;
    // Any word left after the field's value is refused, so a stray token is never silently
    // dropped.
    if (in >> rest) return fail("unexpected " + rest);
    long long at = base + offset;
    // The check runs in long long so that base plus offset cannot wrap. In record 3 4, a u32 at
    // offset 2 ends at 6, which is more than 4, so it fails.
    if (at + static_cast<long long>(field.size()) > static_cast<long long>(current->bytes.size()))
      return fail("the field leaves its record");
    for (std::size_t i = 0; i < field.size(); ++i) {
      std::size_t p = static_cast<std::size_t>(at) + i;
      // The check is byte by byte: with a u32 at 0, a u16 at 2 hits byte 2 first. Bytes already
      // copied stay in the image, but the whole build then fails, so nothing is written.
      if (current->used[p]) return fail("the field overlaps another at byte " + std::to_string(p));
      current->used[p] = true;
      current->bytes[p] = field[i];
    }
  }

  // Entries run from 0 up to the highest number, so gaps get empty entries; records 3 and 5 give 6
  // entries.
  std::uint32_t entries = records.empty() ? 0 : static_cast<std::uint32_t>(records.rbegin()->first + 1);
  FileHeader header{};
  std::memcpy(header.magic, kMagic, sizeof header.magic);
  header.entryCount = entries;
  std::vector<DirectoryEntry> directory(entries, DirectoryEntry{0, 0});
  std::string data;
  // Record data starts after the header and directory, for example 16 + 6*8 = 64.
  std::size_t at = sizeof header + entries * sizeof(DirectoryEntry);
  for (const auto& [n, record] : records) {
    // The map iterates in ascending number, so records are laid out in that order: a 16-byte
    // record 3 at 64, then record 5 at 80.
    directory[n] = {static_cast<std::uint32_t>(at + data.size()), static_cast<std::uint32_t>(record.bytes.size())};
    data.append(record.bytes.begin(), record.bytes.end());
  }
  // A directory entry's offset 0 means "absent": a record is never at 0.
  bytes->assign(reinterpret_cast<const char*>(&header), sizeof header);
  bytes->append(reinterpret_cast<const char*>(directory.data()), directory.size() * sizeof(DirectoryEntry));
  bytes->append(data);
  return true;
}

bool WriteRecordFile(const std::string& description, const std::u16string& kordName, std::string* error) {
  std::string bytes;
  if (!BuildRecordFile(description, &bytes, error)) return false;
  std::string host;
  // A nonzero answer from win::MapPath is taken as failure; otherwise host is the host file path
  // used below.
  if (win::MapPath(KordWindowsPath(kordName), host) != 0) {
    *error = "cannot map " + win::ToUtf8(KordWindowsPath(kordName)) + " into the machine";
    return false;
  }
  std::error_code ec;
  // Any error creating the folders lands in ec and the code goes on; a write that cannot happen is
  // then reported by the flush check.
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) {
    *error = "cannot write " + host;
    return false;
  }
  return true;
}

}  // namespace qmkord
