/*
 * Compares what the host probes report with one model's ModelRequirements and fills that model's
 * items of PlatformCheckResult. Each check calls its probe first. If the probe fails, the check
 * logs it and returns a probe code. Otherwise it records the current and required values, logs
 * them and sets the ok flags. A blocking item that fails sets preventUpgrade. preventUpgrade is
 * only ever set here, never cleared, so verdicts from earlier steps of a sequence accumulate. The
 * speed and drive checks may rewrite a current value to the requirement when it lies within
 * tolerance.
 */
#include "hardware_checks.h"

#include <string>
#include <string_view>

#include "host_probes.h"
#include "module_state.h"
#include "precheck_log.h"
#include "record_text.h"
#include "vettora/codes.h"
#include "win/registry.h"

namespace vettora {

namespace {

// Speeds and sizes a little below the requirement are accepted and shown as
// the requirement: above the requirement ok as is; above the tolerance ok
// and replaced; otherwise not ok.
std::int16_t AcceptWithTolerance(std::uint32_t& current, std::uint32_t required,
                                 std::uint32_t tolerance, bool strictlyAboveRequired) {
  // Worked with the 7392qd: required 866 and tolerance 809. At 850 MHz the speed is not above 866,
  // but 850 exceeds 809, so it is rewritten to 866 and accepted. At 800 MHz it is refused and left
  // as read.
  bool above = strictlyAboveRequired ? current > required : current >= required;
  if (above) return 1;
  if (current > tolerance) {
    current = required;
    return 1;
  }
  return 0;
}

std::uint32_t CountedProcessors(std::uint32_t counted, CpuCountRule rule) {
  switch (rule) {
    case CpuCountRule::kAsCounted:
      return counted;
    case CpuCountRule::kHalvedUnlessOldRelease:
      // Integer halving drops an odd remainder: 3 counted processors become 1.
      return State().oldReleaseLine != 0 ? counted : counted / 2;
    case CpuCountRule::kAlwaysHalved:
      return counted / 2;
  }
  // Reached only for a value outside the three enumerators; the count is kept as read.
  return counted;
}

// The BIOS value as one line of UTF-16 text: the strings of a multi-string
// are joined by blanks; the text ends at its first remaining NUL.
std::u16string BiosText(const BiosInfo& bios) {
  // Units are built from little-endian byte pairs. An odd trailing byte is dropped, so a length of
  // 7 gives 3 units.
  std::u16string units(bios.length / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(bios.data[2 * i] | (bios.data[2 * i + 1] << 8));
  if (bios.type == win::REG_MULTI_SZ) {
    // Only a NUL followed by text becomes a blank. The bytes of "A\0B\0\0" give "A B", and the
    // closing NULs stay to end the text.
    for (std::size_t i = 0; i + 1 < units.size(); ++i)
      if (units[i] == u'\0' && units[i + 1] != u'\0') units[i] = u' ';
  }
  std::size_t end = units.find(u'\0');
  if (end != std::u16string::npos) units.resize(end);
  return units;
}

// Called once per check, either before or after the size comparison. After it, sizes within
// tolerance show the required size.
void LogDrives(const PlatformCheckResult& record, PlatformDriveCheck* const* drives,
               std::uint32_t count) {
  Log(kLogInfo, u"Current Number of Hard drives = %d", static_cast<int>(record.driveCountCurrent));
  Log(kLogInfo, u"Minimum Number of Hard drives = %d", static_cast<int>(record.driveCountRequired));
  for (std::uint32_t k = 0; k < count; ++k) {
    Log(kLogInfo, u"Current Size of Drive %d = %d", static_cast<int>(k),
        static_cast<int>(drives[k]->sizeCurrentMB));
    Log(kLogInfo, u"Minimum Size of Drive %d = %d", static_cast<int>(k),
        static_cast<int>(drives[k]->sizeRequiredMB));
  }
}

}  // namespace

std::int32_t checkMemory(PlatformCheckResult& record, const ModelRequirements& model) {
  std::uint32_t total = 0;
  std::uint32_t available = 0;
  // A failed probe returns before the record is touched.
  if (std::int32_t rc = GetMemoryInfo(&total, &available); rc != 0) {
    Log(kLogError, u"GetMemoryInfo() failed. rc = %d", rc);
    return PRECHECK_MEMORY_INFO_UNREADABLE;
  }
  record.ramCurrent = total;
  record.availMemCurrent = available;
  record.ramRequired = model.ramBytes;
  record.availMemRequired = model.availMemBytes;
  // Byte counts are unsigned, as getDatabaseSize logs its size: from 2 GiB
  // on a signed print would go negative.
  Log(kLogInfo, u"Current Memory RAM Size = %u", static_cast<unsigned>(record.ramCurrent));
  Log(kLogInfo, u"Current Memory available = %u", static_cast<unsigned>(record.availMemCurrent));
  Log(kLogInfo, u"Minimum Memory RAM Size = %u", static_cast<unsigned>(record.ramRequired));
  Log(kLogInfo, u"Minimum Memory available = %u", static_cast<unsigned>(record.availMemRequired));
  // These flags are only set to 1 here, so the record must arrive with them cleared.
  if (record.ramCurrent >= record.ramRequired) record.ramOk = 1;
  if (record.availMemCurrent >= record.availMemRequired) record.availMemOk = 1;
  if (record.ramOk == 0) record.preventUpgrade = 1;  // available memory never blocks
  return PRECHECK_SUCCESS;
}

std::int32_t checkProcessors(PlatformCheckResult& record, const ModelRequirements& model) {
  CpuInfo cpu{};
  if (std::int32_t rc = GetCPUInfo(&cpu); rc != PRECHECK_SUCCESS) {
    Log(kLogError, u"GetCPUInfo() failed. rc = %d", rc);
    return PRECHECK_CPU_INFO_UNREADABLE;
  }
  record.cpuCountCurrent = CountedProcessors(cpu.count, model.cpuCountRule);
  // Only processor 0's speed is compared.
  record.cpuMhzCurrent = cpu.speedMhz[0];
  record.cpuCountRequired = model.cpuCount;
  record.cpuMhzRequired = model.cpuMhz;
  Log(kLogInfo, u"Current Num of CPUs = %d", static_cast<int>(record.cpuCountCurrent));
  Log(kLogInfo, u"Current CPU Speed = %d", static_cast<int>(record.cpuMhzCurrent));
  Log(kLogInfo, u"Minimum Num of CPU = %d", static_cast<int>(record.cpuCountRequired));
  Log(kLogInfo, u"Minimum CPU Speed = %d", static_cast<int>(record.cpuMhzRequired));
  if (record.cpuCountCurrent >= record.cpuCountRequired) record.cpuCountOk = 1;
  // A speed within tolerance is stored as the requirement. On the 5318M, 1980 MHz is recorded and
  // logged nowhere as 1980; the record shows 2000.
  if (AcceptWithTolerance(record.cpuMhzCurrent, record.cpuMhzRequired, model.cpuMhzTolerance,
                          /*strictlyAboveRequired=*/true))
    record.cpuMhzOk = 1;
  if (record.cpuCountOk == 0 || record.cpuMhzOk == 0) record.preventUpgrade = 1;
  // Set only when the probe succeeded, so its absence tells that no processor values were read.
  record.cpuChecked = 1;
  return PRECHECK_SUCCESS;
}

std::int32_t checkSystemBios(PlatformCheckResult& record, const ModelRequirements& model) {
  // Written before the probe, so the required text is shown even when the probe fails.
  SetRecordText(record.biosRequired, model.biosRequired);
  BiosInfo bios{};
  if (std::int32_t rc = GetSystemBIOSInfo(&bios); rc != PRECHECK_SUCCESS) {
    Log(kLogError, u"GetSystemBIOSInfo() failed. rc = %d", rc);
    return PRECHECK_BIOS_INFO_UNREADABLE;
  }
  std::u16string text = BiosText(bios);
  Log(kLogInfo, u"System BIOS Version = %s", text.c_str());

  std::size_t hit = text.find(model.biosSearch);
  if (hit != std::u16string::npos) {
    // The text is taken from the search hit for biosChars characters. For the 7392qd, "BIOS
    // Version 07.00 A" yields "Version 13 chars" of "Version 07.00".
    std::u16string current = text.substr(hit, model.biosChars);
    SetRecordText(record.biosCurrent, current);
    std::u16string_view required = model.biosRequired;
    Log(kLogInfo, u"Current BIOS Version for comparision= %s", current.c_str());
    Log(kLogInfo, u"Minimum BIOS Version for comparision= %s", model.biosRequired);
    // The comparison is by character codes, not by number: "Version 10.00" sorts after "Version
    // 07.00" because '1' follows '0'.
    bool ok = model.biosRule == BiosRule::kEqual ? current == required : current >= required;
    if (ok) record.biosOk = 1;
  } else {
    // Without a hit, the first 64 characters of the whole text are shown and the item is cleared.
    SetRecordText(record.biosCurrent, std::u16string_view(text).substr(0, 64));
    record.biosOk = 0;
  }
  if (model.biosRule == BiosRule::kShownOnly) {
    record.biosOk = 1;
  } else if (State().setupWizardMode != 0 && record.biosOk == 0) {
    record.preventUpgrade = 1;
  }
  return PRECHECK_SUCCESS;
}

std::int32_t checkHardDrives(PlatformCheckResult& record, const ModelRequirements& model) {
  // These tables hold three entries, so model.drives must not exceed 3.
  static constexpr const char16_t* kDigits[] = {u"0", u"1", u"2"};
  static constexpr const char16_t* kFailures[] = {
      u"GetPhysicalDiskSize() failed for Drive 0. rc = %d",
      u"GetPhysicalDiskSize() failed for Drive 1. rc = %d",
      u"GetPhysicalDiskSize() failed for Drive 2. rc = %d",
  };
  PlatformDriveCheck* drives[] = {&record.drive1, &record.drive2, &record.drive3};
  const std::uint32_t count = model.drives;

  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t size = 0;
    int rc = GetPhysicalDiskSize(kDigits[k], &size);
    // GetPhysicalDiskSize answers 0 on failure. Drives read before the failure keep their recorded
    // sizes.
    if (rc == 0) {
      Log(kLogError, kFailures[k], rc);
      return PRECHECK_DISK_SIZE_UNREADABLE;
    }
    drives[k]->sizeCurrentMB = size;
  }
  record.driveCountCurrent = count;
  record.driveCountRequired = model.drives;
  if (record.driveCountCurrent >= record.driveCountRequired) record.driveCountOk = 1;
  for (std::uint32_t k = 0; k < count; ++k) drives[k]->sizeRequiredMB = model.driveSizeMB;

