/*
 * Checks that drive letters match a fixed layout: hard-drive partitions on C:, D:, E: and F: and
 * the one CD-ROM drive on Z:. It corrects what it can by moving letters. When asked, it first
 * checks that C: and D: lie on disk 0 and E: on disk 1. It then surveys A: to Z: and blocks
 * layouts it cannot fix. Otherwise it picks a sequence of moves by where the CD-ROM sits. Each
 * move goes through _DriveLetterAssignmentHelper, which takes the old letter off the volume and
 * mounts the new one, giving the old letter back if the mount fails. The findings go into the
 * PlatformCheckResult record, and both entry points refuse to run outside setup wizard mode.
 */
#include "drive_letters.h"

#include <string>
#include <string_view>
#include <vector>

#include "module_state.h"
#include "precheck_log.h"
#include "record_text.h"
#include "win/drives.h"
#include "win/hardware_probes.h"
#include "win/last_error.h"
#include "win/loader.h"

namespace vettora {

namespace {

// Also written into driveLettersCurrent after a correction. The survey builds its text in the same
// form: fixed roots each followed by a space, the CD-ROM root without one.
constexpr const char16_t* kRequiredAssignment = u"C:\\ D:\\ E:\\ F:\\ Z:\\";
// Three spaces fill unused slots, so Holds finds no root in them.
constexpr const char16_t* kEmptySlot = u"   ";

struct Placement {
  std::int32_t disk;
  const char16_t* volume;
  const char16_t* failureLine;
};
// Checked in order and only when diskPlacement is nonzero; the first volume off its disk blocks
// the upgrade.
constexpr Placement kPlacements[] = {
    {0, u"\\\\.\\C:", u"The drive letter assignment for C: is incorrect and cannot be automatically corrected."},
    {0, u"\\\\.\\D:", u"The drive letter assignment for D: is incorrect and cannot be automatically corrected."},
    {1, u"\\\\.\\E:", u"The drive letter assignment for E: is incorrect and cannot be automatically corrected."},
};

// What the survey of "A:\" to "Z:\" found, for one call.
struct DriveSurvey {
  // Filled in letter order, so fixed[0] is the lowest fixed letter and fixed[3] the fourth.
  std::u16string fixed[4] = {kEmptySlot, kEmptySlot, kEmptySlot, kEmptySlot};
  int fixedCount = 0;
  std::u16string cdrom = kEmptySlot;
  int cdromCount = 0;
  std::u16string network;            // every remote root, run together
  std::u16string spare = kEmptySlot;  // the last letter of any other type
  int spareCount = 0;
  std::u16string assignment;
  // Set when a fifth fixed drive or a second CD-ROM appears; the survey stops there.
  bool tooMany = false;
};

bool Holds(std::u16string_view slot, std::u16string_view root) {
  return slot.find(root) != std::u16string_view::npos;
}

DriveSurvey SurveyDrives() {
  DriveSurvey s;
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    const std::u16string root{letter, u':', u'\\'};
    switch (win::GetDriveTypeW(root.c_str())) {
      // An unknown drive ends the survey early without setting tooMany. The partial counts then go
      // through the checks in the caller.
      case win::DRIVE_UNKNOWN:
        Log(kLogWarning, u"An unknown drive is found.");
        return s;
      // Removable drives are neither counted nor shown in the assignment text.
      case win::DRIVE_REMOVABLE:
        break;
      case win::DRIVE_FIXED:
        // The count is raised first, so a fifth fixed drive is detected before it could be stored
        // beyond the four slots.
        if (++s.fixedCount > 4) {
          Log(kLogWarning, u"More than 4 hard drive partitons are found.");
          s.tooMany = true;
          return s;
        }
        s.fixed[s.fixedCount - 1] = root;
        s.assignment += root + u' ';
        break;
      case win::DRIVE_REMOTE:
        s.network += root;
        break;
      case win::DRIVE_CDROM:
        if (++s.cdromCount > 1) {
          Log(kLogWarning, u"More than 1 CDROM drives are found.");
          s.tooMany = true;
          return s;
        }
        s.cdrom = root;
        s.assignment += root;
        break;
      default:
        s.spare = root;
        ++s.spareCount;
        break;
    }
  }
  return s;
}

// Wrong and not corrected: the upgrade is blocked.
std::int32_t Block(PlatformCheckResult& record) {
  // Every outcome of the check returns 0; the verdict lives only in these record fields.
  record.driveLettersOk = 0;
  record.preventUpgrade = 1;
  return 0;
}

std::int32_t BlockWith(PlatformCheckResult& record, LogSeverity severity, const char16_t* line) {
  Log(severity, line);
  return Block(record);
}

std::int32_t Corrected(PlatformCheckResult& record) {
  // The current text is set to the required one after a successful move rather than surveying the
  // drives again.
  SetRecordText(record.driveLettersCurrent, kRequiredAssignment);
  Log(kLogInfo, u"Currect Drive Letter Assignment (After Change) = %s", record.driveLettersCurrent);
  record.driveLettersOk = 1;
  return 0;
}

bool Move(const std::u16string& from, const std::u16string& to) {
  // The helper answers 1 only when the volume ended up mounted on the new letter.
  return _DriveLetterAssignmentHelper(from.c_str(), to.c_str()) == 1;
}

// Step 10: the CD-ROM drive is on Z:.
std::int32_t CdromOnZ(PlatformCheckResult& record, const DriveSurvey& s) {
  // With C:, D:, E: checked and the CD-ROM on Z:, only the fourth HD can be misplaced. Example: on
  // G: it is moved to F:.
  if (!Holds(s.fixed[3], u"F:\\")) {
    if (!Move(s.fixed[3], u"F:\\"))
      return BlockWith(record, kLogWarning,
                       u"The 4th HD drive letter assignment is incorrect and cannot be automatically corrected");
    Log(kLogInfo, u"The 4th HD drive letter assignment was incorrect, but was automatically corrected.");
    return Corrected(record);
  }
  // Nothing moved: the current text already equals the required text.
  record.driveLettersOk = 1;
  return 0;
}

// Step 11: the CD-ROM drive is on F:.
std::int32_t CdromOnF(PlatformCheckResult& record, const DriveSurvey& s) {
  struct MoveStep {
    std::u16string from, to;
    const char16_t* failureLine;
  };
  const std::u16string& cdrom = s.cdrom;
  const std::u16string& fourth = s.fixed[3];
  std::vector<MoveStep> moves;
  // The fourth HD on Z: with the CD-ROM on F: is a swap, and neither target is free. So the HD
  // parks on the spare letter first. Example with spare K:: Z: to K:, F: to Z:, then K: to F:.
  if (Holds(s.fixed[3], u"Z:\\")) {
    // Without a letter of another type there is nowhere to park the fourth HD.
    if (s.spareCount == 0)
      return BlockWith(record, kLogWarning,
                       u"Both CD-ROM and 4th HD drive letter assignment are incorrect and cannot be "
                       u"automatically corrected. No swaping place.");
    moves = {
        {fourth, s.spare, u"Drive letter F: and Z: Swapping failed at step 1 - free drive letter Z:."},
        {cdrom, u"Z:\\", u"Drive letter F: and Z: Swapping failed at step 2 - assign drive letter Z: to CD-rom."},
        {s.spare, u"F:\\",
         u"Drive letter F: and Z: Swapping failed at step 3 - assign drive letter F: to 4th HD partition."},
    };
  } else {
    // The CD-ROM leaves F: first so that F: is free for the HD. Example: CD-ROM on F: and HD on G:
    // give F: to Z:, then G: to F:.
    moves = {
        {cdrom, u"Z:\\", u"Drive letter assignment failed at step 1 - assign drive letter Z: to CD-rom."},
        {fourth, u"F:\\", u"Drive letter assignment failed at step 2 - assign drive letter F: to 4th HD partition."},
    };
  }
  // Moves run in list order and the first failure stops the list. Moves already done are not
  // undone; only the failing move restores its own letter.
  for (const MoveStep& m : moves)
    if (!Move(m.from, m.to)) return BlockWith(record, kLogWarning, m.failureLine);
  Log(kLogInfo, u"Both the 4th HD and CDROM drive letter assignments were incorrect, but were automatically corrected.");
  return Corrected(record);
}

// Step 12: the CD-ROM drive is on any other letter.
std::int32_t CdromElsewhere(PlatformCheckResult& record, const DriveSurvey& s) {
  // Example: HD on G: and CD-ROM on H: give G: to F:, then H: to Z:. If the HD move fails, the
  // CD-ROM is not touched.
  if (!Holds(s.fixed[3], u"F:\\")) {
    if (!Move(s.fixed[3], u"F:\\"))
      return BlockWith(record, kLogWarning,
                       u"Drive letter assignment failed at assigning drive letter F: to 4th HD partition.");
    Log(kLogInfo, u"The 4th HD drive letter assignment was incorrect, but was automatically corrected.");
  }
  if (!Move(s.cdrom, u"Z:\\"))
    return BlockWith(record, kLogWarning, u"Drive letter assignment failed at assigning drive letter Z: to CD-rom.");
  Log(kLogInfo, u"CDROM drive letter assignment was incorrect, but was automatically corrected.");
  return Corrected(record);
}

using GetVolumeNameProc = win::BOOL (*)(win::LPCWSTR, win::LPWSTR, win::DWORD);
using DeleteMountPointProc = win::BOOL (*)(win::LPCWSTR);
using SetMountPointProc = win::BOOL (*)(win::LPCWSTR, win::LPCWSTR);

// Resolved anew from kernel32.dll on each helper call.
struct MountPointCalls {
  GetVolumeNameProc getVolumeName = nullptr;
  DeleteMountPointProc deleteMountPoint = nullptr;
  SetMountPointProc setMountPoint = nullptr;
};

// The export name is the one searched for; shownName only appears in the log line.
bool Lookup(win::HMODULE kernel32, const char* entry, const char16_t* shownName, win::FARPROC* proc) {
  *proc = win::GetProcAddress(kernel32, entry);
  if (*proc) return true;
  Log(kLogError, u"Can not GetProcAddress - %s - in Kernel32.dll with error = %d.", shownName,
      static_cast<int>(win::GetLastError()));
  return false;
}

bool BindMountPointCalls(MountPointCalls* calls) {
  // GetModuleHandleA takes no reference on the module, so nothing is freed afterwards.
  win::HMODULE kernel32 = win::GetModuleHandleA("kernel32.dll");
  if (!kernel32) {
    Log(kLogError, u"Can not GetModuleHandle for Kernel32.dll with error = %d.",
        static_cast<int>(win::GetLastError()));
    return false;
  }
  win::FARPROC get = nullptr, del = nullptr, set = nullptr;
  if (!Lookup(kernel32, "GetVolumeNameForVolumeMountPointW", u"GetVolumeNameForVolumeMountPoint", &get) ||
      !Lookup(kernel32, "DeleteVolumeMountPointW", u"DeleteVolumeMountPoint", &del) ||
      !Lookup(kernel32, "SetVolumeMountPointW", u"SetVolumeMountPoint", &set))
    return false;
  calls->getVolumeName = reinterpret_cast<GetVolumeNameProc>(get);
  calls->deleteMountPoint = reinterpret_cast<DeleteMountPointProc>(del);
  calls->setMountPoint = reinterpret_cast<SetMountPointProc>(set);
  return true;
}

// After its letter was deleted, a volume whose move failed gets it back,
// so that it is not left without a drive letter.
void RestoreMount(const MountPointCalls& calls, const char16_t* root, const char16_t* volume) {
  if (calls.setMountPoint(root, volume))
    Log(kLogInfo, u"Drive letter %s was given back to its volume.", root);
  else
    Log(kLogError, u"Drive letter %s could not be given back to its volume, error = %d.", root,
        static_cast<int>(win::GetLastError()));
}

std::int32_t FailMove(const char16_t* line, const MountPointCalls& calls, const char16_t* root,
                      const char16_t* volume) {
  // The error is logged before the restore attempt, whose calls could overwrite the last-error
  // value.
  Log(kLogError, line, static_cast<int>(win::GetLastError()));
  RestoreMount(calls, root, volume);
  return 0;
}

}  // namespace

