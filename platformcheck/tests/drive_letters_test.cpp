// The drive-letter step: surveys of the server's letters, the corrections
// it makes through the mount points (each moved drive taking its files
// along), what it refuses, and the step through the platform check.
#include "drive_letters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model_machines.h"
#include "module_state.h"
#include "precheck_machine.h"
#include "vettora/codes.h"
#include "win/drives.h"
#include "win/fault.h"

namespace vettora {
namespace {

using vettora_test::PatternRecord;
using vettora_test::Has;
using vettora_test::PrecheckMachine;
using vettora_test::Text;

using Lines = std::vector<std::string>;

// Both texts of a passing survey read like this: four fixed partitions C: to F: and the CD-ROM
// drive on Z:.
constexpr const char* kRequired = "C:\\ D:\\ E:\\ F:\\ Z:\\";

bool HasStart(const Lines& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.rfind("I Start changing drive letter", 0) == 0; });
}

// Drive letters by type word ("fixed", "cdrom", "remote", ...); fixed
// drives get a size, and disks where given as "fixed@0,1".
std::string DrivesSection(const std::map<char, std::string>& letters) {
  // For example, {'C', "fixed@0,1"} becomes "C:\\": {"type": "fixed", "freeBytes": 1000,
  // "totalBytes": 4000, "disks": [0, 1]}. Each disk is one digit, and a spec without '@' gets no
  // "disks" entry at all.
  nlohmann::json drives = nlohmann::json::object();
  for (const auto& [letter, spec] : letters) {
    std::string type = spec.substr(0, spec.find('@'));
    nlohmann::json entry = {{"type", type}};
    if (type == "fixed") entry.update({{"freeBytes", 1000}, {"totalBytes", 4000}});
    if (auto at = spec.find('@'); at != std::string::npos) {
      entry["disks"] = nlohmann::json::array();
      for (char c : spec.substr(at + 1))
        if (c != ',') entry["disks"].push_back(c - '0');
    }
    drives[std::string{letter, ':', '\\'}] = entry;
  }
  return drives.dump();
}

// CD-ROM letters are applied after fixed ones, and both overwrite entries in others. In the
// no-free-letter case, everyLetter's removable C, D, E and Z become fixed and its F becomes cdrom.
std::map<char, std::string> Letters(const std::string& fixed, const std::string& cdrom,
                                    std::map<char, std::string> others = {}) {
  for (char c : fixed) others[c] = "fixed";
  for (char c : cdrom) others[c] = "cdrom";
  return others;
}

class DriveLetterStep : public ::testing::Test {
 protected:
  // The step refuses to act outside setup mode. State is module-wide, so TearDown sets it back for
  // later tests.
  void SetUp() override { State().setupWizardMode = 1; }
  void TearDown() override { State().setupWizardMode = 0; }

  void Describe(const std::map<char, std::string>& letters) {
    machine.SetHardwareSection("drives", DrivesSection(letters));
  }

  // Runs the step on a reset record; the lines it logged.
  Lines Run(std::int32_t placement = 0) {
    // The record is reset each run, so fields from an earlier case cannot satisfy a later check.
    record = PlatformCheckResult{};
    EXPECT_EQ(validatePlatformDriveLetterAssignment(record, placement), 0);
    return machine.PrecheckLines();
  }

  // Removing the log file leaves the next run's PrecheckLines with only that run's lines.
  void ClearLog() const { std::remove(machine.HostPath("C:\\Sonavault\\Sonavault.log").c_str()); }

  std::string Types() const {
    std::string out;
    // Letters of any other type, such as those with no root, are left out. Each listed letter ends
    // with a space.
    for (char c = 'A'; c <= 'Z'; ++c) {
      const char16_t root[] = {static_cast<char16_t>(c), u':', u'\\', 0};
      switch (win::GetDriveTypeW(root)) {
        case win::DRIVE_FIXED: out += std::string(1, c) + "=fixed "; break;
        case win::DRIVE_CDROM: out += std::string(1, c) + "=cdrom "; break;
        case win::DRIVE_REMOTE: out += std::string(1, c) + "=remote "; break;
        case win::DRIVE_RAMDISK: out += std::string(1, c) + "=ramdisk "; break;
        case win::DRIVE_REMOVABLE: out += std::string(1, c) + "=removable "; break;
        default: break;
      }
    }
    return out;
  }

