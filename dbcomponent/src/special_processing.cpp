// SpecialProcessing: the install's custom actions (special_processing.h).
// The record layouts are tables here: the service record's four fields,
// the system record's header, drive entries and language entries.
#include "special_processing.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "execute_if_absent.h"
#include "install_log.h"
#include "kitwright/registry_values.h"
#include "sql_helpers.h"
#include "upgrade_sql.h"
#include "win/dos_devices.h"
#include "win/hardware_probes.h"
#include "win/last_error.h"
#include "win/sysinfo.h"
#include "win/text.h"

namespace schemora {

namespace {

// These are the codes SpecialProcessing returns. The first failing step's code is returned, and 0
// means every step succeeded.
enum SpecialProcessingFailure : int {
  kNoMemoryForDevices = 200,
  kDeviceQueryFailed = 201,
  kNoMemoryForStream = 300,
  kDriveDHasNoFreeCluster = 400,
  kDriveDNotSeen = 401,
  kDriveDNotFixed = 600,
  kDriveDSpaceUnreadable = 601,
  kServiceDataNotUpdated = 602,
  kNewReleaseUnreadable = 603,
  kServiceVersionNotUpdated = 604,
  kRowNotWritten = 605,
  kSystemRecordNotWritten = 606,
};

// The code field is never written into the record. Only the id, the flags and the name's length
// and text go in.
struct Language {
  std::uint32_t id;
  const char* code;  // part of the table, not of the record
  const char16_t* name;
};

// clang-format off
constexpr Language kVoiceLanguages[] = {
    {200, "NA_ENG_V", u"North American English Voice Prompt"}, {201, "UK_ENG_F_V", u"UK English(f) Voice Prompt"},
    {202, "AUS_ENG_V", u"Australian English Voice Prompt"},    {203, "E_FRH_V", u"European French Voice Prompt"},
    {204, "CAN_FRCH_V", u"Canadian French Voice Prompt"},      {205, "GERMAN_V", u"German Voice Prompt"},
    {206, "ITALIAN_V", u"Italian Voice Prompt"},               {207, "SWEDISH_V", u"Swedish Voice Prompt"},
    {208, "FINNISH_V", u"Finnish Voice Prompt"},               {209, "NORWEIG_V", u"Norweigian Voice Prompt"},
    {210, "ESPANISH_V", u"European Spanish Voice Prompt"},     {211, "LASPANSH_V", u"Latin American Spanish Voice Prompt"},
    {212, "PORT_V", u"Portuguese Voice Prompt"},               {213, "BR_PORT_V", u"Brazilian Portuguese Voice Prompt"},
    {214, "RUSSIAN_V", u"Russian Voice Prompt"},               {215, "ARABIC_V", u"Arabic Voice Prompt"},
    {216, "UK_ENG_M_V", u"UK English(m) Voice Prompt"},        {217, "I_ENG_V", u"Irish English Voice Prompt"},
    {218, "MAN_PRC_V", u"Mandarin PRC Voice Prompt"},          {219, "MAN_T_V", u"Mandarin (Taiwan) Voice Prompt"},
    {220, "JAPANESE_V", u"Japanese Voice Prompt"},             {221, "KOREAN_V", u"Korean Voice Prompt"},
    {222, "THAI_V", u"Thai Voice Prompt"},                     {223, "INDONES_V", u"Indonesian Voice Prompt"},
    {224, "DUTCH_V", u"Dutch Voice Prompt"},                   {225, "DANISH_V", u"Danish Voice Prompt"},
    {226, "TURKISH_V", u"Turkish Voice Prompt"},               {227, "HUNGARAN_V", u"Hungarian Voice Prompt"},
    {228, "CZECH_V", u"Czechoslovakian Voice Prompt"},         {229, "POLISH_V", u"Polish Voice Prompt"},
    {230, "CANTON_V", u"Cantonese Voice Prompt"},              {231, "AUSGERM_V", u"Austrian German Voice Prompt"},
    {232, "ICELAND_V", u"IceLandic Voice Prompt"},             {233, "INTECJAP_V", u"Japanese(INTEC) Voice Prompt"},
    {234, "KRS_ENG_V", u"KRS English Voice Prompt"},
};
constexpr Language kTextLanguages[] = {
    {300, "ENG_D", u"English Text"},           {301, "FRH_D", u"French Text"},
    {302, "GERMAN_D", u"German Text"},         {303, "SPANISH_D", u"Spanish Text"},
    {304, "BR_PORT_D", u"Brazilian Portugese Text"}, {305, "TR_CHIN_D", u"Traditional Chinese Text"},
    {306, "JAPANESE_D", u"Japanese Text"},
};
// clang-format on
static_assert(std::size(kVoiceLanguages) == 35 && std::size(kTextLanguages) == 7);

// There are 13 flag characters without the terminator. memcpy copies sizeof flags (26 bytes), so
// the trailing null never enters an entry.
constexpr char16_t kLanguageFlags[] = u"0100010000010";
static_assert(std::size(kLanguageFlags) - 1 == 13);

// `SystemRecordHeader`: 36 bytes, little-endian.
struct SystemRecordHeader {
  std::uint16_t size;           // 0: 36
  std::uint16_t reserved[3];    // 2
  std::uint8_t driveCount;      // 8
  std::uint8_t pad1[3];         // 9
  std::uint32_t zero12;         // 12
  std::uint32_t physicalBytes;  // 16
  std::uint8_t one20;           // 20
  std::uint8_t pad2[3];         // 21
  std::uint32_t one24;          // 24
  // These counts are the table sizes plus one: 36 for voice and 8 for text.
  std::uint8_t voiceCount;      // 28: voice entries + 1
  std::uint8_t textCount;       // 29: text entries + 1
  std::uint8_t voiceCountAgain; // 30
  std::uint8_t one31;           // 31
  std::uint32_t zero32;         // 32
};
static_assert(sizeof(SystemRecordHeader) == 36);
static_assert(offsetof(SystemRecordHeader, driveCount) == 8 && offsetof(SystemRecordHeader, physicalBytes) == 16 &&
              offsetof(SystemRecordHeader, one20) == 20 && offsetof(SystemRecordHeader, one24) == 24 &&
              offsetof(SystemRecordHeader, voiceCount) == 28 && offsetof(SystemRecordHeader, zero32) == 32);

// `DriveInfoEntry`: 24 bytes.
struct DriveInfoEntry {
  // The terminator fills the fourth slot, so the root ends at byte 8, where sectorsPerCluster
  // begins.
  char16_t root[4];  // "X:\" and its terminator
  std::uint32_t sectorsPerCluster, bytesPerSector, totalClusters, freeClusters;
};
static_assert(sizeof(DriveInfoEntry) == 24 && offsetof(DriveInfoEntry, sectorsPerCluster) == 8);

// `LanguageEntry`: 32 bytes, packed as the record has it.
#pragma pack(push, 1)
struct LanguageEntry {
  std::uint32_t id;
  // Without pack(1), nameLength would still land at 30, but the packing keeps the size at exactly
  // 32 bytes.
  char16_t flags[13];
  std::uint16_t nameLength;
};
#pragma pack(pop)
static_assert(sizeof(LanguageEntry) == 32 && offsetof(LanguageEntry, nameLength) == 30);

// `ServiceRecordData`: 16 bytes.
struct ServiceRecordData {
  // These four fields go into VXServiceRecord.Data as one 16-byte hex literal.
  std::uint32_t driveKB, reserve, freeKB, memoryKB;
};
static_assert(sizeof(ServiceRecordData) == 16);

using ByteStream = std::vector<std::uint8_t>;

// The raw bytes are appended in host order, which is how structs above reach the record as laid
// out.
void Append(ByteStream& stream, const void* bytes, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  stream.insert(stream.end(), p, p + count);
}

std::uint32_t PhysicalMemoryBytes() {
  win::MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  // If the memory query fails, the result is 0.
  return win::GlobalMemoryStatusEx(&status) ? static_cast<std::uint32_t>(status.ullTotalPhys) : 0;
}

// Every failure is logged under the database source tag. The caller still returns its own code.
void Fail(const char* line) { LogError(kDatabaseSource, std::string(line)); }

// The list of a DOS device query (all names for a null name), accepted once
// two queries in a row give the same count.
int MyQueryDosDevice(const char16_t* name, std::vector<std::u16string>* list) {
  std::uint32_t size = 10240, previous = 0;
  std::vector<char16_t> buffer;
  std::uint32_t count = 0;
  for (;;) {
    // Allocating one more character than the size given to the query keeps a terminator after any
    // full buffer.
    buffer.assign(size + 1, 0);
    count = win::QueryDosDeviceW(name, buffer.data(), size);
    if (count == previous) break;
    size += 10240;
    previous = count;
  }
  if (count == 0) {
    LogError(kDatabaseSource, std::string("QueryDosDevice() failed: GetLastError returned ") + std::to_string(win::GetLastError()) +
                                  "\n");
    return kDeviceQueryFailed;
  }
  // The result is a list of null-terminated names. The walk stops at the count or at an empty
  // name, whichever comes first.
  for (std::size_t i = 0; i < count && buffer[i];) {
    std::u16string item(buffer.data() + i);
    i += item.size() + 1;
    list->push_back(item);
  }
  return 0;
}

// "COM" and decimal digits of a value below 10 (no digits: 0).
std::optional<int> SerialPortNumber(const std::u16string& name) {
  // Matching is case-sensitive and covers the prefix only. "COM3" gives 3, "COM" gives 0, "COMA"
  // gives none, and "COM12" gives none once the value reaches 12.
  if (name.compare(0, 3, u"COM") != 0) return std::nullopt;
  long value = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return std::nullopt;
    value = value * 10 + (name[i] - u'0');
    if (value >= 10) return std::nullopt;
  }
  return static_cast<int>(value);
}

bool IsSerialTarget(const std::u16string& target) {
  return target.rfind(u"\\Device\\qxall3Line1Concentrator1Port", 0) == 0 || target.rfind(u"\\Device\\Serial", 0) == 0;
}

// For every device name that reads as a COM port below 10, whose first target is a serial device,
// one VXHWResource row is inserted. Its ResourceID and PortNumber are both the port number.
int AddSerialPorts() {
  std::vector<std::u16string> names;
  if (int rc = MyQueryDosDevice(nullptr, &names)) {
    Fail("SpecialProcessing(..): myQueryDosDevice Failed   1");
    return rc;
  }
  for (const std::u16string& name : names) {
    std::optional<int> port = SerialPortNumber(name);
    if (!port) continue;
    std::vector<std::u16string> targets;
    if (int rc = MyQueryDosDevice(name.c_str(), &targets)) {
      Fail("SpecialProcessing(..): myQueryDosDevice Failed   2");
      return rc;
    }
    // Only the first target of a name is checked. A name with no targets is skipped.
    if (targets.empty() || !IsSerialTarget(targets.front())) continue;
    std::u16string n = win::ToWide(std::to_string(*port));
    std::u16string sql(u"INSERT INTO VXHWResource (ResourceID, CustID, HardwareType, VersionID, BootupState, "
                       u"NetworkNodeNumber, SystemNodeNumber, CardNumber, PortNumber, Loc5, Loc6, ParentResource, "
                       u"Data) VALUES (");
    // For COM3, the values start with 3, 1, 2, '1.00', 4, 1, 1, 1, 3.
    sql += n + u", 1, 2, '1.00', 4, 1, 1, 1, " + n +
                         u", 0, 0, 0, 0X02000000802500000008)";
    // The first insert that fails ends the walk. Rows inserted before it stay.
    if (ExecuteIfAbsent(sql, 1) != 0) {
      Fail("SpecialProcessing(..): Failed to INSERT into VXHWResource");
      return kRowNotWritten;
    }
  }
  return 0;
}

// The fixed drives A: to Z: whose space can be read, D: among them with a
// free cluster left.
int GetDriveInfo(ByteStream& stream, std::uint8_t* count) {
  constexpr std::uint32_t kReserveClusters = 0;
  win::DWORD mask = win::GetLogicalDrives();
  bool sawD = false;
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    // Bit 0 of the mask is A: and bit 25 is Z:.
    if (!(mask & (1u << (letter - u'A')))) continue;
    DriveInfoEntry entry{{letter, u':', u'\\', 0}, 0, 0, 0, 0};
    win::DWORD spc = 0, bps = 0, free = 0, total = 0;
    if (win::GetDriveTypeW(entry.root) != win::DRIVE_FIXED || !win::GetDiskFreeSpaceW(entry.root, &spc, &bps, &free, &total))
      continue;
    ++*count;
    if (letter == u'D') {
      // With a reserve of 0, D: fails only when it reports no free clusters at all.
      if (free <= kReserveClusters) {
        Fail("_GetDriveInfo(..): Failed  1");
        return kDriveDHasNoFreeCluster;
      }
      free -= kReserveClusters;
      sawD = true;
    }
    entry.sectorsPerCluster = spc;
    entry.bytesPerSector = bps;
    entry.totalClusters = total;
    entry.freeClusters = free;
    Append(stream, &entry, sizeof entry);
  }
  // D: must be among the fixed drives that were read. Otherwise the record is not written.
  if (!sawD) {
    Fail("_GetDriveInfo(..): Failed  3");
    return kDriveDNotSeen;
  }
  return 0;
}

