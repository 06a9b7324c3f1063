// The row classes: their field tables, constructors and accessors. Load,
// Store and Dump run the shared code of field_table.h over each table.
#include "field_table.h"
#include "invenkit/rows.h"

namespace invenkit {

namespace {
// A null pointer becomes an empty string, so every text constructor and setter below accepts null.
std::u16string TextOf(const char16_t* text) { return text ? text : u""; }
}  // namespace

using SignatureRow = CDmiSWSignatureRow;
using LocationRow = CDmiSWLocationRow;
using SubcomponentRow = CDmiSWSubcomponentRow;
using CompDependRow = CDmiSWCompDependRow;
using FileRow = CDmiSWFileRow;
using InstallationRow = CDmiSWInstallationRow;
using InstLogFileRow = CDmiSWInstLogFileRow;
using SupportRow = CDmiSWSupportRow;
using RegSettingRow = CDmiSWRegSettingRow;
using ExtSignatureRow = CDmiSWExtSignatureRow;

// The file date is copied whole from the reply when the reply carries one. When it does not, the
// row keeps the date it already had.
template <>
struct FieldTable<SignatureRow> : TableDefaults {
  using R = SignatureRow;
  // StoreFields writes these as values 0 to 6 in this order, then builds the key list from the
  // group's key attributes and those values. The same order is the dump order.
  static constexpr Field<R> kFields[] = {
      TextField(1, &R::m_fileName, "File name:      "),
      IntField(2, &R::m_fileSize, "File size:      "),
      DateField(3, &R::m_fileDate, "File date:      "),
      IntField(4, &R::m_fileChecksum, "Checksum:       "),
      IntField(5, &R::m_fileCRC1, "CRC 1:          "),
      IntField(6, &R::m_fileCRC2, "CRC 2:          "),
      IntField(7, &R::m_fileLocation, "Location:       "),
  };
};

// The path is dumped with its 8-bit form beside it. The entry is written out in full because the
// TextField helper cannot set dumpAnsi, and no other table in these files sets it.
template <>
struct FieldTable<LocationRow> : TableDefaults {
  using R = LocationRow;
  static constexpr Field<R> kFields[] = {
      IntField(1, &R::m_index, "Index:          "),
      EnumField(2, &R::m_locationType, &R::m_locationTypeDesc, "Location type:  "),
      {3, Kind::Text, "Path:           ", &R::m_path, nullptr, nullptr, nullptr, Rule::None,
       /*dumpAnsi=*/true},
  };
};

// This is one of two tables with kStored. Suppose a manufacturer read as the maker's short name is
// loaded as the full name: the short text goes into m_storedTexts under id 1, and StoreFields
// writes that short text back rather than the rewritten one.
template <>
struct FieldTable<SubcomponentRow> : TableDefaults {
  using R = SubcomponentRow;
  static constexpr Field<R> kFields[] = {
      TextField(1, &R::m_manufacturer, "Manufacturer:   ", Rule::MakerName),
      TextField(2, &R::m_product, "Product:        "),
      TextField(3, &R::m_version, "Version:        ", Rule::MakerVersion),
      IntField(4, &R::m_componentID, "Component ID:   "),
      TextField(5, &R::m_installInfo, "Install info:   "),
  };
  // StoredTextsOf finds this member through its requires-check. LoadFields clears the list at the
  // start of every load, so the list holds only the originals from the last load.
  static constexpr StoredTexts R::*kStored = &R::m_storedTexts;
};

// Both version bounds carry MakerVersion, and each is checked against the manufacturer from the
// same row. A reply in id order brings the manufacturer (id 2) before both versions (ids 4 and 5),
// so both bounds can be rewritten.
template <>
struct FieldTable<CompDependRow> : TableDefaults {
  using R = CompDependRow;
  static constexpr Field<R> kFields[] = {
      IntField(1, &R::m_index, "Index:          "),
      TextField(2, &R::m_manufacturer, "Manufacturer:   ", Rule::MakerName),
      TextField(3, &R::m_product, "Product:        "),
      TextField(4, &R::m_minVersion, "Min version:    ", Rule::MakerVersion),
      TextField(5, &R::m_maxVersion, "Max version:    ", Rule::MakerVersion),
      EnumField(6, &R::m_dependType, &R::m_dependTypeDesc, "Depend type:    "),
      IntField(7, &R::m_setNumber, "Set number:     "),
  };
  // As in the subcomponent table, this member keeps the originals of rewritten texts, so Store
  // returns the database's own manufacturer and versions.
  static constexpr StoredTexts R::*kStored = &R::m_storedTexts;
};

// This table has plain fields only, with no rules and no enumerations, so Store writes back
// exactly what Load read or the setters gave.
template <>
struct FieldTable<FileRow> : TableDefaults {
  using R = FileRow;
  static constexpr Field<R> kFields[] = {
      IntField(1, &R::m_locationIndex, "Loc index:      "),
      TextField(2, &R::m_fileName, "File name:      "),
      TextField(3, &R::m_fileDesc, "File desc:      "),
  };
};

// The install type's description is filled by Load from EnumText. Store writes only the number, as
// it does for every enumerated field.
template <>
struct FieldTable<InstallationRow> : TableDefaults {
  using R = InstallationRow;
  static constexpr Field<R> kFields[] = {
      EnumField(1, &R::m_installType, &R::m_installTypeDesc, "Install type:   "),
      TextField(2, &R::m_installName, "Install name:   "),
      TextField(3, &R::m_installDesc, "Install desc:   "),
      IntField(4, &R::m_installSize, "Install size:   "),
      TextField(5, &R::m_commandLine, "Command line:   "),
      IntField(6, &R::m_locationIndex, "Loc index:      "),
  };
};

// This has the same shape as the file list table: a location index followed by two texts, with no
// rules.
template <>
struct FieldTable<InstLogFileRow> : TableDefaults {
  using R = InstLogFileRow;
  static constexpr Field<R> kFields[] = {
      IntField(1, &R::m_locationIndex, "Loc index:      "),
      TextField(2, &R::m_fileName, "File name:      "),
      TextField(3, &R::m_fileDesc, "File desc:      "),
  };
};

// Five fields. The support type is the only enumerated one, and its description comes from the
// attribute list passed to Load.
template <>
struct FieldTable<SupportRow> : TableDefaults {
  using R = SupportRow;
  static constexpr Field<R> kFields[] = {
      IntField(1, &R::m_index, "Index:          "),
      TextField(2, &R::m_locale, "Locale:         "),
      TextField(3, &R::m_desc, "Description:    "),
      TextField(4, &R::m_contactInfo, "Contact info:   "),
      EnumField(5, &R::m_supportType, &R::m_supportTypeDesc, "Support type:   "),
  };
};

// Integers, enumerations, texts and a date all appear here, so StoreFields reaches three of its
// setters for this one row.
template <>
struct FieldTable<RegSettingRow> : TableDefaults {
  using R = RegSettingRow;
  static constexpr Field<R> kFields[] = {
      IntField(1, &R::m_index, "Index:          "),
      EnumField(2, &R::m_rootKey, &R::m_rootKeyDesc, "Root key:       "),
      TextField(3, &R::m_subKey, "Sub key:        "),
      EnumField(4, &R::m_valueType, &R::m_valueTypeDesc, "Value type:     "),
      IntField(5, &R::m_integerValue, "Int value:      "),
      TextField(6, &R::m_stringValue, "Str value:      "),
      DateField(7, &R::m_dateValue, "Date value:     "),
  };
};

// Two integers, stored as values 0 and 1 in this order.
template <>
struct FieldTable<ExtSignatureRow> : TableDefaults {
  using R = ExtSignatureRow;
  static constexpr Field<R> kFields[] = {
      IntField(1, &R::m_index, "Index:          "),
      IntField(2, &R::m_checksum, "Checksum:       "),
  };
};

}  // namespace invenkit

