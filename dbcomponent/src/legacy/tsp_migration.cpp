// MigrateTspTables: the telephony-service-provider tables of the legacy
// data source "vorn_tsp" into the product database, in the order of
// kTspTables, adding only the rows each copy lacks.
#include <memory>

#include "classlib/database_exception.h"
#include "database_error.h"
#include "install_log.h"
#include "legacy_migrations.h"
#include "sql_helpers.h"
#include "tsp_record_sets.h"

namespace schemora {

namespace {

using namespace legacy;

struct TspTable {
  const char16_t* source;  // in "vorn_tsp"
  const char16_t* target;  // in the product database
  void (*copy)(classlib::OdbcConnection* tsp, classlib::OdbcConnection* install, const TspTable& table);
};

template <class Set>
void CopyTable(classlib::OdbcConnection* tsp, classlib::OdbcConnection* install, const TspTable& table) {
  Set source(tsp, u"vorn_tsp", table.source);
  Set target(install, u"sysops", table.target);
  target.CopyMissingRows(source);
}

// clang-format off
inline constexpr TspTable kTspTables[] = {
    {u"VXAgentStyle",     u"vorn.VXATSPAgentStyle",     &CopyTable<Cagentstyle>},
    {u"VXTN",             u"vorn.VXATSPTN",             &CopyTable<CTN>},
    {u"VXDN",             u"vorn.VXATSPDN",             &CopyTable<CDN>},
    {u"VXHost",           u"vorn.VXATSPHost",           &CopyTable<Chost>},
    {u"VXLogStyle",       u"vorn.VXATSPLogStyle",       &CopyTable<Clogstyle>},
    {u"VXPhoneStyle",     u"vorn.VXATSPPhoneStyle",     &CopyTable<Cphonestyle>},
    {u"VXProvider",       u"vorn.VXATSPProvider",       &CopyTable<Cprovider>},
    {u"VXSwitch",         u"vorn.VXATSPSwitch",         &CopyTable<Cswitch>},
    {u"VXSwitchCustomer", u"vorn.VXATSPSwitchCustomer", &CopyTable<Cswitchcustomer>},
    {u"VXTreatment",      u"vorn.VXATSPTreatment",      &CopyTable<Ctreatment>},
};
// clang-format on
static_assert(std::size(kTspTables) == 10);

}  // namespace

int MigrateTspTables() {
  auto tsp = std::make_unique<classlib::OdbcConnection>();
  int result = 0;
  try {
    // Its answer is not examined: a data source that ends without a
    // connection leaves each record set to its default connect.
    tsp->OpenDataSource(u"", false, false, u"ODBC;DSN=vorn_tsp", true);
    for (const TspTable& table : kTspTables) table.copy(tsp.get(), InstallConnection().connection.get(), table);
  } catch (const classlib::DatabaseException& e) {
    LogError(kDatabaseSource, DatabaseErrorText(e));
    result = e.ReturnCode();
  }
  tsp->Close();
  return result;
}

}  // namespace schemora
