/*
 * Writes and reads backup archives through libarchive as pax-restricted tar compressed with zstd.
 * The writer opens a file and adds members one by one. It then finishes with Close or discards the
 * archive with Abandon. The reader steps through members with Next, and the caller consumes each
 * member's data with ReadAll, Extract or Skip before asking for the next one. Regular files are
 * stored from the data regions that SEEK_DATA and SEEK_HOLE report, with a sparse map on the entry
 * when holes exist, and gaps are fed to the writer as zeros from one shared block. Failures leave
 * a reason in the caller's error string, taken from libarchive's message when it has one.
 */
#include "archive_io.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace backupserver {
namespace {

// One mebibyte. It is the largest chunk of file data or zeros written per call, and the block size
// given to archive_read_open_filename.
constexpr std::size_t kBlock = 1 << 20;

// Holes are passed to the writer as zeros, which the pax writer drops by
// the member's sparse map.
const std::vector<char>& Zeros() {
  // Built once on first use and shared by every AddFile call. Gaps are written from it in chunks
  // of at most kBlock bytes.
  static const std::vector<char> zeros(kBlock, 0);
  return zeros;
}

// A run of file data, with offset and length in bytes as lseek reports them.
struct Region {
  off_t offset;
  off_t length;
};

// The data regions of a file; one region over the whole file when it has
// no holes (or the file system cannot say).
std::vector<Region> DataRegions(int fd, off_t size) {
  std::vector<Region> regions;
  off_t at = 0;
  // Alternates SEEK_DATA and SEEK_HOLE starting from `at`. For a 10 MiB file with data at 0 to 1
  // MiB and 8 to 9 MiB, this gives {0, 1 MiB} and {8 MiB, 1 MiB}; SEEK_DATA from 9 MiB then fails
  // with ENXIO and the loop ends.
  while (at < size) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) break;  // only a hole is left (ENXIO)
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    // If SEEK_HOLE fails, the rest of the file counts as data.
    if (hole < 0) hole = size;
    // Clamping to `size` keeps every region inside the size the caller passed, even when the file
    // has grown since it was stat'ed.
    regions.push_back({data, std::min(hole, size) - data});
    at = hole;
  }
  // A non-empty file with no regions is all hole only when SEEK_DATA fails with ENXIO. Any other
  // error, such as a file system that cannot answer the query, makes the whole file one data
  // region.
  if (regions.empty() && size > 0 && ::lseek(fd, 0, SEEK_DATA) < 0 && errno != ENXIO) regions.push_back({0, size});
  return regions;
}

// The permission mask 07777 keeps the setuid, setgid and sticky bits with rwx and drops the file
// type, which each caller sets itself. Times keep their nanoseconds, and owners are stored as
// numeric ids.
void SetCommon(archive_entry* entry, const std::string& name, const struct stat& st) {
  archive_entry_set_pathname(entry, name.c_str());
  archive_entry_set_perm(entry, st.st_mode & 07777);
  archive_entry_set_mtime(entry, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  archive_entry_set_uid(entry, st.st_uid);
  archive_entry_set_gid(entry, st.st_gid);
}

}  // namespace

// Destroying a writer without Close frees the archive unfinished and closes the descriptor.
ArchiveWriter::~ArchiveWriter() { Abandon(); }

// Always returns false, so callers can write `return Fail(error)`. The message is libarchive's
// when a handle exists and has one, otherwise a fixed text.
bool ArchiveWriter::Fail(std::string* error) {
  if (error) *error = a_ && archive_error_string(a_) ? archive_error_string(a_) : "the archive cannot be written";
  return false;
}

bool ArchiveWriter::Open(const std::string& path, std::string* error) {
  // O_TRUNC replaces any earlier archive at the path. Mode 0600 applies only when the file is
  // created.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    if (error) *error = std::string("cannot create ") + path + ": " + std::strerror(errno);
    return false;
  }
  a_ = archive_write_new();
  // hardware_concurrency returns 0 when it cannot tell, so the clamp makes it 1. Larger machines
  // are capped at 4 zstd threads.
  const std::string threads = std::to_string(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  // A failing step returns through Fail with fd_ and a_ still set, and Abandon or the destructor
  // releases them later. A last-block size of 1 stops libarchive from padding the final block.
  if (!a_ || archive_write_set_format_pax_restricted(a_) != ARCHIVE_OK ||
      archive_write_add_filter_zstd(a_) != ARCHIVE_OK ||
      archive_write_set_filter_option(a_, "zstd", "threads", threads.c_str()) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(a_, 1) != ARCHIVE_OK || archive_write_open_fd(a_, fd_) != ARCHIVE_OK)
    return Fail(error);
  return true;
}

