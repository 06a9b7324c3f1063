// The backup archive: pax, compressed with zstd, written and read with
// libarchive. Sparse files go in with their map of data and holes, only the
// data stored, and come back sparse. Members are named "SVBACKUP.json",
// "REGISTRY/...", "DATABASE/...", "drives/<L>/<path>".
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

struct archive;
struct archive_entry;

namespace backupserver {

// Called with each block of data as it is stored or restored; may throw to
// stop the work (the archive is then given up).
using DataProgress = std::function<void(std::uint64_t bytes)>;

class ArchiveWriter {
 public:
  ArchiveWriter() = default;
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Creates the file (mode 0600). False with the reason.
  bool Open(const std::string& path, std::string* error);
  bool AddBytes(const std::string& name, const std::string& bytes, std::string* error);
  bool AddDirectory(const std::string& name, const struct stat& st, std::string* error);
  // The open file fd as member `name`: its data regions only. A read error
  // part way fails the call; the member is then padded out to its size.
  bool AddFile(const std::string& name, int fd, const struct stat& st, const DataProgress& progress,
               std::string* error);
  // Finishes the archive and flushes it to disk.
  bool Close(std::string* error);
  // Frees the archive without finishing it (the caller removes the file).
  void Abandon();

 private:
  bool Fail(std::string* error);
  struct archive* a_ = nullptr;
  int fd_ = -1;
};

// What a member of an archive is, as the reader hands it on.
struct ArchiveMember {
  std::string name;
  struct archive_entry* entry = nullptr;  // the reader's own
  bool regular = false;
  bool directory = false;
  bool readOnly = false;  // stored without its owner's write permission
  std::uint64_t size = 0;
};

class ArchiveReader {
 public:
  ArchiveReader() = default;
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  bool Open(const std::string& path, std::string* error);
  // The next member: 1, 0 at the end, -1 on a damaged archive.
  int Next(ArchiveMember* member, std::string* error);
  // The member's data whole (for the small ones).
  bool ReadAll(std::string* bytes, std::string* error);
  // The member's data into a host file, sparse where it is sparse, with
  // `mode` (never the member's own: an archive is data others may have written).
  bool Extract(const ArchiveMember& member, const std::string& hostPath, mode_t mode, const DataProgress& progress,
               std::string* error);
  // Skips the member's data (read and checked).
  bool Skip(const DataProgress& progress, std::string* error);

 private:
  bool Fail(std::string* error);
  struct archive* a_ = nullptr;
};

}  // namespace backupserver
