/*
 * Reads a KORD record file whole into memory on open, checks its header and directory, and then
 * serves reads from that copy. bOpen builds records_ in ascending record number, skipping
 * directory entries whose offset is 0. SeekRecord moves current_ forward through records_, while
 * ulRead and ulSeek work inside the record at current_ through Current(), which refuses until a
 * SeekRecord has succeeded. Every failure throws CQMkordException through Raise, and bOpen is the
 * only method that can turn one into a false answer.
 */
#include <cstdio>
#include <cstring>

#include "qmkordaccess.h"
#include "record_file_format.h"
#include "win/files.h"
#include "win/last_error.h"

CQMkordException::CQMkordException(long errorCode, long secondCode)
    : errorCode_(errorCode),
      secondCode_(secondCode),
      what_("KORD record file error " + std::to_string(errorCode) + " (" + std::to_string(secondCode) + ")") {}

namespace {

// Every failure path goes through here; second carries the system's error code where there is one,
// and 0 otherwise.
[[noreturn]] void Raise(long code, long second = 0) { throw CQMkordException(code, second); }

}  // namespace

CQMkordRecordFile::CQMkordRecordFile(const char16_t* name) {
  // No error object is passed, so a failed open here throws out of the constructor.
  if (name) bOpen(name, QMKORD_OPEN_READ | QMKORD_SHARE_READ);
}

CQMkordRecordFile::~CQMkordRecordFile() { Close(); }

bool CQMkordRecordFile::bOpen(const std::u16string& name, unsigned long flags, CQMkordException* error) {
  try {
    // Closing first means that a failed reopen leaves the object closed rather than still holding
    // the previous file.
    Close();
    // QMKORD_OPEN_READ must be set and no other bit but QMKORD_SHARE_READ may be; 0x0001 alone
    // fails both tests.
    if ((flags & QMKORD_OPEN_READ) == 0 || (flags & ~(QMKORD_OPEN_READ | QMKORD_SHARE_READ)) != 0)
      Raise(QMKORD_E_BAD_ARGUMENT);
    std::FILE* file = win::OpenFileW(qmkord::KordWindowsPath(name).c_str(), "rb");
    if (!file) Raise(QMKORD_E_SYSTEM, static_cast<long>(win::GetLastError()));
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);

    qmkord::FileHeader header{};
    if (bytes.size() < sizeof header) Raise(QMKORD_E_BAD_FILE);
    std::memcpy(&header, bytes.data(), sizeof header);
    // The size_t arithmetic keeps a huge entryCount from wrapping. For example, 6 entries end the
    // directory at 16 + 6*8 = 64.
    std::size_t directoryEnd = sizeof header + std::size_t{header.entryCount} * sizeof(qmkord::DirectoryEntry);
    if (std::memcmp(header.magic, qmkord::kMagic, sizeof header.magic) != 0 || directoryEnd > bytes.size())
      Raise(QMKORD_E_BAD_FILE);
    std::vector<Record> records;
    for (std::uint32_t n = 0; n < header.entryCount; ++n) {
      const std::uint8_t* entry = bytes.data() + sizeof header + n * sizeof(qmkord::DirectoryEntry);
      std::uint32_t offset = qmkord::ReadU32(entry), length = qmkord::ReadU32(entry + 4);
      // Offset 0 marks an absent number, and the record is skipped, so SeekRecord can never find
      // it.
      if (offset == 0) continue;
      // A record must start after the directory and end inside the file; the sum is widened so
      // that offset plus length cannot wrap.
      if (offset < directoryEnd || std::size_t{offset} + length > bytes.size()) Raise(QMKORD_E_BAD_FILE);
      records.push_back({n, offset, length});
    }
    // Members are set only after every check has passed, so a bad file never leaves them half
    // filled.
    bytes_ = std::move(bytes);
    records_ = std::move(records);
    open_ = true;
    current_ = -1;
    position_ = 0;
    return true;
  } catch (const CQMkordException& e) {
    if (!error) throw;
    *error = e;
    return false;
  }
}

void CQMkordRecordFile::SeekToBegin() {
  if (!open_) Raise(QMKORD_E_NOT_OPEN);
  current_ = -1;
  position_ = 0;
}

void CQMkordRecordFile::SeekRecord(unsigned long record) {
  if (!open_) Raise(QMKORD_E_NOT_OPEN);
  // With current_ at -1 the search starts at index 0; on a miss, both current_ and position_ stay
  // as they were.
  for (long i = current_ + 1; i < static_cast<long>(records_.size()); ++i) {
    if (records_[static_cast<std::size_t>(i)].number == record) {
      current_ = i;
      position_ = 0;
      return;
    }
  }
  Raise(QMKORD_E_NO_RECORD);
}

const CQMkordRecordFile::Record& CQMkordRecordFile::Current() const {
  if (!open_ || current_ < 0) Raise(QMKORD_E_NOT_OPEN);
  return records_[static_cast<std::size_t>(current_)];
}

unsigned long CQMkordRecordFile::ulRead(void* buffer, unsigned long count) {
  const Record& record = Current();
  if (!buffer && count > 0) Raise(QMKORD_E_BAD_ARGUMENT);
  // position_ never exceeds length, so the subtraction cannot underflow. With length 16 and
  // position 12, a count of 5 is refused and a count of 4 is read.
  if (count > record.length - position_) Raise(QMKORD_E_PAST_END);
  if (count > 0) std::memcpy(buffer, bytes_.data() + record.offset + position_, count);
  position_ += static_cast<std::uint32_t>(count);
  return count;
}

unsigned long CQMkordRecordFile::ulSeek(long offset, int origin) {
  const Record& record = Current();
  long long base = 0;
  switch (origin) {
    case QMKORD_SEEK_BEGIN: base = 0; break;
    case QMKORD_SEEK_CURRENT: base = position_; break;
    case QMKORD_SEEK_END: base = record.length; break;
    default: Raise(QMKORD_E_BAD_ARGUMENT);
  }
  long long target = base + offset;
  // long long holds the base plus a negative offset without wrapping; a target equal to length is
  // allowed, and from there only a 0-byte read succeeds.
  if (target < 0 || target > static_cast<long long>(record.length)) Raise(QMKORD_E_PAST_END);
  position_ = static_cast<std::uint32_t>(target);
  return position_;
}

unsigned long CQMkordRecordFile::ulRecordSize() const { return Current().length; }

void CQMkordRecordFile::Close() {
  open_ = false;
  bytes_.clear();
  records_.clear();
  current_ = -1;
  position_ = 0;
}