using classlib::ObjectBase;
using invenkit::TextOf;

// Load, Store and Dump, the same for every row class.
#define INVENKIT_ROW_DEFINITIONS(name)                                                         \
  CLASSLIB_IMPLEMENT_RUNTIME(name, ObjectBase)                                                 \
  name::~name() = default;                                                                     \
  name::name(const name& other) = default;                                                     \
  name& name::operator=(const name& other) = default;                                          \
  DmiErrorStatus_t name::Load(DmiMultiRowData_t* reply, DmiAttributeList_t* attributes,        \
                              int defaultIsUnicode, int currentIsUnicode) {                    \
    return invenkit::LoadFields(*this, reply, attributes, defaultIsUnicode, currentIsUnicode); \
  }                                                                                            \
  DmiErrorStatus_t name::Store(DmiRowData_t* row, DmiGroupInfo_t* group, int,                  \
                               int currentIsUnicode) const {                                   \
    return invenkit::StoreFields(*this, row, group, currentIsUnicode);                         \
  }                                                                                            \
  void name::Dump(classlib::DumpContext& dc) const { invenkit::DumpFields(*this, dc); }

// Each expansion registers the class with the runtime and defaults its copy members and
// destructor. It routes Load, Store and Dump to the shared templates for that class's table. The
// unnamed int of Store is ignored because rows are written under the current language.
INVENKIT_ROW_DEFINITIONS(CDmiSWSignatureRow)
INVENKIT_ROW_DEFINITIONS(CDmiSWLocationRow)
INVENKIT_ROW_DEFINITIONS(CDmiSWSubcomponentRow)
INVENKIT_ROW_DEFINITIONS(CDmiSWCompDependRow)
INVENKIT_ROW_DEFINITIONS(CDmiSWFileRow)
INVENKIT_ROW_DEFINITIONS(CDmiSWInstallationRow)
INVENKIT_ROW_DEFINITIONS(CDmiSWInstLogFileRow)
INVENKIT_ROW_DEFINITIONS(CDmiSWSupportRow)
INVENKIT_ROW_DEFINITIONS(CDmiSWRegSettingRow)
INVENKIT_ROW_DEFINITIONS(CDmiSWExtSignatureRow)

