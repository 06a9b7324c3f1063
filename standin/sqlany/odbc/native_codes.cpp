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
    {"3B001", nullptr, -220, "3B001"},            // savepoint not found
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
    // Statement interrupted: by its query timeout, by SQLCancel, or else.
    {"57014", "statement timeout", -299, "HYT00"},
    {"57014", "user request", -299, "HY008"},
    {"57014", nullptr, -299, "57014"},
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
    // What psqlODBC finds wrong itself, before or after the server: in the
    // statement's text (its ODBC escapes), in the parameters bound, in a
    // catalog call's arguments. The engine reads the same text and the same
    // host variables, and has a code for each.
    {"HY000", "escape", -131, "42000"},              // a broken ODBC escape: syntax error
    {"HY000", "closing ) not found", -131, "42000"},
    {"HY000", "param not found", -131, "42000"},
    {"HY000", "param count must be", -154, "42000"}, // wrong number of parameters to function
    {"HY000", "could not convert", -157, "07006"},   // cannot convert
    {"HY000", "null parameter value", -188, "07002"},// a marker without its value: not enough values
    {"22002", "null parameter value", -188, "07002"},
    {"HY000", "unsupported connect attribute", -134, "HYC00"},  // an optional attribute it lacks
    {"HY000", "no table specified", -141, "42S02"},  // a catalog call naming no table
    {"HY009", "table name is required", -141, "42S02"},
    {"07009", "table does not exist", -141, "42S02"},
    {"HY000", nullptr, -300, "HY000"},               // run time SQL error
    {"07001", nullptr, -188, "07002"},               // not enough values for host variables
    {"07002", nullptr, -188, "07002"},
    {"07006", nullptr, -157, "07006"},
    {"07009", nullptr, -640, "07009"},               // invalid descriptor index
    {"22002", nullptr, -181, "22002"},
    {"22007", nullptr, -157, "07006"},
    {"22008", nullptr, -157, "07006"},
    {"22018", nullptr, -157, "07006"},
    {"24000", nullptr, -180, "24000"},               // cursor not open
    {"HY001", nullptr, -309, "HY001"},               // memory error
    {"HY003", nullptr, -759, "HY003"},               // SQLDA data type invalid
    {"HY004", nullptr, -759, "HY004"},
    {"HY008", nullptr, -299, "HY008"},               // statement interrupted
    {"HY009", nullptr, -155, "HY009"},               // invalid host variable
    {"HY090", nullptr, -155, "HY090"},
    {"HY105", nullptr, -155, "HY105"},
    {"HY024", nullptr, -201, "HY024"},               // invalid setting for option
    {"HY092", nullptr, -200, "HY092"},               // invalid option
    {"HYC00", nullptr, -134, "HYC00"},               // feature not implemented
    // Warnings: a value cut to its buffer.
    {"01004", nullptr, 101, "01004"},
    {"01S07", nullptr, 101, "01S07"},
};

// psqlODBC answers an ODBC 2 application with ODBC 2 states; the driver
// manager turns the states reported back into them for such an application.
struct StateName {
  const char* odbc2;
  const char* odbc3;
};

const StateName kOdbc2States[] = {
    {"S1000", "HY000"}, {"S1001", "HY001"}, {"S1002", "07009"}, {"S1003", "HY003"}, {"S1004", "HY004"},
    {"S1008", "HY008"}, {"S1009", "HY009"}, {"S1010", "HY010"}, {"S1090", "HY090"}, {"S1092", "HY092"},
    {"S1093", "07009"}, {"S1105", "HY105"},
    {"S1C00", "HYC00"}, {"S1T00", "HYT00"}, {"S0001", "42S01"}, {"S0002", "42S02"}, {"S0022", "42S22"},
    {"37000", "42000"}, {"22005", "22018"},
};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Odbc3State(std::string_view state) {
  for (const auto& name : kOdbc2States)
    if (state == name.odbc2) return name.odbc3;
  return state;
}

// The server's notices and warnings come with a state of any class (00000,
// 25P01 ...); ODBC's warnings are of class 01, 01000 where none fits. Only a
// value cut short has a code of the engine's.
EngineError MapWarning(std::string_view sqlstate) {
  if (sqlstate.substr(0, 2) != "01") return {0, "01000"};
  for (const auto& row : kNativeCodes)
    if (sqlstate == row.state) return {row.native, row.reported};
  return {0, std::string(sqlstate)};
}

}  // namespace

EngineError MapDiagnostic(std::string_view sqlstate, std::string_view message, bool warning) {
  if (warning) return MapWarning(Odbc3State(sqlstate));
  // The compatibility schema raises the engine's own codes as SAnnn.
  if (sqlstate.size() == 5 && sqlstate.substr(0, 2) == "SA" &&
      std::isdigit(static_cast<unsigned char>(sqlstate[2])))
    return {-std::atoi(std::string(sqlstate.substr(2)).c_str()), "42000"};
  sqlstate = Odbc3State(sqlstate);
  std::string text = Lower(message);
  for (const auto& row : kNativeCodes) {
    if (sqlstate != row.state) continue;
    if (row.messageHolds && text.find(row.messageHolds) == std::string::npos) continue;
    return {row.native, *row.reported ? row.reported : std::string(sqlstate)};
  }
  // Other warnings carry no code of the engine's; every error does, the
  // engine's run time SQL error where no other fits.
  if (sqlstate.substr(0, 2) == "01") return {0, std::string(sqlstate)};
  return {-300, std::string(sqlstate)};
}

}  // namespace sqlany
