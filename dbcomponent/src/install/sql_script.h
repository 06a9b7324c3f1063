// The install's SQL scripts: 8-bit text read line by line, one statement
// between two "go" lines (a line whose first two characters after leading
// white space are "go" in any case, "GOTO" included). Comments run from "/*"
// to "*/" and may span lines and statements; a comment still open at a "go"
// line carries the statement on to a later one. Text after the last "go"
// line never runs. Each statement goes through ExecuteIfAbsent, so a script
// runs again over a database that holds part of it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace schemora {

// The lines read from the script being run (the last script's, after it):
// after a failure, the number of the "go" line that ended the failing
// statement. Process-wide.
std::uint32_t& ScriptLineCounter();

// The next line of a script without its line end; nullopt at its end.
using ScriptLineReader = std::function<std::optional<std::u16string>()>;
// Runs one statement: 0 to go on, else the answer of the script.
using ScriptStatementRunner = std::function<int(const std::u16string&)>;

// The script's statements in order, each handed to `run`: 0, or the first
// nonzero answer of `run`. Counts the lines in ScriptLineCounter.
int SplitSqlScript(const ScriptLineReader& next, const ScriptStatementRunner& run);

// RunSqlScript: the script of an open file, each statement through
// ExecuteIfAbsent with `execute` (0: nothing runs, CREATE TABLE names are
// only listed): 0 or ExecuteIfAbsent's first nonzero answer. Lines are
// decoded from the ANSI code page.
int RunSqlScript(std::FILE* file, std::uint8_t execute);

// A line of an open 8-bit text file without its line end (CR LF or LF);
// nullopt at its end.
std::optional<std::u16string> ReadScriptLine(std::FILE* file);

}  // namespace schemora
