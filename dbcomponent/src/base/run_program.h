// RunProgramAndWait: the hidden process runner through which every engine
// tool and every shell delete is started. The child's exit code is not read:
// callers judge a tool by what it leaves behind.
#pragma once
#include <string>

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
int RunProgramAndWait(const std::u16string& commandLine, const char16_t* workingFolder,
                      const char16_t* program = nullptr);

}  // namespace schemora
