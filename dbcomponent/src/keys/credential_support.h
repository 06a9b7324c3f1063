// What the master-key code shares: searches and writes through the SQL
// access library with every value bound (the cipher, the pass phrase and
// the buffers for secrets are in credential_cipher.h).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "credential_cipher.h"
#include "qmldpsql.h"

namespace schemora {

// The SQL access library's data source and logical user of the master-key
// code; the login is the stored one of that name (the security login).
inline constexpr char16_t kCredentialDataSource[] = u"vorn";
inline constexpr char16_t kCredentialLogin[] = u"security";
inline constexpr char16_t kLatestKeyType[] = u"Latest";
inline constexpr char16_t kRetiredKeyType[] = u"Key";

// A search's rows, read through the current one.
class SearchRows {
 public:
  CQMSQLResult& Result() { return result_; }
  const unsigned char* Bytes(int column) const;
  std::uint32_t Length(int column) const;
  // An integer column of the current row; false when it is NULL or no integer.
  bool Integer(int column, int* value) const;
  int Next() { return result_.NextRow(); }

 private:
  CQMSQLResult result_;
};

// SELECT `names` FROM table WHERE filter (its markers bound to `values`):
// QMSQL_OK, QMSQL_NO_MORE_ROWS or a failure, as the SQL access library answers.
int Search(CQMSQL& connection, const char16_t* table, std::initializer_list<const char16_t*> names,
           const char16_t* filter, const CQMSQLStmt::CAttrValueList* values, SearchRows& rows);

// An account's new password and key, written only while its ModNumber is
// still `modNumber`: 0, or 33813 when the row changed or the write failed.
int StoreAccountPassword(CQMSQL& connection, int emailId, int modNumber, const unsigned char* password,
                         std::uint32_t length, int keyId);

}  // namespace schemora