// ---- Signatures (3) ------------------------------------------------------------

CDmiSWSignatureRow::CDmiSWSignatureRow()
    : m_fileSize(0),
      m_fileDate{},
      m_fileChecksum(0),
      m_fileCRC1(0),
      m_fileCRC2(0),
      m_fileLocation(0) {}
// The date is taken by value and copied whole, and a null file name is stored as empty.
CDmiSWSignatureRow::CDmiSWSignatureRow(const char16_t* fileName, std::int32_t fileSize,
                                       DmiTimestamp_t fileDate, std::int32_t checksum,
                                       std::int32_t crc1, std::int32_t crc2, std::int32_t location)
    : m_fileName(TextOf(fileName)),
      m_fileSize(fileSize),
      m_fileDate(fileDate),
      m_fileChecksum(checksum),
      m_fileCRC1(crc1),
      m_fileCRC2(crc2),
      m_fileLocation(location) {}
// These getters return copies of the current members, whether a constructor, a setter or the last
// Load set them.
std::u16string CDmiSWSignatureRow::FileName() const { return m_fileName; }
std::int32_t CDmiSWSignatureRow::FileSize() const { return m_fileSize; }
DmiTimestamp_t CDmiSWSignatureRow::FileDate() const { return m_fileDate; }
std::int32_t CDmiSWSignatureRow::FileChecksum() const { return m_fileChecksum; }
std::int32_t CDmiSWSignatureRow::FileCRC1() const { return m_fileCRC1; }
std::int32_t CDmiSWSignatureRow::FileCRC2() const { return m_fileCRC2; }
std::int32_t CDmiSWSignatureRow::FileLocation() const { return m_fileLocation; }
void CDmiSWSignatureRow::FileSize(std::int32_t value) { m_fileSize = value; }
// A null pointer leaves the date as it was rather than clearing it.
void CDmiSWSignatureRow::FileDate(const DmiTimestamp_t* value) {
  if (value) m_fileDate = *value;
}
void CDmiSWSignatureRow::FileChecksum(std::int32_t value) { m_fileChecksum = value; }
void CDmiSWSignatureRow::FileCRC1(std::int32_t value) { m_fileCRC1 = value; }
void CDmiSWSignatureRow::FileCRC2(std::int32_t value) { m_fileCRC2 = value; }

// ---- Locations (4) -------------------------------------------------------------