// Each entry carries only the name's length in characters. The name text is appended later, after
// every entry.
void AppendEntries(ByteStream& stream, const Language* languages, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    LanguageEntry entry{};
    entry.id = languages[i].id;
    std::memcpy(entry.flags, kLanguageFlags, sizeof entry.flags);
    // For example, "Thai Voice Prompt" gives a nameLength of 17.
    entry.nameLength = static_cast<std::uint16_t>(std::char_traits<char16_t>::length(languages[i].name));
    Append(stream, &entry, sizeof entry);
  }
}

void AppendName(ByteStream& stream, const char16_t* name) {
  Append(stream, name, std::char_traits<char16_t>::length(name) * sizeof(char16_t));
}

// The layout is 35 voice entries, then 7 text entries, then the text of every voice name. Only the
// first text name's text follows, with no terminators between names.
void GetLangInfo(ByteStream& stream, SystemRecordHeader& header) {
  AppendEntries(stream, kVoiceLanguages, std::size(kVoiceLanguages));
  header.voiceCount = header.voiceCountAgain = static_cast<std::uint8_t>(std::size(kVoiceLanguages) + 1);
  AppendEntries(stream, kTextLanguages, std::size(kTextLanguages));
  header.textCount = static_cast<std::uint8_t>(std::size(kTextLanguages) + 1);
  header.one31 = 1;
  for (const Language& l : kVoiceLanguages) AppendName(stream, l.name);
  AppendName(stream, kTextLanguages[0].name);
}

