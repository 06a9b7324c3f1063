// vettora: the pre-upgrade checks' exports.
#pragma once
#include "vettora/codes.h"
#include "vettora/platform_check.h"
#include "vettora/precheck_exports.h"
#include "vettora/telephony_boards.h"
