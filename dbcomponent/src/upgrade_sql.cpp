#include "upgrade_sql.h"

#include "classlib/record_set.h"
#include "sql_helpers.h"
#include "win/text.h"

namespace schemora {

int RunStatement(classlib::OdbcConnection& connection, MessageBuffer& message, const std::u16string& statement,
                 std::string_view errorText) {
  message.Write(errorText);
  return ExecSqlWithMessage(statement, win::ToWide(errorText), connection);
}

bool Found(classlib::OdbcConnection& connection, const std::u16string& query) {
  classlib::RecordSet set(&connection);
  bool found = set.Open(classlib::RecordSet::useDefaultType, query, classlib::RecordSet::readOnly) &&
               set.RecordCount() > 0;
  set.Close();
  return found;
}

std::vector<TextRow> ReadRows(classlib::OdbcConnection& connection, const std::u16string& query) {
  classlib::RecordSet set(&connection);
  std::vector<TextRow> rows;
  if (!set.Open(classlib::RecordSet::useDefaultType, query, classlib::RecordSet::readOnly)) return rows;
  for (; !set.IsEof(); set.MoveNext()) {
    TextRow row(static_cast<std::size_t>(set.FieldCount()));
    for (short i = 0; i < set.FieldCount(); ++i) set.GetFieldValue(i, row[static_cast<std::size_t>(i)]);
    rows.push_back(std::move(row));
  }
  set.Close();
  return rows;
}

std::u16string SqlString(std::u16string_view value) {
  std::u16string out = u"'";
  for (char16_t c : value) out += c == u'\'' ? std::u16string(u"''") : std::u16string(1, c);
  return out + u"'";
}

std::u16string BinaryLiteral(const std::vector<std::uint8_t>& bytes) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out = u"0x";
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

}  // namespace schemora