  PrecheckMachine machine;
  PlatformCheckResult record{};
};

struct LetterCase {
  const char* name;
  std::map<char, std::string> letters;
  std::int16_t ok;
  // Compared as written, including its spacing.
  const char* current;     // driveLettersCurrent afterwards
  // A null value skips the check of the machine's letters.
  const char* typesAfter;  // the machine's letters afterwards
  std::vector<std::string> lines;  // among the step's lines, in any order
  int moves;                       // "Start changing" lines
};

TEST_F(DriveLetterStep, SurveysAndCorrections) {
  // With all 26 letters taken, no spare letter is left for a swap.
  std::map<char, std::string> everyLetter;
  for (char c = 'A'; c <= 'Z'; ++c) everyLetter[c] = "removable";
  // In the swap case the CD-ROM drive first parks on the free Y:, then F: moves to Z:, then Y:
  // moves to F:, giving 3 moves.
  const LetterCase cases[] = {
      {"already right", Letters("CDEF", "Z"), 1, kRequired, "C=fixed D=fixed E=fixed F=fixed Z=cdrom ",
       {"I Current Drive Letter Assignment = C:\\ D:\\ E:\\ F:\\ Z:\\"}, 0},
      {"the 4th partition on G:", Letters("CDEG", "Z"), 1, kRequired,
       "C=fixed D=fixed E=fixed F=fixed Z=cdrom ",
       {"I Current Drive Letter Assignment = C:\\ D:\\ E:\\ G:\\ Z:\\",
        "I Start changing drive letter from G:\\ to F:\\",
        "I The 4th HD drive letter assignment was incorrect, but was automatically corrected.",
        "I Currect Drive Letter Assignment (After Change) = C:\\ D:\\ E:\\ F:\\ Z:\\"},
       1},
      {"swapped through the free Y:", Letters("CDEZ", "F"), 1, kRequired,
       "C=fixed D=fixed E=fixed F=fixed Z=cdrom ",
       {"I Start changing drive letter from Z:\\ to Y:\\", "I Start changing drive letter from F:\\ to Z:\\",
        "I Start changing drive letter from Y:\\ to F:\\",
        "I Both the 4th HD and CDROM drive letter assignments were incorrect, but were automatically "
        "corrected."},
       3},
      {"swapped, no letter free", Letters("CDEZ", "F", everyLetter), 0, "C:\\ D:\\ E:\\ F:\\Z:\\ ", nullptr,
       {"W Both CD-ROM and 4th HD drive letter assignment are incorrect and cannot be automatically "
        "corrected. No swaping place."},
       0},
      {"CD-ROM on F:, 4th partition on G:", Letters("CDEG", "F"), 1, kRequired,
       "C=fixed D=fixed E=fixed F=fixed Z=cdrom ",
       {"I Start changing drive letter from F:\\ to Z:\\", "I Start changing drive letter from G:\\ to F:\\"}, 2},
      {"only the CD-ROM drive on G:", Letters("CDEF", "G"), 1, kRequired,
       "C=fixed D=fixed E=fixed F=fixed Z=cdrom ",
       {"I CDROM drive letter assignment was incorrect, but was automatically corrected."}, 1},
      {"a network drive on F:", Letters("CDEG", "Z", {{'F', "remote"}}), 0, "C:\\ D:\\ E:\\ G:\\ Z:\\",
       "C=fixed D=fixed E=fixed F=remote G=fixed Z=cdrom ",
       {"W F: or Z: drive has been mapped as network drive and cannot be automatically corrected until "
        "you release it."},
       0},
      {"five fixed partitions", Letters("CDEFG", "Z"), 0, "C:\\ D:\\ E:\\ F:\\ ", nullptr,
       {"W More than 4 hard drive partitons are found.",
        "E The drive letter assignment is incorrect and cannot be automatically corrected."},
       0},
      {"two CD-ROM drives", Letters("CDEF", "GZ"), 0, "C:\\ D:\\ E:\\ F:\\ G:\\", nullptr,
       {"W More than 1 CDROM drives are found.",
        "E The drive letter assignment is incorrect and cannot be automatically corrected."},
       0},
      {"three fixed partitions", Letters("CDE", "Z"), 0, "C:\\ D:\\ E:\\ Z:\\", nullptr,
       {"E The system does not contain the required numbers of drives and cannot be automatically "
        "corrected."},
       0},
      {"the CD-ROM drive on E:", Letters("CDFG", "E"), 0, "C:\\ D:\\ E:\\F:\\ G:\\ ", nullptr,
       {"E At least one of C:, D: and E: drive is not a HD partition and cannot be automatically "
        "corrected."},
       0},
  };
  for (const LetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Describe replaces the drives section on each pass, so each case starts from its own letters.
    Describe(c.letters);
    Lines lines = Run();
    EXPECT_EQ(record.driveLettersOk, c.ok);
    EXPECT_EQ(record.preventUpgrade, c.ok ? 0 : 1);
    EXPECT_EQ(Text(record.driveLettersRequired), kRequired);
    EXPECT_EQ(Text(record.driveLettersCurrent), c.current);
    if (c.typesAfter) {
      EXPECT_EQ(Types(), c.typesAfter);
    }
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(lines, line)) << line;
    // The count of move lines must equal moves, and HasStart must agree: some when moves is above
    // 0, none otherwise.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("I Start changing", 0) == 0; }),
              c.moves);
    EXPECT_EQ(HasStart(lines), c.moves > 0);
    ClearLog();
  }
}

