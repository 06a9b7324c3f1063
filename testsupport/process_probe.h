// What a test may ask of the host's processes, by their pid, to check that
// processes of its own making have ended: never to signal one. A process
// counts as ended once it is gone or a zombie (only its parent's wait is
// left).
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace svtest {

// Processes (this one aside) whose command line holds `text` in an argument.
std::vector<pid_t> ProcessesNaming(const std::string& text);
// The children of `parent` that run the program of this file name.
std::vector<pid_t> ChildrenRunning(pid_t parent, const std::string& program);
// The parent of a running process (0 when it has ended).
pid_t ParentOf(pid_t pid);
bool Ended(pid_t pid);
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit);

}  // namespace svtest