CDmiSWLocationRow::CDmiSWLocationRow() : m_index(0), m_locationType(0) {}
// The type description stays empty: only Load fills it, from EnumText.
CDmiSWLocationRow::CDmiSWLocationRow(std::int32_t index, std::int32_t locationType,
                                     const char16_t* path)
    : m_index(index), m_locationType(locationType), m_path(TextOf(path)) {}
std::int32_t CDmiSWLocationRow::Index() const { return m_index; }
std::int32_t CDmiSWLocationRow::LocationType() const { return m_locationType; }
std::u16string CDmiSWLocationRow::LocationTypeDesc() const { return m_locationTypeDesc; }
std::u16string CDmiSWLocationRow::Path() const { return m_path; }
// The old description was derived from the previous type, so it is cleared. Store is unaffected,
// since it writes only the number.
void CDmiSWLocationRow::LocationType(std::int32_t value) {
  m_locationType = value;
  m_locationTypeDesc.clear();
}
void CDmiSWLocationRow::Path(const char16_t* value) { m_path = TextOf(value); }

// ---- Subcomponents (9) ---------------------------------------------------------

CDmiSWSubcomponentRow::CDmiSWSubcomponentRow() : m_componentID(0) {}
// Texts given here have no stored originals, so Store writes them as given until a Load fills
// m_storedTexts.
CDmiSWSubcomponentRow::CDmiSWSubcomponentRow(const char16_t* manufacturer, const char16_t* product,
                                             const char16_t* version, std::int32_t componentID,
                                             const char16_t* installInfo)
    : m_manufacturer(TextOf(manufacturer)),
      m_product(TextOf(product)),
      m_version(TextOf(version)),
      m_componentID(componentID),
      m_installInfo(TextOf(installInfo)) {}
std::u16string CDmiSWSubcomponentRow::Manufacturer() const { return m_manufacturer; }
std::u16string CDmiSWSubcomponentRow::Product() const { return m_product; }
std::u16string CDmiSWSubcomponentRow::Version() const { return m_version; }
std::int32_t CDmiSWSubcomponentRow::ComponentID() const { return m_componentID; }
std::u16string CDmiSWSubcomponentRow::InstallInfo() const { return m_installInfo; }
// Neither setter changes a field with a load rule, so m_storedTexts is left as the last Load made
// it.
void CDmiSWSubcomponentRow::ComponentID(std::int32_t value) { m_componentID = value; }
void CDmiSWSubcomponentRow::InstallInfo(const char16_t* value) { m_installInfo = TextOf(value); }

// ---- Component Dependencies (10) -------------------------------------------------

CDmiSWCompDependRow::CDmiSWCompDependRow() : m_index(0), m_dependType(0), m_setNumber(0) {}
// As with subcomponents, manufacturer and version texts set here are written by Store as given,
// because m_storedTexts starts empty.
CDmiSWCompDependRow::CDmiSWCompDependRow(std::int32_t index, const char16_t* manufacturer,
                                         const char16_t* product, const char16_t* minVersion,
                                         const char16_t* maxVersion, std::int32_t dependType,
                                         std::int32_t setNumber)
    : m_index(index),
      m_manufacturer(TextOf(manufacturer)),
      m_product(TextOf(product)),
      m_minVersion(TextOf(minVersion)),
      m_maxVersion(TextOf(maxVersion)),
      m_dependType(dependType),
      m_setNumber(setNumber) {}
std::u16string CDmiSWCompDependRow::Manufacturer() const { return m_manufacturer; }
std::u16string CDmiSWCompDependRow::Product() const { return m_product; }
std::u16string CDmiSWCompDependRow::MinVersion() const { return m_minVersion; }
std::u16string CDmiSWCompDependRow::MaxVersion() const { return m_maxVersion; }
std::int32_t CDmiSWCompDependRow::DependType() const { return m_dependType; }
std::int32_t CDmiSWCompDependRow::SetNumber() const { return m_setNumber; }

// ---- File List (12) --------------------------------------------------------------

CDmiSWFileRow::CDmiSWFileRow() : m_locationIndex(0) {}
// The location index is kept as given and is stored as value 0 of the row.
CDmiSWFileRow::CDmiSWFileRow(std::int32_t locationIndex, const char16_t* fileName,
                             const char16_t* fileDesc)
    : m_locationIndex(locationIndex), m_fileName(TextOf(fileName)), m_fileDesc(TextOf(fileDesc)) {}
