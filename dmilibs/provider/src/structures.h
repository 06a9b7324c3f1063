// Helpers over the DMI structure constructors for the provider's own
// replies (the exported constructors are declared in dmi/mifcall.h).
#pragma once
#include <string>
#include <string_view>

#include "dmi/types.h"

namespace mifcall {

// A new DMI string holding the text (size = length + 1).
DmiString_t* NewDmiString(std::string_view text, int* status);
// The text of a DMI string, read no further than its size; empty for a null
// string or body.
std::string TextOf(const DmiString_t* str);

}  // namespace mifcall
