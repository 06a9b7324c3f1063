// The product's bulk-copy library (vavivid.dll, here libvavivid.so), which
// tabulor loads by name to bulk-load a table of a database that is not of
// the SQL Anywhere family. Its three entries take 8-bit texts and answer 0
// for success or one of the DBL_E_ codes.
//
// Here the library reaches the database server of the given name as the
// machine's ODBC data source whose "ServerName" value is that name, and
// copies a character data file into a table: one row a line (a line end may
// be CR LF, an empty line is skipped), fields separated by the delimiter
// text, an empty field NULL, every field given as text for the database to
// convert.
#pragma once
#include "sv_export.h"

enum : int {
  DBL_OK = 0,
  DBL_E_ARGUMENT = 1,  // a text is missing, the table is no plain name, the option is not 1
  DBL_E_CONNECT = 2,   // the server refused the connection
  DBL_E_FILE = 3,      // the data file cannot be read
  DBL_E_COPY = 4,      // a row could not be inserted; the batches before it stay
  DBL_E_HANDLE = 5,    // not a handle of an open copy session
};

// The option of DBL_BulkCopy: character data (the only mode).
inline constexpr int DBL_OPTION_CHARACTER = 1;

// Opens a copy session: *handle gets its number.
SV_API int CDECL_CALL DBL_BulkCopyInit(const char* serverName, const char* userName,
                                       const char* password, int* handle);
// Copies the rows of dataFile (a Windows path) into table ("name" or
// "owner.name"), committing after every batchRows rows (batchRows > 0). On
// entry *rows of -1 means the rows are not counted; otherwise *rows gets the
// number of rows copied and committed, on failure too.
SV_API int CDECL_CALL DBL_BulkCopy(int handle, const char* table, const char* dataFile,
                                   int batchRows, int option, const char* delimiter, int* rows);
// Closes the session.
SV_API int CDECL_CALL DBL_BulkCopyCleanup(int handle);

using DBL_BulkCopyInit_t = decltype(&DBL_BulkCopyInit);
using DBL_BulkCopy_t = decltype(&DBL_BulkCopy);
using DBL_BulkCopyCleanup_t = decltype(&DBL_BulkCopyCleanup);
