// The library's string table: message texts loaded by number.
#pragma once

namespace tabulor {

enum MessageId : int {
  kMsgOdbcReturn = 1,          // error handler, error mapper
  kMsgWarning = 2,             // error handler
  kMsgOdbcError = 3,           // error handler, error mapper
  kMsgInsertFailed = 4,
  kMsgDeleteMapFailed = 5,
  kMsgBindFailed = 6,
  kMsgFetchFailed = 7,
  kMsgReadMapFailed = 8,
  kMsgNullParm = 9,
  kMsgAllocEntries = 10,
  kMsgNoDataFound = 11,        // statement runner
  kMsgExecuteFailed = 12,      // statement runner
  kMsgExecuteFailed2 = 13,
  kMsgLoadBulkCopy = 14,
  kMsgBulkCopyHandle = 15,
  kMsgBulkCopyInit = 16,
  kMsgBulkCopy = 17,
  kMsgBulkCopyCleanup = 18,
};

// The text of a message id; "" for an id the table does not hold.
const char16_t* LoadText(int id);

}  // namespace tabulor
