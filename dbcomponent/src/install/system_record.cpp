// The system record stream's parts: the byte stream, the drive entries and
// the language entries.
#include "system_record.h"

#include <cstring>
#include <new>

#include "install_log.h"
#include "win/drives.h"
#include "win/sysinfo.h"

namespace schemora {

// clang-format off
const Language kVoiceLanguages[35] = {
    {200, "NA_ENG_V", u"North American English Voice Prompt"},
    {201, "UK_ENG_F_V", u"UK English(f) Voice Prompt"},
    {202, "AUS_ENG_V", u"Australian English Voice Prompt"},
    {203, "E_FRH_V", u"European French Voice Prompt"},
    {204, "CAN_FRCH_V", u"Canadian French Voice Prompt"},
    {205, "GERMAN_V", u"German Voice Prompt"},
    {206, "ITALIAN_V", u"Italian Voice Prompt"},
    {207, "SWEDISH_V", u"Swedish Voice Prompt"},
    {208, "FINNISH_V", u"Finnish Voice Prompt"},
    {209, "NORWEIG_V", u"Norweigian Voice Prompt"},
    {210, "ESPANISH_V", u"European Spanish Voice Prompt"},
    {211, "LASPANSH_V", u"Latin American Spanish Voice Prompt"},
    {212, "PORT_V", u"Portuguese Voice Prompt"},
    {213, "BR_PORT_V", u"Brazilian Portuguese Voice Prompt"},
    {214, "RUSSIAN_V", u"Russian Voice Prompt"},
    {215, "ARABIC_V", u"Arabic Voice Prompt"},
    {216, "UK_ENG_M_V", u"UK English(m) Voice Prompt"},
    {217, "I_ENG_V", u"Irish English Voice Prompt"},
    {218, "MAN_PRC_V", u"Mandarin PRC Voice Prompt"},
    {219, "MAN_T_V", u"Mandarin (Taiwan) Voice Prompt"},
    {220, "JAPANESE_V", u"Japanese Voice Prompt"},
    {221, "KOREAN_V", u"Korean Voice Prompt"},
    {222, "THAI_V", u"Thai Voice Prompt"},
    {223, "INDONES_V", u"Indonesian Voice Prompt"},
    {224, "DUTCH_V", u"Dutch Voice Prompt"},
    {225, "DANISH_V", u"Danish Voice Prompt"},
    {226, "TURKISH_V", u"Turkish Voice Prompt"},
    {227, "HUNGARAN_V", u"Hungarian Voice Prompt"},
    {228, "CZECH_V", u"Czechoslovakian Voice Prompt"},
    {229, "POLISH_V", u"Polish Voice Prompt"},
    {230, "CANTON_V", u"Cantonese Voice Prompt"},
    {231, "AUSGERM_V", u"Austrian German Voice Prompt"},
    {232, "ICELAND_V", u"IceLandic Voice Prompt"},
    {233, "INTECJAP_V", u"Japanese(INTEC) Voice Prompt"},
    {234, "KRS_ENG_V", u"KRS English Voice Prompt"},
};
// Text languages follow the voice ones in the stream. Every entry, voice or text, gets the same
// kLanguageFlags in AddEntries.
const Language kTextLanguages[7] = {
    {300, "ENG_D", u"English Text"},
    {301, "FRH_D", u"French Text"},
    {302, "GERMAN_D", u"German Text"},
    {303, "SPANISH_D", u"Spanish Text"},
    {304, "BR_PORT_D", u"Brazilian Portugese Text"},
    {305, "TR_CHIN_D", u"Traditional Chinese Text"},
    {306, "JAPANESE_D", u"Japanese Text"},
};
// clang-format on

namespace {

// Taken off D:'s free clusters in GetDriveInfo. At 0, the check there fails only when D: reports
// no free cluster at all, and the recorded free count is unchanged.
constexpr std::uint32_t kReserveOfD = 0;  // clusters of D: kept back

// Counts the characters up to the first zero char16_t, without it. It gives both an entry's
// nameLength and the byte count of a name append.
std::size_t Length(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

// Appends one 32-byte LanguageEntry per table row, in table order. It stops at the first failed
// append and returns its code; entries already appended stay in the stream.
int AddEntries(ByteStream& stream, const Language* languages, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    LanguageEntry entry{};
    entry.id = languages[i].id;
    // Copies the 13 flag characters (26 bytes) without kLanguageFlags' terminator, which would
    // make 28.
    std::memcpy(entry.flags, kLanguageFlags, sizeof entry.flags);
    // The length is in characters, not bytes: "German Text" gives 11.
    entry.nameLength = static_cast<std::uint16_t>(Length(languages[i].name));
    if (int rc = stream.Add(&entry, sizeof entry)) return rc;
  }
  return 0;
}

// Appends the name's UTF-16 units with no terminator, so names are told apart only by the entries'
// nameLength fields. "German Voice Prompt" adds 19 × 2 = 38 bytes.
int AddName(ByteStream& stream, const char16_t* name) { return stream.Add(name, Length(name) * sizeof(char16_t)); }

}  // namespace

// Never throws: a failed allocation becomes kStreamNoMemory, and the bytes already in the stream
// are kept.
int ByteStream::Add(const void* bytes, std::size_t count) noexcept {
  try {
    // Reserving 255 spare bytes means a run of 24-byte drive entries reallocates about once every
    // ten appends rather than on each one.
    if (bytes_.capacity() < bytes_.size() + count) bytes_.reserve(bytes_.size() + count + 255);
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), from, from + count);
    return 0;
  } catch (const std::bad_alloc&) {
    return kStreamNoMemory;
  }
}