// The swap goes through Y:. The fourth partition's files arrive on F:, the CD-ROM drive's file
// arrives on Z:, and nothing is left on Y:.
TEST_F(DriveLetterStep, AMovedDriveTakesItsFilesAlong) {
  Describe(Letters("CDEZ", "F"));
  machine.WriteFile("Z:\\Data\\partition4.txt", "fourth");
  machine.WriteFile("F:\\image.ini", "[Image]\r\n");
  Run();
  ASSERT_EQ(record.driveLettersOk, 1);
  EXPECT_EQ(machine.ReadFile("F:\\Data\\partition4.txt"), "fourth");
  EXPECT_EQ(machine.ReadFile("Z:\\image.ini"), "[Image]\r\n");
  EXPECT_FALSE(machine.Exists("Y:\\Data\\partition4.txt"));

  // The letters stay moved: a second check finds nothing to correct.
  ClearLog();
  // The letters stay moved, so a second run finds nothing to move.
  EXPECT_FALSE(HasStart(Run()));
  EXPECT_EQ(record.driveLettersOk, 1);
}

TEST_F(DriveLetterStep, AFailedMoveGivesTheVolumeItsLetterBack) {
  // Z: is a RAM disk: the survey takes it as the spare letter, and the
  // CD-ROM drive cannot have it.
  Describe(Letters("CDEF", "G", {{'Z', "ramdisk"}}));
  machine.WriteFile("G:\\image.ini", "cd");
  Lines lines = Run();
  // Error 5 is the Win32 access-denied code. After it the CD-ROM drive gets G: back, and the step
  // fails and blocks the upgrade.
  EXPECT_TRUE(Has(lines, "E DefineDosDevice() failed with error = 5.")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "I Drive letter G:\\ was given back to its volume."));
  EXPECT_TRUE(Has(lines, "W Drive letter assignment failed at assigning drive letter Z: to CD-rom."));
  EXPECT_EQ(record.driveLettersOk, 0);
  EXPECT_EQ(record.preventUpgrade, 1);
  EXPECT_EQ(Types(), "C=fixed D=fixed E=fixed F=fixed G=cdrom Z=ramdisk ");
  EXPECT_EQ(machine.ReadFile("G:\\image.ini"), "cd");
}

