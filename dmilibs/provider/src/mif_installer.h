// The MIF installer: turns a MIF file (an INI-style description of one
// component, 8-bit text) into a new component of DMI.dat.
#pragma once
#include <string>
#include <string_view>

#include "dmi/types.h"
#include "group_table.h"
#include "records.h"

namespace mifcall {

// Parses the MIF at the 8-bit Windows path into a new component and commits
// it. On success *newId is the component's id and info (when given) holds
// its id, name, empty pragma, description and exact-language flag 1. On any
// failure nothing reaches DMI.dat and the image is as before.
DmiErrorStatus_t InstallMif(const std::string& path, DmiId_t* newId, DmiComponentInfo_t* info);

// One MIF text into a value of the attribute (0 or 527, logged).
DmiErrorStatus_t ConvertMifValue(const AttributeDef& attribute, std::string_view text,
                                 ValueRecord* value);

// The leading decimal number of a text (blanks and a sign allowed, no digits
// give 0, clamped to 32 bits).
DmiInteger_t LeadingInteger(std::string_view text);

// Rows a and b have equal key values (integers by value, texts without
// regard to case).
bool SameKeys(const GroupDef& group, const RowRecord& a, const RowRecord& b);

}  // namespace mifcall
