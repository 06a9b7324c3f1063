// The rows of the table groups of a software component, and the lists that
// hold them. A component holds one list per table group it has loaded, and
// the list owns its rows. Row classes load themselves from a provider reply
// and fill a DMI row (values and key list) to add or delete a row.
//
// Subcomponents rows (group 9) and Component Dependencies rows (group 10) are
// read under the product's data rules (the maker's full name, corrected old
// versions, as in groups.h); they keep the texts the database holds and are
// stored by them, so a stored row replaces its loaded self.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "classlib/object.h"
#include "dmi/status.h"
#include "dmi/types.h"
#include "invenkit/fields.h"
#include "sv_export.h"

// A list of rows of one class that owns them.
template <class Row>
class CDmiRowList {
 public:
  using RowType = Row;
  CDmiRowList() = default;
  // Deletes each row the list still holds. A row taken out with Detach is no longer held, so its
  // new owner must delete it.
  ~CDmiRowList() {
    for (Row* row : rows_) delete row;
  }
  // Copying is forbidden because two lists holding the same pointers would both delete every row
  // in their destructors.
  CDmiRowList(const CDmiRowList&) = delete;
  CDmiRowList& operator=(const CDmiRowList&) = delete;

  std::size_t GetCount() const { return rows_.size(); }
  bool IsEmpty() const { return rows_.empty(); }
  // Uses at(), so an index at or past GetCount() throws std::out_of_range instead of reading past
  // the end. The returned row still belongs to the list.
  Row* GetAt(std::size_t index) const { return rows_.at(index); }
  // Iterates the rows in the order AddTail added them. AddTail, Detach and RemoveAt can invalidate
  // these iterators, so don't change the list inside a loop over it.
  typename std::vector<Row*>::const_iterator begin() const { return rows_.begin(); }
  typename std::vector<Row*>::const_iterator end() const { return rows_.end(); }
  // Compares pointers, not row values, so a copy of a held row is not found. The search is linear
  // in the row count.
  bool Contains(const Row* row) const {
    return std::find(rows_.begin(), rows_.end(), row) != rows_.end();
  }
  // The list owns the row from now on.
  void AddTail(Row* row) { rows_.push_back(row); }
  // Takes the row out without deleting it: the caller owns it again.
  bool Detach(const Row* row) {
    // Matches by pointer, so only the first entry equal to the given address is taken out.
    auto at = std::find(rows_.begin(), rows_.end(), row);
    // When the row is not in the list, nothing changes and the caller keeps the row it already
    // owned.
    if (at == rows_.end()) return false;
    // Later rows move down one place. For example, detaching index 1 of three rows makes the old
    // index 2 the new index 1.
    rows_.erase(at);
    return true;
  }
  // Takes the row at index out and deletes it.
  void RemoveAt(std::size_t index) {
    // Fetching through at() first means an out-of-range index throws before anything is erased or
    // deleted.
    Row* row = rows_.at(index);
    // The iterator offset needs a signed difference type, hence the cast. Erasing before the
    // delete keeps the list from ever holding a freed pointer.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    delete row;
  }

 private:
  // Raw pointers in insertion order, owned by the list. Each is freed either by RemoveAt or by the
  // destructor.
  std::vector<Row*> rows_;
};

// Declares what every row class has: Load, Store and Dump.
#define INVENKIT_ROW_MEMBERS(name)                                                       \
  name(const name& other);                                                               \
  name& operator=(const name& other);                                                    \
  ~name() override;                                                                      \
  /* Takes the values of the reply's first row; always 0. */                             \
  DmiErrorStatus_t Load(DmiMultiRowData_t* reply, DmiAttributeList_t* attributes,        \
                        int defaultIsUnicode, int currentIsUnicode);                     \
  /* Gives the row a new value list (which the row's destructor frees) and the key list  \
     of the group's key attributes; the constructors' status. */                         \
  DmiErrorStatus_t Store(DmiRowData_t* row, DmiGroupInfo_t* group, int defaultIsUnicode, \
                         int currentIsUnicode) const;                                    \
  void Dump(classlib::DumpContext& dc) const override;

// Group 3.
class SV_CLASS_API CDmiSWSignatureRow : public classlib::ObjectBase {
  // Gives the class its runtime type information. It also lets the class's FieldTable
  // specialisation reach the private fields through which the row is loaded, stored and dumped.
  INVENKIT_FIELDS(CDmiSWSignatureRow)