std::int32_t validatePlatformDriveLetterAssignment(PlatformCheckResult& record,
                                                   std::int32_t diskPlacement) {
  // Outside setup wizard mode this returns without touching the record.
  if (State().setupWizardMode == 0) {
    Log(kLogWarning, u"validatePlatformDriveLetterAssignment can only be called from SetupWizard.");
    return 0;
  }
  // The required text is written first, so a blocked record still carries it.
  SetRecordText(record.driveLettersRequired, kRequiredAssignment);
  Log(kLogInfo, u"Required Drive Letter Assignments = %s", record.driveLettersRequired);
  Log(kLogInfo, u"where C:, D:, E: and F: as Hard drives, Z: as CD-ROM");

  // Disk placement is checked before the survey, so a misplaced volume blocks even a layout that
  // could otherwise be corrected.
  if (diskPlacement != 0)
    for (const Placement& p : kPlacements)
      if (!checkVolumeOnDisk(p.disk, p.volume)) return BlockWith(record, kLogError, p.failureLine);

  const DriveSurvey s = SurveyDrives();
  // The current text is recorded before any check, so a blocked record shows what was found.
  SetTerminatedRecordText(record.driveLettersCurrent, s.assignment);
  Log(kLogInfo, u"Current Drive Letter Assignment = %s", record.driveLettersCurrent);

  if (s.tooMany)
    return BlockWith(record, kLogError,
                     u"The drive letter assignment is incorrect and cannot be automatically corrected.");
  if (s.fixedCount != 4 || s.cdromCount != 1)
    return BlockWith(record, kLogError,
                     u"The system does not contain the required numbers of drives and cannot be "
                     u"automatically corrected.");
  // Since fixed roots are stored in letter order, this also requires C:, D: and E: to be the three
  // lowest fixed letters.
  if (!Holds(s.fixed[0], u"C:") || !Holds(s.fixed[1], u"D:") || !Holds(s.fixed[2], u"E:"))
    return BlockWith(record, kLogError,
                     u"At least one of C:, D: and E: drive is not a HD partition and cannot be "
                     u"automatically corrected.");
  // Network mappings are checked before any move, because every move targets F: or Z:.
  if (Holds(s.network, u"F:\\") || Holds(s.network, u"Z:\\"))
    return BlockWith(record, kLogWarning,
                     u"F: or Z: drive has been mapped as network drive and cannot be automatically "
                     u"corrected until you release it.");
  if (Holds(s.cdrom, u"Z:\\")) return CdromOnZ(record, s);
  if (Holds(s.cdrom, u"F:\\")) return CdromOnF(record, s);
  return CdromElsewhere(record, s);
}

