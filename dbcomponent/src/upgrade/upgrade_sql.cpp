#include "upgrade_sql.h"

#include "classlib/record_set.h"
#include "engine_tools.h"
#include "schemora/database_login.h"
#include "sql_helpers.h"
#include "win/secrets.h"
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

std::optional<std::u16string> SecretAsSqlString(const char* setting, const char16_t* shipped) {
  std::optional<std::u16string> value = win::GetSecret(setting, shipped);
  if (!value) return std::nullopt;
  return SqlString(*value);
}

std::optional<std::u16string> SecretAsBinaryLiteral(const char* setting, const char16_t* shipped) {
  std::optional<std::u16string> value = win::GetSecret(setting, shipped);
  if (!value || value->size() < 4 || value->size() % 2 != 0 || (*value)[0] != u'0' ||
      ((*value)[1] != u'x' && (*value)[1] != u'X'))
    return std::nullopt;
  std::vector<std::uint8_t> bytes;
  auto digit = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  for (std::size_t i = 2; i < value->size(); i += 2) {
    int high = digit((*value)[i]), low = digit((*value)[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return BinaryLiteral(bytes);
}

std::optional<std::u16string> LoginConnectString(int row, const char16_t* dsn, std::string* refusal) {
  const DatabaseLogin& login = kDatabaseLogins[row];
  std::optional<std::u16string> password = DatabaseLoginPassword(row);
  std::optional<std::u16string> quoted = password ? ConnectionValue(*password) : std::nullopt;
  std::optional<std::u16string> user = ConnectionValue(login.userId);
  if (!password || !quoted || !user) {
    *refusal = std::string("ERROR: the password of setting ") + login.passwordSetting +
               (password ? " cannot be quoted in a connection string" : " cannot be read from the secrets store");
    return std::nullopt;
  }
  return u"ODBC;uid=" + *user + u";pwd=" + *quoted + u";DSN=" + dsn;
}

}  // namespace schemora
