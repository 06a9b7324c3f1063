/*
 * Holds the wizard's visible texts as a compile-time array of id and text rows and looks them up
 * by id. Load runs a binary search over the array, so the rows must be strictly ascending by id,
 * which a static_assert enforces. LoadMulti builds one text from a run of consecutive ids, where a
 * row ending in an underscore continues into the next one. Blocks of sentences shared by several
 * rows are macros, joined to each row's own literals by adjacent string literal concatenation, so
 * editing a macro changes every row that uses it. WizardStrings returns a single table over the
 * rows, built on first use.
 */
#include "string_table.h"

#include <algorithm>

namespace readystep {

// lower_bound finds the first row whose id is at least the requested one. The id check then
// rejects gaps: for example, Load(1002) lands on row 1003 and returns nullopt. This works only on
// rows sorted by id with each id once. The text is returned as a new u16string.
std::optional<std::u16string> StringTable::Load(std::uint16_t id) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), id,
                             [](const StringRow& row, std::uint16_t key) { return row.id < key; });
  if (it == rows_.end() || it->id != id) return std::nullopt;
  return std::u16string(it->text);
}

// id is both input and output. For example, if row 10 is "ab_" and row 11 is "cd", the result is
// "abcd" and id is left at 11. Only a trailing underscore joins rows; an underscore elsewhere
// stays in the text. An empty row ends the run.
std::optional<std::u16string> StringTable::LoadMulti(std::uint16_t& id) const {
  std::optional<std::u16string> row = Load(id);
  // When the first row is missing, nullopt is returned and id is unchanged. A missing later row
  // also gives nullopt, but by then id has already been advanced.
  if (!row) return std::nullopt;
  std::u16string text;
  while (!row->empty() && row->back() == u'_') {
    row->pop_back();
    text += *row;
    // Prevents ++id from wrapping to 0 when a row with the largest id ends in an underscore.
    if (id == UINT16_MAX) return std::nullopt;
    row = Load(++id);
    if (!row) return std::nullopt;
  }
  return text + *row;
}

