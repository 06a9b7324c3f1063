// invenkit: the DMI inventory classes. The software inventory of the server
// read and written as session, component, group and row objects over the
// management interface of the local DMI service provider (mifcall).
//
// Status codes are those of dmi/status.h: the provider's, passed on
// unchanged, and the library's own 2 (success after a language switch;
// callers treat it like 0), 257, 264, 513 and 534. No member throws.
#pragma once
#include "invenkit/component.h"
#include "invenkit/groups.h"
#include "invenkit/language.h"
#include "invenkit/rows.h"
#include "invenkit/session.h"
