// requisor: the software dependency engine. Components, versions and
// dependencies read from the inventory (invenkit), requested install,
// upgrade and uninstall actions resolved into a consistent set and ordered,
// and the outcome of each action written back to the inventory.
#pragma once
#include "requisor/codes.h"
#include "requisor/component.h"
#include "requisor/interface.h"
#include "requisor/version.h"