 public:
  CDmiSWSignatureRow();
  // The file date is taken by value here, while the FileDate setter takes a pointer.
  CDmiSWSignatureRow(const char16_t* fileName, std::int32_t fileSize, DmiTimestamp_t fileDate,
                     std::int32_t checksum, std::int32_t crc1, std::int32_t crc2,
                     std::int32_t location);
  INVENKIT_ROW_MEMBERS(CDmiSWSignatureRow)
  std::u16string FileName() const;
  std::int32_t FileSize() const;
  DmiTimestamp_t FileDate() const;
  std::int32_t FileChecksum() const;
  std::int32_t FileCRC1() const;
  std::int32_t FileCRC2() const;
  std::int32_t FileLocation() const;
  void FileSize(std::int32_t value);
  void FileDate(const DmiTimestamp_t* value);
  void FileChecksum(std::int32_t value);
  void FileCRC1(std::int32_t value);
  void FileCRC2(std::int32_t value);

 private:
  // There is no setter for the file name, so it changes only through a constructor, assignment or
  // Load.
  std::u16string m_fileName;
  std::int32_t m_fileSize;
  DmiTimestamp_t m_fileDate;
  std::int32_t m_fileChecksum;
  std::int32_t m_fileCRC1;
  std::int32_t m_fileCRC2;
  std::int32_t m_fileLocation;
};

// Group 4.
class SV_CLASS_API CDmiSWLocationRow : public classlib::ObjectBase {
  INVENKIT_FIELDS(CDmiSWLocationRow)

 public:
  CDmiSWLocationRow();
  // The index has no setter, so a row's index is fixed once the row is constructed or loaded.
  CDmiSWLocationRow(std::int32_t index, std::int32_t locationType, const char16_t* path);
  INVENKIT_ROW_MEMBERS(CDmiSWLocationRow)
  std::int32_t Index() const;
  std::int32_t LocationType() const;
  std::u16string LocationTypeDesc() const;
  std::u16string Path() const;
  void LocationType(std::int32_t value);  // empties LocationTypeDesc
  void Path(const char16_t* value);

 private:
  std::int32_t m_index;
  std::int32_t m_locationType;
  // The LocationType setter empties this. After a value is set by hand, the row carries no
  // description of it.
  std::u16string m_locationTypeDesc;
  std::u16string m_path;
};

// Group 9, keyed by manufacturer, product and version.
class SV_CLASS_API CDmiSWSubcomponentRow : public classlib::ObjectBase {
  INVENKIT_FIELDS(CDmiSWSubcomponentRow)

 public:
  CDmiSWSubcomponentRow();
  // Manufacturer, product and version are the group's keys and have no setters. To change a key,
  // build a new row.
  CDmiSWSubcomponentRow(const char16_t* manufacturer, const char16_t* product,
                        const char16_t* version, std::int32_t componentID,
                        const char16_t* installInfo);
  INVENKIT_ROW_MEMBERS(CDmiSWSubcomponentRow)
  std::u16string Manufacturer() const;
  std::u16string Product() const;
  std::u16string Version() const;
  std::int32_t ComponentID() const;
  std::u16string InstallInfo() const;
  void ComponentID(std::int32_t value);
  void InstallInfo(const char16_t* value);

 private:
  std::u16string m_manufacturer;
  std::u16string m_product;
  std::u16string m_version;
  std::int32_t m_componentID;
  std::u16string m_installInfo;
  // Holds the database texts of the attributes that a load rule rewrote. Store keys the row by
  // them. For example, a manufacturer read as "Orvane Networks" is kept here as "Orvane", so
  // storing the loaded row replaces the database row instead of adding a second one under the new
  // name.
  invenkit::StoredTexts m_storedTexts;
};

// Group 10, keyed by its index. An empty minimum or maximum version means no
// bound.
class SV_CLASS_API CDmiSWCompDependRow : public classlib::ObjectBase {
  INVENKIT_FIELDS(CDmiSWCompDependRow)

