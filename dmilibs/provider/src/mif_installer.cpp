#include "mif_installer.h"

#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "database.h"
#include "dmi/groups.h"
#include "dmi/status.h"
#include "dmi_log.h"
#include "structures.h"
#include "win/clock.h"
#include "win/format.h"
#include "win/profile.h"

namespace mifcall {

namespace {

// Buffer sizes of the profile reads.
constexpr win::DWORD kSectionNamesBytes = 2080;
constexpr win::DWORD kTableSectionBytes = 13000;
constexpr win::DWORD kValueBytes = 260;
constexpr std::size_t kMaxTableRows = 50;

// The sections a component cannot do without, in the order they are asked for.
constexpr const char* kRequiredSections[] = {"Component", "ComponentID",
                                             "Software Component Information", "Installation Info"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Items of a NUL-separated, double-NUL-terminated profile list.
std::vector<std::string> SplitList(const char* buffer, win::DWORD length) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  while (pos < length && buffer[pos] != 0) {
    std::string item(buffer + pos);
    pos += item.size() + 1;
    items.push_back(std::move(item));
  }
  return items;
}

std::string ReadValue(const std::string& path, const char* section, const char* key) {
  char buffer[kValueBytes];
  win::DWORD n = win::GetPrivateProfileStringA(section, key, "", buffer, kValueBytes, path.c_str());
  return std::string(Trim(std::string_view(buffer, n)));
}

std::string InstallDate() {
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  return win::FormatA("%04d%02d%02d%02d%02d%02d.000000+000", now.wYear, now.wMonth, now.wDay,
                      now.wHour, now.wMinute, now.wSecond);
}

class Installer {
 public:
  explicit Installer(const std::string& path) : path_(path) {}

  DmiErrorStatus_t Run(DmiId_t* newId, DmiComponentInfo_t* info);

 private:
  DmiErrorStatus_t ReadSections();
  DmiErrorStatus_t Parse(ComponentRecord& record);
  DmiErrorStatus_t ReadComponentSection(ComponentRecord& record);
  DmiErrorStatus_t ReadSingleRow(GroupRecord& group);
  DmiErrorStatus_t ReadTable(GroupRecord& group);
  DmiErrorStatus_t CheckRequired(const ComponentRecord& record);
  DmiErrorStatus_t CheckStreamable(const ComponentRecord& record);

