// A product-database schema script (machines/schemas/<release>.sql), in the
// form of the install's SQL scripts: statements in the dialect the system
// sends, each ended by a line that holds only "go" (any letter case).
// Comments ("/* */", "--") and quoted text are passed on as written; a "go"
// inside them ends nothing.
//
// One statement is the tool's own: "SETUSER <login>" runs the statements
// that follow as that login, and "SETUSER" alone returns to the script's
// owner (the form in which a DBA of the engine impersonates a user).
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace svtool {

struct ScriptStatement {
  int line = 0;      // 1-based line of the statement's first word
  std::string text;  // the statement's lines, without the "go" line
};

// Splits `script` into its statements; blocks that hold only comments are
// skipped. False with a message naming the line when text is left after the
// last "go" line or a comment or quoted text is never closed.
bool SplitSchemaScript(const std::string& script, std::vector<ScriptStatement>* statements,
                       std::string* error);

// For a SETUSER statement, the login it names ("" for the script's owner);
// std::nullopt for any other statement.
std::optional<std::string> SetUserOf(const ScriptStatement& statement);

}  // namespace svtool
