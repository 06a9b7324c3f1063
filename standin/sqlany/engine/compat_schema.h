// The compatibility schema's SQL (compat_schema.sql, compiled in) and a
// version that changes whenever the text does.
#pragma once
#include <string>

namespace sqlany {

const std::string& CompatSchemaSql();
std::string CompatSchemaVersion();

}  // namespace sqlany
