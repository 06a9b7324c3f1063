// Database access result codes: 0 is success; every failure answers one of
// these (they also serve as event ids). Callers test only for 0.
#pragma once

enum DatabaseAccessResult : int {
  VXDB_OK = 0,
  VXDB_ERR_STMT_ALLOC = 41401,         // a statement handle could not be allocated
  VXDB_ERR_BIND = 41402,               // a result column could not be bound
  VXDB_ERR_FETCH = 41403,              // a row could not be fetched
  VXDB_ERR_CONN_ALLOC = 41404,         // a connection handle could not be allocated
  VXDB_ERR_LOGON = 41405,              // the logon to the data source failed
  VXDB_ERR_EXECUTE = 41407,            // a statement could not be executed
  VXDB_ERR_END_TRAN = 41408,           // a transaction could not be ended
  VXDB_ERR_CONN_OPTION = 41409,        // a connection option could not be set
  VXDB_ERR_ROW_CHANGED = 41410,        // the row to change was not found or was changed
  VXDB_ERR_RESULT_ALLOC = 41411,       // the result array could not be allocated
  VXDB_ERR_ROW_COUNT = 41412,          // the row count could not be read
  VXDB_ERR_NO_DATA = 41413,            // no row was affected, or no data was found
  VXDB_EVT_ODBC_MESSAGE = 41414,       // event id of one ODBC diagnostic message
  VXDB_ERR_ODBC_CALL = 41415,          // event id of a failed ODBC call; a mapper failure
  VXDB_ERR_STMT_FREE = 41417,          // a statement handle could not be freed
  VXDB_ERR_DISCONNECT = 41418,         // the connection could not be closed
  VXDB_ERR_CONN_FREE = 41419,          // a connection handle could not be freed
  VXDB_ERR_INVALID_HENV = 41420,       // invalid environment handle
  VXDB_ERR_INVALID_HDBC = 41421,       // invalid connection handle
  VXDB_ERR_INVALID_HSTMT = 41422,      // invalid statement handle
  VXDB_ERR_MAPPED_41423 = 41423,       // database errors mapped from the error tables
  VXDB_ERR_MAPPED_41424 = 41424,
  VXDB_ERR_UNMAPPED = 41425,           // a database error that no table row maps
  VXDB_ERR_BCP_NO_CLEANUP = 41426,     // bulk load: the bulk-copy library's cleanup is not loaded
  VXDB_ERR_BCP_NO_COPY = 41428,        // bulk load: the bulk-copy library's copy is not loaded
  VXDB_ERR_BULK_HANDLES_FULL = 41430,  // bulk load: all 50 handles are in use
  VXDB_ERR_BAD_ARGUMENT = 41431,       // a required argument is missing or out of range
  VXDB_ERR_BULK_NO_HANDLE = 41436,     // bulk load: no such handle in use
  VXDB_ERR_CONNECTION_LOST = 41437,    // the connection to the database was lost
  VXDB_ERR_BINARY_LITERAL = 41438,     // a binary literal could not be built
  VXDB_ERR_BULK_NO_ROWS = 41439,       // bulk load: the load added no row
  VXDB_ERR_SERIALIZATION = 41440,      // serialisation failure
  VXDB_ERR_MAPPED_41441 = 41441,
  VXDB_ERR_DSN_NOT_LISTED = 41442,     // the data source is not listed
  VXDB_ERR_DSN_VALUE = 41443,          // a data source value is missing
  VXDB_ERR_BCP_LOAD = 41444,           // bulk load: the bulk-copy library cannot be loaded
  VXDB_ERR_BCP_MODULE = 41445,         // bulk load: ... its module handle cannot be had
  VXDB_ERR_BCP_INIT_ENTRY = 41446,     // bulk load: ... it lacks DBL_BulkCopyInit
  VXDB_ERR_BCP_COPY_ENTRY = 41447,     // bulk load: ... it lacks DBL_BulkCopy
  VXDB_ERR_BCP_CLEANUP_ENTRY = 41448,  // bulk load: ... it lacks DBL_BulkCopyCleanup
  VXDB_ERR_CRYPTO = 41449,             // a cryptographic operation failed
  VXDB_ERR_REGISTRY = 41450,           // a registry operation failed
  VXDB_ERR_BUFFER_TOO_SMALL = 41451,   // the caller's buffer is too small
};
// 41406, 41416, 41427, 41429 and 41432 to 41435 are not used.

// VXdb_ExecuteSQL flags.
enum : int {
  VXDB_EXEC_NO_ROW_CHECK = 1,  // do not check the affected row count
  VXDB_EXEC_NO_COMMIT = 2,     // do not commit
  VXDB_EXEC_KEEP_CURSOR = 4,   // keep the statement's cursor open afterwards
};

// DatabaseType: the family of the product database's engine.
enum : int {
  VXDB_TYPE_SQL_ANYWHERE = 0,
  VXDB_TYPE_OTHER = 1,
};