 public:
  CDmiSWCompDependRow();
  // The row has no setters, so every value comes from this constructor, assignment or Load.
  CDmiSWCompDependRow(std::int32_t index, const char16_t* manufacturer, const char16_t* product,
                      const char16_t* minVersion, const char16_t* maxVersion,
                      std::int32_t dependType, std::int32_t setNumber);
  INVENKIT_ROW_MEMBERS(CDmiSWCompDependRow)
  std::u16string Manufacturer() const;
  std::u16string Product() const;
  std::u16string MinVersion() const;
  std::u16string MaxVersion() const;
  std::int32_t DependType() const;
  std::int32_t SetNumber() const;

 private:
  // The group's only key. A stored row with an index already in the database replaces that row.
  std::int32_t m_index;
  std::u16string m_manufacturer;
  std::u16string m_product;
  std::u16string m_minVersion;
  std::u16string m_maxVersion;
  std::int32_t m_dependType;
  // The description of the dependency type. It has no accessor and no setter in the class's public
  // members.
  std::u16string m_dependTypeDesc;
  std::int32_t m_setNumber;
  // Keeps the database form of the manufacturer and version texts that load rules rewrote. Store
  // writes these back, so an old version corrected on load stays in its old form in the database.
  invenkit::StoredTexts m_storedTexts;
};

// Group 12.
class SV_CLASS_API CDmiSWFileRow : public classlib::ObjectBase {
  INVENKIT_FIELDS(CDmiSWFileRow)

 public:
  CDmiSWFileRow();
  CDmiSWFileRow(std::int32_t locationIndex, const char16_t* fileName, const char16_t* fileDesc);
  // The location index and file name have no setters. Only the description can change after
  // construction.
  INVENKIT_ROW_MEMBERS(CDmiSWFileRow)
  std::int32_t LocationIndex() const;
  std::u16string FileName() const;
  std::u16string FileDesc() const;
  void FileDesc(const char16_t* value);

 private:
  std::int32_t m_locationIndex;
  std::u16string m_fileName;
  std::u16string m_fileDesc;
};

// Group 13.
class SV_CLASS_API CDmiSWInstallationRow : public classlib::ObjectBase {
  INVENKIT_FIELDS(CDmiSWInstallationRow)

 public:
  CDmiSWInstallationRow();
  CDmiSWInstallationRow(std::int32_t installType, const char16_t* installName,
                        const char16_t* installDesc, std::int32_t installSize,
                        const char16_t* commandLine, std::int32_t locationIndex);
  // The install type and name have no setters, so they keep the values given at construction or
  // load.
  INVENKIT_ROW_MEMBERS(CDmiSWInstallationRow)
  std::int32_t InstallType() const;
  // Filled for the enumerated install type. There is no setter for the type, so this never goes
  // stale through this class.
  std::u16string InstallTypeDesc() const;
  std::u16string InstallName() const;
  std::u16string InstallDesc() const;
  std::int32_t InstallSize() const;
  std::u16string CommandLine() const;
  std::int32_t LocationIndex() const;
  void InstallDesc(const char16_t* value);
  void InstallSize(std::int32_t value);
  void CommandLine(const char16_t* value);
  void LocationIndex(std::int32_t value);

 private:
  std::int32_t m_installType;
  std::u16string m_installTypeDesc;
  std::u16string m_installName;
  std::u16string m_installDesc;
  std::int32_t m_installSize;
  std::u16string m_commandLine;
  std::int32_t m_locationIndex;
};

// Group 14.
class SV_CLASS_API CDmiSWInstLogFileRow : public classlib::ObjectBase {
  INVENKIT_FIELDS(CDmiSWInstLogFileRow)

 public:
  CDmiSWInstLogFileRow();
  CDmiSWInstLogFileRow(std::int32_t locationIndex, const char16_t* fileName,
                       const char16_t* fileDesc);
  // Same shape as the file row: only FileDesc can be changed after construction.
  INVENKIT_ROW_MEMBERS(CDmiSWInstLogFileRow)
  std::int32_t LocationIndex() const;
  std::u16string FileName() const;
  std::u16string FileDesc() const;
  void FileDesc(const char16_t* value);

 private:
  std::int32_t m_locationIndex;
  std::u16string m_fileName;
  std::u16string m_fileDesc;
};

// Group 15.
class SV_CLASS_API CDmiSWSupportRow : public classlib::ObjectBase {
  INVENKIT_FIELDS(CDmiSWSupportRow)

