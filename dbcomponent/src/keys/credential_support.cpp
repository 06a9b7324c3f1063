/*
 * Thin helpers over the SQL access library, shared by the credential code. Search runs a one-table
 * query into a SearchRows, whose accessors read a column's raw bytes, its length or a 4-byte
 * integer. StoreAccountPassword writes a password and key id, guarded by the account's ModNumber.
 */
#include "credential_support.h"

#include <cstring>
#include <string>

#include "schemora/codes.h"

namespace schemora {

const unsigned char* SearchRows::Bytes(int column) const { return result_.GetRawData(column, nullptr); }

std::uint32_t SearchRows::Length(int column) const {
  std::uint32_t length = 0;
  result_.GetRawData(column, &length);
  return length;
}

bool SearchRows::Integer(int column, int* value) const {
  std::uint32_t length = 0;
  const unsigned char* data = result_.GetRawData(column, &length);
  std::int32_t number = 0;
  // Only a column of exactly 4 bytes is an integer; no data or any other width fails and leaves
  // *value untouched.
  if (!data || length != sizeof number) return false;
  std::memcpy(&number, data, sizeof number);
  *value = number;
  return true;
}

int Search(CQMSQL& connection, const char16_t* table, std::initializer_list<const char16_t*> names,
           const char16_t* filter, const CQMSQLStmt::CAttrValueList* values, SearchRows& rows) {
  CQMSQLStmt stmt(&connection, true, nullptr);
  CQMSQLStmt::CAttrList list;
  for (const char16_t* name : names) list.Pushback(name);
  return stmt.Search(table, list, filter, rows.Result(), nullptr, values);
}

int StoreAccountPassword(CQMSQL& connection, int emailId, int modNumber, const unsigned char* password,
                         std::uint32_t length, int keyId) {
  CQMSQLStmt stmt(&connection, true, nullptr);
  CQMSQLStmt::CAttrValueList keys, values;
  keys.Pushback(u"EmailID", emailId);
  keys.Pushback(u"ModNumber", modNumber);
  values.Pushback(u"Password", password, length);
  values.Pushback(u"KeyID", keyId);
  int count = 0;
  // The update must match both EmailID and the ModNumber read earlier, so success needs exactly
  // one changed row. A concurrent change leaves zero rows and reads as an SQL failure.
  return stmt.Modify(u"QMEmailAccount", keys, values, &count) == QMSQL_OK && count == 1 ? MASTERKEY_OK
                                                                                        : MASTERKEY_SQL_FAILED;
}

}  // namespace schemora
