/*
 * Restores one catalogued backup from a disk folder or a loaded tape onto the machine.
 * RunSystemRestore finds the archive and its catalog entry, refuses a server release that does not
 * fit, and checks that the archive's first member is a manifest naming the requested backup. Only
 * then does it hand every later member, in archive order, to one Restore object. Restore routes
 * each member by name to a registry import, a database restore or a drive file, and records
 * failures with run.Error instead of stopping. So the run ends OPERATION_SUCCEEDED with no error,
 * OPERATION_SOME_SKIPPED with any, or OPERATION_CANCELED when Canceled is thrown during the loop.
 */
#include "system_restore.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <sstream>

#include "archive_io.h"
#include "backup_catalog.h"
#include "database_item.h"
#include "devices.h"
#include "rescuvault/backup_server.h"
#include "software_release.h"
#include "win/machine.h"
#include "win/registry.h"
#include "win/text.h"

namespace backupserver {
namespace {

namespace fs = std::filesystem;

// The modes the machine gives the files it makes, read-only or not: an
// archive's own modes, execute bits above all, are never taken.
constexpr mode_t kNewFile = 0644, kReadOnlyFile = 0444;

// The archive to read and the catalog's entry for the backup; the entry, not the archive's
// manifest, supplies the data size, release and database the restore uses.
struct Source {
  std::string archive;
  BackupEntry entry;
};

// For a tape, the archive is the loaded medium's file and the entries come from the tape's
// catalog; for a disk, the archive path is built from the device folder and the id. The first
// entry with a matching id is moved out; nullopt when the tape is absent or unloaded or no entry
// matches.
std::optional<Source> FindSource(const Device& device, const std::u16string& id) {
  Source source;
  std::vector<BackupEntry> entries;
  if (device.type == kTapeDevice) {
    auto drive = TapeDriveOf(device);
    if (!drive || !drive->loaded) return std::nullopt;
    source.archive = MediumFile(*drive);
    entries = TapeBackups(source.archive, u"");
  } else {
    const std::string folder = DiskFolder(device);
    source.archive = ArchivePath(folder, id);
    entries = DiskBackups(folder, u"");
  }
  for (auto& e : entries)
    if (e.id == id) {
      source.entry = std::move(e);
      return source;
    }
  return std::nullopt;
}

// An upgrade restore accepts any CompareReleases result at or above zero, a plain restore only
// exactly zero; a result of 1, say, fits only an upgrade.
bool ReleaseFits(const std::u16string& server, const std::u16string& backup, bool upgrade) {
  if (server.empty()) return true;  // nothing installed yet: the backup brings its release
  const int order = CompareReleases(server, backup);
  return upgrade ? order >= 0 : order == 0;
}

// Compares ASCII letters without case; the unsigned char casts keep tolower's argument in its
// defined range for bytes above 127.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// "drives/D/Orvane/x" -> "D:\Orvane\x"; "" for any other member.
std::u16string DriveMemberPath(const std::string& member) {
  // The member needs "drives/", one letter and '/', 9 characters at least; the letter is
  // upper-cased and every later '/' becomes '\'. Trailing separators are trimmed but never past
  // the root, so "drives/d/" gives "D:\".
  if (member.size() < 9 || member.compare(0, 7, "drives/") != 0 || !std::isalpha(static_cast<unsigned char>(member[7])) ||
      member[8] != '/')
    return {};
  std::u16string path = std::u16string{char16_t(std::toupper(static_cast<unsigned char>(member[7]))), u':', u'\\'};
  for (char16_t c : win::FromUtf8(member.substr(9))) path += c == u'/' ? u'\\' : c;
  while (path.size() > 3 && path.back() == u'\\') path.pop_back();
  return path;
}

// Consumes members one at a time through the reader that RunSystemRestore keeps stepping with
// Next; handlers read, extract or skip the member's data. logins_ carries the logins member's text
// over to later dump members.
class Restore {
 public:
  Restore(OperationRun& run, ArchiveReader& reader, const BackupEntry& entry, bool upgrade)
      : run_(run), reader_(reader), entry_(entry), upgrade_(upgrade) {}

