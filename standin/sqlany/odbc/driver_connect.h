// Connecting: the data source's SQL Anywhere attributes and a connection
// string's (connect_attributes.h) become a connection of psqlODBC's to the
// database they mean, with no DSN; the driver keeps what the connection is
// to, without its password, beside the handle.
#pragma once
#include "psqlodbc.h"

namespace sqlany::driver {

// SQLConnectW: a data source with a user ID and password, none asked for.
SQLRETURN ConnectToDataSource(SQLHDBC dbc, SQLWCHAR* dsn, SQLSMALLINT dsnLength, SQLWCHAR* uid, SQLSMALLINT uidLength,
                              SQLWCHAR* pwd, SQLSMALLINT pwdLength);

// SQLDriverConnectW: a connection string, given back as the connection's.
SQLRETURN DriverConnect(SQLHDBC dbc, SQLWCHAR* in, SQLSMALLINT inLength, SQLWCHAR* out, SQLSMALLINT outCapacity,
                        SQLSMALLINT* outLength, SQLUSMALLINT completion);

}  // namespace sqlany::driver