namespace {

// Line breaks: CR LF everywhere except the RAID rows 30002 to 30007 (LF).
#define CRLF u"\r\n"
// Each macro here expands to string literals that the compiler joins with the neighbouring
// literals in a row. Both line-break macros are undefined right after kRows.
#define LF u"\n"

// Shared beginnings of rows that differ only in their ends.
#define MINIMUM_RELEASES                                                                                           \
  u"The Sonavault software currently installed on the server does not meet the minimum requirements for "         \
  u"upgrading to Sonavault 4.0." CRLF CRLF                                                                         \
  u"In order to upgrade to Sonavault 4.0 your server must be running as a minimum one of the following releases:" \
  CRLF CRLF u". Sonavault 2.02 Service Update 3" CRLF CRLF u". Sonavault 2.5 Service Update 2" CRLF CRLF          \
  u". Sonavault 3.0 GA" CRLF CRLF u". Sonavault 4.0 GA" CRLF CRLF CRLF

// Opens rows 1142 and 1144. Each of these rows follows it with its own list of servers and then
// MIGRATION_DATA.
#define MIGRATION_NEEDED                                                                                      \
  u"The Sonavault server that you are currently running is not supported under Sonavault release 4.0. In "   \
  u"order to upgrade to Sonavault 4.0 you must perform a platform migration to a new Sonavault server." CRLF \
  CRLF u"The platform migrations that are supported for your system as part of the upgrade to Sonavault 4.0 " \
  u"are:" CRLF CRLF

// Ends without a full stop. Row 1144 adds one after it, and row 1142 does not.
#define MIGRATION_DATA                                                                                      \
  u"As part of the migration all of the data from your existing server will be backed up and restored onto " \
  u"the new server allowing you to migrate all of your users and applications to Sonavault 4.0"

// Where RAID update packages are published (the rows name it twice).
#define RAID_UPDATE_SOURCE                                                                                     \
  u"In order to update the RAID subsystem, follow the procedures outlined in the RAID update package that is " \
  u"available for download from the Orvane Support Library (http://support.orvane.example/library) and on "    \
  u"the Sonavault SU/QFX CD. "

// Used alone as row 3025 and as the tail of HARDWARE_THEN_IMAGE in rows 3013 and 3015.
#define BOOT_FROM_CD                                                                                           \
  u"Please ensure that the Sonavault Image CD 1 of 3 is in the CD-ROM drive and then reboot the server to boot " \
  u"from the CD-ROM. Note that when you reboot the server it may be necessary to change the BIOS option to "   \
  u"enable booting from CD-ROM."

// Rows 3001, 3011 and 3021 share this heading word for word.
#define PHASE_ONE_COMPLETE u"Phase 1 of the Upgrade to Sonavault 4.0 is complete"

// Rows 3013 and 3015 are both exactly this macro, so a change here changes both rows.
#define HARDWARE_THEN_IMAGE \
  u"Once the hardware has been updated you have to install the Sonavault 4.0 image onto the server." CRLF CRLF BOOT_FROM_CD

// A new row must go in id order. An out-of-order or repeated id stops the build at the
// static_assert below. MINIMUM_RELEASES opens rows 1112 and 1122, and RAID_UPDATE_SOURCE opens
// rows 30002 and 30006. Editing a shared macro changes each row that uses it.
constexpr StringRow kRows[] = {
    {101, u"Cancel"},
    {102, u"< &Back"},
    {103, u"&Next >"},
    {104, u"&Finish"},
    {1000, u"Welcome"},
    {1001, u"Sonavault Upgrade Wizard"},
    {1003,
     u"The Upgrade Wizard determines if your current system  (both hardware and software) meets requirements for "
     u"upgrade to the new Sonavault release." CRLF
     u"The Wizard will walk you through running a set of check tools in sequence. It checks your system, suggests "
     u"what needs to be changed or upgraded, if any." CRLF CRLF
     u"The Wizard may block you from proceeding further if it detects a hardware, or a software feature that does "
     u"not meet the upgrade requirements. You then need to replace or upgrade the hardware or software, and run the "
     u"Wizard again." CRLF CRLF
     u"To ensure that your system meets all upgrade requirements, it is mandatory that the Wizard needs to be "
     u"stepped through from beginning to the end." CRLF CRLF
     u" Please click the Next button to continue."},
    {1050, u"Checking Computer Name"},
    {1051, u"Synchronizing Computer Name"},
    {1052,
     u"The wizard has detected that the Sonavault database service name is not synchronized with the current "
     u"computer name. The Sonavault server will not funcion correctly and can not be upgraded unless the database "
     u"service name and the current computer name are in sync. " CRLF CRLF
     u" In order to resynchronize the Sonavault database service name with the current computer name, the wizard "
     u"needs to reboot the server, which will take the Sonavault server out of service. The wizard cannot procedd "
     u"until the names are synchronized. " CRLF CRLF
     u"Click Next to synchronize the Sonavault database service name with the computer name and reboot the "
     u"server."},
    {1060, u"Checking Free Disk Space"},
    {1061,
     u"The disk drive D: does not have sufficient space for the wizard to continue." CRLF CRLF
     u"You need to take actions to free up disk space on D: drive by removing unnecessary files. Click the  "
     u"hyperlink below to see the instructions of how to safely remove unnecessary files." CRLF
     u"After some files have been removed, click the Next button to check if the drive has sufficient free space. "
     u"Repeat the action many times as you can, until the wizard detects sufficient free disk space. In that case, "
     u"the wizard will automatically switch to the next appropriate screen, for you to continue."},
    {1065, u"Checking Available Memory"},
    {1066,
     u"In order to increase the amount of memory available to the wizard, you can close any unnecessary programs "
     u"(through the Task Manager) or increase the amount of virtual memory on the server (by increasing the page "
     u"file size)." CRLF CRLF
     u"After making any changes, click the Next button to check if there is enough memory available. Repeat the "
     u"action as many times as required, until the wizard detects sufficient free memory, at which point the "
     u"wizard will proceed to the next page."},
    {1100, u"Platform Validity Check"},
    {1101, u"Performing Platform Validity Check"},
    {1103,
     u"The following table contains information about your platform. It determines if the platform meets "
     u"hardware and software requirements for upgrade to the latest release of Sonavault."},
    {1110, u"Platform Validation - Unsupported Software Version"},
    {1111, u"Unsupported Software Version (Software Version < 2.02)"},
    {1112,
     MINIMUM_RELEASES
     u"Your server is running a release earlier than Sonavault 2.02. It needs to be upgraded to Sonavault 2.02 "
     u"before it can be upgraded to Sonavault 4.0." CRLF CRLF
     u"Please update the software on your server and then run this wizard again."},
    {1120, u"Platform Validation - Wrong SU Version"},
    {1121, u"Wrong SU (SU < Minimum SU)"},
    {1122,
     MINIMUM_RELEASES
     u"Your server is running a supported release, but you need to install the latest service update (SU) before "
     u"the server can be upgraded to Sonavault 4.0." CRLF CRLF
     u"Please update your software on your server and then run the wizard again."},
    {1130, u"Platform Validation - Unsupported Hardware Configuration"},
    {1131, u"Unsupported Hardware Configuration"},
    {1132,
     u"The wizard has detected that your server is currently running in an unsupported hardware configuration. "
     u"Your server must be running in a standard hardware configuration in order to be upgraded to Sonavault 4.0."
     CRLF CRLF u"Please check the hardware configuration and then run the wizard again."},
    {1140, u"Platform Validation - Unsupported Platform"},
    {1141, u"Unsupported Platform (2617k)"},
    {1142,
     MIGRATION_NEEDED
     u"    .  2618k QRA server" CRLF CRLF u"    .  5318m WLX server" CRLF CRLF u"    .  7392qd WLX server." CRLF CRLF
     MIGRATION_DATA},
    {1143, u"Unsupported Platform (7391QD)"},
    {1144,
     MIGRATION_NEEDED
     u"    .  5318m WLX server" CRLF CRLF u"    .  7392qd WLX server" CRLF CRLF u"    .  7395x WLX server" CRLF CRLF CRLF
     MIGRATION_DATA u"."},
    {1150, u"Data Validation - Ready to Validate Data"},
    {1151, u"Prepare for Data Validation"},
    {1152,
     u"The next step is to ensure that the data stored on your Sonavault server is ready to migrate to Sonavault "
     u"4.0."},
    {1153, u"Unsupported Platform (5317M)"},
    {1154,
     u"This step can be run while the Sonavault server is processing calls but the process is CPU and disk "
     u"intensive, so it should be run when the call processing load is low."},
    {1155, u"Click Next to start the data validation"},
    {1300, u"Platform Type"},
    {1301, u"Validate Platform Type"},
    {1302,
     u"Please insert the first image CD into the CD-ROM drive, and then enter the drive letter in the text box "
     u"below." CRLF u"The wizard will ensure that the inserted CD is valid for the current Sonavault platform."},
    {1310, u"Platform Type Validation - Wrong Sonavault Image CD "},
    {1311, u"Wrong Sonavault Image CD Detected"},
    {1312,
     u"Possible reasons for the failure are:" CRLF CRLF u"   - Unable to read CD" CRLF CRLF
     u"   - The CD is not the first CD of the image CD set." CRLF CRLF u" Click  the Back button to retry"},
    {1400, u"Data Validation Complete"},
    {1401, u"Data Validation Successful"},
    {1402,
     u"The data on your Sonavault server is ready to upgrade to Sonavault 4.0" CRLF CRLF
     u"If you were only checking the server in advance of an upgrade you can exit from the wizard now."},
    {1500, u"Data Validity Check"},
    {1501, u"Performing Data Validity Check"},
    {1502,
     u"The data validity check will ensure that the current database is consistent to the database on the latest "
     u"release of Sonavault. In case of inconsistency, you have a chance to investigate and correct it, then click "
     u"the Retry button to rerun the tool." CRLF u"When the check completes successfully, click Next to continue."},
    {1600, u"Full System Backup"},
    {1601, u"Select Backup Medium"},
    {1602, u"List Backup Devices"},
    {1603, u"Perform System Backup"},
    {1611, u"Select the backup medium: backup to a tape or backup to a shared remote disk."},
    {1612,
     u"Click the button \"List Device\"." CRLF u"A list of backup devices is displayed in the box below." CRLF
     u"You need to select one of backup devices to be backed up, then click Next to continue."},
    {1613,
     u"Please click the \"Start Backup\" button to initiate a full system backup." CRLF
     u"The operation takes about 20 minutes to few hours to complete, depending on the platform type." CRLF
     u"When the backup completes, click Next to continue."},
    {3000, u"Finished - Platform Migration"},
    {3001, PHASE_ONE_COMPLETE},
    {3002,
     u"Based on the information gathered by the wizard you are performing a platform migration and you are now "
     u"ready to move your existing Sonavault data to your new server. All of your current Sonavault data and "
     u"configuration is contained in the backup that was created while running this wizard." CRLF CRLF
     u"You now need to power on the new server that has Sonavault 4.0  installed on it (if you have not already "
     u"done so) and let it complete its initial power on configuration. When the system is ready it will "
     u"automatically log on and the Sonavault Setup Wizard will be started." CRLF CRLF
     u"Follow the prompts of the Setup Wizard on the new server to guide you through the process of installing "
     u"QFXs, restoring your Sonavault data and finally configuring the new server."},
    {3010, u"Finished"},
    {3011, PHASE_ONE_COMPLETE},
    {3012,
     u"Based on the information gathered by the wizard you are upgrading from Sonavault 2.0 to Sonavault 4.0 on "
     u"the same server platform." CRLF CRLF
     u"The next step is to update the hardware on your server. Depending on the platform that you are running the "
     u"individual step may be different."},
    {3013, HARDWARE_THEN_IMAGE},
    {3014,
     u"Based on the information gathered by the wizard you are upgrading from the Sonavault 2.5 to Sonavault 4.0 "
     u"on the same server platform." CRLF u"The next step is to update the hardware on your server."},
    {3015, HARDWARE_THEN_IMAGE},
    {3020, u"Finshed"},
    {3021, PHASE_ONE_COMPLETE},
    {3022,
     u"Based on the information gathered by the wizard you are upgrading from Sonavault 3.0 or 4.0 to Sonavault "
     u"4.0 on the same server platform."},
    {3023,
     u"If your platform is a 5318m or a 7392qd you have the option of breaking RAID sync in order to provide a "
     u"quick fallback path."},
    {3025, BOOT_FROM_CD},
    {30002, RAID_UPDATE_SOURCE LF u" "},
    {30004,
     u"The wizard has detected that the RAID subsystem on the Sonavault server does not meet the minimum "
     u"requirements in order to run Sonavault 4.0. You must update the RAID subsystem so that it meets the minimum "
     u"requirements before you can complete the upgrade to Sonavault 4.0. The components that do not meet the "
     u"minimum requirements are:" LF},
    {30005, u"Unsupported RAID Subsystem Configuration"},
    {30006,
     RAID_UPDATE_SOURCE LF LF
     u"You can click on Next to continue and run the wizard to validate your data but you will not be able to "
     u"generate the required backup of the server and complete the wizard until the RAID subsystem has been "
     u"updated to meet the minimum requirements. " LF},
    {30007, u"You must update the RAID subsystem before you can continue running the wizard." LF},
};

#undef CRLF
#undef LF

// Compares each row with the one before it using >=, so a repeated id fails just as a descending
// one does. For example, ids 1000, 1001, 1001 fail at the third row. An array of zero or one row
// passes.
constexpr bool SortedById() {
  for (std::size_t i = 1; i < std::size(kRows); ++i)
    if (kRows[i - 1].id >= kRows[i].id) return false;
  return true;
}
// Checked at compile time, so a misplaced row breaks the build instead of making Load quietly miss
// it.
static_assert(SortedById(), "rows must be sorted by id, each id once");

}  // namespace

// A span over kRows itself. The array has static storage, so the span stays valid for the whole
// program.
std::span<const StringRow> WizardStringRows() { return kRows; }

// The function-local static is built on the first call. The language runs its initialisation once,
// even when first calls overlap, and every later call returns the same table.
const StringTable& WizardStrings() {
  static const StringTable table(kRows);
  return table;
}

}  // namespace readystep
