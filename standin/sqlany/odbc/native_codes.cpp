#include "native_codes.h"

#include <cctype>
#include <cstdlib>

namespace sqlany {

namespace {

// One row: the SQLSTATE seen, an optional text the message must hold (lower
// case), the engine's code and the SQLSTATE to report ("" keeps it).
struct NativeCode {
  const char* state;
  const char* messageHolds;
  int native;
  const char* reported;
};

const NativeCode kNativeCodes[] = {
    // Integrity
    {"23505", nullptr, -193, "23000"},            // primary key / index not unique
    {"23503", "still referenced", -198, "23000"}, // row still referenced by a foreign key
    {"23503", nullptr, -194, "23000"},            // no primary key value for foreign key
    {"23502", nullptr, -195, "23000"},            // column cannot be NULL
    {"23514", nullptr, -209, "23000"},            // check constraint violated
    // Names
    {"42P01", nullptr, -141, "42S02"},            // table not found
    {"42703", nullptr, -143, "42S22"},            // column not found
    {"42702", nullptr, -144, "42000"},            // column in more than one table
    {"42P07", nullptr, -110, "42S01"},            // item already exists
    {"42701", nullptr, -110, "42S21"},
    {"42710", nullptr, -110, "42000"},
    {"42883", nullptr, -265, "42000"},            // procedure not found
    {"42704", "trigger", -268, "42000"},          // trigger not found
    {"42704", "index", -183, "42S12"},            // cannot find index
    {"42704", "constraint", -145, "42000"},       // foreign key not found
    {"42704", "role", -140, "42000"},             // user ID does not exist
    {"42704", "type", -141, "42000"},
    {"42601", nullptr, -131, "42000"},            // syntax error
    {"42501", nullptr, -121, "42000"},            // permission denied
    {"42804", nullptr, -157, "07006"},            // cannot convert
    {"22P02", nullptr, -157, "07006"},
    {"22003", nullptr, -158, "22003"},            // value out of range
    {"22001", nullptr, -638, "22001"},            // right truncation
    {"22012", nullptr, -628, "22012"},            // division by zero
    {"0A000", nullptr, -134, "0A000"},            // feature not implemented
    // Concurrency
    {"40P01", nullptr, -306, "40001"},            // deadlock
    {"40001", nullptr, -306, "40001"},
    {"55P03", nullptr, -210, "42W18"},            // row locked
    {"57014", nullptr, -299, "57014"},            // statement interrupted
    // Connections
    {"28P01", nullptr, -103, "28000"},            // invalid user ID or password
    {"28000", nullptr, -103, "28000"},
    {"3D000", nullptr, -83, "08001"},             // specified database not found
    {"53300", nullptr, -102, "08004"},            // too many connections
    {"57P01", nullptr, -308, "08S01"},            // connection terminated
    {"08001", "password authentication failed", -103, "28000"},
    {"08001", "role", -103, "28000"},
    {"08001", "permission denied for database", -103, "28000"},
    {"08001", "too many", -102, "08004"},
    {"08001", "does not exist", -83, "08001"},
    {"08001", nullptr, -100, "08001"},            // database server not found
    {"08S01", nullptr, -85, "08S01"},             // communication error
    {"08003", nullptr, -101, "08003"},            // not connected
    {"08006", nullptr, -308, "08S01"},
};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Classes that the driver and driver manager report themselves.
bool DriverLevel(std::string_view state) {
  return state.substr(0, 2) == "HY" || state.substr(0, 2) == "IM" || state.substr(0, 2) == "01" ||
         state.substr(0, 2) == "07" || state.substr(0, 2) == "24" || state.substr(0, 2) == "HC" ||
         state.substr(0, 2) == "00";
}

}  // namespace

EngineError MapDiagnostic(std::string_view sqlstate, std::string_view message) {
  // The compatibility schema raises the engine's own codes as SAnnn.
  if (sqlstate.size() == 5 && sqlstate.substr(0, 2) == "SA" &&
      std::isdigit(static_cast<unsigned char>(sqlstate[2])))
    return {-std::atoi(std::string(sqlstate.substr(2)).c_str()), "42000"};
  std::string text = Lower(message);
  for (const auto& row : kNativeCodes) {
    if (sqlstate != row.state) continue;
    if (row.messageHolds && text.find(row.messageHolds) == std::string::npos) continue;
    return {row.native, *row.reported ? row.reported : std::string(sqlstate)};
  }
  if (DriverLevel(sqlstate)) return {0, std::string(sqlstate)};
  return {-300, std::string(sqlstate)};  // run time SQL error
}

}  // namespace sqlany