// Stores an in-memory buffer as a regular member with mode 0600 and the current time as mtime. An
// empty buffer writes only the header.
bool ArchiveWriter::AddBytes(const std::string& name, const std::string& bytes, std::string* error) {
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0600);
  archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
  archive_entry_set_mtime(entry, ::time(nullptr), 0);
  // The whole buffer must be accepted in one call; a short count fails the member.
  const bool ok = archive_write_header(a_, entry) == ARCHIVE_OK &&
                  (bytes.empty() || archive_write_data(a_, bytes.data(), bytes.size()) == static_cast<la_ssize_t>(bytes.size()));
  archive_entry_free(entry);
  return ok || Fail(error);
}

// Writes only a header, since a directory carries no data.
bool ArchiveWriter::AddDirectory(const std::string& name, const struct stat& st, std::string* error) {
  archive_entry* entry = archive_entry_new();
  SetCommon(entry, name, st);
  archive_entry_set_filetype(entry, AE_IFDIR);
  const bool ok = archive_write_header(a_, entry) == ARCHIVE_OK;
  archive_entry_free(entry);
  return ok || Fail(error);
}

bool ArchiveWriter::AddFile(const std::string& name, int fd, const struct stat& st, const DataProgress& progress,
                            std::string* error) {
  // Regions are found once, before the header, so the sparse map and the data written afterwards
  // describe the same layout. A dataBytes total below st_size means the file has holes.
  const std::vector<Region> regions = DataRegions(fd, st.st_size);
  off_t dataBytes = 0;
  for (const auto& r : regions) dataBytes += r.length;
  archive_entry* entry = archive_entry_new();
  SetCommon(entry, name, st);
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_size(entry, st.st_size);
  // With no holes, no map is added and the member is a plain file. For the 10 MiB example,
  // dataBytes is 2 MiB, so both regions go into the map.
  if (dataBytes < st.st_size) {  // the writer closes a map that ends in a hole itself
    for (const auto& r : regions) archive_entry_sparse_add_entry(entry, r.offset, r.length);
    // A file that is one hole: a map of one empty region at its end.
    if (regions.empty()) archive_entry_sparse_add_entry(entry, st.st_size, 0);
  }
  // The header's size is st_size even for a sparse member. The writer then expects st_size bytes
  // in total, holes included, as zeros.
  const bool headed = archive_write_header(a_, entry) == ARCHIVE_OK;
  archive_entry_free(entry);
  if (!headed) return Fail(error);

  std::vector<char> buffer(kBlock);
  // Feeds `n` zero bytes in chunks of at most kBlock. It is used for each gap before a region and
  // for the tail after the last region.
  auto zeros = [&](off_t n) {
    while (n > 0) {
      const std::size_t chunk = static_cast<std::size_t>(std::min<off_t>(n, kBlock));
      if (archive_write_data(a_, Zeros().data(), chunk) < 0) return false;
      n -= static_cast<off_t>(chunk);
    }
    return true;
  };
  // `at` is the end of the last region written, so r.offset - at is the hole in front of r.
  off_t at = 0;
  for (const auto& r : regions) {
    if (!zeros(r.offset - at)) return Fail(error);
    for (off_t done = 0; done < r.length;) {
      const std::size_t want = static_cast<std::size_t>(std::min<off_t>(r.length - done, kBlock));
      // pread at absolute offsets does not depend on, or move, the file position that the lseek
      // calls left behind.
      const ssize_t got = ::pread(fd, buffer.data(), want, r.offset + done);
      // Zero means the file shrank below its regions. The header already promised st_size bytes,
      // so the member is left short and the error is returned without Fail.
      if (got <= 0) {
        if (error) *error = got < 0 ? std::strerror(errno) : "the file became shorter while it was read";
        return false;
      }
      if (archive_write_data(a_, buffer.data(), static_cast<std::size_t>(got)) != got) return Fail(error);
      done += got;
      // Progress counts file data only; zeros written for holes are not reported.
      progress(static_cast<std::uint64_t>(got));
    }
    at = r.offset + r.length;
  }
  // Pads the trailing hole. In the 10 MiB example, 1 MiB of zeros follows the region ending at 9
  // MiB.
  return zeros(st.st_size - at) || Fail(error);
}

// Returns false with no message when a_ is null, that is before Open or after Close or Abandon.
bool ArchiveWriter::Close(std::string* error) {
  if (!a_) return false;
  // Writes the end of the archive and flushes the compressor. The handle is freed whether or not
  // this succeeded.
  const bool closed = archive_write_close(a_) == ARCHIVE_OK;
  if (!closed) Fail(error);
  archive_write_free(a_);
  a_ = nullptr;
  // fsync before close, so that true means the archive reached the disk. When the close already
  // failed, its message is kept and fsync's is not written.
  const bool synced = ::fsync(fd_) == 0;
  if (closed && !synced && error) *error = std::string("cannot flush the archive: ") + std::strerror(errno);
  ::close(fd_);
  fd_ = -1;
  return closed && synced;
}