std::int32_t CDmiSWFileRow::LocationIndex() const { return m_locationIndex; }
std::u16string CDmiSWFileRow::FileName() const { return m_fileName; }
std::u16string CDmiSWFileRow::FileDesc() const { return m_fileDesc; }
void CDmiSWFileRow::FileDesc(const char16_t* value) { m_fileDesc = TextOf(value); }

// ---- Installations (13) -------------------------------------------------------------

CDmiSWInstallationRow::CDmiSWInstallationRow()
    : m_installType(0), m_installSize(0), m_locationIndex(0) {}
// Six fields in attribute order. The install type description stays empty until a Load.
CDmiSWInstallationRow::CDmiSWInstallationRow(std::int32_t installType, const char16_t* installName,
                                             const char16_t* installDesc, std::int32_t installSize,
                                             const char16_t* commandLine,
                                             std::int32_t locationIndex)
    : m_installType(installType),
      m_installName(TextOf(installName)),
      m_installDesc(TextOf(installDesc)),
      m_installSize(installSize),
      m_commandLine(TextOf(commandLine)),
      m_locationIndex(locationIndex) {}
std::int32_t CDmiSWInstallationRow::InstallType() const { return m_installType; }
std::u16string CDmiSWInstallationRow::InstallTypeDesc() const { return m_installTypeDesc; }
std::u16string CDmiSWInstallationRow::InstallName() const { return m_installName; }
std::u16string CDmiSWInstallationRow::InstallDesc() const { return m_installDesc; }
std::int32_t CDmiSWInstallationRow::InstallSize() const { return m_installSize; }
std::u16string CDmiSWInstallationRow::CommandLine() const { return m_commandLine; }
std::int32_t CDmiSWInstallationRow::LocationIndex() const { return m_locationIndex; }
// The text setters map null to empty through TextOf. None of them touches the install type or its
// description.
void CDmiSWInstallationRow::InstallDesc(const char16_t* value) { m_installDesc = TextOf(value); }
void CDmiSWInstallationRow::InstallSize(std::int32_t value) { m_installSize = value; }
void CDmiSWInstallationRow::CommandLine(const char16_t* value) { m_commandLine = TextOf(value); }
void CDmiSWInstallationRow::LocationIndex(std::int32_t value) { m_locationIndex = value; }

// ---- Installation Log Files (14) -------------------------------------------------

CDmiSWInstLogFileRow::CDmiSWInstLogFileRow() : m_locationIndex(0) {}
// Built the same way as a file list row, with null texts stored as empty.
CDmiSWInstLogFileRow::CDmiSWInstLogFileRow(std::int32_t locationIndex, const char16_t* fileName,
                                           const char16_t* fileDesc)
    : m_locationIndex(locationIndex), m_fileName(TextOf(fileName)), m_fileDesc(TextOf(fileDesc)) {}
std::int32_t CDmiSWInstLogFileRow::LocationIndex() const { return m_locationIndex; }
std::u16string CDmiSWInstLogFileRow::FileName() const { return m_fileName; }
std::u16string CDmiSWInstLogFileRow::FileDesc() const { return m_fileDesc; }
void CDmiSWInstLogFileRow::FileDesc(const char16_t* value) { m_fileDesc = TextOf(value); }

// ---- Support (15) ------------------------------------------------------------------

CDmiSWSupportRow::CDmiSWSupportRow() : m_index(0), m_supportType(0) {}
// Null texts become empty, and the support type description stays empty until Load.
CDmiSWSupportRow::CDmiSWSupportRow(std::int32_t index, const char16_t* locale, const char16_t* desc,
                                   const char16_t* contactInfo, std::int32_t supportType)
    : m_index(index),
      m_locale(TextOf(locale)),
      m_desc(TextOf(desc)),
      m_contactInfo(TextOf(contactInfo)),
      m_supportType(supportType) {}
