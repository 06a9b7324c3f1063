/*
 * Cgentable is a snapshot record set with one bound column over [owner].[table], filtered by the
 * caller's text. ProbeInstallConnection opens it on the install's shared connection and reports
 * whether any row came back. Open failures and database exceptions become a logged error and a
 * return code.
 */
#include "gentable.h"

#include "classlib/database_exception.h"
#include "database_error.h"
#include "install_log.h"
#include "sql_helpers.h"
#include "win/text.h"

namespace schemora {

using classlib::RecordSet;
CLASSLIB_IMPLEMENT_RUNTIME(Cgentable, RecordSet)

Cgentable::Cgentable(classlib::OdbcConnection* connection) : RecordSet(connection) {
  fieldCount = 1;
  defaultType = snapshot;
}

Cgentable::~Cgentable() = default;

std::u16string Cgentable::GetDefaultConnect() const { return u"ODBC;DSN=sysops"; }

std::u16string Cgentable::GetDefaultSQL() const { return std::u16string(u"[") + owner + u"].[" + table + u"]"; }

void Cgentable::DoFieldExchange(classlib::FieldExchange& fx) {
  // The output column is named by the constant's text, "1", so the select list is the literal 1.
  fx.Long(win::ToWide(std::to_string(constant)), boundValue);
}

std::optional<bool> ProbeInstallConnection(const std::u16string& owner, const std::u16string& table,
                                           const std::u16string& filter, int* rc) {
  classlib::OdbcConnection* connection = InstallConnection().connection.get();
  Cgentable probe(connection);
  probe.owner = owner;
  probe.table = table;
  probe.filter = filter;
  try {
    // A missing or closed connection and an Open that returns false are all reported as -1.
    if (!connection || !connection->IsOpen() || !probe.Open()) {
      LogError(kDatabaseSource, std::string("The install's database connection is not open"));
      *rc = -1;
      return std::nullopt;
    }
    // Only whether the count is zero matters, not the number of rows.
    bool found = probe.RecordCount() != 0;
    probe.Close();
    return found;
  } catch (const classlib::DatabaseException& e) {
    LogError(kDatabaseSource, DatabaseErrorText(e));
    *rc = e.ReturnCode();
    return std::nullopt;
  }
}

}  // namespace schemora
