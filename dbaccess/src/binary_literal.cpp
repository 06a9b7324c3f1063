// Binary data as a SQL literal in the form the database type expects:
// "0x0AFF" on type 1, '\x0A\xFF' on type 0 (the SQL Anywhere family). The
// results are 8-bit, terminated and taken from the heap (malloc); the
// caller frees them with free().
#include <cstring>
#include <string>

#include "boundary.h"
#include "module.h"
#include "reporting.h"
#include "tabulor.h"

namespace tabulor {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The literal in a heap copy; 41438 when none can be had.
int HandOut(const std::string& literal, char** result) {
  auto* copy = static_cast<char*>(HeapAllocate(literal.size() + 1));
  if (!copy) return VXDB_ERR_BINARY_LITERAL;
  std::memcpy(copy, literal.c_str(), literal.size() + 1);
  *result = copy;
  return 0;
}

// Two hexadecimal digits a byte, each pair behind "\x" on type 0.
std::string Literal(const std::string& pairs) {
  if (DatabaseType() != VXDB_TYPE_SQL_ANYWHERE) return "0x" + pairs;
  std::string out = "'";
  for (std::size_t i = 0; i < pairs.size(); i += 2) out.append("\\x").append(pairs, i, 2);
  return out + "'";
}

}  // namespace
}  // namespace tabulor

using namespace tabulor;

SV_API int CDECL_CALL VXdb_format_bin2bin(const unsigned char* bytes, std::uint32_t length,
                                          char** result) {
  if (!result) return VXDB_ERR_BAD_ARGUMENT;
  *result = nullptr;
  if (length == 0) return 0;
  if (!bytes) return VXDB_ERR_BAD_ARGUMENT;
  return Guarded(u"VXdb_format_bin2bin", [&] {
    std::string pairs;
    pairs.reserve(2 * static_cast<std::size_t>(length));
    for (std::uint32_t i = 0; i < length; ++i) {
      pairs += kHexDigits[bytes[i] >> 4];
      pairs += kHexDigits[bytes[i] & 0x0F];
    }
    return HandOut(Literal(pairs), result);
  }, VXDB_ERR_BINARY_LITERAL);
}

SV_API int CDECL_CALL VXdb_format_str2bin(const char* hexText, char** result) {
  if (!result) return VXDB_ERR_BAD_ARGUMENT;
  *result = nullptr;
  if (!hexText || !*hexText) return hexText ? 0 : int{VXDB_ERR_BAD_ARGUMENT};
  return Guarded(u"VXdb_format_str2bin", [&] {
    // Only hexadecimal digits go into the statement.
    std::string pairs(hexText);
    for (char c : pairs)
      if (!IsHexDigit(c)) return int{VXDB_ERR_BINARY_LITERAL};
    // An odd count means a leading zero, as 0xABC is 0x0ABC.
    if (pairs.size() % 2 != 0 && DatabaseType() == VXDB_TYPE_SQL_ANYWHERE) pairs.insert(0, 1, '0');
    return HandOut(Literal(pairs), result);
  }, VXDB_ERR_BINARY_LITERAL);
}