  const std::string& path_;
  std::vector<const GroupDef*> sections_;  // in file order, [Component] included
};

DmiErrorStatus_t Installer::ReadSections() {
  char buffer[kSectionNamesBytes];
  win::DWORD n = win::GetPrivateProfileSectionNamesA(buffer, kSectionNamesBytes, path_.c_str());
  std::vector<std::string> names = SplitList(buffer, n);
  if (names.empty()) {
    LogFormat(0, "Cannot read the sections of MIF file '%s'", path_.c_str());
    return DMI_FILE_ERROR;
  }
  for (const auto& name : names) {
    const GroupDef* group = FindGroupByName(name);
    if (group == nullptr) {
      LogFormat(0, "Unknown group '%s' in MIF file '%s'", name.c_str(), path_.c_str());
      return DMI_MIF_ERROR;
    }
    // The profile reader only ever reads a repeated section's first copy.
    for (const GroupDef* seen : sections_)
      if (seen == group) {
        LogFormat(0, "Group '%s' appears more than once in MIF file '%s'", name.c_str(),
                  path_.c_str());
        return DMI_MIF_ERROR;
      }
    sections_.push_back(group);
  }
  return DMI_OK;
}

DmiErrorStatus_t Installer::ReadComponentSection(ComponentRecord& record) {
  std::string name = ReadValue(path_, "Component", "Name");
  if (name.empty()) {
    LogFormat(0, "Component in MIF file '%s' does not have a name", path_.c_str());
    return DMI_MIF_ERROR;
  }
  record.name = Kept(name, kMaxNameLength);
  record.description = Kept(ReadValue(path_, "Component", "Description"), kMaxDescriptionLength);
  record.language = Kept(ReadValue(path_, "Component", "Language"), kMaxLanguageLength);
  record.secondLanguage = record.language;
  return DMI_OK;
}

DmiErrorStatus_t Installer::ReadSingleRow(GroupRecord& group) {
  RowRecord& row = group.rows.emplace_back();
  row.rowNumber = 1;
  row.values.resize(group.def->attributes.size());
  for (std::size_t i = 0; i < group.def->attributes.size(); ++i) {
    const AttributeDef& a = group.def->attributes[i];
    DmiErrorStatus_t rc =
        ConvertMifValue(a, ReadValue(path_, group.def->name, a.name), &row.values[i]);
    if (rc != DMI_OK) return rc;
  }
  return DMI_OK;
}

DmiErrorStatus_t Installer::ReadTable(GroupRecord& group) {
  std::vector<char> buffer(kTableSectionBytes);
  win::DWORD n = win::GetPrivateProfileSectionA(group.def->name, buffer.data(), kTableSectionBytes,
                                                path_.c_str());
  std::vector<std::string> rowLines;
  for (auto& line : SplitList(buffer.data(), n)) {
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';' || text.find('=') == std::string_view::npos) continue;
    if (rowLines.size() == kMaxTableRows) break;
    rowLines.emplace_back(text.substr(text.find('=') + 1));
  }
  const auto& attributes = group.def->attributes;
  for (std::size_t r = 0; r < rowLines.size(); ++r) {
    RowRecord& row = group.rows.emplace_back();
    row.rowNumber = static_cast<std::uint32_t>(r + 1);
    row.values.resize(attributes.size());
    std::string_view rest = rowLines[r];
    bool more = true;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      std::string_view value;
      if (more) {
        std::size_t comma = rest.find(',');
        value = rest.substr(0, comma);
        more = comma != std::string_view::npos;
        rest = more ? rest.substr(comma + 1) : std::string_view();
      }
      DmiErrorStatus_t rc = ConvertMifValue(attributes[i], Trim(value), &row.values[i]);
      if (rc != DMI_OK) return rc;
    }
    for (std::size_t earlier = 0; earlier < r; ++earlier)
      if (SameKeys(*group.def, row, group.rows[earlier])) {
        LogFormat(0, "Row number %u of the %s table is a duplicate of existing row number %u",
                  static_cast<unsigned>(r), group.def->name, static_cast<unsigned>(earlier));
        return DMI_MIF_ERROR;
      }
  }
  return DMI_OK;
}

DmiErrorStatus_t Installer::CheckRequired(const ComponentRecord& record) {
  auto present = [&](const char* name) {
    for (const GroupDef* g : sections_)
      if (EqualNoCase(g->name, name)) return true;
    return false;
  };
  for (const char* name : kRequiredSections)
    if (!present(name)) {
      LogFormat(0, "Component '%s' does not have a [%s] section", path_.c_str(), name);
      return DMI_MIF_ERROR;
    }
  // The inventory reads a component that is both a patch and a suite as an
  // error, and every later listing of the inventory with it.
  if (record.FindGroup(dmi::kGroupMaintenance) && record.FindGroup(dmi::kGroupSubcomponents)) {
    LogFormat(0, "Component '%s' has both a [Maintenance] and a [Subcomponents] section",
              path_.c_str());
    return DMI_MIF_ERROR;
  }
  return DMI_OK;
}

// A text of the component stream ends at its NUL: a NUL byte inside a kept
// value would end it early and leave the rest of the stream unreadable, so
// such a MIF is refused before anything is written.
DmiErrorStatus_t Installer::CheckStreamable(const ComponentRecord& record) {
  auto refuse = [&](const std::string& what) {
    LogFormat(0, "A NUL byte in %s of MIF file '%s' cannot be stored in the DMI database",
              what.c_str(), path_.c_str());
    return DMI_MIF_ERROR;
  };
  auto holdsNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  if (holdsNul(record.name)) return refuse("the component's Name");
  if (holdsNul(record.description)) return refuse("the component's Description");
  if (holdsNul(record.language)) return refuse("the component's Language");
  for (const GroupRecord& group : record.groups)
    for (const RowRecord& row : group.rows)
      for (std::size_t i = 0; i < row.values.size(); ++i)
        if (holdsNul(row.values[i].text))
          return refuse(std::string("attribute '") + group.def->attributes[i].name + "' of the " +
                        group.def->name + " group");
  return DMI_OK;
}

