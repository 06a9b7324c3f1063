// CDmiLanguage: the parsed DMI language string.
#include "invenkit/language.h"

#include <strings.h>

#include <cstring>

#include "dmi_text.h"

using classlib::ObjectBase;

CLASSLIB_IMPLEMENT_RUNTIME(CDmiLanguage, ObjectBase)

namespace {

// Pairs an encoding with the name written after the second bar of a language string.
struct EncodingName {
  DmiEncoding_t encoding;
  const char* name;
};
// Both directions use this table: SetLanguage matches names without regard to case, and
// LanguageString appends the name of the current encoding.
constexpr EncodingName kEncodings[] = {
    {DMI_ENCODING_ISO8859_1, "iso8859-1"},
    {DMI_ENCODING_UNICODE, "unicode"},
};

}  // namespace

CDmiLanguage::CDmiLanguage() : m_languageCode{}, m_territoryCode{}, m_encoding(DMI_ENCODING_NONE) {}

CDmiLanguage::CDmiLanguage(const char* language) : CDmiLanguage() { SetLanguage(language); }

CDmiLanguage::CDmiLanguage(const char16_t* language) : CDmiLanguage() { SetLanguage(language); }

CDmiLanguage::CDmiLanguage(const CDmiLanguage& other) : CDmiLanguage() { *this = other; }

CDmiLanguage::~CDmiLanguage() = default;

// Copies the whole fixed-size code arrays, so the zero bytes after each code come along too.
CDmiLanguage& CDmiLanguage::operator=(const CDmiLanguage& other) {
  std::memcpy(m_languageCode, other.m_languageCode, sizeof m_languageCode);
  std::memcpy(m_territoryCode, other.m_territoryCode, sizeof m_territoryCode);
  m_encoding = other.m_encoding;
  return *this;
}

// Parses "ll|tt|name". For example, "en|US|Unicode" gives en, US and DMI_ENCODING_UNICODE. A
// string of six characters or fewer, bars missing at positions 2 and 5, or an unknown name leaves
// all three fields cleared. Clearing first leaves the bytes past the copied characters zero.
void CDmiLanguage::SetLanguage(const char* s) {
  std::memset(m_languageCode, 0, sizeof m_languageCode);
  std::memset(m_territoryCode, 0, sizeof m_territoryCode);
  m_encoding = DMI_ENCODING_NONE;
  if (s == nullptr || std::strlen(s) <= 5 || s[2] != '|' || s[5] != '|') return;
  for (const EncodingName& e : kEncodings) {
    if (strcasecmp(s + 6, e.name) != 0) continue;
    m_encoding = e.encoding;
    std::memcpy(m_languageCode, s, 2);
    std::memcpy(m_territoryCode, s + 3, 2);
    return;
  }
}

// A null pointer becomes the empty string, which fails the parse and leaves the object cleared.
void CDmiLanguage::SetLanguage(const char16_t* language) {
  SetLanguage(invenkit::NarrowText(language ? language : u"").c_str());
}

std::u16string CDmiLanguage::LanguageCode() const { return invenkit::Widen(m_languageCode); }

std::u16string CDmiLanguage::TerritoryCode() const { return invenkit::Widen(m_territoryCode); }

DmiEncoding_t CDmiLanguage::Encoding() const { return m_encoding; }

void CDmiLanguage::Encoding(DmiEncoding_t encoding) { m_encoding = encoding; }

int CDmiLanguage::operator==(const CDmiLanguage& other) const {
  return std::strcmp(m_languageCode, other.m_languageCode) == 0 &&
         std::strcmp(m_territoryCode, other.m_territoryCode) == 0 && m_encoding == other.m_encoding;
}

int CDmiLanguage::operator!=(const CDmiLanguage& other) const { return !(*this == other); }

// An encoding missing from the table, such as DMI_ENCODING_NONE, appends nothing, so a cleared
// object gives "||".
std::u16string CDmiLanguage::LanguageString() const {
  std::string text = std::string(m_languageCode) + "|" + m_territoryCode + "|";
  for (const EncodingName& e : kEncodings)
    if (e.encoding == m_encoding) text += e.name;
  return invenkit::Widen(text);
}