// Builds a SQL binary literal: the bytes {0xAB, 0x01} with count 2 give u"0xAB01".
std::u16string BytesToHexLiteral(const std::uint8_t* bytes, long count) {
  // A zero or negative count gives the SQL keyword NULL rather than a bare "0x".
  if (count <= 0) return u"NULL";
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text = u"0x";
  // Stops at kSystemRecordPiece bytes, so a 300-byte buffer still yields "0x" and 510 digits.
  for (long i = 0; i < count && i < static_cast<long>(kSystemRecordPiece); ++i) {
    // The high nibble comes first: 0xAB gives 'A' then 'B'.
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

int GetDriveInfo(ByteStream& stream, std::uint8_t* driveCount, bool /*upgrade: D:'s reserve is 0 either way*/) {
  win::DWORD drives = win::GetLogicalDrives();
  bool seenD = false;
  *driveCount = 0;
  // Letters are walked in order, so entries land in the stream sorted by drive letter.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Bit 0 of the GetLogicalDrives mask is A: and bit 3 is D:, so a mask of 0x0C means only C:
    // and D: exist.
    if (!(drives & (1u << (letter - 'A')))) continue;
    DriveInfoEntry entry{{static_cast<char16_t>(letter), u':', u'\\', u'\0'}, 0, 0, 0, 0};
    // Removable, network and other non-fixed drives are skipped and not counted.
    if (win::GetDriveTypeW(entry.root) != win::DRIVE_FIXED) continue;
    // A fixed drive whose space cannot be read is skipped without being counted or appended.
    if (!win::GetDiskFreeSpaceW(entry.root, &entry.sectorsPerCluster, &entry.bytesPerSector, &entry.freeClusters,
                                &entry.totalClusters))
      continue;
    // The count rises before D:'s check and before the append, so on either failure *driveCount
    // already includes the current drive.
    ++*driveCount;
    if (letter == 'D') {
      if (entry.freeClusters <= kReserveOfD) {
        LogError(kDatabaseSource, std::string("_GetDriveInfo(..): Failed  1"));
        return kDriveDNoFreeSpace;
      }
      entry.freeClusters -= kReserveOfD;
      seenD = true;
    }
    if (int rc = stream.Add(&entry, sizeof entry)) {
      LogError(kDatabaseSource, std::string("_GetDriveInfo(..): Failed  2"));
      return rc;
    }
  }
  // Without a fixed, readable D:, the other drives' entries stay appended, but the answer is
  // kDriveDNotSeen.
  if (seenD) return 0;
  LogError(kDatabaseSource, std::string("_GetDriveInfo(..): Failed  3"));
  return kDriveDNotSeen;
}

int GetLangInfo(ByteStream& stream, SystemRecordHeader& header) {
  // The counts are 35 and 7, which fit the header's 8-bit fields.
  constexpr std::uint8_t kVoiceCount = std::size(kVoiceLanguages), kTextCount = std::size(kTextLanguages);
  if (int rc = AddEntries(stream, kVoiceLanguages, kVoiceCount)) {
    LogError(kDatabaseSource, std::string("_GetLangInfo(..): Failed  1"));
    return rc;
  }
  // The header stores one more than the entries written: 36 for the 35 voice entries, in both
  // voice fields.
  header.voiceEntries = header.voiceEntries2 = kVoiceCount + 1;
  if (int rc = AddEntries(stream, kTextLanguages, kTextCount)) {
    LogError(kDatabaseSource, std::string("_GetLangInfo(..): Failed  2"));
    return rc;
  }
  // Stores 8 for the 7 text entries.
  header.textEntries = kTextCount + 1;
  header.one3 = 1;
  // Names follow all 42 entries, the voice names in table order.
  for (const Language& language : kVoiceLanguages) {
    if (int rc = AddName(stream, language.name)) {
      LogError(kDatabaseSource, std::string("_GetLangInfo(..): Failed  3"));
      return rc;
    }
  }
  // Of the text languages, only the first name is appended, so the stream ends with the name of
  // language 300.
  if (int rc = AddName(stream, kTextLanguages[0].name)) {
    LogError(kDatabaseSource, std::string("_GetLangInfo(..): Failed  4"));
    return rc;
  }
  return 0;
}

}  // namespace schemora