  // The logins member is used only if it comes before a dump; a dump restored earlier gets "[]" as
  // its logins.
  void Member(const ArchiveMember& m) {
    const auto progress = [&](std::uint64_t n) { run_.Advance(n); };
    std::string error;
    if (m.name == kManifestMember || m.name == "SVBACKUP.end.json") {
      reader_.Skip(progress, &error);
    } else if (m.name == "REGISTRY/HKLM.reg" || m.name == "REGISTRY/HKCU.reg") {
      Registry(m);
    } else if (m.name == "DATABASE/logins.json") {
      if (!reader_.ReadAll(&logins_, &error)) run_.Error(u"The logins of the database cannot be read.");
      run_.Advance(logins_.size());
    } else if (m.name.rfind("DATABASE/", 0) == 0 && m.name.size() > 14 &&
               m.name.compare(m.name.size() - 5, 5, ".dump") == 0) {
      // The size test leaves at least one character between "DATABASE/" (9 characters) and ".dump"
      // (5).
      Database(m);
    } else if (const std::u16string path = DriveMemberPath(m.name); !path.empty()) {
      DriveItem(m, path);
    } else {
      // Unknown members are logged and skipped, not counted as errors.
      run_.Detail(u"Skipped the member " + win::FromUtf8(m.name) + u".");
      reader_.Skip(progress, &error);
    }
  }

 private:
  void Registry(const ArchiveMember& m) {
    std::string text, error;
    if (!reader_.ReadAll(&text, &error)) {
      run_.Error(u"The registry of the backup cannot be read.");
      return;
    }
    run_.Advance(text.size());
    // Renaming the product's keys before import puts them under Orvane_upgraderestore instead of
    // over the installed product's keys.
    if (upgrade_) text = RedirectProductKeys(text);
    win::RegImportError refused;
    if (!win::RegImportText(text, &refused)) {
      run_.Error(u"The registry of the backup was not restored: line " + win::FromUtf8(std::to_string(refused.line)) +
                 u": " + win::FromUtf8(refused.message));
      return;
    }
    run_.Detail(win::FromUtf8(m.name) + u" successfully restored.");
  }

  // Nothing is dropped until the member's name, the catalog's entry and the
  // dump itself name one database: a backup device is written by others.
  void Database(const ArchiveMember& m) {
    // "DATABASE/main.dump" has 18 characters, so substr(9, 4) gives "main".
    const std::string cluster = m.name.substr(9, m.name.size() - 14);
    const std::string catalog = win::ToUtf8(entry_.database);
    const std::string dumpFile = StateFolder() + "/restore.dump";
    std::string socket, error;
    std::u16string why;
    DumpContents contents;
    std::vector<std::string> logins;
    if (cluster != catalog) error = "the backup's catalog names the database \"" + catalog + "\"";
    // The && chain stops at the first failing step, which leaves its message in error; a name
    // mismatch sets its own message because no call runs. The dump is extracted with mode 0600.
    bool restored = cluster == catalog &&
                    reader_.Extract(m, dumpFile, 0600, [&](std::uint64_t n) { run_.Advance(n); }, &error) &&
                    ReadDump(dumpFile, &contents, &error) && DumpIsOf(contents, cluster, &error);
    // The engine is looked up only once the dump has been read and matched; why carries its
    // reason.
    if (restored && !RunningEngine(&socket, &why)) {
      error = win::ToUtf8(why);
      restored = false;
    }
    // RestoreLogins takes the saved logins text, or "[]" when none was read, and fills the login
    // list that RestoreDatabase then receives; its callback lets run_.CheckCancel interrupt a long
    // restore.
    restored = restored && RestoreLogins(socket, logins_.empty() ? "[]" : logins_, &logins, &error) &&
               RestoreDatabase(socket, cluster, entry_.databaseFile, contents, dumpFile, logins,
                               [&] { run_.CheckCancel(); }, &error);
    ::unlink(dumpFile.c_str());
    // By here the temporary dump has been unlinked, whether the restore worked or not.
    if (!restored) {
      run_.Error(u"The database " + win::FromUtf8(cluster) + u" was not restored: " + win::FromUtf8(error));
      return;
    }
    run_.Detail(u"Database successfully restored.");
  }

  void DriveItem(const ArchiveMember& m, const std::u16string& path) {
    std::string host, error;
    std::error_code ec;
    // A path MapPath cannot map is reported, and its data is skipped without advancing progress.
    if (win::MapPath(path, host) != win::ERROR_SUCCESS) {
      run_.Error(u"The member " + win::FromUtf8(m.name) + u" names no place of the machine.");
      reader_.Skip([](std::uint64_t) {}, &error);
      return;
    }
    // create_directories reports no error for a folder that already exists, so restoring over an
    // existing tree succeeds.
    if (m.directory) {
      fs::create_directories(host, ec);
      if (ec) run_.Error(u"The folder " + path + u" cannot be restored: " + win::FromUtf8(ec.message()));
      return;
    }
    // Members that are neither directories nor regular files are skipped without an error.
    if (!m.regular) {
      reader_.Skip([](std::uint64_t) {}, &error);
      return;
    }
    fs::create_directories(fs::path(host).parent_path(), ec);
    // The mode comes only from the member's read-only flag, through the two fixed modes.
    if (!reader_.Extract(m, host, m.readOnly ? kReadOnlyFile : kNewFile, [&](std::uint64_t n) { run_.Advance(n); },
                         &error))
      run_.Error(u"The file " + path + u" was not restored: " + win::FromUtf8(error));
  }

