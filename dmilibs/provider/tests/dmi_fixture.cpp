#include "dmi_fixture.h"

#include <cstring>
#include <fstream>

#include "win/clock.h"
#include "win/fault.h"

namespace dmitest {

DmiAttributeValues_t* MakeValues(const std::vector<AttrValue>& values) {
  int status = 0;
  DmiAttributeValues_t* list =
      DmiNewAttributeValues(static_cast<DmiUnsigned_t>(values.size()), nullptr, &status);
  EXPECT_NE(list, nullptr);
  for (std::size_t i = 0; i < values.size(); ++i) {
    DmiAttributeData_t& d = list->list[i];
    d.id = values[i].id;
    if (auto* n = std::get_if<std::int32_t>(&values[i].value)) {
      d.data.type = MIF_INTEGER;
      d.data.value.integer = *n;
    } else if (auto* s = std::get_if<std::string>(&values[i].value)) {
      d.data.type = MIF_DISPLAYSTRING;
      d.data.value.str = DmiNewString(s->c_str(), nullptr, &status);
    } else {
      const Date& date = std::get<Date>(values[i].value);
      d.data.type = MIF_DATE;
      d.data.value.date = DmiNewTimestamp(nullptr, &status);
      std::memcpy(d.data.value.date, date.text.data(), std::min<std::size_t>(date.text.size(), 28));
    }
  }
  return list;
}

std::vector<AttrValue> ReadValues(const DmiAttributeValues_t* values) {
  std::vector<AttrValue> out;
  if (values == nullptr) return out;
  for (DmiUnsigned_t i = 0; i < values->size; ++i) {
    const DmiAttributeData_t& d = values->list[i];
    // Each value is built in place: moving a finished AttrValue into the vector
    // draws a false -Wmaybe-uninitialized from GCC 12 on the variant.
    switch (d.data.type) {
      case MIF_INTEGER:
        out.emplace_back().value.emplace<std::int32_t>(d.data.value.integer);
        break;
      case MIF_DISPLAYSTRING: {
        const DmiString_t* s = d.data.value.str;
        EXPECT_TRUE(s != nullptr && s->body != nullptr && s->size == std::strlen(s->body) + 1)
            << "attribute " << d.id << " is not a counted string";
        out.emplace_back().value.emplace<std::string>(s && s->body ? s->body : "");
        break;
      }
      case MIF_DATE:
        out.emplace_back().value.emplace<Date>().text.assign(
            reinterpret_cast<const char*>(d.data.value.date), 28);
        break;
      default:
        ADD_FAILURE() << "unexpected type " << d.data.type;
        continue;
    }
    out.back().id = d.id;
  }
  return out;
}

bool operator==(const Date& a, const Date& b) { return a.text == b.text; }
bool operator==(const AttrValue& a, const AttrValue& b) {
  return a.id == b.id && a.value == b.value;
}
void PrintTo(const AttrValue& v, std::ostream* os) {
  *os << "{" << v.id << ", ";
  if (auto* n = std::get_if<std::int32_t>(&v.value))
    *os << *n;
  else if (auto* s = std::get_if<std::string>(&v.value))
    *os << '"' << *s << '"';
  else
    *os << "date " << std::get<Date>(v.value).text.c_str();
  *os << "}";
}

DmiTest::DmiTest(std::uint32_t sectorSize) : sectorSize_(sectorSize) {}

void DmiTest::SetUp() {
  win::fault::ClearFaults();
  win::SetSleepForTest([](win::DWORD) {});
  if (sectorSize_ != 0) SetSectorSize(sectorSize_);
  ASSERT_EQ(DmiRegister(&handle_), 0u);
  ASSERT_EQ(handle_, kDmiSessionHandle);
}

void DmiTest::TearDown() {
  win::fault::ClearFaults();
  DmiUnregister(kDmiSessionHandle);
}

void DmiTest::SetSectorSize(std::uint32_t sectorSize) const {
  std::ofstream(machine_.Root() + "/hardware.json")
      << "{\"drives\": {\"C:\\\\\": {\"freeBytes\": 1000000000, \"totalBytes\": 2000000000, "
         "\"bytesPerSector\": "
      << sectorSize << "}}}";
}

DmiErrorStatus_t DmiTest::Install(const std::string& mifText, DmiId_t* id,
                                  const std::string& windowsPath) {
  machine_.WriteFile(windowsPath, mifText);
  int status = 0;
  DmiFileDataList_t* files = DmiNewFileDataList(1, nullptr, &status);
  files->list[0].fileType = DMI_MIF_FILE_NAME;
  files->list[0].fileData = DmiNewOctetString(static_cast<DmiUnsigned_t>(windowsPath.size() + 1),
                                              windowsPath.c_str(), nullptr, &status);
  DmiStringList_t* errors = nullptr;
  DmiId_t newId = 0;
  DmiErrorStatus_t rc = DmiAddComponent(handle_, files, &newId, &errors);
  EXPECT_EQ(errors, nullptr);
  DmiFreeFileDataList(files, nullptr);
  if (id != nullptr) *id = newId;
  return rc;
}

DmiId_t DmiTest::InstallFixture(const std::string& name) {
  DmiId_t id = 0;
  EXPECT_EQ(Install(svtest::FixtureMif(name), &id, "C:\\mifs\\" + name), 0u) << name;
  return id;
}

std::vector<DmiId_t> DmiTest::ListIds() {
  std::vector<DmiId_t> ids;
  DmiComponentList_t* list = nullptr;
  if (DmiListComponents(handle_, DMI_FIRST, 0, 0, 0, 0, &list) == 0) {
    for (DmiUnsigned_t i = 0; i < list->size; ++i) ids.push_back(list->list[i].id);
    DmiFreeComponentList(list, nullptr);
  }
  return ids;
}

DmiErrorStatus_t DmiTest::GetRow(DmiId_t comp, DmiId_t group, DmiRequestMode_t mode,
                                 const std::vector<AttrValue>& keys,
                                 std::vector<AttrValue>* values) {
  int status = 0;
  DmiMultiRowRequest_t* request = DmiNewMultiRowRequest(1, nullptr, &status);
  request->list[0] = {comp, group, mode, keys.empty() ? nullptr : MakeValues(keys), nullptr};
  DmiMultiRowData_t* reply = nullptr;
  DmiErrorStatus_t rc = DmiGetMultiple(handle_, request, &reply);
  DmiFreeMultiRowRequest(request, nullptr);
  if (rc == 0) {
    EXPECT_EQ(reply->size, 1u);
    if (values) *values = ReadValues(reply->list[0].values);
  } else {
    EXPECT_EQ(reply, nullptr);
  }
  DmiFreeMultiRowData(reply, nullptr);
  return rc;
}

namespace {
void FillRow(DmiRowData_t& row, DmiId_t comp, DmiId_t group, const std::vector<AttrValue>& keys,
             const std::vector<AttrValue>& values) {
  row.compId = comp;
  row.groupId = group;
  row.keyList = keys.empty() ? nullptr : MakeValues(keys);
  row.values = values.empty() ? nullptr : MakeValues(values);
}

DmiRowData_t* MakeRow(DmiId_t comp, DmiId_t group, const std::vector<AttrValue>& keys,
                      const std::vector<AttrValue>& values) {
  int status = 0;
  DmiRowData_t* row = DmiNewRowData(nullptr, &status);
  FillRow(*row, comp, group, keys, values);
  return row;
}
}  // namespace

DmiErrorStatus_t DmiTest::Set(DmiId_t comp, DmiId_t group, const std::vector<AttrValue>& keys,
                              const std::vector<AttrValue>& values) {
  int status = 0;
  DmiMultiRowData_t* rows = DmiNewMultiRowData(1, nullptr, &status);
  FillRow(rows->list[0], comp, group, keys, values);
  DmiErrorStatus_t rc = DmiSetMultiple(handle_, DMI_SET, rows);
  DmiFreeMultiRowData(rows, nullptr);
  return rc;
}

DmiErrorStatus_t DmiTest::AddRow(DmiId_t comp, DmiId_t group,
                                 const std::vector<AttrValue>& values) {
  DmiRowData_t* row = MakeRow(comp, group, {}, values);
  DmiErrorStatus_t rc = DmiAddRow(handle_, row);
  DmiFreeRowData(row, nullptr);
  return rc;
}

DmiErrorStatus_t DmiTest::DeleteRow(DmiId_t comp, DmiId_t group,
                                    const std::vector<AttrValue>& keys) {
  DmiRowData_t* row = MakeRow(comp, group, keys, {});
  DmiErrorStatus_t rc = DmiDeleteRow(handle_, row);
  DmiFreeRowData(row, nullptr);
  return rc;
}

std::vector<std::string> DmiTest::LogLines() const {
  if (!machine_.Exists(kLogPath)) return {};
  return machine_.ReadLines(kLogPath);
}

std::vector<std::string> DmiTest::NewLogLines() {
  std::vector<std::string> all = LogLines();
  std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(logSeen_, all.size())),
                                 all.end());
  logSeen_ = all.size();
  return fresh;
}

DmiErrorStatus_t DmiTest::Reopen() {
  DmiHandle_t h = 0;
  return DmiRegister(&h);
}

}  // namespace dmitest