// For example, take total = 1048576, free = 32768, spc = 8 and bps = 512. Then driveKB is 1024 ×
// 4096 = 4194304, and freeKB is (1024 × 4096) / 32 = 131072, which is 128 MiB in KB.
int UpdateServiceRecord(std::uint32_t spc, std::uint32_t bps, std::uint32_t free, std::uint32_t total) {
  ServiceRecordData data{};
  data.driveKB = (total / 1024) * spc * bps;
  data.reserve = 0;
  data.freeKB = ((free / 32) * spc * bps) / 32;
  data.memoryKB = PhysicalMemoryBytes() / 1024;
  if (ExecSql(std::u16string(u"UPDATE VXServiceRecord SET Data = ") + BytesToHexLiteral(&data, sizeof data) + u" WHERE ServiceID = 1")) {
    Fail("SpecialProcessing(..): Failed to UPDATE VXServiceRecord SET Data");
    return kServiceDataNotUpdated;
  }
  // The reader gives the registry room for `length` bytes and terminates the
  // buffer at index `length`: an 11-character release needs 24 (and a
  // buffer of 25); a 12-character buffer could never hold one.
  constexpr int kReleaseRoom = 24;
  char16_t release[kReleaseRoom + 1] = {};
  // The zeroed buffer of 25 characters keeps the release null-terminated at index 24.
  if (QMSI_GetNewVersion(release, kReleaseRoom) != 0) {
    Fail("SpecialProcessing(..): QMSI_GetNewVersion Failed");
    return kNewReleaseUnreadable;
  }
  // The same quoted release fills both VersionID and OldestClientVersion.
  std::u16string text = SqlString(release);
  if (ExecSql(std::u16string(u"UPDATE VXServiceRecord SET VersionID = ") + text + u", OldestClientVersion = " + text +
              u" WHERE ServiceID = 1")) {
    Fail("SpecialProcessing(..): Failed to UPDATE VXServiceRecord SET VersionID and OldestClientVersion");
    return kServiceVersionNotUpdated;
  }
  return 0;
}

