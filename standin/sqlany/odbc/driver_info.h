// What SQLGetInfo answers as the engine would: the driver's and the
// engine's names and versions, and the engine and database a connection
// is to. psqlODBC answers the rest.
#pragma once
#include <optional>
#include <string>

#include "psqlodbc.h"

namespace sqlany::driver {

// The engine's answer for the information type, none where psqlODBC's stands.
std::optional<std::string> EngineInfo(SQLHDBC dbc, SQLUSMALLINT type);

}  // namespace sqlany::driver
