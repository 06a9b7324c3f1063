// A batch of statements on a database that is thrown away after use (the
// copy that dbbackup makes for a trial). A batch runs as one unit wherever it
// runs: in autocommit it commits whole or not at all. On a throw-away
// database the driver may run it as fewer statements where the engine's own
// catalog shows that this leaves exactly what its statements leave one by
// one, each committed at once:
//
//   - consecutive updates of every row of one table with plain values
//     (`UPDATE t SET c = <literal or column>, ...`) as one update, when no
//     later one sets or reads a column an earlier one set, and nothing the
//     engine records as reading the table could see the states between them
//     (FoldSafetyQuery in throwaway_batch.cpp);
//   - `UPDATE t SET c = ''`, `ALTER TABLE t RENAME c TO d`, `ALTER TABLE t
//     MODIFY d INTEGER`, `UPDATE t SET d = <integer>` as one rename and one
//     rewrite of the table (RetypeSafetyQuery).
//
// Its deferred checks are made at the end of each of its statements, as they
// are when each commits on its own. Whatever is unknown runs as written.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sqlany {

// A question to the engine on the batch's connection: the first column of
// its first row, or nullopt for no row (or an error).
using CatalogQuestion = std::function<std::optional<std::string>(const std::string& sql)>;

// Whether the text holds two statements or more.
bool IsBatch(std::string_view sql);

// The PostgreSQL text of a batch of two statements or more on a throw-away
// database; nullopt for a text of one statement, or one that holds a load
// (which the driver runs only alone).
std::optional<std::string> ThrowAwayBatchText(std::string_view sql, const CatalogQuestion& ask);

}  // namespace sqlany