// The stream starts with 36 zero bytes for the header. The header is copied in only after the
// drive and language parts have filled in its counts.
int WriteSystemRecord() {
  ByteStream stream(sizeof(SystemRecordHeader), 0);
  SystemRecordHeader header{};
  header.size = sizeof header;
  if (int rc = GetDriveInfo(stream, &header.driveCount)) {
    Fail("SpecialProcessing(..): _GetDriveInfo Failed");
    return rc;
  }
  header.physicalBytes = PhysicalMemoryBytes();
  header.one20 = 1;
  header.one24 = 1;
  GetLangInfo(stream, header);
  std::memcpy(stream.data(), &header, sizeof header);
  // The old rows for ServiceID 1 are removed before the new pieces are inserted.
  if (ExecuteIfAbsent(u"DELETE FROM VXSystemRecord WHERE ServiceID = 1", 1) != 0) {
    Fail("SpecialProcessing(..): Failed to DELETE FROM VXSystemRecord");
    return kRowNotWritten;
  }
  // This matches the 255-byte limit of BytesToHexLiteral, so no piece is cut short.
  constexpr std::size_t kPiece = 255;
  // RecordID counts pieces from 1. For example, a 600-byte stream becomes rows 1 and 2 of 255
  // bytes each and row 3 of 90 bytes.
  for (std::size_t at = 0, k = 1; at < stream.size(); at += kPiece, ++k) {
    std::size_t length = std::min(kPiece, stream.size() - at);
    std::u16string sql = u"INSERT INTO VXSystemRecord (RecordID, ServiceID, SysRecID, DataLen, Data) VALUES (" +
                         win::ToWide(std::to_string(k)) + u", 1, 1, " + win::ToWide(std::to_string(length)) + u", " +
                         BytesToHexLiteral(stream.data() + at, static_cast<int>(length)) + u")";
    if (ExecuteIfAbsent(sql, 1) != 0) {
      Fail("SpecialProcessing(..): Failed to INSERT INTO VXSystemRecord");
      return kSystemRecordNotWritten;
    }
  }
  return 0;
}

}  // namespace

