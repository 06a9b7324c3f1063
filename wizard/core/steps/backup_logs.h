// The logs of a system backup, named after the backup: the backup server
// writes the detailed log N.log and the summary log custN.log into the
// backup log folder. The name N comes from the server, so it is used in a
// path or a command line only when it is a plain file name; any other name
// is refused, its logs are neither read nor offered, and the refusal is said.
#pragma once
#include <string>
#include <string_view>

#include "wizard_state.h"

namespace readystep {

class Wizard;

inline constexpr char16_t kBackupLogFolder[] = u"D:\\Orvane\\Data\\Backup\\BackupLogs\\";

// A file name of one component that names the same file wherever it is put:
// not empty, no folder or drive, no character Windows refuses in a name, no
// blank or point at its end, not "." or "..", and not a device (CON, NUL, COM1, ...).
bool IsPlainFileName(std::u16string_view name);

// SetBackupLogNames: the backup name and its two log names, from the name the
// server gives the running operation. A refused name is logged once; the log
// names then stay empty.
void SetBackupLogNames(Wizard& wizard, std::u16string_view operationName);
// Whether the server's name for the backup was refused.
bool BackupNameRefused(const WizardState& state);
// What the step says of a refused name.
inline constexpr char16_t kBackupNameRefusedText[] =
    u"The backup name given by the backup server is not a plain file name, so its logs are not used.";

// PublishBackupLogs: logs where the logs are and offers the two log buttons,
// as far as a usable backup name is known.
void PublishBackupLogs(Wizard& wizard);

// BackupSucceededInLog: whether the detailed log says the database went in.
bool BackupSucceededInLog(Wizard& wizard);

// Notepad on one of the backup's logs (a log name of the state).
void ViewBackupLog(Wizard& wizard, const std::u16string& logName);

}  // namespace readystep