std::int32_t _DriveLetterAssignmentHelper(const char16_t* currentRoot, const char16_t* newRoot) {
  if (State().setupWizardMode == 0) {
    Log(kLogWarning, u"_DriveLetterAssignmentHelper can only be called from SetupWizard.");
    return 0;
  }
  Log(kLogInfo, u"Start changing drive letter from %s%s%s", currentRoot, u" to ", newRoot);
  MountPointCalls calls;
  if (!BindMountPointCalls(&calls)) return 0;

  // The volume name is taken before the old letter is deleted. Afterwards it is the only way to
  // reach the volume, both for the new letter and for giving the old one back.
  char16_t volume[win::MAX_PATH] = {};
  if (!calls.getVolumeName(currentRoot, volume, win::MAX_PATH)) {
    Log(kLogError, u"GetVolumeNameForVolumeMountPoint() failed with error = %d.",
        static_cast<int>(win::GetLastError()));
    return 0;
  }
  // From here on the volume has no letter, so each later failure goes through FailMove to restore
  // it.
  if (!calls.deleteMountPoint(currentRoot)) {
    Log(kLogError, u"DeleteVolumeMountPoint() failed with error = %d.", static_cast<int>(win::GetLastError()));
    return 0;
  }
  // Only the first two characters of newRoot name the device, e.g. "F:\" gives "F:", so newRoot
  // needs at least two.
  const std::u16string device(newRoot, 2);  // "F:"
  // Removes the target letter's device definition before the volume is mounted there.
  if (!win::DefineDosDeviceW(
          win::DDD_RAW_TARGET_PATH | win::DDD_REMOVE_DEFINITION | win::DDD_EXACT_MATCH_ON_REMOVE,
          device.c_str(), nullptr))
    return FailMove(u"DefineDosDevice() failed with error = %d.", calls, currentRoot, volume);
  if (!calls.setMountPoint(newRoot, volume))
    return FailMove(u"SetVolumeMountPoint() failed with error = %d.", calls, currentRoot, volume);
  return 1;
}

