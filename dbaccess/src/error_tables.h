// The error-mapping tables, compiled in as the library's custom resources in
// their row layout, and the lookups of the error mapper.
#pragma once
#include <cstddef>
#include <cstdint>

#include "win/types.h"

namespace tabulor {

// {signed 16-bit native error code, result code}, ended by native code 0.
struct NativeCodeRow {
  std::int16_t native;
  std::uint16_t result;
};
static_assert(sizeof(NativeCodeRow) == 4);

// {five-character SQLSTATE and a zero byte, result code}, ended by an empty state.
struct SqlStateRow {
  char state[6];
  std::uint16_t result;
};
static_assert(sizeof(SqlStateRow) == 8);
static_assert(offsetof(SqlStateRow, result) == 6);

// Resource types and ids of the tables, by database type (0, else 1).
struct ErrorTableIds {
  int nativeType, nativeId, stateType, stateId;
};
ErrorTableIds ErrorTableIdsFor(int databaseType);

// Finds a custom resource of the library; null with the last error set
// (ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND) when missing.
const void* FindResource(int type, int id);

// The result code of a row matching the native code's low 16 bits, or 0.
unsigned LookUpNativeCode(const NativeCodeRow* table, std::int32_t nativeCode);
// The result code of a row matching the SQLSTATE's first five characters, or 0.
unsigned LookUpSqlState(const SqlStateRow* table, const char* state);

}  // namespace tabulor
