// Bulk load's process-wide state as the module sees it: what the library
// unload releases.
#pragma once

namespace tabulor {

// Closes the connections of the bulk loads still open and frees the
// bulk-copy library when it was loaded (the library's unload; the tests'
// reset), before the environment goes; nothing else runs then, so it takes
// no lock.
void ReleaseBulkLoads();

// Whether a table name is plain: "name" or "owner.name", each part a
// letter or "_" followed by letters, digits, "_", "$" or "#", at most 128
// characters. Only such a name is written into a statement.
bool IsPlainTableName(const char16_t* name);

}  // namespace tabulor
