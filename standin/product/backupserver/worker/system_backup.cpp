// A system backup: the backup spec's drives, the registry's export and
// the product database's dump into one archive on the device.
//
// Members in order: the manifest, "REGISTRY/HKLM.reg" (and HKCU when it has
// keys), "DATABASE/logins.json" and "DATABASE/<database>.dump", the drives'
// folders and files as "drives/<L>/...", and "SVBACKUP.end.json" (the entry
// with its result). The machine's secrets store, run state and engine
// cluster are no part of any drive, so they never go in; nor do the
// operation's own logs or the destination itself when it is on a drive.
//
// The archive is written as "<archive>.partial" and renamed once it is
// complete; only then is it entered in the device's catalog. A cancel or a
// failure removes the partial file, and the archive too when its entry
// cannot be written, so no listed backup is ever partial and no failed one
// leaves its archive on the device.
#include "system_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive_io.h"
#include "backup_catalog.h"
#include "database_item.h"
#include "devices.h"
#include "rescuvault/backup_server.h"
#include "software_release.h"
#include "specifications.h"
#include "win/fault.h"
#include "win/format.h"
#include "win/machine.h"
#include "win/registry.h"
#include "win/registry_key.h"
#include "win/text.h"

namespace backupserver {
namespace {

namespace fs = std::filesystem;

// A folder or file of a drive, as the backup takes it.
struct DriveItem {
  std::string host;          // host path
  std::string member;        // "drives/D/Orvane/x"
  std::u16string windows;    // "D:\Orvane\x"
  bool directory = false;
  std::uint64_t dataBytes = 0;  // an estimate: what the file system holds of it
};

// Where the archive goes.
struct Destination {
  std::string folder;   // host folder of the archive
  std::string archive;  // the complete archive's host path
  std::string partial;  // while it is written
};

std::u16string ComputerName() {
  return win::RegistryKey::Open(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName")
      .Text(u"ComputerName")
      .value_or(u"");
}

std::u16string Reason(const std::error_code& ec) { return win::FromUtf8(ec.message()); }

bool Within(const std::string& path, const std::string& folder) {
  return !folder.empty() && (path == folder || path.rfind(folder + "/", 0) == 0);
}

std::string Canonical(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

// The drive's folders and files, the excluded ones left out.
std::vector<DriveItem> WalkDrive(char letter, const std::vector<std::string>& excluded, OperationRun& run) {
  std::vector<DriveItem> items;
  const std::u16string root = std::u16string{char16_t(letter), u':', u'\\'};
  std::string host;
  std::error_code ec;
  if (win::MapPath(root, host) != win::ERROR_SUCCESS || !fs::is_directory(host, ec)) {
    run.Error(u"The drive " + root + u" cannot be read.");
    return items;
  }
  const std::string memberRoot = std::string("drives/") + letter;
  for (auto it = fs::recursive_directory_iterator(host, ec); !ec && it != fs::end(it); it.increment(ec)) {
    const std::string path = it->path().string();
    const std::string relative = fs::relative(it->path(), host, ec).generic_string();
    DriveItem item;
    item.host = path;
    item.member = memberRoot + "/" + relative;
    std::u16string tail = win::FromUtf8(relative);
    for (char16_t& c : tail)
      if (c == u'/') c = u'\\';
    item.windows = root + tail;
    bool skip = false;
    for (const auto& x : excluded) skip = skip || Within(Canonical(path), x);
    if (skip) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink(ec)) {
      run.Detail(u"Skipped the link " + item.windows + u".");
      continue;
    }
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) continue;
    item.directory = S_ISDIR(st.st_mode);
    if (!item.directory && !S_ISREG(st.st_mode)) continue;
    if (!item.directory)
      item.dataBytes = std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size),
                                               static_cast<std::uint64_t>(st.st_blocks) * 512);
    items.push_back(std::move(item));
  }
  if (ec) run.Error(u"The drive " + root + u" cannot be read whole: " + Reason(ec));
  return items;
}

