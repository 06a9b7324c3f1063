// Rows and values: getting, setting, adding and deleting rows of a
// component's groups. Every change is committed before the call returns.
#include <cstring>
#include <string>

#include "database.h"
#include "dmi/mifcall.h"
#include "dmi_log.h"
#include "mif_installer.h"
#include "session.h"
#include "structures.h"

namespace mifcall {

namespace {

constexpr std::size_t kMaxTableRows = 50;
constexpr std::size_t kTimestampBytes = sizeof(DmiTimestamp_t);  // 28
constexpr std::size_t kSetDateBytes = 26;

// ---- Key match --------------------------------------------------------------

bool DateEqual(const std::string& stored, const DmiTimestamp_t* date) {
  if (date == nullptr) return false;
  std::string given(reinterpret_cast<const char*>(date), kTimestampBytes);
  given.resize(strnlen(given.data(), kTimestampBytes));
  return EqualNoCase(stored.substr(0, kTimestampBytes), given);
}

// One given key value matches the row's value of the attribute with its id.
bool KeyValueMatches(const GroupDef& def, const RowRecord& row, const DmiAttributeData_t& key) {
  int i = AttributeIndex(def, key.id);
  if (i < 0 || def.attributes[i].type != key.data.type) return false;
  const ValueRecord& v = row.values[i];
  switch (key.data.type) {
    case MIF_INTEGER:
      return v.integer == key.data.value.integer;
    case MIF_DISPLAYSTRING:
      return EqualNoCase(v.text, TextOf(key.data.value.str));
    case MIF_DATE:
      return DateEqual(v.text, key.data.value.date);
    default:
      return false;
  }
}

bool RowMatches(const GroupDef& def, const RowRecord& row, const DmiAttributeValues_t* keys) {
  if (keys == nullptr) return true;
  if (keys->size != 0 && keys->list == nullptr) return false;
  for (DmiUnsigned_t k = 0; k < keys->size; ++k)
    if (!KeyValueMatches(def, row, keys->list[k])) return false;
  return true;
}

// The first live row matching the keys at or after `from`, or -1.
int FindLiveRow(const GroupRecord& group, const DmiAttributeValues_t* keys, std::size_t from = 0) {
  for (std::size_t r = from; r < group.rows.size(); ++r)
    if (!group.rows[r].deleted && RowMatches(*group.def, group.rows[r], keys))
      return static_cast<int>(r);
  return -1;
}

// The row a get selects, or -1 (266).
int SelectRow(const GroupRecord& group, DmiRequestMode_t mode, const DmiAttributeValues_t* keys) {
  if (group.rows.empty()) return -1;
  if (!group.def->IsTable()) return 0;
  if (mode == DMI_FIRST) return FindLiveRow(group, nullptr);
  int match = FindLiveRow(group, keys);
  if (mode == DMI_UNIQUE || match < 0) return match;
  return FindLiveRow(group, nullptr, static_cast<std::size_t>(match) + 1);
}

// ---- Values out ---------------------------------------------------------------

DmiErrorStatus_t PutValue(const AttributeDef& def, const ValueRecord& v, DmiAttributeData_t* out) {
  out->id = def.id;
  out->data.type = def.type;
  int status = DMI_OK;
  switch (def.type) {
    case MIF_INTEGER:
      out->data.value.integer = v.integer;
      return DMI_OK;
    case MIF_DISPLAYSTRING:
      out->data.value.str = NewDmiString(v.text, &status);
      return static_cast<DmiErrorStatus_t>(status);
    case MIF_DATE:
      out->data.value.date = DmiNewTimestamp(nullptr, &status);
      if (out->data.value.date != nullptr)
        std::memcpy(out->data.value.date, v.text.data(),
                    v.text.size() < kTimestampBytes ? v.text.size() : kTimestampBytes);
      return static_cast<DmiErrorStatus_t>(status);
    default:
      out->data.type = MIF_DATATYPE_0;  // nothing to free
      return DMI_UNKNOWN_DATA_TYPE;
  }
}

DmiErrorStatus_t FillReplyRow(const DmiRowRequest_t& request, const GroupRecord& group,
                              DmiRowData_t* out) {
  const GroupDef& def = *group.def;
  out->compId = request.compId;
  out->groupId = request.groupId;
  int status = DMI_OK;
  out->className = NewDmiString(def.className, &status);
  if (out->className == nullptr) return static_cast<DmiErrorStatus_t>(status);
  int r = SelectRow(group, request.requestMode, request.keyList);
  if (r < 0) return DMI_ROW_NOT_FOUND;
  const RowRecord& row = group.rows[r];
  if (def.IsTable()) {
    out->keyList =
        DmiNewAttributeValues(static_cast<DmiUnsigned_t>(def.keys.size()), nullptr, &status);
    if (out->keyList == nullptr) return static_cast<DmiErrorStatus_t>(status);
    for (std::size_t k = 0; k < def.keys.size(); ++k) {
      int i = AttributeIndex(def, def.keys[k]);
      if (i < 0) return DMI_ILLEGAL_KEYS;
      if (DmiErrorStatus_t rc = PutValue(def.attributes[i], row.values[i], &out->keyList->list[k]);
          rc != DMI_OK)
        return rc;
    }
  }
  const DmiAttributeIds_t* ids = request.ids;
  if (ids != nullptr && ids->size != 0 && ids->list == nullptr) return DMI_BAD_ARGUMENT;
  DmiUnsigned_t count = ids ? ids->size : static_cast<DmiUnsigned_t>(def.attributes.size());
  out->values = DmiNewAttributeValues(count, nullptr, &status);
  if (out->values == nullptr) return static_cast<DmiErrorStatus_t>(status);
  for (DmiUnsigned_t n = 0; n < count; ++n) {
    int i = ids ? AttributeIndex(def, ids->list[n]) : static_cast<int>(n);
    if (i < 0) return DMI_ATTRIBUTE_NOT_FOUND;
    if (DmiErrorStatus_t rc = PutValue(def.attributes[i], row.values[i], &out->values->list[n]);
        rc != DMI_OK)
      return rc;
  }
  return DMI_OK;
}

DmiErrorStatus_t GetMultiple(const DmiMultiRowRequest_t& request, DmiMultiRowData_t** reply) {
  if (request.size != 0 && request.list == nullptr) return DMI_BAD_ARGUMENT;
  for (DmiUnsigned_t i = 0; i < request.size; ++i) {
    if (request.list[i].requestMode > DMI_NEXT) return DMI_BAD_ARGUMENT;
    if (FindComponent(request.list[i].compId) < 0) return DMI_COMPONENT_NOT_FOUND;
  }
  int status = DMI_OK;
  DmiMultiRowData_t* rows = DmiNewMultiRowData(request.size, nullptr, &status);
  if (rows == nullptr) return static_cast<DmiErrorStatus_t>(status);
  for (DmiUnsigned_t i = 0; i < request.size; ++i) {
    const DmiRowRequest_t& r = request.list[i];
    ComponentRecord* record = Db().components[FindComponent(r.compId)].get();
    GroupRecord* group = record ? record->FindGroup(r.groupId) : nullptr;
    DmiErrorStatus_t rc = group ? FillReplyRow(r, *group, &rows->list[i]) : DMI_GROUP_NOT_FOUND;
    if (rc != DMI_OK) {
      DmiFreeMultiRowData(rows, nullptr);
      return rc;
    }
  }
  *reply = rows;
  return DMI_OK;
}

// ---- Values in ----------------------------------------------------------------

// Converts a given value into the row's value of the attribute (type
// checked, enumerations checked, texts cut to what a value record keeps).
DmiErrorStatus_t TakeValue(const AttributeDef& def, const DmiDataUnion_t& given, ValueRecord* v) {
  if (given.type != def.type) return DMI_ILLEGAL_TO_SET;
  switch (def.type) {
    case MIF_DISPLAYSTRING:
      v->text = Kept(TextOf(given.value.str), kMaxValueLength);
      v->length = static_cast<std::uint32_t>(v->text.size() + 1);
      return DMI_OK;
    case MIF_DATE: {
      if (given.value.date == nullptr) return DMI_BAD_ARGUMENT;
      const char* bytes = reinterpret_cast<const char*>(given.value.date);
      v->text.assign(bytes, strnlen(bytes, kSetDateBytes));
      v->length = kSetDateBytes;
      return DMI_OK;
    }
    case MIF_INTEGER:
      if (def.enumeration != nullptr) {
        const EnumValue* e = FindEnumValue(*def.enumeration, given.value.integer);
        if (e == nullptr) {
          LogFormat(0, "Out-of-range value '%d' for enumeration '%s'", given.value.integer,
                    def.enumeration->name);
          return DMI_ENUM_OUT_OF_RANGE;
        }
        v->text = e->name;
      }
      v->integer = given.value.integer;
      return DMI_OK;
    default:
      return DMI_ILLEGAL_TO_SET;
  }
}

bool ValuesListOk(const DmiAttributeValues_t* values) {
  return values == nullptr || values->size == 0 || values->list != nullptr;
}

DmiErrorStatus_t SetRow(const DmiRowData_t& data) {
  int index = FindComponent(data.compId);
  if (index < 0) {
    LogFormat(0, "Component id %d not found in DmiSetMultiple()", static_cast<int>(data.compId));
    return DMI_COMPONENT_NOT_FOUND;
  }
  ComponentRecord& record = *Db().components[index];
  GroupRecord* group = record.FindGroup(data.groupId);
  if (group == nullptr) return DMI_GROUP_NOT_FOUND;
  int r =
      group->def->IsTable() ? FindLiveRow(*group, data.keyList) : (group->rows.empty() ? -1 : 0);
  if (r < 0) return DMI_ROW_NOT_FOUND;
  if (!ValuesListOk(data.values)) return DMI_BAD_ARGUMENT;
  // A set that fails, in a value or in its commit, did not happen: the row
  // gets its values back, so that no later commit writes them.
  RowRecord& row = group->rows[r];
  const std::vector<ValueRecord> before = row.values;
  auto fail = [&](DmiErrorStatus_t rc) {
    row.values = before;
    return rc;
  };
  for (DmiUnsigned_t n = 0; data.values && n < data.values->size; ++n) {
    const DmiAttributeData_t& given = data.values->list[n];
    int i = AttributeIndex(*group->def, given.id);
    if (i < 0) {
      LogFormat(0, "Cannot set attribute ID %d of %s group - no such attribute exists",
                static_cast<int>(given.id), group->def->name);
      return fail(DMI_ATTRIBUTE_NOT_FOUND);
    }
    const AttributeDef& def = group->def->attributes[i];
    if (def.access == MIF_READ_ONLY) {
      LogFormat(0, "Cannot set attribute ID %d of %s group - the attribute is read-only",
                static_cast<int>(given.id), group->def->name);
      return fail(DMI_ILLEGAL_TO_SET);
    }
    if (DmiErrorStatus_t rc = TakeValue(def, given.data, &row.values[i]); rc != DMI_OK)
      return fail(rc);
  }
  if (DmiErrorStatus_t rc = FlushComponent(index); rc != DMI_OK) return fail(rc);
  return DMI_OK;
}

std::size_t LiveRows(const GroupRecord& group) {
  std::size_t live = 0;
  for (const RowRecord& row : group.rows) live += row.deleted ? 0 : 1;
  return live;
}

DmiErrorStatus_t AddRow(const DmiRowData_t& data) {
  int index = FindComponent(data.compId);
  if (index < 0) return DMI_COMPONENT_NOT_FOUND;
  ComponentRecord& record = *Db().components[index];
  GroupRecord* group = record.FindGroup(data.groupId);
  if (group == nullptr) return DMI_GROUP_NOT_FOUND;
  const GroupDef& def = *group->def;
  // Only live rows count: a row replaced (deleted, then added again) must
  // not use up the table, or a suite whose member rows are rewritten while it
  // is marked would lose rows before the next open.
  if (!def.IsTable() || LiveRows(*group) >= kMaxTableRows) return DMI_ROW_NOT_ADDED;
  if (!ValuesListOk(data.values)) return DMI_BAD_ARGUMENT;

  std::size_t r = group->rows.size();
  RowRecord& added = group->rows.emplace_back();
  added.rowNumber = static_cast<std::uint32_t>(r + 1);
  added.values.resize(def.attributes.size());
  auto fail = [&](DmiErrorStatus_t rc) {
    group->rows[r].deleted = true;
    return rc;
  };
  for (DmiUnsigned_t n = 0; data.values && n < data.values->size; ++n) {
    const DmiAttributeData_t& given = data.values->list[n];
    int i = AttributeIndex(def, given.id);
    if (i < 0) {
      LogFormat(0, "Attribute ID %u not found adding row to %s group",
                static_cast<unsigned>(given.id), def.name);
      return fail(DMI_ATTRIBUTE_NOT_FOUND);
    }
    if (DmiErrorStatus_t rc = TakeValue(def.attributes[i], given.data, &group->rows[r].values[i]);
        rc != DMI_OK)
      return fail(rc);
  }
  for (std::size_t earlier = 0; earlier < r; ++earlier)
    if (!group->rows[earlier].deleted && SameKeys(def, group->rows[r], group->rows[earlier])) {
      LogFormat(0, "Row number %u of the %s table is a duplicate of existing row number %u",
                static_cast<unsigned>(r), def.name, static_cast<unsigned>(earlier));
      return fail(DMI_ILLEGAL_KEYS);
    }
  // A row whose commit failed was not added: it must not reach the file with
  // the component's next commit.
  if (DmiErrorStatus_t rc = FlushComponent(index); rc != DMI_OK) return fail(rc);
  return DMI_OK;
}

DmiErrorStatus_t DeleteRow(const DmiRowData_t& data) {
  int index = FindComponent(data.compId);
  if (index < 0) return DMI_COMPONENT_NOT_FOUND;
  ComponentRecord& record = *Db().components[index];
  GroupRecord* group = record.FindGroup(data.groupId);
  if (group == nullptr) return DMI_GROUP_NOT_FOUND;
  if (!group->def->IsTable()) return DMI_ROW_NOT_DELETED;
  int r = FindLiveRow(*group, data.keyList);
  if (r < 0) return DMI_ROW_NOT_FOUND;
  group->rows[r].deleted = true;
  // A deletion whose commit failed did not happen.
  if (DmiErrorStatus_t rc = FlushComponent(index); rc != DMI_OK) {
    group->rows[r].deleted = false;
    return rc;
  }
  return DMI_OK;
}

}  // namespace

}  // namespace mifcall