  if (model.logDrivesBeforeComparison) LogDrives(record, drives, count);
  for (std::uint32_t k = 0; k < count; ++k) {
    PlatformDriveCheck& drive = *drives[k];
    std::uint32_t current = drive.sizeCurrentMB;
    if (model.hasDriveSizeTolerance) {
      // For the 7392qd, a 17000 MB drive is below 18000 but exceeds 15999, so it is recorded as
      // 18000 and accepted.
      drive.ok = AcceptWithTolerance(current, drive.sizeRequiredMB, model.driveSizeTolerance,
                                     /*strictlyAboveRequired=*/false);
    } else {
      drive.ok = current >= drive.sizeRequiredMB ? 1 : 0;
    }
    // Writes back the size, which may have been replaced by the requirement.
    drive.sizeCurrentMB = current;
  }
  if (!model.logDrivesBeforeComparison) LogDrives(record, drives, count);

  bool failed = record.driveCountOk == 0;
  for (std::uint32_t k = 0; k < count; ++k) failed = failed || drives[k]->ok == 0;
  if (failed) record.preventUpgrade = 1;
  // Single-drive models mark the unused drive items ok so they never read as failures.
  if (count == 1) {
    record.drive2.ok = 1;
    record.drive3.ok = 1;
  }
  return PRECHECK_SUCCESS;
}

}  // namespace vettora
