// The simulated server: one directory, named by SV_MACHINE, that holds the
// registry, the drives, the hardware description and the run state.
//
//   $SV_MACHINE/machine.ini        marks the directory as a machine
//   $SV_MACHINE/registry.db        the registry (SQLite)
//   $SV_MACHINE/drives/<L>/...     drive L:
//   $SV_MACHINE/unc/<host>/<share> \\host\share
//   $SV_MACHINE/hardware.json      memory, CPUs, disks, volumes, boards
//   $SV_MACHINE/secrets.ini        built-in passwords (mode 0600)
//   $SV_MACHINE/run/               run state of services and processes
//   $SV_MACHINE/run/mutexes/       the named mutexes (sync.h)
//   $SV_MACHINE/actions.log        actions that never reach the host
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace win {

// Thrown when SV_MACHINE is unset or does not name a machine; the message says
// which variable, which path and what is missing.
class MachineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The machine root of this process (SV_MACHINE, read once and cached; tests
// switch machines with SetMachineRootForTest). Throws MachineError.
const std::string& MachineRoot();
// Checks the machine without throwing: empty when fine, else the message.
std::string CheckMachine(const std::string& root);
// For tests: points this process at another machine ("" forgets the cache
// and reads SV_MACHINE again). Resets cached state of the stand-ins.
void SetMachineRootForTest(const std::string& root);

// A file of the machine itself (not a Windows path): MachinePath("registry.db").
std::string MachinePath(const std::string& relative);

// Maps a Windows path (drive or UNC, either slash) to a host path inside the
// machine. Each existing component is matched without regard to case; a
// component that does not exist yet keeps its spelling. Relative paths are
// taken against the current directory of the process (CurrentDirectory()).
// Fails with ERROR_ACCESS_DENIED when the path would leave the machine (".."
// above a root, or a symbolic link), ERROR_BAD_PATHNAME / ERROR_INVALID_NAME
// when it is not a Windows path.
DWORD MapPath(const std::u16string& windowsPath, std::string& hostPath);
DWORD MapPathA(const std::string& windowsPath, std::string& hostPath);
// Maps names under a folder of the machine itself ("kord", "run/x"), exact
// host names, with MapPath's link refusal: a symbolic link anywhere on the
// way is refused with ERROR_ACCESS_DENIED. A component that is empty, "." or
// "..", or holds a slash, is ERROR_BAD_PATHNAME.
DWORD MapMachineComponents(const std::string& machineFolder,
                           const std::vector<std::u16string>& components, std::string& hostPath);

// The Windows current directory of this process (default "C:\").
std::u16string CurrentDirectory();
void SetCurrentDirectoryW(const std::u16string& path);

// Appends one line to the machine's action log (reboot, Notepad, browser...).
void RecordAction(const std::string& line);
// Appends one line to run/<file>, the record a stand-in keeps of the calls
// made to it; false when it cannot be written.
bool RecordCall(const std::string& file, const std::string& line);
// Text for one line of a machine file (such a record, the secrets store):
// line breaks and backslashes escaped.
std::string EscapeRecordText(std::string_view text);

// Writes a host file whole or not at all: a temporary file beside it, then
// a rename over it. False when it cannot be written.
bool WriteFileWhole(const std::string& hostPath, const std::string& bytes);

// Stand-ins that cache state of a machine (a connection, a loaded file)
// register a reset here; SetMachineRootForTest runs every reset.
void OnMachineReset(void (*reset)());

// Making machines (the svmachine tool and the tests share this).
// Lays out an empty machine in `dir` (created when missing): machine.ini,
// drives C and D, unc/ and run/, and the machine's own programs
// (C:\WINNT\system32\cmd.exe and ipconfig.exe, the command interpreter and
// IP configuration stand-ins). Answers
// "" or the reason it failed.
std::string InitMachine(const std::string& dir, const std::string& fixtureName = "");
// Makes a machine in `dir` (which must not exist or be empty) from a fixture
// folder of machines/: lays it out, copies drives/ and hardware.json, and
// imports every registry/*.reg in name order. Points this process at the new
// machine. Answers "" or the reason it failed (file and line of a bad .reg).
std::string CreateMachine(const std::string& dir, const std::string& fixtureDir);

}  // namespace win
