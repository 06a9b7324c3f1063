// The SQL Anywhere statement forms that PostgreSQL lacks, rewritten into
// statements the engine runs. One table of forms (statement_rewrite.cpp):
// each form recognises a statement by its leading words and writes its
// PostgreSQL text; names in brackets or double quotes and binary literals
// (0x0AFF, '\x0A\xFF') are recognised wherever they stand. Text inside strings, dollar-quoted
// bodies and comments is never changed; a statement that no form
// recognises passes unchanged.
//
// Besides the forms, each statement goes through the table of checks that
// the driver makes before it runs, whatever form rewrote it: a positional
// INSERT (no column list) is noted with its table and the number of values
// of each row, since the engine refuses one whose count differs from the
// table's columns where PostgreSQL would fill the missing ones silently;
// a statement of transaction control is noted as such.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "load_table.h"

namespace sqlany {

// "INSERT [INTO] t VALUES (...)[, (...)]": the table as PostgreSQL text and
// the number of values of each row.
struct PositionalInsert {
  std::string table;
  std::vector<std::size_t> valueCounts;
};

struct RewrittenStatement {
  std::string text;                // PostgreSQL text (several statements may be joined by "; ")
  std::vector<std::string> forms;  // the forms that applied, in order
  // What the driver does after the statement ran.
  bool checkpoint = false;         // the database file grows to the database's size
  long long dbspacePages = 0;      // ALTER DBSPACE SYSTEM ADD: pages to add to the file
  long long dbspaceBytes = 0;      //   ... or bytes (KB/MB/GB units)
  long long translogPages = 0;     // ALTER DBSPACE TRANSLOG ADD n: pages to add to the log file
  std::vector<PositionalInsert> positionalInserts;  // to be checked before it runs
  std::optional<TableLoad> load;   // LOAD TABLE, alone in its text: the driver runs it
  // A statement that may end the transaction or move in it (COMMIT,
  // ROLLBACK, SAVEPOINT, RELEASE, ...): it may take the driver's savepoint
  // around it with it (statement_savepoint.h).
  bool transactionControl = false;
};

RewrittenStatement RewriteStatement(std::string_view sql);

// The names of the statement forms of the table, for documentation and tests.
std::vector<std::string> StatementFormNames();

// The query that gives the number of columns of the insert's table: one
// row, or none when there is no such table (the INSERT then fails on its
// own).
std::string ColumnCountQuery(const PositionalInsert& insert);

}  // namespace sqlany