using namespace mifcall;

SV_API DmiErrorStatus_t WINAPI DmiGetMultiple(DmiHandle_t handle, DmiMultiRowRequest_t* request,
                                              DmiMultiRowData_t** rowData) {
  return Guarded([&]() -> DmiErrorStatus_t {
    if (handle != kDmiSessionHandle) return DMI_ILLEGAL_HANDLE;  // not logged
    if (request == nullptr || rowData == nullptr) {
      LogMessage("NULL DmiMultiRowData pointer passed to DmiGetMultiple()");
      return DMI_BAD_ARGUMENT;
    }
    *rowData = nullptr;
    if (DmiErrorStatus_t rc = EnsureOpen(); rc != DMI_OK) return rc;
    return GetMultiple(*request, rowData);
  });
}

SV_API DmiErrorStatus_t WINAPI DmiSetMultiple(DmiHandle_t handle, DmiSetMode_t setMode,
                                              DmiMultiRowData_t* rowData) {
  return Guarded([&]() -> DmiErrorStatus_t {
    if (!ValidHandle(handle, "DmiSetMultiple")) return DMI_ILLEGAL_HANDLE;
    if (setMode != DMI_SET) {
      LogFormat(0, "Illegal set mode %d in DmiSetMultiple()", static_cast<int>(setMode));
      return DMI_BAD_ARGUMENT;
    }
    if (rowData == nullptr || (rowData->size != 0 && rowData->list == nullptr))
      return DMI_BAD_ARGUMENT;
    if (DmiErrorStatus_t rc = EnsureOpen(); rc != DMI_OK) return rc;
    for (DmiUnsigned_t i = 0; i < rowData->size; ++i)
      if (DmiErrorStatus_t rc = SetRow(rowData->list[i]); rc != DMI_OK) return rc;
    return DMI_OK;
  });
}

SV_API DmiErrorStatus_t WINAPI DmiAddRow(DmiHandle_t handle, DmiRowData_t* rowData) {
  return Guarded([&]() -> DmiErrorStatus_t {
    if (!ValidHandle(handle, "DmiAddRow")) return DMI_ILLEGAL_HANDLE;
    if (rowData == nullptr) return DMI_BAD_ARGUMENT;
    if (DmiErrorStatus_t rc = EnsureOpen(); rc != DMI_OK) return rc;
    return AddRow(*rowData);
  });
}

SV_API DmiErrorStatus_t WINAPI DmiDeleteRow(DmiHandle_t handle, DmiRowData_t* rowData) {
  return Guarded([&]() -> DmiErrorStatus_t {
    if (!ValidHandle(handle, "DmiDeleteRow")) return DMI_ILLEGAL_HANDLE;
    if (rowData == nullptr) return DMI_BAD_ARGUMENT;
    if (DmiErrorStatus_t rc = EnsureOpen(); rc != DMI_OK) return rc;
    return DeleteRow(*rowData);
  });
}
