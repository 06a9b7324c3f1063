// The DMI language of the inventory classes, and the two plain exports:
// PeekMIFLanguage (ordinal 1) and MakeDmiTimestamp (ordinal 2).
//
// A DMI language string is "<language>|<territory>|<encoding>", for example
// "en|US|iso8859-1"; the encoding names whether a component's attribute
// texts are 8-bit ("iso8859-1") or UTF-16 ("unicode").
#pragma once
#include <cstdint>
#include <string>

#include "classlib/object.h"
#include "dmi/status.h"
#include "dmi/types.h"
#include "sv_export.h"

enum DmiEncoding_t : std::int32_t {
  DMI_ENCODING_NONE = 0,  // not a valid language string
  DMI_ENCODING_ISO8859_1 = 1,
  DMI_ENCODING_UNICODE = 2,
};

// A parsed language string. A string that does not parse is no error: the
// object is left empty (empty codes, encoding 0) and equals no parsed one.
class SV_CLASS_API CDmiLanguage : public classlib::ObjectBase {
  CLASSLIB_DECLARE_RUNTIME(CDmiLanguage)

 public:
  CDmiLanguage();
  explicit CDmiLanguage(const char* language);
  explicit CDmiLanguage(const char16_t* language);
  CDmiLanguage(const CDmiLanguage& other);
  ~CDmiLanguage() override;
  CDmiLanguage& operator=(const CDmiLanguage& other);

  // Accepts "xx|yy|<encoding>" with the separators at positions 2 and 5 and
  // the encoding "iso8859-1" or "unicode" in any case; anything else leaves
  // the object empty.
  void SetLanguage(const char* language);
  void SetLanguage(const char16_t* language);

  std::u16string LanguageCode() const;
  std::u16string TerritoryCode() const;
  DmiEncoding_t Encoding() const;
  void Encoding(DmiEncoding_t encoding);
  // Codes compared with regard to case, and the encodings: 1 or 0.
  int operator==(const CDmiLanguage& other) const;
  int operator!=(const CDmiLanguage& other) const;
  // "<language>|<territory>|<encoding name>"; "||" for an empty object.
  std::u16string LanguageString() const;

 private:
  char m_languageCode[3];
  char m_territoryCode[3];
  DmiEncoding_t m_encoding;
};

// The "Language" of the [Component] section of a MIF file, without its
// leading and trailing blanks: 0, or 527 when the file has none (the
// language is then left as it was).
SV_CLASS_API DmiErrorStatus_t PeekMIFLanguage(const char16_t* mifPath, std::u16string& language);

// A new DMI date "yyyymmddHHMMSS.uuuuuu+ooo" and three NULs, allocated with
// malloc: the caller frees it with free(). Null when a number does not fit
// its field (a year above 9999; a month, day, hour, minute or second above
// 99; microseconds above 999999; an offset beyond +-999 minutes), or when
// memory runs out.
SV_API DmiTimestamp_t* MakeDmiTimestamp(std::uint32_t year, std::uint32_t month, std::uint32_t day,
                                        std::uint32_t hour, std::uint32_t minute,
                                        std::uint32_t second, std::uint32_t microseconds,
                                        std::int32_t utcOffset);
