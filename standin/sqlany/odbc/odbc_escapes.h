// psqlODBC reads a statement's ODBC escapes ({fn ...}, {d '...'}, {call
// ...}, {oj ...}, ...) itself, and some it cannot read without crashing the
// process: a function of more than 16 arguments overruns its table of
// them, a date, time, time stamp or escape character's body of 127 bytes
// or more its buffer, and escapes nested deep enough its stack. The driver
// refuses those, as the engine refuses a statement it cannot read: with a
// syntax error. What psqlODBC reads safely it is left to read.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace sqlany {

// Escapes nested deeper than this are refused.
constexpr std::size_t kMaxEscapeDepth = 32;

// The text near which the first such escape of the statement (as psqlODBC
// is given it) stands, or none when it has none.
std::optional<std::string> UnreadableEscape(std::string_view sql);

}  // namespace sqlany