bool PrepareDestination(const Device& device, const std::u16string& id, Destination* out, OperationRun& run) {
  std::error_code ec;
  if (device.type == kTapeDevice) {
    auto drive = TapeDriveOf(device);
    if (!drive || !drive->loaded) {
      run.Error(u"There is no tape in the drive " + device.path + u".");
      return false;
    }
    out->archive = MediumFile(*drive);
    out->folder = fs::path(out->archive).parent_path().string();
  } else {
    std::string folder;
    if (win::MapPath(device.path, folder) != win::ERROR_SUCCESS) {
      run.Error(u"The destination " + device.path + u" is not a valid path.");
      return false;
    }
    out->folder = folder;
    out->archive = ArchivePath(folder, id);
  }
  fs::create_directories(out->folder, ec);
  if (ec || !fs::is_directory(out->folder, ec)) {
    run.Error(u"The destination " + device.path + u" cannot be written: " + Reason(ec) + u".");
    return false;
  }
  out->partial = out->archive + ".partial";
  return true;
}

// One file into the archive; false (and an error counted) when it cannot be read.
bool StoreFile(ArchiveWriter& writer, const DriveItem& item, OperationRun& run) {
  std::optional<win::DWORD> fault = win::fault::Check(std::string(kReadItemFault) + ":" + win::ToUtf8(item.windows));
  if (!fault) fault = win::fault::Check(kReadItemFault);
  if (fault) {
    run.Error(win::FormatW(u"The file %s cannot be read (error %u); it is not backed up.", item.windows.c_str(), *fault));
    return false;
  }
  const int fd = ::open(item.host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st{};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    run.Error(u"The file " + item.windows + u" cannot be read: " + win::FromUtf8(std::strerror(errno)) + u".");
    return false;
  }
  std::string error;
  const bool stored = writer.AddFile(item.member, fd, st, [&](std::uint64_t n) { run.Advance(n); }, &error);
  ::close(fd);
  if (!stored) run.Error(u"The file " + item.windows + u" was not backed up whole: " + win::FromUtf8(error) + u".");
  return stored;
}

// The database's logins and dump; false (and an error counted) when it is not stored.
bool StoreDatabase(ArchiveWriter& writer, const ProductDatabase& database, std::uint64_t estimate, OperationRun& run) {
  const std::string dumpFile = StateFolder() + "/backup.dump";
  std::string logins, error;
  bool stored = DumpLogins(database, &logins, &error) && writer.AddBytes("DATABASE/logins.json", logins, &error) &&
                DumpDatabase(database, dumpFile, [&] { run.CheckCancel(); }, &error);
  if (stored) {
    const int fd = ::open(dumpFile.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    stored = fd >= 0 && ::fstat(fd, &st) == 0;
    if (stored) run.CorrectEstimate(estimate, static_cast<std::uint64_t>(st.st_size));
    stored = stored && writer.AddFile("DATABASE/" + database.cluster + ".dump", fd, st, [&](std::uint64_t n) { run.Advance(n); },
                            &error);
    if (fd >= 0) ::close(fd);
  }
  ::unlink(dumpFile.c_str());
  if (!stored) {
    run.Error(u"The database " + win::FromUtf8(database.cluster) + u" was not stored: " + win::FromUtf8(error));
    return false;
  }
  run.Detail(u"Database successfully stored.");
  return true;
}

// The backups this one replaces: the backup spec's others on the device.
void RemoveReplaced(const Destination& destination, const BackupEntry& entry, OperationRun& run) {
  for (const auto& old : DiskBackups(destination.folder, u""))
    if (old.specification == entry.specification && old.id != entry.id) {
      RemoveDiskBackup(destination.folder, old.id);
      run.Detail(u"The earlier backup " + old.id + u" has been replaced.");
    }
}

// The id of an archive named as the server names a backup spec's backups
// ("<spec>_yyyymmdd_HHMM.tar.zst", or ".partial" while written), else "".
std::string IdOfOwnArchive(const std::string& file, const std::string& prefix) {
  const std::string tail = "_yyyymmdd_HHMM";
  for (const std::string& extension : {std::string(kArchiveExtension), std::string(kArchiveExtension) + ".partial"}) {
    if (file.size() != prefix.size() + tail.size() + extension.size() || file.rfind(prefix, 0) != 0 ||
        file.compare(file.size() - extension.size(), extension.size(), extension) != 0)
      continue;
    bool named = true;
    for (std::size_t i = 0; i < tail.size(); ++i) {
      const char c = file[prefix.size() + i];
      named = named && (tail[i] == '_' ? c == '_' : c >= '0' && c <= '9');
    }
    if (named) return file.substr(0, prefix.size() + tail.size());
  }
  return "";
}

// Archives of the backup spec's naming that no catalog entry names: what
// a backup that failed after its rename, or a worker that was killed, left
// behind. Only plain files go; an archive beside an entry file is kept
// whatever that file holds.
void SweepUnlisted(const Destination& destination, const BackupEntry& entry, OperationRun& run) {
  const std::string specification = win::ToUtf8(entry.specification);
  std::error_code ec;
  std::vector<fs::path> orphans;
  for (const auto& file : fs::directory_iterator(destination.folder, ec)) {
    const std::string id = IdOfOwnArchive(file.path().filename().string(), specification);
    if (id.empty() || id == win::ToUtf8(entry.id) || file.symlink_status(ec).type() != fs::file_type::regular ||
        fs::symlink_status(EntryPath(destination.folder, win::FromUtf8(id)), ec).type() != fs::file_type::not_found)
      continue;
    orphans.push_back(file.path());
  }
  for (const auto& orphan : orphans)
    if (fs::remove(orphan, ec))
      run.Detail(u"The unlisted archive " + win::FromUtf8(orphan.filename().string()) + u" has been removed.");
}

// What a backup that is not listed leaves: nothing.
void RemoveArchive(const Destination& destination) {
  ::unlink(destination.partial.c_str());
  ::unlink(destination.archive.c_str());
}

}  // namespace

