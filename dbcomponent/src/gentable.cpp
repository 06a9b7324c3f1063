/*
 * A snapshot record set over [owner].[table] that binds one long field, named by the decimal text
 * of constant, into boundValue.
 */
#include "gentable.h"

#include "win/text.h"

namespace schemora {

using classlib::RecordSet;
CLASSLIB_IMPLEMENT_RUNTIME(Cgentable, RecordSet)

Cgentable::Cgentable(classlib::OdbcConnection* connection) : RecordSet(connection) {
  // Kept at one to match the single fx.Long call in DoFieldExchange.
  fieldCount = 1;
  defaultType = snapshot;
}

Cgentable::~Cgentable() = default;

std::u16string Cgentable::GetDefaultConnect() const { return u"ODBC;DSN=sysops"; }

std::u16string Cgentable::GetDefaultSQL() const { return u"[" + owner + u"].[" + table + u"]"; }

void Cgentable::DoFieldExchange(classlib::FieldExchange& fx) {
  fx.Long(win::ToWide(std::to_string(constant)), boundValue);
}

}  // namespace schemora
