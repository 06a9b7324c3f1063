// One input of the driver's fuzz: a statement, a catalog call, a statement
// with bound parameters or a connection string, as the fuzz's parent makes
// it and its child runs it through the driver (fuzz_child.h). Inputs cross
// the pipe between them as bytes (Encode, Decode) and are shown to people
// escaped (Describe), so that a failure can be read and made again.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sqlany_fuzz {

enum class InputKind : std::uint8_t { kStatement, kCatalog, kBinding, kConnect };

// How a statement text is given to the driver.
enum class Run : std::uint8_t { kDirect, kPrepared, kNativeSql };

// The catalog calls, in the order of kCatalogNames (fuzz_input.cpp).
enum class Catalog : std::uint8_t {
  kTables, kColumns, kPrimaryKeys, kForeignKeys, kStatistics, kProcedures, kProcedureColumns,
  kSpecialColumns, kTablePrivileges, kColumnPrivileges, kTypeInfo, kCount
};

// A name argument: null, or text given NUL-terminated or with its length.
struct CatalogArgument {
  bool null = true;
  bool terminated = true;
  std::u16string text;
};

// A parameter as an application binds it. The value buffer is always as
// large as `value` says, and ends in four zero bytes beyond it, so that any
// reading of it the binding allows stays inside (a program that lies about
// its buffers is not what is tested).
struct Parameter {
  std::uint16_t number = 1;
  std::int16_t direction = 1;   // SQL_PARAM_INPUT
  std::int16_t cType = 1;       // SQL_C_CHAR
  std::int16_t sqlType = 12;    // SQL_VARCHAR
  std::uint64_t size = 0;
  std::int16_t digits = 0;
  std::string value;            // the buffer's bytes
  std::int64_t indicator = -3;  // SQL_NTS, SQL_NULL_DATA, a length, SQL_DATA_AT_EXEC
};

struct Input {
  InputKind kind = InputKind::kStatement;
  Run run = Run::kDirect;
  std::u16string text;                  // a statement, or a connection string
  Catalog catalog = Catalog::kTables;
  std::vector<CatalogArgument> arguments;
  std::int16_t option = 0;              // SQLGetTypeInfo's type, SQLSpecialColumns' kind
  bool metadataId = false;              // a catalog call's; a prepared statement is described first
  bool bindBeforePrepare = false;
  std::vector<Parameter> parameters;
};

std::string Encode(const Input& input);
std::optional<Input> Decode(std::string_view bytes);
// The input for a person: its kind and parts, characters outside printable
// ASCII as \uXXXX, long runs shortened with their length.
std::string Describe(const Input& input);
const char* CatalogName(Catalog catalog);

}  // namespace sqlany_fuzz
