// The statement and probe helpers that the schema steps' runner and the data
// fix-ups share, on the caller's connection:
//   - RunStatement: the step error text goes into the caller's message
//     buffer first, then the statement runs through ExecSqlWithMessage with
//     that text as its message;
//   - Found and ReadRows: read-only record sets of the default type; a query
//     the database rejects throws DatabaseException (the fix-ups and steps do
//     not catch it: the ladder does);
//   - SqlString and BinaryLiteral: the only ways a value that is not a
//     constant of the code goes into a statement.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/odbc_connection.h"
#include "message_buffer.h"

namespace schemora {

// Writes `errorText` into `message`, then runs `statement`: 0, or the
// statement's ODBC return code (ExecSqlWithMessage has logged it).
int RunStatement(classlib::OdbcConnection& connection, MessageBuffer& message, const std::u16string& statement,
                 std::string_view errorText);

// Whether the query gives at least one row.
bool Found(classlib::OdbcConnection& connection, const std::u16string& query);

// Every row of the query, each column as text ("" for NULL).
using TextRow = std::vector<std::u16string>;
std::vector<TextRow> ReadRows(classlib::OdbcConnection& connection, const std::u16string& query);

// A string literal: the value in single quotes, each quote doubled.
std::u16string SqlString(std::u16string_view value);
// A binary literal: 0x and two hexadecimal digits a byte.
std::u16string BinaryLiteral(const std::vector<std::uint8_t>& bytes);

// A setting of the secrets store (win/secrets.h) as a literal, for the few
// statements that hold one: as a string literal, or, for a setting written
// "0x" and hexadecimal digits, as a binary literal. nullopt when the store
// cannot be read or the value is no binary text.
std::optional<std::u16string> SecretAsSqlString(const char* setting, const char16_t* shipped);
std::optional<std::u16string> SecretAsBinaryLiteral(const char* setting, const char16_t* shipped);

// "ODBC;uid=%s;pwd=%s;DSN=<dsn>" as the login of `row` (database_login.h),
// its password braced where it must be; nullopt with the refusal, which
// names the setting, never its value.
std::optional<std::u16string> LoginConnectString(int row, const char16_t* dsn, std::string* refusal);

}  // namespace schemora
