// The database error text of a failed ODBC operation: the driver's state,
// native error and origin text immediately followed by its message, each
// with its trailing white space removed.
#pragma once
#include <string>

#include "classlib/database_exception.h"

namespace schemora {

std::u16string DatabaseErrorText(const classlib::DatabaseException& e);

}  // namespace schemora
