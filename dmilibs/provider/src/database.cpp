/*
 * Keeps DMI.dat and its in-memory image, the Database that Db returns and that every call shares.
 * OpenDatabase takes the folder from the registry and the drive's sector size, then loads the
 * header, the current table copy and each used slot's stream, creating the file when it is absent.
 * Each change is one commit, made in this order: the component stream goes into a free slot, the
 * whole table goes into the next table copy, and then the header that names that copy is written.
 * Until that last write, the previous header and its copy stay intact on disk. All transfers go
 * through a sector-aligned IoBuffer, and any commit that fails puts back the table entries and
 * records it changed.
 */
#include "database.h"

#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

#include "component_stream.h"
#include "dmi/status.h"
#include "dmi_log.h"
#include "heap.h"
#include "sector_file.h"
#include "win/clock.h"
#include "win/files.h"
#include "win/format.h"
#include "win/last_error.h"
#include "win/registry.h"

namespace mifcall {

namespace {

using win::DWORD;

constexpr std::size_t kMaxPath = 259;  // characters of a path without its NUL
constexpr const char16_t* kSetupKey = u"Software\\Orvane\\Setup";
constexpr const char16_t* kDefaultFolder = u"C:\\sonavault\\";
constexpr DWORD kReopenWaitMs = 1000;

// The sector-aligned transfer buffer: S + R(16384) bytes whose working start
// is the first multiple of S strictly after the allocation's start.
class IoBuffer {
 public:
  // Sector size S = 512 with the allocation at 0x1010 gives 0x1010 % 512 = 16, so the data starts
  // at 0x1010 + 496 = 0x1200. An allocation that is already aligned moves a whole S bytes forward,
  // which is why S extra bytes are allocated.
  explicit IoBuffer(const Database& db)
      : size_(db.Round(kTableBytes)),
        block_(static_cast<std::uint8_t*>(HeapZeroAlloc(db.sectorSize + size_))) {
    if (block_ != nullptr) {
      auto address = reinterpret_cast<std::uintptr_t>(block_);
      data_ = block_ + (db.sectorSize - address % db.sectorSize);
    }
  }
  ~IoBuffer() { HeapRelease(block_); }
  IoBuffer(const IoBuffer&) = delete;
  IoBuffer& operator=(const IoBuffer&) = delete;

  bool Ok() const { return block_ != nullptr; }
  std::uint8_t* Data() { return data_; }
  void Clear() { std::memset(data_, 0, size_); }