std::int32_t CDmiSWSupportRow::Index() const { return m_index; }
std::u16string CDmiSWSupportRow::Locale() const { return m_locale; }
std::u16string CDmiSWSupportRow::Desc() const { return m_desc; }
std::u16string CDmiSWSupportRow::ContactInfo() const { return m_contactInfo; }
std::int32_t CDmiSWSupportRow::SupportType() const { return m_supportType; }
std::u16string CDmiSWSupportRow::SupportTypeDesc() const { return m_supportTypeDesc; }
void CDmiSWSupportRow::Locale(const char16_t* value) { m_locale = TextOf(value); }
void CDmiSWSupportRow::Desc(const char16_t* value) { m_desc = TextOf(value); }
void CDmiSWSupportRow::ContactInfo(const char16_t* value) { m_contactInfo = TextOf(value); }
// The description is cleared because it described the previous type. The next Load sets it again.
void CDmiSWSupportRow::SupportType(std::int32_t value) {
  m_supportType = value;
  m_supportTypeDesc.clear();
}

// ---- Registry Settings (421) -------------------------------------------------------

CDmiSWRegSettingRow::CDmiSWRegSettingRow()
    : m_index(0), m_rootKey(0), m_valueType(0), m_integerValue(0), m_dateValue{} {}
// A null date pointer gives a zero-filled date, where the setter below instead keeps the old date.
CDmiSWRegSettingRow::CDmiSWRegSettingRow(std::int32_t index, std::int32_t rootKey,
                                         const char16_t* subKey, std::int32_t valueType,
                                         std::int32_t integerValue, const char16_t* stringValue,
                                         const DmiTimestamp_t* dateValue)
    : m_index(index),
      m_rootKey(rootKey),
      m_subKey(TextOf(subKey)),
      m_valueType(valueType),
      m_integerValue(integerValue),
      m_stringValue(TextOf(stringValue)),
      m_dateValue(dateValue ? *dateValue : DmiTimestamp_t{}) {}
std::int32_t CDmiSWRegSettingRow::Index() const { return m_index; }
std::int32_t CDmiSWRegSettingRow::RootKey() const { return m_rootKey; }
std::u16string CDmiSWRegSettingRow::RootKeyDesc() const { return m_rootKeyDesc; }
std::u16string CDmiSWRegSettingRow::SubKey() const { return m_subKey; }
std::int32_t CDmiSWRegSettingRow::ValueType() const { return m_valueType; }
std::u16string CDmiSWRegSettingRow::ValueTypeDesc() const { return m_valueTypeDesc; }
std::int32_t CDmiSWRegSettingRow::IntegerValue() const { return m_integerValue; }
std::u16string CDmiSWRegSettingRow::StringValue() const { return m_stringValue; }
DmiTimestamp_t CDmiSWRegSettingRow::DateValue() const { return m_dateValue; }
// The root key description is cleared along with the change, since it belonged to the old value.
// Store writes only the integer.
void CDmiSWRegSettingRow::RootKey(std::int32_t value) {
  m_rootKey = value;
  m_rootKeyDesc.clear();
}
void CDmiSWRegSettingRow::SubKey(const char16_t* value) { m_subKey = TextOf(value); }
// As with the root key, the value type description is emptied until the next Load supplies one for
// the new number.
void CDmiSWRegSettingRow::ValueType(std::int32_t value) {
  m_valueType = value;
  m_valueTypeDesc.clear();
}
void CDmiSWRegSettingRow::IntegerValue(std::int32_t value) { m_integerValue = value; }
void CDmiSWRegSettingRow::StringValue(const char16_t* value) { m_stringValue = TextOf(value); }
// A null pointer leaves the current date unchanged.
void CDmiSWRegSettingRow::DateValue(const DmiTimestamp_t* value) {
  if (value) m_dateValue = *value;
}

// ---- Extended Signatures (422) -----------------------------------------------------

CDmiSWExtSignatureRow::CDmiSWExtSignatureRow() : m_index(0), m_checksum(0) {}
// The index and checksum become values 0 and 1 when Store fills a row.
CDmiSWExtSignatureRow::CDmiSWExtSignatureRow(std::int32_t index, std::int32_t checksum)
    : m_index(index), m_checksum(checksum) {}
std::int32_t CDmiSWExtSignatureRow::Index() const { return m_index; }
std::int32_t CDmiSWExtSignatureRow::Checksum() const { return m_checksum; }
// Only the checksum can be changed after construction. The index keeps the value it was built or
// loaded with.
void CDmiSWExtSignatureRow::Checksum(std::int32_t value) { m_checksum = value; }
