// RunProgramAndWait: the hidden process runner through which every engine
// tool and every shell delete is started. Callers judge a tool by what it
// leaves behind; one that must tell "could not run" from a verdict reads its
// exit code too.
#pragma once
#include <string>

#include "win/types.h"

namespace schemora {

// Starts `commandLine` hidden (no inherited handles, the caller's
// environment) in `workingFolder` (null: the caller's current folder) and
// waits for it in rounds of 1000 ms, with no overall time-out. Answers 1
// when it was started and has ended, 0 when it could not be started
// (nothing is logged here).
//
// `program`, when given, is the program's full path: the line's first word
// is then not looked up, so no program of the same name in another folder
// can run in its place. Null: the first word of the line is the program.
// `exitCode`, when given, receives the child's exit code once it has ended.
int RunProgramAndWait(const std::u16string& commandLine, const char16_t* workingFolder,
                      const char16_t* program = nullptr, win::DWORD* exitCode = nullptr);

}  // namespace schemora
