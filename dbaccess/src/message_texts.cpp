/*
 * Maps message ids to their UTF-16 format texts through a fixed table that LoadText searches
 * linearly.
 */
#include "message_texts.h"

namespace tabulor {
namespace {

struct MessageText {
  int id;
  const char16_t* text;
};

// Each text is a printf-style format whose placeholders the callers fill.
constexpr MessageText kStringTable[] = {
    {1, u"\nODBC RETCODE=%d at line %d in file %s \n"},
    {2, u"Warning "},
    {3, u"ODBC Error.  ErrState=%s,Native Error=%u,ErrMsg=%s\n"},
    {4, u"Unable to insert record into table: %s, %d, %d, %d, %d, %d\n"},
    {5, u"Unable to delete ClassTableMap entry, SQL statement: %s\n"},
    {6, u"Error binding column %d, row %d\n"},
    {7, u"Error fetching row %d\n"},
    {8, u"Unable to read ClassTableMap, SQL statement: %s\n"},
    {9, u"The %s parm cannot be null.\n"},
    {10, u"Could not allocate %d table entries.\n"},
    {11, u"No data found for SQL statement: %s\n"},
    {12, u"Unable to execute SQL statement: %s\n"},
    {13, u"Unable to execute SQL statement %s %s\n"},
    {14, u"Failed to load vavivid.dll.\n"},
    {15, u"Failed to get module handle of vavivid.dll.\n"},
    {16, u"Failed to get proc address of DBL_BulkCopyInit.\n"},
    {17, u"Failed to get proc address of DBL_BulkCopy.\n"},
    {18, u"Failed to get proc address of DBL_BulkCopyCleanup.\n"},
};

}  // namespace

// An unknown id yields an empty text rather than null, so a caller can hand the result straight to
// a formatter; the table holds ids 1 to 18.
const char16_t* LoadText(int id) {
  for (const MessageText& m : kStringTable)
    if (m.id == id) return m.text;
  return u"";
}

}  // namespace tabulor