 private:
  std::size_t size_;
  std::uint8_t* block_;
  std::uint8_t* data_ = nullptr;
};

// A file handle that is closed on every way out; Close() reports the close.
class OpenFile {
 public:
  explicit OpenFile(SectorFile* file) : file_(file) {}
  ~OpenFile() {
    if (file_ != nullptr) CloseSectorFile(file_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  SectorFile* Get() const { return file_; }
  // The handle is cleared before closing, so the destructor cannot close it a second time.
  bool Close() {
    SectorFile* f = file_;
    file_ = nullptr;
    return CloseSectorFile(f) != win::FALSE;
  }
  // Closes the handle it held, if any, before taking the new one.
  void Reset(SectorFile* file) {
    if (file_ != nullptr) CloseSectorFile(file_);
    file_ = file;
  }

 private:
  SectorFile* file_;
};

// Logs a file error with its text and Windows code; answers 525.
DmiErrorStatus_t FileError(DWORD code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
DmiErrorStatus_t FileError(DWORD code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = win::VFormatA(format, args);
  va_end(args);
  LogMessage(text + FileErrorText(code), code);
  return DMI_FILE_ERROR;
}

std::u16string LogDirectory() {
  win::HKEY key = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSetupKey, 0, win::KEY_QUERY_VALUE, &key) !=
      win::ERROR_SUCCESS)
    return kDefaultFolder;
  DWORD type = 0, size = 0;
  std::u16string folder;
  // The first query only learns the value's type and its size in bytes.
  if (win::RegQueryValueExW(key, u"Log Directory", nullptr, &type, nullptr, &size) ==
          win::ERROR_SUCCESS &&
      type == win::REG_SZ) {
    // The buffer holds one character more than size/2 and is zero-filled, so the text read is
    // always NUL-terminated, even when the stored value is not.
    std::vector<char16_t> data(size / 2 + 1, 0);
    if (win::RegQueryValueExW(key, u"Log Directory", nullptr, &type,
                              reinterpret_cast<win::BYTE*>(data.data()),
                              &size) == win::ERROR_SUCCESS &&
        type == win::REG_SZ)
      folder.assign(data.data());
  }
  win::RegCloseKey(key);
  // Falls back to the default folder when the key cannot be opened, the value is missing or not
  // REG_SZ, or its size is zero.
  return (type == win::REG_SZ && size != 0) ? folder : std::u16string(kDefaultFolder);
}

// Sets both paths; false when a derived path does not fit a Windows path.
bool BuildPaths(Database& db) {
  std::u16string folder = LogDirectory();
  db.datPath = folder + u"DMI\\DMI.dat";
  db.logPath = folder + u"DMI\\DMI.log";
  // Only the data path is checked: the log path differs only in "log" for "dat", so it has the
  // same length.
  if (db.datPath.size() > kMaxPath) {
    db.datPath.clear();
    db.logPath.clear();
    return false;
  }
  SetLogPath(db.logPath);
  return true;
}

bool Seek(SectorFile* f, std::uint64_t offset) { return SeekSectorFile(f, offset) != win::FALSE; }
bool Write(SectorFile* f, const void* data, std::uint64_t length) {
  // Lengths are narrowed to DWORD for the sector-file call.
  return WriteSectorFile(f, data, static_cast<DWORD>(length)) != win::FALSE;
}
DWORD LastError() { return win::GetLastError(); }

Header NewHeader(DWORD sectorSize) {
  Header h{};
  h.magic = kDatabaseMagic;
  // Ids start at 1 because a table entry with componentId 0 marks a free slot. currentCopy stays 0
  // from the value-initialisation.
  h.nextComponentId = 1;
  h.capacity = kCapacity;
  h.sectorSize = sectorSize;
  h.generation = 1;
  h.headerSum = HeaderSum(h);
  return h;
}

// A create that fails after the file exists removes it again, so the next
// open creates it afresh instead of finding a half-written file.
void DiscardNewFile(Database& db, OpenFile& file) {
  // The handle must be closed before the file can be deleted. The pause comes first.
  file.Close();
  win::Sleep(kReopenWaitMs);
  DeleteSectorFile(db.datPath);
}

// Creates the file with its header and three empty table copies; the open
// handle is left in *out.
DmiErrorStatus_t CreateDatabase(Database& db, IoBuffer& buffer, OpenFile* out) {
  if (DWORD rc = MakeParentFolders(db.datPath); rc != 0)
    return FileError(rc, "Cannot create parent directory for DMI database - ");
  SectorFile* created = OpenSectorFile(db.datPath, OpenMode::CreateNew, db.sectorSize);
  if (created == nullptr) return FileError(LastError(), "Cannot create DMI database - ");
  out->Reset(created);
  SectorFile* f = out->Get();

  // Every table copy is written as zeros, so each one sums to 0 and matches the zero tableSums of
  // the new header. LoadHeader and LoadTable can then read the new file back like any other.
  Header header = NewHeader(db.sectorSize);
  buffer.Clear();
  // The buffer is cleared first, so the rest of the header's rounded area is written as zeros.
  std::memcpy(buffer.Data(), &header, sizeof header);
  if (!Seek(f, 0)) {
    DWORD rc = LastError();
    DiscardNewFile(db, *out);
    return FileError(rc, "Cannot seek to beginning of file on DMI database - ");
  }
  if (!Write(f, buffer.Data(), db.Round(kHeaderBytes))) {
    DWORD rc = LastError();
    DiscardNewFile(db, *out);
    return FileError(rc, "Cannot write file header to DMI database - ");
  }
  buffer.Clear();
  for (std::uint32_t copy = 0; copy < kTableCopies; ++copy) {
    auto offset = static_cast<unsigned>(db.TableOffset(copy));
    if (!Seek(f, offset)) {
      DWORD rc = LastError();
      DiscardNewFile(db, *out);
      return FileError(rc, "Cannot seek to component table at %08X on DMI database - ", offset);
    }
    if (!Write(f, buffer.Data(), db.Round(kTableBytes))) {
      DWORD rc = LastError();
      DiscardNewFile(db, *out);
      return FileError(rc, "Cannot write component table at %08X to DMI database - ", offset);
    }
  }
  return DMI_OK;
}

DmiErrorStatus_t Damaged(const char* format, ...) __attribute__((format(printf, 1, 2)));
DmiErrorStatus_t Damaged(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = win::VFormatA(format, args);
  va_end(args);
  LogMessage(text);
  return DMI_DATABASE_CORRUPT;
}

// Reads R(length) bytes at offset into the buffer; *read is what the file held.
bool ReadAt(Database& db, SectorFile* f, IoBuffer& buffer, std::uint64_t offset, std::size_t length,
            DWORD* read) {
  buffer.Clear();
  return Seek(f, offset) &&
         ReadSectorFile(f, buffer.Data(), static_cast<DWORD>(db.Round(length)), read) != win::FALSE;
}

DmiErrorStatus_t LoadHeader(Database& db, SectorFile* f, IoBuffer& buffer) {
  DWORD read = 0;
  // The header is read back through the same handle, whether the file was opened here or just
  // created.
  if (!ReadAt(db, f, buffer, 0, kHeaderBytes, &read))
    return FileError(LastError(), "Cannot read DMI database header - ");
  std::memcpy(&db.header, buffer.Data(), sizeof db.header);
  const Header& h = db.header;
  // A header cut short, or whose fields cannot describe this layout, is as
  // damaged as one whose sum is wrong.
  if (read < kHeaderBytes || HeaderSum(h) != h.headerSum || h.magic != kDatabaseMagic ||
      h.capacity != kCapacity || h.currentCopy >= kTableCopies)
    return Damaged("Checksum error on DMI database header");
  // Stream and slot offsets are computed from the current sector size, so a file made with another
  // sector size is refused.
  if (h.sectorSize != db.sectorSize)
    return Damaged(
        "The DMI database resides on an incompatible disk drive - original sector size %u, "
        "current sector size %u",
        h.sectorSize, db.sectorSize);
  return DMI_OK;
}

DmiErrorStatus_t LoadTable(Database& db, SectorFile* f, IoBuffer& buffer) {
  std::uint32_t copy = db.header.currentCopy;
  DWORD read = 0;
  if (!ReadAt(db, f, buffer, db.TableOffset(copy), kTableBytes, &read))
    return FileError(LastError(), "Cannot read DMI component table [%u] at %08X - ", copy,
                     static_cast<unsigned>(db.TableOffset(copy)));
  // Only the copy that the header names is read. The other copies are never consulted, even when
  // this one fails its sum.
  if (read < kTableBytes || ByteSum(buffer.Data(), kTableBytes) != db.header.tableSums[copy])
    return Damaged("Checksum error on current DMI database component table [%u]", copy);
  std::memcpy(db.table.data(), buffer.Data(), kTableBytes);
  return DMI_OK;
}

DmiErrorStatus_t LoadComponent(Database& db, SectorFile* f, IoBuffer& buffer, std::uint32_t k) {
  const TableEntry& e = db.table[k];
  try {
    // The record is created before the checks. If loading fails, OpenDatabase's CloseDatabase
    // releases it.
    db.components[k] = std::make_unique<ComponentRecord>();
  } catch (const std::bad_alloc&) {
    LogMessage("Cannot allocate gapCompList entry");
    return DMI_OUT_OF_MEMORY;
  }
  DWORD read = 0;
  // An entry that points elsewhere than its own slot, or claims more than a
  // slot holds, cannot be checked against its sum: it is damaged.
  if (e.offset != db.SlotOffset(k) || e.length > kSlotBytes)
    return Damaged("Checksum error on DMI database component ID %u at %08X", e.componentId,
                   e.offset);
  if (!ReadAt(db, f, buffer, e.offset, kSlotBytes, &read))
    return FileError(LastError(), "Cannot read DMI component data at %08X - ", e.offset);
  if (read < e.length || ByteSum(buffer.Data(), e.length) != e.dataSum)
    return Damaged("Checksum error on DMI database component ID %u at %08X", e.componentId,
                   e.offset);
  DmiErrorStatus_t rc = UnstreamComponent(buffer.Data(), e.length, db.components[k].get());
  // A stream that decodes cleanly but carries another id than its entry is treated as damage as
  // well.
  if (rc == DMI_OK && db.components[k]->id != e.componentId) rc = DMI_DATABASE_CORRUPT;
  if (rc != DMI_OK)
    return Damaged("Error %u occurred unstreaming DMI component ID %u at %08X", rc, e.componentId,
                   e.offset);
  if (db.components[k]->groups.empty())
    LogFormat(0, "Warning - component ID %u has no groups", e.componentId);
  return DMI_OK;
}

DmiErrorStatus_t LoadFile(Database& db, IoBuffer& buffer) {
  OpenFile file(OpenSectorFile(db.datPath, OpenMode::ReadExisting, db.sectorSize));
  if (file.Get() == nullptr) {
    DWORD rc = LastError();
    // Only a missing file or folder leads to creating the database. Any other open error is
    // reported.
    if (rc != win::ERROR_FILE_NOT_FOUND && rc != win::ERROR_PATH_NOT_FOUND)
      return FileError(rc, "Cannot open DMI database - ");
    if (DmiErrorStatus_t created = CreateDatabase(db, buffer, &file); created != DMI_OK)
      return created;
  }
  DmiErrorStatus_t rc = LoadHeader(db, file.Get(), buffer);
  if (rc == DMI_OK) rc = LoadTable(db, file.Get(), buffer);
  // Loading stops at the first component that fails, and the error is returned.
  for (std::uint32_t k = 0; rc == DMI_OK && k < kCapacity; ++k)
    if (db.table[k].componentId != 0) rc = LoadComponent(db, file.Get(), buffer, k);
  file.Close();
  return rc;
}

// 512 & 511 = 0 passes; 0 and 600 fail.
bool PowerOfTwo(DWORD n) { return n != 0 && (n & (n - 1)) == 0; }

// Writes the stream (when slot >= 0), the table into the header's current
// copy, then the header; steps of one commit, with the file opened here.
struct CommitWrite {
  const Header* header;  // the header to write; names the table copy
  int slot = -1;         // -1: no stream (a deletion)
  std::size_t length = 0;
  // Set only by CommitRewrite.
  bool reopenAfterGrowth = false;
};

DmiErrorStatus_t WriteCommit(Database& db, IoBuffer& buffer, const CommitWrite& w) {
  OpenFile file(OpenSectorFile(db.datPath, OpenMode::ReadWriteExisting, db.sectorSize));
  if (file.Get() == nullptr) return FileError(LastError(), "Cannot open DMI database - ");
  if (w.slot >= 0) {
    auto offset = static_cast<unsigned>(db.SlotOffset(static_cast<std::uint32_t>(w.slot)));
    std::uint64_t sizeBefore = 0;
    // If the size cannot be learned it stays 0. A write with reopenAfterGrowth then always reopens
    // the file.
    SectorFileSize(file.Get(), &sizeBefore);
    if (!Seek(file.Get(), offset))
      return FileError(LastError(), "Cannot seek to component storage at %08X in DMI database - ",
                       offset);
    if (!Write(file.Get(), buffer.Data(), db.Round(w.length)))
      return FileError(LastError(), "Cannot write DMI component data at %08X - ", offset);
    // When the stream's slot lay beyond the old end of the file, the file is closed, the wait is
    // taken and the file is reopened before the table and header are written.
    if (w.reopenAfterGrowth && sizeBefore < offset + db.Round(kSlotBytes)) {
      file.Close();
      win::Sleep(kReopenWaitMs);
      file.Reset(OpenSectorFile(db.datPath, OpenMode::ReadWriteExisting, db.sectorSize));
      if (file.Get() == nullptr) return FileError(LastError(), "Cannot open DMI database - ");
    }
  }
  // The table goes into the copy that the new header names, not the one that the on-disk header
  // names yet, so an interrupted commit leaves the old pair readable.
  std::uint32_t copy = w.header->currentCopy;
  auto tableOffset = static_cast<unsigned>(db.TableOffset(copy));
  buffer.Clear();
  std::memcpy(buffer.Data(), db.table.data(), kTableBytes);
  if (!Seek(file.Get(), tableOffset))
    return FileError(LastError(),
                     "Cannot seek to DMI component header [%u] at %08X in DMI database - ", copy,
                     tableOffset);
  // The message has always read "% s" here; a space flag on %s prints the same.
  if (!Write(file.Get(), buffer.Data(), db.Round(kTableBytes)))
    return FileError(LastError(),
                     "Cannot write DMI component header [%u] at %08X in DMI database - ", copy,
                     tableOffset);
  buffer.Clear();
  std::memcpy(buffer.Data(), w.header, sizeof(Header));
  if (!Seek(file.Get(), 0))
    return FileError(LastError(),
                     "Cannot seek to database header area at start of DMI database - ");
  if (!Write(file.Get(), buffer.Data(), db.Round(kHeaderBytes)))
    return FileError(LastError(), "Cannot write DMI database header - ");
  // By this point the header is on disk, so a failed close only warns and the commit counts.
  if (!file.Close())
    LogMessage(std::string("Warning - an error occurred closing the DMI database - ") +
                   FileErrorText(LastError()),
               LastError());
  return DMI_OK;
}

// The header that follows a commit into the next table copy.
Header NextHeader(const Database& db) {
  Header h = db.header;
  // The copy index wraps to 0 after the last copy.
  h.currentCopy = (h.currentCopy + 1) % kTableCopies;
  // The sum is taken from the table as it stands now, so callers must change db.table before
  // calling.
  h.tableSums[h.currentCopy] =
      ByteSum(reinterpret_cast<const std::uint8_t*>(db.table.data()), kTableBytes);
  h.generation += 1;
  return h;
}

void Seal(Header* h) {
  // HeaderSum zeroes the field on its own copy anyway. Zeroing it here too keeps the stored field
  // from being left stale.
  h->headerSum = 0;
  h->headerSum = HeaderSum(*h);
}

DmiErrorStatus_t CommitDeletion(Database& db, int index) {
  IoBuffer buffer(db);
  if (!buffer.Ok()) {
    LogMessage("Cannot allocate I/O buffer in vFlushComponent()");
    return DMI_OUT_OF_MEMORY;
  }
  // The whole entry is saved, because the generation is stamped on it below. The caller restores
  // componentId itself.
  TableEntry saved = db.table[index];
  db.table[index].generation = db.header.generation;
  Header next = NextHeader(db);
  Seal(&next);
  // slot stays -1, so no stream is written, only the table and the header.
  DmiErrorStatus_t rc = WriteCommit(db, buffer, CommitWrite{&next});
  if (rc != DMI_OK) {
    db.table[index] = saved;
    return rc;
  }
  db.header = next;
  LogFormat(0, "Component ID %u written to database - length=%u, offset=%06X",
            db.components[index] ? db.components[index]->id : 0u, 0u, 0u);
  return DMI_OK;
}

DmiErrorStatus_t CommitRewrite(Database& db, int index) {
  ComponentRecord& record = *db.components[index];
  LogFormat(0, "Flushing component ID %d ...", static_cast<int>(record.id));
  // The free slot is found before anything changes. The component is always written to a different
  // slot, and the old slot is freed in the same table, so its stream on disk is untouched until
  // the new header lands.
  int target = FindFreeSlot();
  if (target < 0) {
    LogMessage("The DMI database is full");
    return DMI_DATABASE_FULL;
  }
  IoBuffer buffer(db);
  if (!buffer.Ok()) {
    LogMessage("Cannot allocate I/O buffer in vFlushComponent()");
    return DMI_OUT_OF_MEMORY;
  }
  std::uint32_t oldGeneration = record.generation;
  // The stream carries the header's current generation, so it is stamped before streaming and
  // undone if streaming fails.
  record.generation = db.header.generation;
  std::size_t length = 0;
  buffer.Clear();
  if (StreamComponent(record, kMaxStreamLength, buffer.Data(), &length) != DMI_OK) {
    record.generation = oldGeneration;
    LogFormat(0, "Size of component ID %d exceeds the maximum size of %d",
              static_cast<int>(record.id), static_cast<int>(kMaxStreamLength));
    return DMI_DATABASE_FULL;
  }
  // The image moves first; a failed commit moves it back, so memory keeps
  // describing what the file describes.
  TableEntry savedOld = db.table[index], savedTarget = db.table[target];
  auto t = static_cast<std::uint32_t>(target);
  db.table[target] = TableEntry{record.id,
                                static_cast<std::uint32_t>(db.SlotOffset(t)),
                                static_cast<std::uint32_t>(length),
                                db.header.generation,
                                {0, 0, 0},
                                ByteSum(buffer.Data(), length)};
  db.table[index].componentId = 0;
  db.components[target] = std::move(db.components[index]);
  Header next = NextHeader(db);
  // Starts the next free-slot search just after the vacated slot, so that slot is the last one the
  // search reaches.
  next.searchStart = static_cast<std::uint32_t>(index) + 1;
  Seal(&next);
  DmiErrorStatus_t rc = WriteCommit(db, buffer, CommitWrite{&next, target, length, true});
  if (rc != DMI_OK) {
    db.components[index] = std::move(db.components[target]);
    db.table[index] = savedOld;
    db.table[target] = savedTarget;
    db.components[index]->generation = oldGeneration;
    return rc;
  }
  db.header = next;
  LogFormat(0, "Component ID %u written to database - length=%u, offset=%06X",
            db.components[target]->id, static_cast<unsigned>(length), db.table[target].offset);
  return DMI_OK;
}

}  // namespace

Database& Db() {
  // One instance, created on first use, shared by every call.
  static Database db;
  return db;
}

std::uint32_t HeaderSum(const Header& header) {
  Header copy = header;
  // The stored sum is zeroed in the copy, so the sum never covers itself.
  copy.headerSum = 0;
  return ByteSum(reinterpret_cast<const std::uint8_t*>(&copy), sizeof copy);
}

void CloseDatabase() {
  Database& db = Db();
  for (auto& c : db.components) c.reset();
  db.table = ComponentTable{};
  db.header = Header{};
  // With open false, the next EnsureOpen reloads everything from the file.
  db.open = false;
}

DmiErrorStatus_t OpenDatabase() {
  Database& db = Db();
  if (db.open) CloseDatabase();
  if (!BuildPaths(db)) return DMI_FILE_ERROR;  // no path fits, not even the log's
  // The result is ignored here. CreateDatabase makes the folders again and reports the failure.
  MakeParentFolders(db.datPath);

  // The first three characters, such as "C:\", are the drive root that the sector-size query
  // needs. BuildPaths' folder is assumed to start that way.
  std::u16string root = db.datPath.substr(0, 3);
  DWORD sectorSize = 0;
  if (!DriveSectorSize(root, &sectorSize) || !PowerOfTwo(sectorSize)) {
    // A size of 0 means the query itself failed, so its error is logged. A nonzero size that is
    // not a power of two is logged as invalid data.
    DWORD rc = sectorSize == 0 ? LastError() : win::ERROR_INVALID_DATA;
    LogMessage("Cannot determine sector size on DMI database drive", rc);
    return DMI_FILE_ERROR;
  }
  db.sectorSize = sectorSize;
  IoBuffer buffer(db);
  if (!buffer.Ok()) {
    LogMessage("Cannot allocate I/O buffer in vOpenDatabase()");
    return DMI_OUT_OF_MEMORY;
  }
  DmiErrorStatus_t rc = LoadFile(db, buffer);
  if (rc != DMI_OK) {
    CloseDatabase();
    return rc;
  }
  // open is set only after every component has loaded.
  db.open = true;
  return DMI_OK;
}

DmiErrorStatus_t EnsureOpen() { return Db().open ? DMI_OK : OpenDatabase(); }

int FindComponent(DmiId_t id) {
  // Id 0 marks free entries, so it never names a component.
  if (id == 0) return -1;
  const Database& db = Db();
  for (std::uint32_t k = 0; k < kCapacity; ++k)
    if (db.table[k].componentId == id) return static_cast<int>(k);
  return -1;
}

int FindFreeSlot() {
  const Database& db = Db();
  // An out-of-range searchStart restarts the search at 0. With start 5 the scan visits 5, 6 and so
  // on up to the last slot, then wraps to 0 through 4.
  std::uint32_t start = db.header.searchStart >= kCapacity ? 0 : db.header.searchStart;
  for (std::uint32_t i = 0; i < kCapacity; ++i) {
    std::uint32_t k = (start + i) % kCapacity;
    if (db.table[k].componentId == 0) return static_cast<int>(k);
  }
  return -1;
}

DmiErrorStatus_t FlushComponent(int index) {
  Database& db = Db();
  // An entry whose componentId the caller has already zeroed is committed as a deletion. Otherwise
  // the component is moved and rewritten.
  if (db.table[index].componentId == 0) return CommitDeletion(db, index);
  return CommitRewrite(db, index);
}

DmiErrorStatus_t CommitNewComponent(int slot, const std::string& label) {
  Database& db = Db();
  // The caller must already have placed the record, with its id, in components[slot] of a free
  // slot.
  ComponentRecord& record = *db.components[slot];
  IoBuffer buffer(db);
  if (!buffer.Ok()) {
    LogMessage("Cannot allocate I/O buffer in vInstallMIF()");
    return DMI_OUT_OF_MEMORY;
  }
  record.generation = db.header.generation;
  std::size_t length = 0;
  buffer.Clear();
  if (StreamComponent(record, kMaxStreamLength, buffer.Data(), &length) != DMI_OK) {
    LogFormat(0, "Size of component '%s' exceeds the maximum size of %d", label.c_str(),
              static_cast<int>(kMaxStreamLength));
    return DMI_DATABASE_FULL;
  }
  auto s = static_cast<std::uint32_t>(slot);
  db.table[slot] = TableEntry{record.id,
                              static_cast<std::uint32_t>(db.SlotOffset(s)),
                              static_cast<std::uint32_t>(length),
                              db.header.generation,
                              {0, 0, 0},
                              ByteSum(buffer.Data(), length)};
  Header next = NextHeader(db);
  // The id counter moves only when the commit succeeds, since db.header takes next only then.
  next.nextComponentId += 1;
  next.searchStart = s + 1;
  Seal(&next);
  DmiErrorStatus_t rc = WriteCommit(db, buffer, CommitWrite{&next, slot, length, false});
  if (rc != DMI_OK) {
    // On failure only the table entry is cleared. The record in components[slot] is left for the
    // caller.
    db.table[slot] = TableEntry{};
    return rc;
  }
  db.header = next;
  LogFormat(0, "Component '%s' (ID=%u) written to database - length=%u, offset=%06X", label.c_str(),
            record.id, static_cast<unsigned>(length), db.table[slot].offset);
  return DMI_OK;
}

DWORD MakeParentFolders(const std::u16string& path) {
  auto isLetter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  // Only drive-absolute paths such as "C:\dir\file" are accepted. Anything shorter than three
  // characters or longer than kMaxPath is refused.
  if (path.size() < 3 || path.size() > kMaxPath || !isLetter(path[0]) || path[1] != u':' ||
      path[2] != u'\\')
    return win::ERROR_BAD_PATHNAME;
  for (std::size_t i = 3; i < path.size(); ++i) {
    // Each folder ending just before a backslash is created in turn. The last path element is
    // never created. For "C:\a\b\f", the loop makes "C:\a" and then "C:\a\b".
    if (path[i] != u'\\') continue;
    std::u16string prefix = path.substr(0, i);
    if (win::GetFileAttributesW(prefix.c_str()) != win::INVALID_FILE_ATTRIBUTES) continue;
    // Losing a creation race with another process is not an error.
    if (!win::CreateDirectoryW(prefix.c_str(), nullptr) &&
        win::GetLastError() != win::ERROR_ALREADY_EXISTS)
      return win::GetLastError();
  }
  // Returns 0 on success, or else the Windows error code of the step that failed.
  return 0;
}

}  // namespace mifcall
