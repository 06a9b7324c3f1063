// A product-database schema script (machines/schemas/<release>.sql), in the
// form of the install's SQL scripts: statements in the dialect the system
// sends, each ended by a line that holds only "go" (any letter case).
// Comments ("/* */", "--") and quoted text are passed on as written; a "go"
// inside them ends nothing.
#pragma once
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

}  // namespace svtool
