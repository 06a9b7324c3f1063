// kitwright: the install helper library's exports.
#pragma once
#include "kitwright/codes.h"
#include "kitwright/install_log.h"
#include "kitwright/registry_values.h"
#include "kitwright/services.h"
#include "kitwright/platform.h"