  OperationRun& run_;
  ArchiveReader& reader_;
  // Refers to source->entry in RunSystemRestore, which outlives this object.
  const BackupEntry& entry_;  // the catalog's
  bool upgrade_;
  // Text of the logins member; empty until that member is read.
  std::string logins_;
};

}  // namespace

// Only the header of SOFTWARE\Orvane itself or of a subkey is renamed: the character after the
// prefix must be '\' or ']', so "[HKEY_LOCAL_MACHINE\SOFTWARE\OrvaneX]" stays. Every line gets
// '\n' back, so the output ends in a newline even when the input did not.
std::string RedirectProductKeys(const std::string& regText) {
  const std::string product = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane";
  std::istringstream in(regText);
  std::string out, line;
  while (std::getline(in, line)) {
    if (StartsWithNoCase(line, product) && line.size() > product.size() &&
        (line[product.size()] == '\\' || line[product.size()] == ']'))
      line.insert(product.size(), "_upgraderestore");
    out += line;
    out += '\n';
  }
  return out;
}

std::int32_t RunSystemRestore(OperationRun& run) {
  const Operation& request = run.Request();
  run.Summary(u"System restore of " + request.backupId + u" from the device " + request.device +
              (request.upgradeRestore ? u" for the upgrade started." : u" started."));
  const auto device = FindDevice(request.device);
  // An unknown device and a missing backup give the same message below.
  const auto source = device ? FindSource(*device, request.backupId) : std::nullopt;
  if (!source) {
    run.Error(u"The device " + request.device + u" holds no backup " + request.backupId + u".");
    return rescuvault::OPERATION_FAILED;
  }
  const std::u16string release = InstalledRelease();
  // A release that does not fit returns before anything is written, reported as a summary rather
  // than an error.
  if (!ReleaseFits(release, source->entry.version, request.upgradeRestore)) {
    run.Summary(u"Database version mismatch: the backup is of release " + source->entry.version +
                u", the server is at release " + release + u". Nothing was restored.");
    return rescuvault::OPERATION_VERSION_MISMATCH;
  }
  // The catalog counts KB, so a dataKB of 2048 gives 2,097,152 bytes of expected progress.
  run.SetTotalBytes(source->entry.dataKB * 1024);

  ArchiveReader reader;
  ArchiveMember member;
  std::string error, manifest;
  // The manifest must be the very first member; reading it here means the loop below starts at the
  // second member.
  const bool opened = reader.Open(source->archive, &error) && reader.Next(&member, &error) == 1 &&
                      member.name == kManifestMember && reader.ReadAll(&manifest, &error);
  const auto inside = opened ? ParseEntry(manifest) : std::nullopt;
  // error stays empty when the archive opened but the first member or its id was wrong, hence "it
  // is not that backup".
  if (!inside || inside->id != request.backupId) {
    run.Error(u"The backup " + request.backupId + u" cannot be read: " +
              win::FromUtf8(error.empty() ? "it is not that backup" : error));
    return rescuvault::OPERATION_FAILED;
  }
  try {
    Restore restore(run, reader, source->entry, request.upgradeRestore);
    int next = 0;
    while ((next = reader.Next(&member, &error)) == 1) restore.Member(member);
    if (next < 0) run.Error(u"The backup is damaged: " + win::FromUtf8(error));
    // A damaged archive counts as one more error, so it ends OPERATION_SOME_SKIPPED.
    run.Summary(run.Errors() == 0 ? u"The backup has been restored."
                                  : u"The backup has been restored in part; see the detailed log.");
    return run.Errors() == 0 ? rescuvault::OPERATION_SUCCEEDED : rescuvault::OPERATION_SOME_SKIPPED;
  } catch (const Canceled&) {
    run.Summary(u"The restore has been canceled; what was restored so far stays.");
    return rescuvault::OPERATION_CANCELED;
  }
}

}  // namespace backupserver
