// Bulk load's process-wide state as the module sees it: what the library
// unload releases.
#pragma once

namespace tabulor {

// Closes the connections of the bulk loads still open and frees the
// bulk-copy library when it was loaded (the library's unload; the tests'
// reset), before the environment goes; nothing else runs then, so it takes
// no lock.
void ReleaseBulkLoads();

}  // namespace tabulor
