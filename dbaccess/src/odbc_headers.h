// The driver manager's headers. They define BOOL as a macro, which would
// break every later declaration of win::BOOL, so it goes again here.
#pragma once
#include <sql.h>
#include <sqlext.h>
#undef BOOL
