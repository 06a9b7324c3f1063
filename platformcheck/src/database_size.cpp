// getDatabaseSize: the database file size from tabulor's configuration
// record, from which the wizard derives the free space it demands on D:.
#include <stdexcept>

#include "precheck_log.h"
#include "tabulor.h"
#include "vettora/codes.h"
#include "vettora/precheck_exports.h"

using namespace vettora;

SV_API std::int32_t WINAPI getDatabaseSize(std::uint32_t* sizeBytes) {
  Log(kLogInfo, u"getDatabaseSize() started");
  try {
    // A caller without a place for the size takes the unexpected-failure path.
    if (sizeBytes == nullptr) throw std::invalid_argument("no size");
    DatabaseConfigInfo info{};
    if (VXdb_GetDatabaseConfigInfo(&info) != 0) {
      Log(kLogWarning, u"getDatabaseSize() failed. Unable to retrieve database size");
      *sizeBytes = 0;
      return PRECHECK_DATABASE_SIZE_UNREADABLE;
    }
    *sizeBytes = info.DBFileSize;
    // Unsigned: the size is a u32 and a file above 2 GB must not read negative.
    Log(kLogInfo, u"getDatabaseSize() called successfully. Database size = %u bytes",
        static_cast<unsigned>(info.DBFileSize));
    return PRECHECK_SUCCESS;
  } catch (...) {
    Log(kLogWarning, u"getDatabaseSize() failed. Unexpected exception has been caught");
    return PRECHECK_DATABASE_SIZE_UNREADABLE;
  }
}