TEST_F(DriveLetterStep, TheMoveHelperReportsEachFailingCall) {
  struct Failure {
    const char* fault;
    const char* line;
    bool restored;
  } failures[] = {
      {"GetModuleHandle:kernel32.dll", "E Can not GetModuleHandle for Kernel32.dll with error = 126.", false},
      {"GetProcAddress:DeleteVolumeMountPointW",
       "E Can not GetProcAddress - DeleteVolumeMountPoint - in Kernel32.dll with error = 127.", false},
      {"GetVolumeNameForVolumeMountPoint", "E GetVolumeNameForVolumeMountPoint() failed with error = 21.", false},
      {"DeleteVolumeMountPoint", "E DeleteVolumeMountPoint() failed with error = 21.", false},
      {"SetVolumeMountPoint", "E SetVolumeMountPoint() failed with error = 21.", true},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.fault);
    Describe(Letters("CDEG", "Z"));
    // Module lookup faults use 126 and procedure lookup faults use 127, the Win32 not-found codes.
    // Every other call fails with 21.
    const win::DWORD code = std::string(f.fault).rfind("GetModuleHandle", 0) == 0 ? 126
                            : std::string(f.fault).rfind("GetProcAddress", 0) == 0 ? 127
                                                                                     : 21;
    win::fault::SetFault(f.fault, code, 1);
    // The helper answers 0 for each injected failure. The failure shows only in its log lines and
    // in the unchanged letters.
    EXPECT_EQ(_DriveLetterAssignmentHelper(u"G:\\", u"F:\\"), 0);
    win::fault::ClearFaults();
    Lines lines = machine.PrecheckLines();
    EXPECT_TRUE(Has(lines, f.line)) << ::testing::PrintToString(lines);
    // Only a SetVolumeMountPoint failure comes after G: was taken off its volume, so only that
    // case logs that G: was given back.
    EXPECT_EQ(Has(lines, "I Drive letter G:\\ was given back to its volume."), f.restored);
    EXPECT_EQ(Types(), "C=fixed D=fixed E=fixed G=fixed Z=cdrom ");
    ClearLog();
  }
  // Outside setup mode the helper only warns and moves nothing.
  State().setupWizardMode = 0;
  EXPECT_EQ(_DriveLetterAssignmentHelper(u"G:\\", u"F:\\"), 0);
  EXPECT_EQ(machine.PrecheckLines(),
            Lines{"W _DriveLetterAssignmentHelper can only be called from SetupWizard."});
  EXPECT_EQ(Types(), "C=fixed D=fixed E=fixed G=fixed Z=cdrom ");
}

// With placement 1, C: and D: must lie on disk 0 and E: on disk 1, each on one disk. Any failure
// ends the step before the survey and leaves driveLettersCurrent empty.
TEST_F(DriveLetterStep, ThePlacementTestComesBeforeTheSurvey) {
  struct Case {
    const char* name;
    const char* c;
    const char* d;
    const char* e;
    std::int16_t ok;
    std::vector<std::string> lines;
  } cases[] = {
      {"each on its disk", "fixed@0", "fixed@0", "fixed@1", 1, {}},
      {"C: across two disks", "fixed@0,1", "fixed@0", "fixed@1", 0,
       {"E Unsupported drive \\\\.\\C: crossing multiple disks.",
        "E The drive letter assignment for C: is incorrect and cannot be automatically corrected."}},
      {"E: on disk 0", "fixed@0", "fixed@0", "fixed@0", 0,
       {"E  \\\\.\\E: drive is not on physical disk 1.",
        "E The drive letter assignment for E: is incorrect and cannot be automatically corrected."}},
      {"D: on no described disk", "fixed@0", "fixed", "fixed@1", 0,
       {"E Get VolumeDiskExtents failed with error = 1.",
        "E The drive letter assignment for D: is incorrect and cannot be automatically corrected."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // F: is fixed and Z: is the CD-ROM drive, so the survey passes whenever placement does.
    Describe({{'C', c.c}, {'D', c.d}, {'E', c.e}, {'F', "fixed"}, {'Z', "cdrom"}});
    Lines lines = Run(1);
    EXPECT_EQ(record.driveLettersOk, c.ok);
    EXPECT_EQ(record.preventUpgrade, c.ok ? 0 : 1);
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(lines, line)) << ::testing::PrintToString(lines);
    bool surveyed = std::any_of(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("I Current Drive Letter", 0) == 0; });
    EXPECT_EQ(surveyed, c.ok == 1);
    EXPECT_EQ(Text(record.driveLettersCurrent), c.ok ? kRequired : "");
    ClearLog();
  }
}