DmiErrorStatus_t Installer::Parse(ComponentRecord& record) {
  try {
    for (const GroupDef* section : sections_) {
      DmiErrorStatus_t rc = DMI_OK;
      if (section->id == dmi::kGroupComponent) {
        rc = ReadComponentSection(record);
      } else {
        GroupRecord& group = record.groups.emplace_back();
        group.def = section;
        rc = section->IsTable() ? ReadTable(group) : ReadSingleRow(group);
      }
      if (rc != DMI_OK) return rc;
    }
  } catch (const std::bad_alloc&) {
    LogMessage("Could not allocate row data for group");
    return DMI_OUT_OF_MEMORY;
  }
  if (DmiErrorStatus_t rc = CheckRequired(record); rc != DMI_OK) return rc;
  return CheckStreamable(record);
}

DmiErrorStatus_t Installer::Run(DmiId_t* newId, DmiComponentInfo_t* info) {
  LogFormat(0, "Installing component '%s' ...", path_.c_str());
  if (DmiErrorStatus_t rc = ReadSections(); rc != DMI_OK) return rc;
  int slot = FindFreeSlot();
  if (slot < 0) {
    LogMessage("The DMI database is full");
    return DMI_DATABASE_FULL;
  }
  Database& db = Db();
  std::unique_ptr<ComponentRecord> owned;
  try {
    owned = std::make_unique<ComponentRecord>();
  } catch (const std::bad_alloc&) {
    LogMessage("Cannot allocate component list storage in vInstallMIF()");
    return DMI_OUT_OF_MEMORY;
  }
  ComponentRecord& record = *owned;
  record.id = db.header.nextComponentId;
  db.components[slot] = std::move(owned);
  DmiErrorStatus_t rc = Parse(record);
  if (rc == DMI_OK) rc = CommitNewComponent(slot, path_);
  if (rc != DMI_OK) {
    db.components[slot].reset();
    return rc;
  }
  *newId = record.id;
  if (info != nullptr) {
    int status = DMI_OK;
    info->id = record.id;
    info->name = NewDmiString(record.name, &status);
    info->pragma = NewDmiString("", &status);
    info->description = NewDmiString(record.description, &status);
    info->exactLanguage = 1;
  }
  return DMI_OK;
}

}  // namespace

DmiErrorStatus_t InstallMif(const std::string& path, DmiId_t* newId, DmiComponentInfo_t* info) {
  return Installer(path).Run(newId, info);
}

DmiInteger_t LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (IsBlank(text[i]) || text[i] == '\r' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  value = negative ? -value : value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<DmiInteger_t>(value);
}

DmiErrorStatus_t ConvertMifValue(const AttributeDef& attribute, std::string_view text,
                                 ValueRecord* value) {
  *value = ValueRecord{};
  switch (attribute.type) {
    case MIF_DISPLAYSTRING:
      value->text = Kept(text, kMaxValueLength);
      value->length = static_cast<std::uint32_t>(text.size() + 1);
      return DMI_OK;
    case MIF_DATE:
      // The install time, whatever the MIF says.
      value->text = InstallDate();
      value->length = 29;
      return DMI_OK;
    default:
      break;
  }
  const EnumDef* e = attribute.enumeration;
  if (e == nullptr) {
    value->integer = LeadingInteger(text);
    return DMI_OK;
  }
  const EnumValue* match = nullptr;
  if (!text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '+')) {
    DmiInteger_t number = LeadingInteger(text);
    match = FindEnumValue(*e, number);
    if (match == nullptr) {
      LogFormat(0, "Out-of-range value '%d' for enumeration '%s'", number, e->name);
      return DMI_MIF_ERROR;
    }
  } else {
    match = FindEnumName(*e, text);
    if (match == nullptr) {
      LogFormat(0, "Unknown value '%s' for enumeration '%s'", std::string(text).c_str(), e->name);
      return DMI_MIF_ERROR;
    }
  }
  value->integer = match->value;
  value->text = match->name;
  return DMI_OK;
}

bool SameKeys(const GroupDef& group, const RowRecord& a, const RowRecord& b) {
  for (DmiId_t key : group.keys) {
    int i = AttributeIndex(group, key);
    if (i < 0) continue;
    const ValueRecord& x = a.values[i];
    const ValueRecord& y = b.values[i];
    bool same = group.attributes[i].type == MIF_INTEGER ? x.integer == y.integer
                                                        : EqualNoCase(x.text, y.text);
    if (!same) return false;
  }
  return true;
}

}  // namespace mifcall
