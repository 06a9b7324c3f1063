/*
 * Runs the two tape-only operations, each first confirming through LoadedDrive that the requested
 * device has a loaded tape. A retension only paces progress through a hundred equal steps. A
 * directory read walks the tape's archive, keeps the backup entry from its end member and rewrites
 * the tape's catalog from it.
 */
#include "tape_operations.h"

#include <sys/stat.h>

#include <thread>

#include "archive_io.h"
#include "backup_catalog.h"
#include "devices.h"
#include "rescuvault/backup_server.h"
#include "win/text.h"

namespace backupserver {
namespace {

// An unknown device, a device with no drive and an unloaded drive all get one message and nullopt;
// callers then just return OPERATION_FAILED.
std::optional<win::TapeDrive> LoadedDrive(OperationRun& run) {
  const auto device = FindDevice(run.Request().device);
  const auto drive = device ? TapeDriveOf(*device) : std::nullopt;
  if (!drive || !drive->loaded) {
    run.Error(u"There is no tape in the drive of the device " + run.Request().device + u".");
    return std::nullopt;
  }
  return drive;
}

}  // namespace

std::int32_t RunRetension(OperationRun& run) {
  run.Summary(u"Retension of the tape in " + run.Request().device + u" started.");
  if (!LoadedDrive(run)) return rescuvault::OPERATION_FAILED;
  // One percent of the cartridge a step; with a throttle each step takes
  // the time its share of a KB-paced pass would.
  constexpr std::uint64_t kStep = 1024;
  // 100 × 1024 = 102,400 bytes, so each Advance of kStep is exactly one percent.
  run.SetTotalBytes(100 * kStep);
  for (int percent = 0; percent < 100; ++percent) {
    try {
      run.Advance(kStep);
    } catch (const Canceled&) {
      run.Summary(u"The retension has been canceled.");
      return rescuvault::OPERATION_CANCELED;
    }
  }
  run.Summary(u"The tape has been retensioned.");
  return rescuvault::OPERATION_SUCCEEDED;
}

std::int32_t RunDirectory(OperationRun& run) {
  run.Summary(u"Reading the directory of the tape in " + run.Request().device + u" started.");
  const auto drive = LoadedDrive(run);
  if (!drive) return rescuvault::OPERATION_FAILED;
  const std::string medium = MediumFile(*drive);
  struct stat st{};
  // A missing or empty medium file counts as a blank tape: the catalog is cleared and the run
  // succeeds.
  if (::stat(medium.c_str(), &st) != 0 || st.st_size == 0) {
    WriteTapeCatalog(medium, {});
    run.Summary(u"The tape is blank.");
    return rescuvault::OPERATION_SUCCEEDED;
  }
  run.SetTotalBytes(static_cast<std::uint64_t>(st.st_size));
  ArchiveReader reader;
  ArchiveMember member;
  std::string error, text;
  std::optional<BackupEntry> entry;
  try {
    // next starts at -1 when Open fails, so the loop never runs and Open's error is reported.
    int next = reader.Open(medium, &error) ? 1 : -1;
    while (next == 1 && (next = reader.Next(&member, &error)) == 1) {
      // Only the end member's text is read; if several appear, the last one parsed wins. Others
      // are skipped with a cancel check in each callback.
      if (member.name == "SVBACKUP.end.json") {
        if (reader.ReadAll(&text, &error)) entry = ParseEntry(text);
      } else if (!reader.Skip([&](std::uint64_t) { run.CheckCancel(); }, &error)) {
        next = -1;
      }
    }
    // An archive without a parsable end member reads as holding no complete backup.
    if (next < 0 || !entry) {
      run.Error(u"The tape cannot be read: " + win::FromUtf8(error.empty() ? "it holds no complete backup" : error));
      return rescuvault::OPERATION_FAILED;
    }
  } catch (const Canceled&) {
    run.Summary(u"Reading the directory has been canceled.");
    return rescuvault::OPERATION_CANCELED;
  }
  // The tape's catalog is replaced by the single entry found.
  WriteTapeCatalog(medium, {*entry});
  run.Detail(u"The tape holds the backup " + entry->id + u".");
  return rescuvault::OPERATION_SUCCEEDED;
}

}  // namespace backupserver
