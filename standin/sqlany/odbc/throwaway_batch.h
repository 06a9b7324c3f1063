// The folds of a batch on a database that is thrown away after use (the
// copy that dbbackup makes for a trial). There the driver may run a batch's
// statements as fewer, where the engine's catalog shows at that moment (as
// the batch's earlier statements left it) that this leaves exactly what
// they leave one by one (fold_safety.h):
//
//   - consecutive updates of every row of one table with plain values
//     (`UPDATE t SET c = <literal or column>, ...`) as one update, when no
//     later one sets or reads a column an earlier one set;
//   - `UPDATE t SET c = ''`, `ALTER TABLE t RENAME c TO d`, `ALTER TABLE t
//     MODIFY d INTEGER`, `UPDATE t SET d = <integer>` as one rename and one
//     rewrite of the table.
//
// batch_run.h runs a batch with them.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sqlany {

// A question to the engine on the batch's connection: the first column of
// its first row, or nullopt for no row (or an error).
using CatalogQuestion = std::function<std::optional<std::string>(const std::string& sql)>;

// The statements of a text, each as written.
std::vector<std::string> BatchStatements(std::string_view sql);

// Whether the text holds two statements or more.
bool IsBatch(std::string_view sql);

// Whether a fold may begin at statement i, by the statements' forms alone.
bool MayFoldAt(const std::vector<std::string>& statements, std::size_t i);

// A fold: the PostgreSQL text that stands for `count` statements.
struct Fold {
  std::string text;
  std::size_t count;
};

// The fold that begins at statement i, decided now: `ask` reads the
// catalog; `askGuarded` asks what may fail (a value's domain check) without
// harm to the connection's transaction. None where nothing folds there.
std::optional<Fold> FoldAt(const std::vector<std::string>& statements, std::size_t i, const CatalogQuestion& ask,
                           const CatalogQuestion& askGuarded);

}  // namespace sqlany
