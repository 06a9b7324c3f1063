/*
 * Turns a component record into the byte stream stored in one slot of the database, and back
 * again. Writer and Reader each walk a flat buffer with a cursor and check the remaining room
 * before every field, so neither goes past its end. StreamComponent writes the record fields, then
 * each group through WriteGroup. UnstreamComponent reads the same fields, then each group through
 * ReadGroup, which resolves group ids against the built-in group table. ByteSum gives the
 * checksums that the database keeps for streams and tables.
 */
#include "component_stream.h"

#include <cstring>
#include <string_view>

#include "dmi/status.h"

namespace mifcall {

namespace {

// Appends fields to a caller's buffer of fixed capacity. used_ never exceeds capacity_, so the
// subtraction in each room check cannot wrap, and a field that does not fit is not written at all.
class Writer {
 public:
  Writer(std::uint8_t* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  bool Word(std::uint32_t value) {
    if (capacity_ - used_ < 4) return false;
    // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) buffer_[used_++] = static_cast<std::uint8_t>(value >> (8 * i));
    return true;
  }
  bool Text(std::string_view text) {
    // The NUL counts toward the room needed, so the text "abc" takes 4 bytes.
    if (capacity_ - used_ < text.size() + 1) return false;
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
    buffer_[used_++] = 0;
    return true;
  }
  std::size_t Used() const { return used_; }

 private:
  std::uint8_t* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

class Reader {
 public:
  Reader(const std::uint8_t* stream, std::size_t length) : stream_(stream), length_(length) {}

  // Mirrors Writer::Word. On a short stream it fails without moving the cursor.
  bool Word(std::uint32_t* value) {
    if (length_ - pos_ < 4) return false;
    *value = 0;
    for (int i = 0; i < 4; ++i) *value |= static_cast<std::uint32_t>(stream_[pos_++]) << (8 * i);
    return true;
  }
  // Keeps at most maxLength characters and moves past the text's NUL.
  bool Text(std::string* text, std::size_t maxLength) {
    // The search is bounded by the bytes that are left, so a text with no NUL before the end is a
    // failure rather than an overread.
    const void* nul = std::memchr(stream_ + pos_, 0, length_ - pos_);
    if (nul == nullptr) return false;
    std::size_t n = static_cast<const std::uint8_t*>(nul) - (stream_ + pos_);
    // A longer text is cut to maxLength, but the cursor still moves past all of it. For example,
    // with maxLength 3, "abcdef" reads as "abc" and the next field starts after the 'f' and its
    // NUL.
    text->assign(reinterpret_cast<const char*>(stream_ + pos_), n < maxLength ? n : maxLength);
    pos_ += n + 1;
    return true;
  }
  std::size_t Remaining() const { return length_ - pos_; }

 private:
  const std::uint8_t* stream_;
  std::size_t length_;
  std::size_t pos_ = 0;
};

bool WriteGroup(Writer& w, const GroupRecord& group) {
  // Deleted rows are counted out first, so that the row count written up front matches the number
  // of rows that follow.
  std::uint32_t live = 0;
  for (const auto& row : group.rows) live += row.deleted ? 0 : 1;
  if (!w.Word(group.Id()) || !w.Word(live)) return false;
  for (const auto& row : group.rows) {
    if (row.deleted) continue;
    if (!w.Word(row.rowNumber) || !w.Word(static_cast<std::uint32_t>(row.values.size())))
      return false;
    for (const auto& v : row.values)
      if (!w.Word(v.length) || !w.Word(static_cast<std::uint32_t>(v.integer)) || !w.Text(v.text))
        return false;
  }
  return true;
}

// The smallest a group, a row and a value can take in a stream; counts that
// could not fit in what is left are damage, not a reason to allocate.
constexpr std::size_t kMinGroupBytes = 8;
constexpr std::size_t kMinRowBytes = 8;
// Sizes worked out from the format: a group or a row is two words (8 bytes), and a value is two
// words plus at least its NUL (9 bytes).
constexpr std::size_t kMinValueBytes = 9;

DmiErrorStatus_t ReadGroup(Reader& r, GroupRecord* group) {
  std::uint32_t groupId = 0, rowCount = 0;
  if (!r.Word(&groupId)) return DMI_DATABASE_CORRUPT;
  group->def = FindGroupById(groupId);
  if (group->def == nullptr) return DMI_GROUP_NOT_FOUND;
  // A count is refused when even minimal rows could not fit. With 80 bytes left, at most 10 rows
  // are accepted, so a damaged count cannot cause a huge resize.
  if (!r.Word(&rowCount) || rowCount > r.Remaining() / kMinRowBytes) return DMI_DATABASE_CORRUPT;
  group->rows.resize(rowCount);
  for (auto& row : group->rows) {
    std::uint32_t valueCount = 0;
    if (!r.Word(&row.rowNumber) || !r.Word(&valueCount)) return DMI_DATABASE_CORRUPT;
    // Value i belongs to attribute i: a row must carry exactly one per attribute.
    if (valueCount != group->def->attributes.size() || valueCount > r.Remaining() / kMinValueBytes)
      return DMI_DATABASE_CORRUPT;
    row.values.resize(valueCount);
    for (auto& v : row.values) {
      std::uint32_t integer = 0;
      if (!r.Word(&v.length) || !r.Word(&integer) || !r.Text(&v.text, kMaxValueLength))
        return DMI_DATABASE_CORRUPT;
      // The integer travels as the same 32 bits reinterpreted: 0xFFFFFFFF reads back as -1.
      v.integer = static_cast<std::int32_t>(integer);
    }
  }
  return DMI_OK;
}

}  // namespace

DmiErrorStatus_t StreamComponent(const ComponentRecord& record, std::size_t capacity,
                                 std::uint8_t* buffer, std::size_t* length) {
  Writer w(buffer, capacity);
  // Any short write makes every later step skip, through ok. The buffer may then hold a partial
  // stream, and *length is left unset.
  bool ok = w.Word(record.id) && w.Word(record.reserved) && w.Word(record.generation) &&
            w.Text(record.name) && w.Text(record.language) && w.Text(record.secondLanguage) &&
            w.Text(record.description) && w.Word(static_cast<std::uint32_t>(record.groups.size()));
  for (std::size_t i = 0; ok && i < record.groups.size(); ++i) ok = WriteGroup(w, record.groups[i]);
  if (!ok) return DMI_DATABASE_FULL;
  *length = w.Used();
  return DMI_OK;
}

DmiErrorStatus_t UnstreamComponent(const std::uint8_t* stream, std::size_t length,
                                   ComponentRecord* record) {
  *record = ComponentRecord{};
  Reader r(stream, length);
  std::uint32_t groupCount = 0;
  // Texts longer than their limits are cut on reading, as in Reader::Text.
  if (!r.Word(&record->id) || !r.Word(&record->reserved) || !r.Word(&record->generation) ||
      !r.Text(&record->name, kMaxNameLength) || !r.Text(&record->language, kMaxLanguageLength) ||
      !r.Text(&record->secondLanguage, kMaxLanguageLength) ||
      !r.Text(&record->description, kMaxDescriptionLength) || !r.Word(&groupCount) ||
      groupCount > r.Remaining() / kMinGroupBytes) {
    *record = ComponentRecord{};
    return DMI_DATABASE_CORRUPT;
  }
  record->groups.resize(groupCount);
  for (auto& group : record->groups) {
    DmiErrorStatus_t rc = ReadGroup(r, &group);
    if (rc != DMI_OK) {
      *record = ComponentRecord{};
      return rc;
    }
  }
  return DMI_OK;
}

std::uint32_t ByteSum(const std::uint8_t* bytes, std::size_t length) {
  std::uint32_t sum = 0;
  // The sum wraps modulo 2^32, and byte order does not change it.
  for (std::size_t i = 0; i < length; ++i) sum += bytes[i];
  return sum;
}

}  // namespace mifcall