// Both members are reset, so a later call or the destructor after Close does nothing.
void ArchiveWriter::Abandon() {
  if (a_) archive_write_free(a_);
  a_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The reader holds no descriptor of its own; archive_read_free closes the file that was opened by
// name.
ArchiveReader::~ArchiveReader() {
  if (a_) archive_read_free(a_);
}

bool ArchiveReader::Fail(std::string* error) {
  if (error) *error = a_ && archive_error_string(a_) ? archive_error_string(a_) : "the archive cannot be read";
  return false;
}

// Only tar formats, pax among them, are enabled, behind the zstd filter, and the file is read in
// kBlock chunks.
bool ArchiveReader::Open(const std::string& path, std::string* error) {
  a_ = archive_read_new();
  if (!a_ || archive_read_support_format_tar(a_) != ARCHIVE_OK || archive_read_support_filter_zstd(a_) != ARCHIVE_OK ||
      archive_read_open_filename(a_, path.c_str(), kBlock) != ARCHIVE_OK)
    return Fail(error);
  return true;
}

// Moves to the next header; libarchive passes over any data of the current member that was left
// unread. ARCHIVE_WARN still yields a member.
int ArchiveReader::Next(ArchiveMember* member, std::string* error) {
  archive_entry* entry = nullptr;
  const int r = archive_read_next_header(a_, &entry);
  if (r == ARCHIVE_EOF) return 0;
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
    Fail(error);
    return -1;
  }
  // The entry belongs to the reader and is replaced by the next call to Next.
  member->entry = entry;
  member->name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
  member->regular = archive_entry_filetype(entry) == AE_IFREG;
  member->directory = archive_entry_filetype(entry) == AE_IFDIR;
  // Only the owner's write bit decides readOnly.
  member->readOnly = (archive_entry_perm(entry) & S_IWUSR) == 0;
  // A negative size becomes 0.
  member->size = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
  return 1;
}

// Collects the member's data in 64 KiB steps until libarchive reports its end, holding all of it
// in memory.
bool ArchiveReader::ReadAll(std::string* bytes, std::string* error) {
  bytes->clear();
  char buffer[65536];
  for (;;) {
    const la_ssize_t n = archive_read_data(a_, buffer, sizeof buffer);
    if (n < 0) return Fail(error);
    if (n == 0) return true;
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
}

bool ArchiveReader::Extract(const ArchiveMember& member, const std::string& hostPath, mode_t mode,
                            const DataProgress& progress, std::string* error) {
  // O_NOFOLLOW refuses a symlink as the last path component. O_TRUNC empties a file that already
  // exists, so the holes left between blocks read as zeros.
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) {
    if (error) *error = std::string("cannot write ") + hostPath + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    // Each block comes with its own offset in the member; for a sparse member the offsets jump
    // over the holes.
    const int r = archive_read_data_block(a_, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      ok = Fail(error);
      break;
    }
    // Blocks come at their offsets: what lies between them stays a hole.
    for (std::size_t done = 0; ok && done < size;) {
      // Loops on short writes until the block is written. A return of 0 or -1 ends the member with
      // an error.
      const ssize_t n = ::pwrite(fd, static_cast<const char*>(block) + done, size - done, offset + static_cast<off_t>(done));
      if (n <= 0) {
        if (error) *error = std::string("cannot write ") + hostPath + ": " + std::strerror(errno);
        ok = false;
      } else {
        done += static_cast<std::size_t>(n);
      }
    }
    if (!ok) break;
    // Progress counts the bytes of each block, not the gaps between blocks.
    progress(size);
  }
  // Gives a member that ends in a hole its full length. For example, a 10 MiB member whose data
  // stops at 9 MiB gets its last 1 MiB here.
  ok = ok && ::ftruncate(fd, static_cast<off_t>(member.size)) == 0;
  if (ok && ::fchmod(fd, mode) != 0) {  // a file that was there keeps none of its own bits either
    if (error) *error = std::string("cannot set the mode of ") + hostPath + ": " + std::strerror(errno);
    ok = false;
  }
  if (ok) {
    // Access and modification times are both set to the member's mtime. A failing futimens does
    // not fail the extract.
    const struct timespec times[2] = {{archive_entry_mtime(member.entry), archive_entry_mtime_nsec(member.entry)},
                                      {archive_entry_mtime(member.entry), archive_entry_mtime_nsec(member.entry)}};
    ::futimens(fd, times);
  }
  ::close(fd);
  return ok;
}

// Reads the data blocks instead of skipping them, so damage inside the member is found here.
// Progress gets each block's size.
bool ArchiveReader::Skip(const DataProgress& progress, std::string* error) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    const int r = archive_read_data_block(a_, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return true;
    if (r != ARCHIVE_OK) return Fail(error);
    progress(size);
  }
}

}  // namespace backupserver
