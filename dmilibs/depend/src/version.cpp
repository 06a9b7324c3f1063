// CSWVersion: parsing, order and dump of a software version.
#include "requisor/version.h"

#include <climits>

#include "win/format.h"

using classlib::ObjectBase;

CLASSLIB_IMPLEMENT_RUNTIME(CSWVersion, ObjectBase)

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The leading decimal integer from at (white space and a sign accepted; no
// digits give 0); at moves past what was read. Saturates at the int range.
std::int32_t ReadInteger(const std::u16string& text, std::size_t at) {
  while (at < text.size() && (IsBlank(text[at]) || text[at] == u'\n' || text[at] == u'\r')) ++at;
  // The sign is read once; a "-" sets negative, and a "+" is skipped like no sign at all.
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  long long value = 0;
  // Once value exceeds INT_MAX, later digits are ignored, so the long long cannot overflow: at
  // most INT_MAX * 10 + 9 is ever held.
  for (; at < text.size() && IsDigit(text[at]); ++at)
    if (value <= INT_MAX) value = value * 10 + (text[at] - u'0');
  // An overlong value saturates. "-99999999999" keeps 2147483648 here and negates to INT_MIN, and
  // "99999999999" becomes INT_MAX.
  if (value > INT_MAX) value = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  return static_cast<std::int32_t>(negative ? -value : value);
}

// After the "." at dot: the first character that is neither blank nor digit.
std::size_t SkipNumber(const std::u16string& text, std::size_t dot) {
  // Blanks count as part of the number, so for "1. 2b" the scan stops at "b", which Parse then
  // reads as the third group.
  std::size_t at = dot + 1;
  while (at < text.size() && (IsBlank(text[at]) || IsDigit(text[at]))) ++at;
  return at;
}

template <class T>
int Compare(T a, T b) {
  // Returns -1, 0 or 1, so Order can chain the groups with "if (int c = ...)" and stop at the
  // first that differs.
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

// A default version has empty text, so IsEmpty is true, and all groups and the kind are 0.
CSWVersion::CSWVersion() : m_major(0), m_minor(0), m_third(0), m_kind(0), m_fourth(0) {}

CSWVersion::CSWVersion(const char16_t* text) : CSWVersion() { Parse(text); }

// Delegates first so every field is initialised before the assignment copies the text and all five
// numbers.
CSWVersion::CSWVersion(const CSWVersion& other) : CSWVersion() { *this = other; }

CSWVersion::~CSWVersion() = default;

CSWVersion& CSWVersion::operator=(const CSWVersion& other) {
  m_text = other.m_text;
  m_major = other.m_major;
  m_minor = other.m_minor;
  m_third = other.m_third;
  m_kind = other.m_kind;
  m_fourth = other.m_fourth;
  return *this;
}

void CSWVersion::Parse(const char16_t* text) {
  // A null pointer is kept as empty text, which makes IsEmpty true; the groups still parse, and
  // all become 0.
  m_text = text ? text : u"";
  m_major = ReadInteger(m_text, 0);
  // Every later group is reset, so reparsing an object never keeps groups from earlier text.
  m_minor = m_third = m_kind = m_fourth = 0;
  std::size_t dot = m_text.find(u'.');
  // Without a dot only the major group is set and the kind stays 0. For example, "5" gives 5 with
  // minor 0.
  if (dot == std::u16string::npos) return;
  m_minor = ReadInteger(m_text, dot + 1);
  // at is the first character after the minor digits; if the text ends there, the kind stays 0, as
  // in "1.2".
  std::size_t at = SkipNumber(m_text, dot);
  if (at >= m_text.size()) return;
  char16_t c = m_text[at];
  // A letter after the minor makes a kind 1 version. Lowercase maps to 1..26 and uppercase to
  // 27..52, so "3.3f" gives third 6 and "3.3B" gives third 28.
  if (c >= u'A' && c <= u'Z') {
    m_third = c - 38;  // "A" = 27
    m_kind = 1;
  } else if (c >= u'a' && c <= u'z') {
    m_third = c - 96;  // "a" = 1
    m_kind = 1;
  } else if (c == u'.') {
    // A second dot makes a kind 2 version. "03.03.06" gives 3, 3, 6, with the leading zeros lost
    // in the numbers.
    m_third = ReadInteger(m_text, at + 1);
    m_kind = 2;
    // The fourth group of a release such as 04.04.04.02.
    std::size_t next = SkipNumber(m_text, at);
    if (next < m_text.size() && m_text[next] == u'.') m_fourth = ReadInteger(m_text, next + 1);
  }
}

namespace {
// The kind is compared before the third group, so with the same major and minor a plain "1.2"
// sorts below "1.2z", which sorts below "1.2.0".
int Order(const CSWVersion& a, const CSWVersion& b) {
  if (int c = Compare(a.Major(), b.Major())) return c;
  if (int c = Compare(a.Minor(), b.Minor())) return c;
  if (int c = Compare(a.Kind(), b.Kind())) return c;
  if (int c = Compare(a.Third(), b.Third())) return c;
  return Compare(a.Fourth(), b.Fourth());
}
}  // namespace

bool CSWVersion::operator==(const CSWVersion& other) const { return Order(*this, other) == 0; }
bool CSWVersion::operator!=(const CSWVersion& other) const { return !(*this == other); }
bool CSWVersion::operator<(const CSWVersion& other) const { return Order(*this, other) < 0; }
bool CSWVersion::operator>(const CSWVersion& other) const { return other < *this; }
bool CSWVersion::operator<=(const CSWVersion& other) const { return !(*this > other); }
bool CSWVersion::operator>=(const CSWVersion& other) const { return !(*this < other); }

// This depends on the text only: "0" is not empty even though all its groups are 0.
bool CSWVersion::IsEmpty() const { return m_text.empty(); }
std::u16string CSWVersion::Text() const { return m_text; }
std::int32_t CSWVersion::Major() const { return m_major; }
std::int32_t CSWVersion::Minor() const { return m_minor; }
std::int32_t CSWVersion::Third() const { return m_third; }
std::int32_t CSWVersion::Fourth() const { return m_fourth; }
std::int32_t CSWVersion::Kind() const { return m_kind; }

void CSWVersion::Dump(classlib::DumpContext& dc) const {
  switch (m_kind) {
    case 2:
      dc << win::FormatA("%d.%d.%d", m_major, m_minor, m_third);
      if (m_fourth != 0) dc << win::FormatA(".%d", m_fourth);
      break;
    case 1: {
      // This inverts the letter mapping of Parse: 6 gives "f" and 28 gives "B".
      char letter = m_third <= 26 ? static_cast<char>('a' + m_third - 1)
                                  : static_cast<char>('A' + m_third - 27);
      dc << win::FormatA("%d.%d%c", m_major, m_minor, letter);
      break;
    }
    // Kind 0 prints only major.minor, so "7" dumps as "7.0".
    default:
      dc << win::FormatA("%d.%d", m_major, m_minor);
  }
}