// A count of zero or less gives NULL. Otherwise the result is "0x" followed by two uppercase hex
// digits per byte, for at most the first 255 bytes. The bytes 0x0A and 0xFF give "0x0AFF".
std::u16string BytesToHexLiteral(const void* bytes, int count) {
  if (count <= 0) return u"NULL";
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::u16string text = u"0x";
  for (int i = 0; i < count && i < 255; ++i) {
    text += kDigits[p[i] >> 4];
    text += kDigits[p[i] & 15];
  }
  return text;
}

// D: must be a fixed drive with readable space. The service record is updated next, serial ports
// are added only on install or reinstall, and the system record is rewritten last. The first
// nonzero code stops the rest.
int SpecialProcessing(ComponentRequest request) {
  LogInfo(kDatabaseSource, std::string("******* The SpecialProcessing () is called "));
  win::DWORD spc = 0, bps = 0, free = 0, total = 0;
  if (win::GetDriveTypeW(u"D:\\") != win::DRIVE_FIXED) {
    Fail("SpecialProcessing(..): GetDriveType Failed");
    return kDriveDNotFixed;
  }
  if (!win::GetDiskFreeSpaceW(u"D:\\", &spc, &bps, &free, &total)) {
    Fail("SpecialProcessing(..): GetDiskFreeSpace Failed");
    return kDriveDSpaceUnreadable;
  }
  if (int rc = UpdateServiceRecord(spc, bps, free, total)) return rc;
  if (request == kInstallRequest || request == kReinstallRequest)
    if (int rc = AddSerialPorts()) return rc;
  return WriteSystemRecord();
}

}  // namespace schemora