std::int32_t checkVolumeOnDisk(std::int32_t disk, const char16_t* volumePath) {
  // Opened with no access rights requested and with read and write sharing, so other users of the
  // volume are not shut out.
  win::HDEVICE volume = win::CreateDeviceW(volumePath, 0, win::DEVICE_SHARE_READ | win::DEVICE_SHARE_WRITE,
                                           win::DEVICE_OPEN_EXISTING);
  if (!volume) {
    Log(kLogError, u"Invalid drive handle for drive %s with error = %d", volumePath,
        static_cast<int>(win::GetLastError()));
    return 0;
  }
  // The structure holds a single extent, which is why a multi-disk volume answers with
  // ERROR_MORE_DATA.
  win::VOLUME_DISK_EXTENTS extents{};
  win::DWORD returned = 0;
  bool answered = win::DeviceIoControl(volume, win::IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0,
                                       &extents, sizeof extents, &returned);
  // A volume on several disks does not fit the one-extent answer: that is
  // the finding, not a failure of the request.
  const win::DWORD error = answered ? win::ERROR_SUCCESS : win::GetLastError();
  // The last error is captured before the handle is closed, because closing could replace it.
  win::CloseDevice(volume);
  if (!answered && error != win::ERROR_MORE_DATA) {
    Log(kLogError, u"Get VolumeDiskExtents failed with error = %d.", static_cast<int>(error));
    return 0;
  }
  if (error == win::ERROR_MORE_DATA || extents.NumberOfDiskExtents > 1) {
    Log(kLogError, u"Unsupported drive %s crossing multiple disks.", volumePath);
    return 0;
  }
  // Zero extents also fails. Example: a volume on disk 1 checked against disk 1 answers 1, and
  // against disk 0 answers 0.
  if (extents.NumberOfDiskExtents == 0 || extents.Extents[0].DiskNumber != static_cast<win::DWORD>(disk)) {
    Log(kLogError, u" %s drive is not on physical disk %d.", volumePath, static_cast<int>(disk));
    return 0;
  }
  return 1;
}

}  // namespace vettora
