/*
 * Fills and compares attribute value lists exchanged with the DMI provider, and walks a table
 * group one row at a time. The Set functions overwrite a single entry in place. MakeKeyList copies
 * a row's key-attribute values so that GetNextRow can ask DmiGetMultiple for the row after it with
 * DMI_NEXT. Ask turns any reply without exactly one row into an error, so callers may read
 * list[0]. SameValues and SameKeys share one positional comparison that differs only in case
 * sensitivity.
 */
#include "value_lists.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "dmi/mifcall.h"
#include "dmi_memory.h"
#include "dmi_text.h"

namespace invenkit {

namespace {

// Guards every setter: a null list, a null entry array, or an index at or past size means no entry
// is touched.
bool InList(const DmiAttributeValues_t* list, DmiUnsigned_t index) {
  return list != nullptr && list->list != nullptr && index < list->size;
}

DmiErrorStatus_t StatusOf(int status) { return static_cast<DmiErrorStatus_t>(status); }

// Copies one value into entry: counted strings and dates get new copies of
// their own, every other type the value field as it stands.
DmiErrorStatus_t CopyValue(const DmiAttributeData_t& from, DmiAttributeData_t* entry) {
  int status = DMI_OK;
  entry->id = from.id;
  entry->data.type = from.data.type;
  switch (from.data.type) {
    case MIF_OCTETSTRING: {
      const DmiOctetString_t* s = from.data.value.octetstring;
      // A null source string is rebuilt with size 0 and no body rather than left null.
      entry->data.value.octetstring =
          DmiNewOctetString(s ? s->size : 0, s ? s->body : nullptr, nullptr, &status);
      break;
    }
    case MIF_DISPLAYSTRING: {
      const DmiString_t* s = from.data.value.str;
      // The text stops at the first NUL within size: a body of size 8 holding "abc" then a NUL
      // gives the 3-character text abc. A null string or body gives an empty text.
      std::string text = s && s->body ? std::string(s->body, strnlen(s->body, s->size)) : "";
      entry->data.value.str = NewDmiString(text, &status);
      break;
    }
    case MIF_DATE:
      // A new timestamp is allocated even for a null source date; the 28 bytes are copied over it
      // only when both exist.
      entry->data.value.date = DmiNewTimestamp(nullptr, &status);
      if (entry->data.value.date != nullptr && from.data.value.date != nullptr)
        std::memcpy(entry->data.value.date, from.data.value.date, sizeof(DmiTimestamp_t));
      break;
    default:
      // Other types copy the union as it stands, so any pointer in it is shared with the source,
      // not duplicated.
      entry->data.value = from.data.value;
      return DMI_OK;
  }
  if (status != DMI_OK) entry->data.type = MIF_DATATYPE_0;  // nothing to free
  return StatusOf(status);
}

// The row's value of the key attribute into entry; when several values carry
// the id, the last one counts.
DmiErrorStatus_t CopyKeyValue(const DmiAttributeValues_t* rowValues, DmiId_t keyId,
                              DmiAttributeData_t* entry) {
  const DmiAttributeData_t* match = nullptr;
  for (DmiUnsigned_t i = 0; rowValues && rowValues->list && i < rowValues->size; ++i)
    if (rowValues->list[i].id == keyId) match = &rowValues->list[i];
  if (match == nullptr) return DMI_ATTRIBUTE_NOT_FOUND;
  return CopyValue(*match, entry);
}

bool SameCounted(DmiUnsigned_t sizeA, const char* a, DmiUnsigned_t sizeB, const char* b,
                 bool ignoreCase) {
  // Sizes must match before any byte is read. Two null bodies are equal, while one null body never
  // equals a present one.
  if (sizeA != sizeB) return false;
  if (a == nullptr || b == nullptr) return a == b;
  // strncmp and strncasecmp stop at the first NUL, so size-4 bodies "ab", NUL, "x" and "ab", NUL,
  // "y" compare equal.
  return (ignoreCase ? strncasecmp(a, b, sizeA) : std::strncmp(a, b, sizeA)) == 0;
}

bool SameValue(const DmiDataUnion_t& a, const DmiDataUnion_t& b, bool ignoreCase) {
  // Differing types, and any type not listed below, never compare equal, not even to an identical
  // value.
  if (a.type != b.type) return false;
  switch (a.type) {
    case MIF_COUNTER:
    case MIF_GAUGE:
    case MIF_INTEGER:
      return a.value.integer == b.value.integer;
    case MIF_COUNTER64:
    case MIF_INTEGER64:
      return a.value.integer64 == b.value.integer64;
    case MIF_OCTETSTRING:
    // Both counted-string types are compared through value.str.
    case MIF_DISPLAYSTRING: {
      const DmiString_t* x = a.value.str;
      const DmiString_t* y = b.value.str;
      if (x == nullptr || y == nullptr) return x == y;
      return SameCounted(x->size, x->body, y->size, y->body, ignoreCase);
    }
    case MIF_DATE: {
      if (a.value.date == nullptr || b.value.date == nullptr) return a.value.date == b.value.date;
      const char* x = reinterpret_cast<const char*>(a.value.date);
      const char* y = reinterpret_cast<const char*>(b.value.date);
      // In key mode strncasecmp stops at the date text's NUL, so bytes after it are ignored;
      // memcmp checks all 28 bytes.
      return (ignoreCase ? strncasecmp(x, y, sizeof(DmiTimestamp_t))
                         : std::memcmp(x, y, sizeof(DmiTimestamp_t))) == 0;
    }
    default:
      return false;
  }
}

}  // namespace

void SetIntegerValue(DmiAttributeValues_t* list, DmiUnsigned_t index, DmiId_t id,
                     std::int32_t value) {
  if (!InList(list, index)) return;
  DmiAttributeData_t& entry = list->list[index];
  entry.id = id;
  entry.data.type = MIF_INTEGER;
  // Zeroing the 64-bit member first leaves no bytes of an earlier wider value beside the 32-bit
  // one written next.
  entry.data.value.integer64 = 0;
  entry.data.value.integer = value;
}

DmiErrorStatus_t SetStringValue(DmiAttributeValues_t* list, DmiUnsigned_t index, DmiId_t id,
                                std::u16string_view text, bool unicode) {
  if (!InList(list, index)) return DMI_VALUE_INDEX_BEYOND_LIST;
  DmiAttributeData_t& entry = list->list[index];
  entry.id = id;
  entry.data.type = MIF_DISPLAYSTRING;
  int status = DMI_OK;
  if (unicode) {
    // The copy guarantees a terminating NUL, which a u16string_view does not. The size counts that
    // NUL: text "ab" gives 2*2+2 = 6 bytes.
    std::u16string copy(text);
    entry.data.value.octetstring = DmiNewOctetString(
        static_cast<DmiUnsigned_t>(2 * copy.size() + 2), copy.c_str(), nullptr, &status);
  } else {
    entry.data.value.str = NewDmiString(NarrowText(text), &status);
  }
  return StatusOf(status);
}

DmiErrorStatus_t SetDateValue(DmiAttributeValues_t* list, DmiUnsigned_t index, DmiId_t id,
                              const DmiTimestamp_t& date) {
  if (!InList(list, index)) return DMI_VALUE_INDEX_BEYOND_LIST;
  DmiAttributeData_t& entry = list->list[index];
  entry.id = id;
  entry.data.type = MIF_DATE;
  int status = DMI_OK;
  entry.data.value.date = DmiNewTimestamp(nullptr, &status);
  // On allocation failure the type is reset so that the entry claims no date.
  if (entry.data.value.date == nullptr) {
    entry.data.type = MIF_DATATYPE_0;
    return StatusOf(status);
  }
  std::memcpy(entry.data.value.date, &date, sizeof date);
  return DMI_OK;
}

DmiAttributeValues_t* MakeKeyList(const DmiAttributeIds_t* keyIds,
                                  const DmiAttributeValues_t* rowValues, DmiErrorStatus_t* status) {
  *status = DMI_OK;
  // With no key attributes the result is null with status DMI_OK, so GetNextRow sends its request
  // without keys.
  if (keyIds == nullptr || keyIds->size == 0 || keyIds->list == nullptr) return nullptr;
  int built = DMI_OK;
  // The partly filled list is freed on any early return; release hands it to the caller only after
  // every key was copied.
  DmiPtr<DmiAttributeValues_t> keys(DmiNewAttributeValues(keyIds->size, nullptr, &built));
  if (keys == nullptr) {
    *status = StatusOf(built);
    return nullptr;
  }
  for (DmiUnsigned_t k = 0; k < keyIds->size; ++k) {
    DmiErrorStatus_t rc = CopyKeyValue(rowValues, keyIds->list[k], &keys->list[k]);
    if (rc != DMI_OK) {
      *status = rc;
      return nullptr;
    }
  }
  return keys.release();
}

namespace {

// Always writes *status, which is DMI_OK on success; the request has room for one row.
DmiPtr<DmiMultiRowRequest_t> NewRequest(DmiErrorStatus_t* status) {
  int built = DMI_OK;
  DmiPtr<DmiMultiRowRequest_t> request(DmiNewMultiRowRequest(1, nullptr, &built));
  *status = StatusOf(built);
  return request;
}

// Sends a request of one row; the reply holds exactly that row or is null.
DmiErrorStatus_t Ask(DmiMultiRowRequest_t* request, DmiHandle_t handle, DmiMultiRowData_t** reply) {
  DmiErrorStatus_t rc = DmiGetMultiple(handle, request, reply);
  if (rc != DMI_OK) {
    *reply = nullptr;
    return rc;
  }
  // A reply with zero or several rows is freed and reported as DMI_UNEXPECTED_COUNT, so a
  // successful caller can always read list[0].
  if (*reply == nullptr || (*reply)->size != 1) {
    DmiFree()(*reply);
    *reply = nullptr;
    return DMI_UNEXPECTED_COUNT;
  }
  return DMI_OK;
}

}  // namespace

DmiErrorStatus_t GetFirstRow(DmiId_t componentId, DmiId_t groupId, DmiHandle_t handle,
                             DmiMultiRowData_t** reply) {
  *reply = nullptr;
  DmiErrorStatus_t rc = DMI_OK;
  DmiPtr<DmiMultiRowRequest_t> request = NewRequest(&rc);
  if (request == nullptr) return rc;
  // DMI_FIRST with no key list asks for the group's first row.
  request->list[0] = {componentId, groupId, DMI_FIRST, nullptr, nullptr};
  return Ask(request.get(), handle, reply);
}

DmiErrorStatus_t GetNextRow(DmiId_t componentId, const DmiGroupInfo_t& group, DmiHandle_t handle,
                            DmiMultiRowData_t** reply) {
  DmiErrorStatus_t rc = DMI_OK;
  DmiPtr<DmiMultiRowRequest_t> request = NewRequest(&rc);
  if (request == nullptr) return rc;
  // A null or empty reply gives no row values, so a keyed group then fails in MakeKeyList with
  // DMI_ATTRIBUTE_NOT_FOUND.
  const DmiAttributeValues_t* rowValues =
      *reply && (*reply)->size > 0 && (*reply)->list ? (*reply)->list[0].values : nullptr;
  DmiAttributeValues_t* keys = MakeKeyList(group.keyList, rowValues, &rc);
  // Returning here leaves the old reply untouched and still owned by the caller.
  if (rc != DMI_OK) return rc;
  request->list[0] = {componentId, group.id, DMI_NEXT, keys, nullptr};  // freed with it
  // The old reply is freed only now, because rowValues points into it and MakeKeyList had to copy
  // its keys first.
  DmiFree()(*reply);
  *reply = nullptr;
  return Ask(request.get(), handle, reply);
}

namespace {

int SameLists(const DmiAttributeValues_t* a, const DmiAttributeValues_t* b, bool ignoreCase) {
  // A null list counts as zero entries, so null and an empty list compare equal.
  DmiUnsigned_t countA = a ? a->size : 0, countB = b ? b->size : 0;
  if (countA != countB) return 0;
  for (DmiUnsigned_t i = 0; i < countA; ++i)
    if (!SameValue(a->list[i].data, b->list[i].data, ignoreCase)) return 0;
  return 1;
}

}  // namespace

int SameValues(const DmiAttributeValues_t* a, const DmiAttributeValues_t* b) {
  return SameLists(a, b, false);
}

int SameKeys(const DmiAttributeValues_t* a, const DmiAttributeValues_t* b) {
  return SameLists(a, b, true);
}

}  // namespace invenkit
