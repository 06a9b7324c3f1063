// The SQL Anywhere statement forms that PostgreSQL lacks, rewritten into
// statements the engine runs. One table of forms (statement_rewrite.cpp):
// each form recognises a statement by its leading words and writes its
// PostgreSQL text; names in brackets or double quotes and binary literals
// (0x0AFF, '\x0A\xFF') are recognised wherever they stand. Text inside strings, dollar-quoted
// bodies and comments is never changed; a statement that no form
// recognises passes unchanged.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "load_table.h"

namespace sqlany {

struct RewrittenStatement {
  std::string text;                // PostgreSQL text (several statements may be joined by "; ")
  std::vector<std::string> forms;  // the forms that applied, in order
  // What the driver does after the statement ran.
  bool checkpoint = false;         // the database file grows to the database's size
  long long dbspacePages = 0;      // ALTER DBSPACE SYSTEM ADD: pages to add to the file
  long long dbspaceBytes = 0;      //   ... or bytes (KB/MB/GB units)
  std::optional<TableLoad> load;   // LOAD TABLE, alone in its text: the driver runs it
};

RewrittenStatement RewriteStatement(std::string_view sql);

// The names of the statement forms of the table, for documentation and tests.
std::vector<std::string> StatementFormNames();

}  // namespace sqlany
