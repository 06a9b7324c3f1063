// Attribute value lists towards the provider: filling entries, key lists
// from a row's values, the next row of a table group, and comparing key
// values. Every structure built here belongs to the caller, who frees it
// with the provider's destructors.
#pragma once
#include <cstdint>
#include <string_view>

#include "dmi/status.h"
#include "dmi/types.h"

namespace invenkit {

// Entry index of the list becomes {id, integer, value}; an index beyond the
// list changes nothing.
void SetIntegerValue(DmiAttributeValues_t* list, DmiUnsigned_t index, DmiId_t id,
                     std::int32_t value);
// Entry index becomes {id, display string}: a UTF-16 octet string with its
// NUL under the unicode flag, else the narrowed 8-bit text. 257 for an index
// beyond the list, else the constructor's status.
DmiErrorStatus_t SetStringValue(DmiAttributeValues_t* list, DmiUnsigned_t index, DmiId_t id,
                                std::u16string_view text, bool unicode);
// Entry index becomes {id, date} holding a copy of the 28 bytes; 257 beyond
// the list.
DmiErrorStatus_t SetDateValue(DmiAttributeValues_t* list, DmiUnsigned_t index, DmiId_t id,
                              const DmiTimestamp_t& date);

// A new value list with a copy of the row's value of each key attribute, in
// key order; null with *status set on failure (256: the row has no value of a
// key attribute). A group without key attributes gives null and 0.
DmiAttributeValues_t* MakeKeyList(const DmiAttributeIds_t* keyIds,
                                  const DmiAttributeValues_t* rowValues, DmiErrorStatus_t* status);

// The first row of a group: a reply holding exactly one row (534 otherwise),
// or the provider's status (266: the group has no row).
DmiErrorStatus_t GetFirstRow(DmiId_t componentId, DmiId_t groupId, DmiHandle_t handle,
                             DmiMultiRowData_t** reply);
// Advances a row reply of a table group to its next row: 0, 266 at the end
// of the table (the reply is then null), 534, or the provider's status. A key
// list that cannot be built leaves the reply as it was.
DmiErrorStatus_t GetNextRow(DmiId_t componentId, const DmiGroupInfo_t& group, DmiHandle_t handle,
                            DmiMultiRowData_t** reply);

// Equal counts and, entry by entry, equal types and values (attribute ids
// are not compared): 1 or 0.
int SameValues(const DmiAttributeValues_t* a, const DmiAttributeValues_t* b);
// The same, with texts and dates compared as the provider matches keys:
// without regard to case.
int SameKeys(const DmiAttributeValues_t* a, const DmiAttributeValues_t* b);

}  // namespace invenkit
