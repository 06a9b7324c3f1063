/*
 * Holds the compiled-in error-mapping tables, two per database type, and serves them as custom
 * resources looked up by type and id. ErrorTableIdsFor picks a type's four ids, FindResource turns
 * each pair into a table pointer, and the two lookups scan a table up to its end row for a
 * matching native code or SQLSTATE, answering 0 when nothing matches.
 */
#include "error_tables.h"

#include <cstring>

#include "win/fault.h"
#include "win/last_error.h"

namespace tabulor {
namespace {

constexpr win::DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr win::DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// SQL Anywhere family.
constexpr NativeCodeRow kNativeType0[] = {
    {-194, 41423},
    {-193, 41424},
    {-602, 41441},
    {0, 0},
};
constexpr SqlStateRow kStateType0[] = {
    {"08001", 41437}, {"08003", 41437}, {"08004", 41437}, {"08007", 41437},
    {"08S01", 41437}, {"40001", 41440}, {"", 0},
};

// Any other database.
constexpr NativeCodeRow kNativeType1[] = {
    {546, 41423},
    {0, 0},
};
constexpr SqlStateRow kStateType1[] = {
    {"23000", 41424}, {"08001", 41437}, {"08003", 41437}, {"08004", 41437},
    {"08007", 41437}, {"08S01", 41437}, {"", 0},
};

struct Resource {
  int type;
  int id;
  const void* data;
};

constexpr Resource kResources[] = {
    {400, 101, kNativeType0},
    {401, 102, kStateType0},
    {402, 103, kNativeType1},
    {403, 104, kStateType1},
};

}  // namespace

ErrorTableIds ErrorTableIdsFor(int databaseType) {
  if (databaseType == 0) return {400, 101, 401, 102};
  return {402, 103, 403, 104};
}

const void* FindResource(int type, int id) {
  if (auto code = win::fault::Check("FindResource")) {
    win::SetLastError(*code);
    return nullptr;
  }
  bool typeKnown = false;
  for (const Resource& r : kResources) {
    if (r.type != type) continue;
    typeKnown = true;
    if (r.id == id) return r.data;
  }
  // Example: FindResource(400, 103) finds type 400 but not id 103 and sets
  // ERROR_RESOURCE_NAME_NOT_FOUND; FindResource(999, 1) sets ERROR_RESOURCE_TYPE_NOT_FOUND.
  win::SetLastError(typeKnown ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

unsigned LookUpNativeCode(const NativeCodeRow* table, std::int32_t nativeCode) {
  if (!table) return 0;
  // Only the low 16 bits count, read as signed: -194 (0xFFFFFF3E) keeps 0xFF3E, which is -194
  // again, and 65342 matches the same row.
  auto low = static_cast<std::int16_t>(static_cast<std::uint32_t>(nativeCode) & 0xFFFF);
  for (const NativeCodeRow* row = table; row->native != 0; ++row)
    if (row->native == low) return row->result;
  return 0;
}

unsigned LookUpSqlState(const SqlStateRow* table, const char* state) {
  if (!table || !state) return 0;
  // A row with an empty state ends the table, and strncmp over five characters lets a longer
  // caller state still match.
  for (const SqlStateRow* row = table; row->state[0] != 0; ++row)
    if (std::strncmp(row->state, state, 5) == 0) return row->result;
  return 0;
}

}  // namespace tabulor
