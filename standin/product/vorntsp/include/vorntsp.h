// The legacy data source "vorn_tsp" of the oldest servers: their desktop
// database file of telephony-service-provider tables, stood in for by an
// SQLite database reached through the SQLite ODBC driver. It needs no
// login. The database is built from SQL text (a fixture's vorn_tsp.sql):
//
//   std::string error;
//   if (!vorntsp::BuildTspDataSource(sqlText, &error)) ...;
//
// In the machine of SV_MACHINE this makes D:\Orvane\Data\vorn_tsp.db anew
// from the text and registers the data source under HKLM
// SOFTWARE\ODBC\ODBC.INI (and so in the machine's odbc.ini) with the
// driver library and the database by their host paths, which the SQLite
// driver needs: the one data source whose values name host paths.
#pragma once
#include <string>

namespace vorntsp {

inline constexpr const char* kDataSource = "vorn_tsp";
inline constexpr const char* kDatabaseFile = "D:\\Orvane\\Data\\vorn_tsp.db";
inline constexpr const char* kDriverName = "SQLite3 ODBC Driver";

// The SQLite ODBC driver library of the host.
std::string DriverLibraryPath();

// False with a message (the SQLite error for a statement that fails).
bool BuildTspDataSource(const std::string& sqlText, std::string* error);

}  // namespace vorntsp