TEST_F(DriveLetterStep, OutsideSetupModeOnlyAWarning) {
  Describe(Letters("CDEG", "Z"));
  State().setupWizardMode = 0;
  // The pattern record shows that the step writes no field at all when it refuses.
  PlatformCheckResult before = PatternRecord();
  record = before;
  EXPECT_EQ(validatePlatformDriveLetterAssignment(record, 1), 0);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
  EXPECT_EQ(machine.PrecheckLines(),
            Lines{"W validatePlatformDriveLetterAssignment can only be called from SetupWizard."});
  EXPECT_EQ(Types(), "C=fixed D=fixed E=fixed G=fixed Z=cdrom ");
}

// The step as the RAID models' sequences run it.
TEST(DriveLetterSequence, RunsInSetupModeOnlyAndLeavesTheTextsAloneOtherwise) {
  // Each RAID series runs the check twice. Mode 0 skips the step's corrections and texts, while
  // mode 1 runs it in setup mode and moves G: to F:.
  for (std::int32_t series : {5318, 7392, 7395}) {
    SCOPED_TRACE(series);
    PrecheckMachine m;
    vettora_test::DescribePassingModel(m, series);
    m.SetHardwareSection("drives", DrivesSection({{'C', "fixed@0"}, {'D', "fixed@0"}, {'E', "fixed@1"},
                                                  {'G', "fixed@1"}, {'Z', "cdrom"}}));
    PlatformCheckResult record = PatternRecord();
    ASSERT_EQ(getPlatformValidationStatus(0, &record), PRECHECK_SUCCESS);
    EXPECT_EQ(record.driveLettersOk, 1);
    const PlatformCheckResult pattern = PatternRecord();
    // This compares the two adjacent text fields as one block against the pattern, so neither may
    // be written in mode 0.
    EXPECT_EQ(std::memcmp(record.driveLettersRequired, pattern.driveLettersRequired,
                          sizeof record.driveLettersRequired + sizeof record.driveLettersCurrent),
              0)
        << "mode 0 leaves the drive-letter texts as they were";
    EXPECT_EQ(win::GetDriveTypeW(u"G:\\"), win::DRIVE_FIXED);

    ASSERT_EQ(getPlatformValidationStatus(1, &record), PRECHECK_SUCCESS);
    EXPECT_EQ(record.driveLettersOk, 1);
    EXPECT_EQ(Text(record.driveLettersRequired), kRequired);
    EXPECT_EQ(Text(record.driveLettersCurrent), kRequired);
    EXPECT_EQ(win::GetDriveTypeW(u"F:\\"), win::DRIVE_FIXED) << "G: moved to F:";
    EXPECT_EQ(win::GetDriveTypeW(u"G:\\"), win::DRIVE_NO_ROOT_DIR);
    // State is module-wide, so setup mode is set back to 0 before the next series and before later
    // tests.
    State().setupWizardMode = 0;
  }
}

}  // namespace
}  // namespace vettora
