// The records of the KORD customer file that the profile migration reads,
// as tables of (offset, width, column): record 3 and record 4 into one
// QMCustProf row, and a holiday entry of record 9 into a QMHolidays row.
// Integers are little-endian, 16-bit ones unsigned; texts UTF-16 and
// NUL-terminated within their span; binaries taken whole. Bytes no row
// names are not read. Each table is checked to lie within its record
// without overlaps when this file compiles.
#pragma once
#include <cstdint>
#include <span>
#include <variant>

#include "product_record_sets.h"

namespace schemora::legacy {

// Each width is paired with one member kind by the makers below (U16 and U32 with LongField, Text
// with TextField, Bytes with BinaryField), and DecodeRecord's std::get relies on that pairing; a
// RecordField built by hand with a mismatched pair would throw std::bad_variant_access when
// decoded.
enum class Width { U16, U32, Text, Bytes };

template <class Set>
struct RecordField {
  // Bytes from the start of the record's own buffer, not from the start of the file.
  std::uint32_t offset;
  Width width;
  std::uint32_t bytes;  // the span of a text or binary (2 or 4 for numbers)
  std::variant<LongField Set::*, TextField Set::*, BinaryField Set::*> member;
};

// The makers set width and span together, so a number always spans 2 or 4 bytes and FitsRecord
// checks each field's true extent.
template <class Set> constexpr RecordField<Set> U16(std::uint32_t at, LongField Set::*m) { return {at, Width::U16, 2, m}; }
template <class Set> constexpr RecordField<Set> U32(std::uint32_t at, LongField Set::*m) { return {at, Width::U32, 4, m}; }
template <class Set> constexpr RecordField<Set> Utf16(std::uint32_t at, std::uint32_t n, TextField Set::*m) { return {at, Width::Text, n, m}; }
template <class Set> constexpr RecordField<Set> Bytes(std::uint32_t at, std::uint32_t n, BinaryField Set::*m) { return {at, Width::Bytes, n, m}; }

// Being consteval, it runs only at compile time; each field is a half-open range [offset, offset +
// bytes), and the check fails when one ends past size or two ranges intersect.
template <class Set, std::size_t N>
consteval bool FitsRecord(const RecordField<Set> (&fields)[N], std::uint32_t size) {
  for (std::size_t i = 0; i < N; ++i) {
    // A field may end exactly at size: the profile's last U32 at 568 ends at 572, equal to
    // kProfileSize.
    if (fields[i].offset + fields[i].bytes > size) return false;
    // Each pair is compared once, and the test is strict, so spans that only touch pass: Utf16(32,
    // 62) ends at 94, where the next text begins.
    for (std::size_t j = i + 1; j < N; ++j)
      if (fields[i].offset < fields[j].offset + fields[j].bytes && fields[j].offset < fields[i].offset + fields[i].bytes)
        return false;
  }
  return true;
}

// These sizes are also the byte counts MigrateProfile reads into its stack buffers, so the
// static_asserts bound every offset DecodeRecord touches.
inline constexpr std::uint32_t kProfileRecord = 3, kProfileSize = 572;
inline constexpr std::uint32_t kProfileRestRecord = 4, kProfileRestSize = 120;
// The header is the 4-byte count plus the 4 bytes skipped after it; CheckCount bounds the count
// with it, e.g. an 896-byte record has room for (896 - 8) / 88 = 10 entries.
inline constexpr std::uint32_t kHolidayRecord = 9, kHolidayHeader = 8, kHolidayEntrySize = 88;
// A monitor header is the count alone; each entry is a 62-byte UTF-16 span, so at most 31
// characters.
inline constexpr std::uint32_t kMonitorHeader = 4, kMonitorEntrySize = 62;

// clang-format off
inline constexpr RecordField<CQMCustProf> kProfileFields[] = {
    U32(0, &CQMCustProf::CustID),
    U16(8, &CQMCustProf::MaxDeliveryDelay),
    U32(12, &CQMCustProf::MbxFullWarning),
    U16(16, &CQMCustProf::MbxPercentFull),
    U32(20, &CQMCustProf::MaxPromptSize),
    U16(24, &CQMCustProf::MaxFaxPages),
    U16(26, &CQMCustProf::CommandTimeout),
    U16(28, &CQMCustProf::ShortTimeout),
    U16(30, &CQMCustProf::RecordSilenceTimeout),
    Utf16(32, 62, &CQMCustProf::BillingDN),
    Utf16(94, 62, &CQMCustProf::AttendantDN),
    U32(156, &CQMCustProf::NameSearch),
    Utf16(160, 8, &CQMCustProf::NameSearchPfx),
    Bytes(168, 16, &CQMCustProf::BdcstMbxId),
    Utf16(184, 64, &CQMCustProf::AlarmMbxNum),
    U32(248, &CQMCustProf::AlarmFilter),
    Utf16(252, 64, &CQMCustProf::GeneralDeliveryMbxNum),
    U32(316, &CQMCustProf::Lang1GrtRecorded),
    Utf16(320, 64, &CQMCustProf::Lang1Grt),
    U32(384, &CQMCustProf::Lang2GrtRecorded),
    Utf16(388, 64, &CQMCustProf::Lang2Grt),
    U32(452, &CQMCustProf::PrimaryVoiceLang),
    U32(456, &CQMCustProf::SecondaryVoiceLang),
    U16(460, &CQMCustProf::CallSenderTimeout),
    U16(462, &CQMCustProf::CallConnectTimeout),
    U16(464, &CQMCustProf::CallAnswerTimeout),
    U16(466, &CQMCustProf::DigitTimeout),
    U16(468, &CQMCustProf::LoginTimeout),
    U32(472, &CQMCustProf::IconPromptTone),
    U16(476, &CQMCustProf::TokenizeEveryNthCall),
    U32(480, &CQMCustProf::ModNumber),
    Utf16(484, 64, &CQMCustProf::CLIDToTokenize),
    U32(548, &CQMCustProf::Tokenize),
    Bytes(552, 16, &CQMCustProf::LoopbackMbxID),
    U32(568, &CQMCustProf::LoopbackMbxDefined),
};
// Fails the build if an edit moves a field past 572 bytes or onto another.
static_assert(FitsRecord(kProfileFields, kProfileSize));

// Bytes 0 to 7 of record 4 are skipped; these fields fill the same QMCustProf row after
// kProfileFields.
inline constexpr RecordField<CQMCustProf> kProfileRestFields[] = {
    U32(8, &CQMCustProf::CAEM_RPL),
    Utf16(12, 12, &CQMCustProf::DfltPsswdPfx),
    U16(24, &CQMCustProf::MinPsswdLen),
    U32(28, &CQMCustProf::PsswdExpiry),
    U16(32, &CQMCustProf::PsswdExpiryCount),
    U32(36, &CQMCustProf::PsswdExpiryAlarm),
    U16(40, &CQMCustProf::PsswdExpiryAlarmCount),
    U32(44, &CQMCustProf::PsswdRecycle),
    U16(48, &CQMCustProf::PsswdRecycleCount),
    U32(52, &CQMCustProf::ExtLogin),
    U32(56, &CQMCustProf::ExtLoginUntouchable),
    U32(60, &CQMCustProf::PsswdEcho),
    U16(64, &CQMCustProf::MbxLoginAttempts),
    U16(66, &CQMCustProf::SessionLoginAttempts),
    U32(68, &CQMCustProf::MntCLIDs),
    U32(72, &CQMCustProf::MntCLIDStartTime),
    U32(76, &CQMCustProf::MntCLIDEndTime),
    U32(80, &CQMCustProf::MntMbxThruDial),
    U32(84, &CQMCustProf::MntMbxLogin),
    U32(88, &CQMCustProf::MntAllMbxs),
    U32(92, &CQMCustProf::MntMbxStartTime),
    U32(96, &CQMCustProf::MntMbxEndTime),
    U32(100, &CQMCustProf::MntADNThruDial),
    U32(104, &CQMCustProf::MntAllADNs),
    U32(108, &CQMCustProf::MntADNStartTime),
    U32(112, &CQMCustProf::MntADNEndTime),
};
static_assert(FitsRecord(kProfileRestFields, kProfileRestSize));

// Offsets 0 and 8 are also the ones MigrateHolidays reads for its existence filter, so moving
// either here alone would make the filter test a value other than the one written.
inline constexpr RecordField<CQMHolidays> kHolidayFields[] = {
    U32(0, &CQMHolidays::CustID),
    U32(8, &CQMHolidays::HolidayId),
    Utf16(12, 64, &CQMHolidays::HolidayName),
    U32(76, &CQMHolidays::HolidayStart),
    U32(80, &CQMHolidays::HolidayEnd),
    U32(84, &CQMHolidays::ModNumber),
};
static_assert(FitsRecord(kHolidayFields, kHolidayEntrySize));
// clang-format on

// The monitor type of each monitored-number record, in the order read.
struct MonitorRecord {
  std::uint32_t record;
  std::int32_t monitorType;
};
// Records are read in this order; each pair gives the MonitorType that is both written to and
// matched in the QMMonitor row.
inline constexpr MonitorRecord kMonitorRecords[] = {{5, 2}, {6, 1}, {7, 3}, {8, 0}};

// The bytes are joined as unsigned before the cast, which is well defined since C++20: FF FF FF FF
// gives -1.
inline std::int32_t ReadI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// A UTF-16 text up to its terminator or the end of its span.
inline std::u16string ReadUtf16(const std::uint8_t* p, std::uint32_t bytes) {
  std::u16string text;
  // i + 1 < bytes drops an odd trailing byte; with no terminator the whole span is taken.
  for (std::uint32_t i = 0; i + 1 < bytes; i += 2) {
    // Low byte first.
    char16_t c = static_cast<char16_t>(p[i] | p[i + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return text;
}

// Every field of the table from the record's bytes into the row.
template <class Set>
void DecodeRecord(const std::uint8_t* record, std::span<const RecordField<Set>> fields, Set& row) {
  // Fields are assigned in table order; a field's bytes are read only through its own offset and
  // span.
  for (const RecordField<Set>& f : fields) {
    const std::uint8_t* p = record + f.offset;
    switch (f.width) {
      // Read unsigned: FF FF gives 65535, not -1 as a U32 read would.
      case Width::U16: row.*std::get<LongField Set::*>(f.member) = static_cast<std::int32_t>(p[0] | p[1] << 8); break;
      case Width::U32: row.*std::get<LongField Set::*>(f.member) = ReadI32(p); break;
      case Width::Text: row.*std::get<TextField Set::*>(f.member) = ReadUtf16(p, f.bytes); break;
      // Copied whole, zero bytes included, with no terminator search.
      case Width::Bytes: row.*std::get<BinaryField Set::*>(f.member) = std::vector<unsigned char>(p, p + f.bytes); break;
    }
  }
}

}  // namespace schemora::legacy