 public:
  CDmiSWSupportRow();
  CDmiSWSupportRow(std::int32_t index, const char16_t* locale, const char16_t* desc,
                   const char16_t* contactInfo, std::int32_t supportType);
  // The index has no setter. SupportType(value) empties SupportTypeDesc, so the description
  // applies only to a loaded type.
  INVENKIT_ROW_MEMBERS(CDmiSWSupportRow)
  std::int32_t Index() const;
  std::u16string Locale() const;
  std::u16string Desc() const;
  std::u16string ContactInfo() const;
  std::int32_t SupportType() const;
  std::u16string SupportTypeDesc() const;
  void Locale(const char16_t* value);
  void Desc(const char16_t* value);
  void ContactInfo(const char16_t* value);
  void SupportType(std::int32_t value);  // empties SupportTypeDesc

 private:
  std::int32_t m_index;
  std::u16string m_locale;
  std::u16string m_desc;
  std::u16string m_contactInfo;
  std::int32_t m_supportType;
  std::u16string m_supportTypeDesc;
};

// Group 421.
class SV_CLASS_API CDmiSWRegSettingRow : public classlib::ObjectBase {
  INVENKIT_FIELDS(CDmiSWRegSettingRow)

 public:
  CDmiSWRegSettingRow();
  // The date value is passed as a pointer, unlike the integer and text values.
  CDmiSWRegSettingRow(std::int32_t index, std::int32_t rootKey, const char16_t* subKey,
                      std::int32_t valueType, std::int32_t integerValue,
                      const char16_t* stringValue, const DmiTimestamp_t* dateValue);
  INVENKIT_ROW_MEMBERS(CDmiSWRegSettingRow)
  std::int32_t Index() const;
  std::int32_t RootKey() const;
  std::u16string RootKeyDesc() const;
  std::u16string SubKey() const;
  std::int32_t ValueType() const;
  std::u16string ValueTypeDesc() const;
  std::int32_t IntegerValue() const;
  std::u16string StringValue() const;
  DmiTimestamp_t DateValue() const;
  // Changing the root key or value type drops its description, because the old text would no
  // longer match the new number.
  void RootKey(std::int32_t value);  // empties RootKeyDesc
  void SubKey(const char16_t* value);
  void ValueType(std::int32_t value);  // empties ValueTypeDesc
  void IntegerValue(std::int32_t value);
  void StringValue(const char16_t* value);
  void DateValue(const DmiTimestamp_t* value);

 private:
  std::int32_t m_index;
  std::int32_t m_rootKey;
  std::u16string m_rootKeyDesc;
  std::u16string m_subKey;
  std::int32_t m_valueType;
  std::u16string m_valueTypeDesc;
  std::int32_t m_integerValue;
  std::u16string m_stringValue;
  // Returned by copy from DateValue() and replaced through the pointer setter.
  DmiTimestamp_t m_dateValue;
};

// Group 422.
class SV_CLASS_API CDmiSWExtSignatureRow : public classlib::ObjectBase {
  INVENKIT_FIELDS(CDmiSWExtSignatureRow)

 public:
  CDmiSWExtSignatureRow();
  // The index has no setter, so only the checksum can change after construction.
  CDmiSWExtSignatureRow(std::int32_t index, std::int32_t checksum);
  INVENKIT_ROW_MEMBERS(CDmiSWExtSignatureRow)
  std::int32_t Index() const;
  std::int32_t Checksum() const;
  void Checksum(std::int32_t value);

 private:
  std::int32_t m_index;
  std::int32_t m_checksum;
};

#undef INVENKIT_ROW_MEMBERS

using CDmiSWSignatureList = CDmiRowList<CDmiSWSignatureRow>;
using CDmiSWLocationList = CDmiRowList<CDmiSWLocationRow>;
using CDmiSWSubcomponentList = CDmiRowList<CDmiSWSubcomponentRow>;
using CDmiSWCompDependList = CDmiRowList<CDmiSWCompDependRow>;
using CDmiSWFileList = CDmiRowList<CDmiSWFileRow>;
using CDmiSWInstallationList = CDmiRowList<CDmiSWInstallationRow>;
using CDmiSWInstLogFileList = CDmiRowList<CDmiSWInstLogFileRow>;
using CDmiSWSupportList = CDmiRowList<CDmiSWSupportRow>;
using CDmiSWRegSettingList = CDmiRowList<CDmiSWRegSettingRow>;
using CDmiSWExtSignatureList = CDmiRowList<CDmiSWExtSignatureRow>;