std::int32_t RunSystemBackup(OperationRun& run) {
  const Operation& request = run.Request();
  run.Summary(u"System backup " + request.name + u" to the device " + request.device + u" started.");
  run.Detail(u"Specification = " + request.specification + u", Device = " + request.device +
             (request.overwrite ? u", OverWrite = 1" : u", OverWrite = 0"));
  const auto spec = FindSpecification(request.specification);
  const auto device = FindDevice(request.device);
  Destination destination;
  if (!spec || !device) {
    run.Error(u"The backup spec or the device of the backup is no longer defined.");
    return rescuvault::OPERATION_FAILED;
  }
  if (!PrepareDestination(*device, request.backupId, &destination, run)) return rescuvault::OPERATION_FAILED;

  BackupEntry entry;
  entry.id = request.backupId;
  entry.name = request.name;
  entry.backupClass = spec->backupClass;
  entry.specification = spec->name;
  entry.version = InstalledRelease();
  entry.date = request.date;
  entry.time = request.time;
  entry.computer = ComputerName();

  // What goes in, and how much of it.
  std::uint64_t total = 0;
  std::string hklm, hkcu;
  if (spec->withRegistry) {
    if (win::RegExportText(u"HKEY_LOCAL_MACHINE", &hklm) != win::ERROR_SUCCESS)
      run.Error(u"The registry cannot be exported.");
    if (win::RegExportText(u"HKEY_CURRENT_USER", &hkcu) != win::ERROR_SUCCESS) hkcu.clear();
    total += hklm.size() + hkcu.size();
  }
  ProductDatabase database;
  bool withDatabase = false;
  std::uint64_t databaseEstimate = 0;
  if (spec->withDatabase) {
    std::u16string why;
    withDatabase = LocateProductDatabase(&database, &why);
    if (withDatabase) {
      entry.database = win::FromUtf8(database.cluster);
      entry.databaseFile = database.file;
      databaseEstimate = DatabaseBytes(database);
      total += databaseEstimate;
    } else {
      run.Error(u"The database was not stored: " + why);
    }
  }
  const std::vector<std::string> excluded = {Canonical(run.DetailedLogPath()), Canonical(run.SummaryLogPath()),
                                             Canonical(destination.folder)};
  std::vector<DriveItem> items;
  for (char letter : spec->drives)
    for (auto& item : WalkDrive(letter, excluded, run)) items.push_back(std::move(item));
  for (const auto& item : items) total += item.dataBytes;
  run.SetTotalBytes(total);

  ArchiveWriter writer;
  std::string error;
  if (!writer.Open(destination.partial, &error)) {
    run.Error(u"The destination " + device->path + u" cannot be written: " + win::FromUtf8(error) + u".");
    return rescuvault::OPERATION_FAILED;
  }
  try {
    std::size_t stored = 0, wanted = 0;
    bool written = writer.AddBytes(kManifestMember, EntryJson(entry), &error);
    if (written && !hklm.empty()) {
      ++wanted;
      written = writer.AddBytes("REGISTRY/HKLM.reg", hklm, &error) &&
                (hkcu.empty() || writer.AddBytes("REGISTRY/HKCU.reg", hkcu, &error));
      run.Advance(hklm.size() + hkcu.size());
      if (written) {
        ++stored;
        run.Detail(u"Registry successfully stored.");
      }
    }
    if (written && withDatabase) {
      ++wanted;
      stored += StoreDatabase(writer, database, databaseEstimate, run) ? 1 : 0;
    }
    for (const auto& item : items) {
      if (!written) break;
      struct stat st{};
      if (item.directory) {
        if (::lstat(item.host.c_str(), &st) == 0) written = writer.AddDirectory(item.member, st, &error);
        continue;
      }
      ++wanted;
      stored += StoreFile(writer, item, run) ? 1 : 0;
    }
    run.CheckCancel();
    entry.result = run.Errors() == 0 ? rescuvault::OPERATION_SUCCEEDED
                   : stored == 0     ? rescuvault::OPERATION_ALL_SKIPPED
                                     : rescuvault::OPERATION_SOME_SKIPPED;
    entry.dataKB = static_cast<std::uint64_t>(run.CompletedKB());
    written = written && writer.AddBytes("SVBACKUP.end.json", EntryJson(entry), &error) && writer.Close(&error);
    if (!written) {
      writer.Abandon();
      ::unlink(destination.partial.c_str());
      run.Error(u"The archive on " + device->path + u" cannot be written: " + win::FromUtf8(error) + u".");
      return rescuvault::OPERATION_FAILED;
    }
    if (entry.result == rescuvault::OPERATION_ALL_SKIPPED) {
      ::unlink(destination.partial.c_str());
      run.Summary(win::FormatW(u"No item of the %u could be backed up.", static_cast<unsigned>(wanted)));
      return entry.result;
    }
    std::error_code ec;
    fs::rename(destination.partial, destination.archive, ec);
    const std::optional<win::DWORD> full = win::fault::Check(kCatalogEntryFault);
    const bool listed = !ec && !full &&
                        (device->type == kTapeDevice ? WriteTapeCatalog(destination.archive, {entry})
                                                     : WriteDiskEntry(destination.folder, entry));
    if (!listed) {
      RemoveArchive(destination);
      run.Error(u"The backup cannot be entered in the catalog of " + device->path + u".");
      return rescuvault::OPERATION_FAILED;
    }
    if (device->type == kDiskDevice && request.overwrite) {
      RemoveReplaced(destination, entry, run);
      SweepUnlisted(destination, entry, run);
    }
    run.Detail(u"Backup " + entry.id + u" completed.");
    run.Summary(win::FormatW(u"%u of %u items backed up, %u KB, %d errors.", static_cast<unsigned>(stored),
                             static_cast<unsigned>(wanted), static_cast<unsigned>(entry.dataKB), run.Errors()));
    return entry.result;
  } catch (const Canceled&) {
    writer.Abandon();
    ::unlink(destination.partial.c_str());
    run.Summary(u"The backup has been canceled; nothing of it was kept.");
    return rescuvault::OPERATION_CANCELED;
  }
}

}  // namespace backupserver
