// The migrations of the oldest servers' data, run by the install when it
// upgrades a server below release 02.01.01.01: the telephony-service-provider
// tables of the "vorn_tsp" data source, the customer profile of the KORD
// record file, and the directory suffix of slapd.odbc.conf.
// The first two work on InstallConnection inside the caller's transaction and
// answer 0 or the code of their first failure (the caller rolls back); the
// suffix migration answers 0 unless the registry value cannot be written.
#pragma once

namespace schemora {

int MigrateTspTables();
int MigrateKordCustomerProfile();
int MigrateLdapSuffix();

}  // namespace schemora
