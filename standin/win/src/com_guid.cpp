// GUID text forms and the IIDs of the COM base interfaces.
#include <cstdio>

#include "win/com.h"
#include "win/com_error.h"

namespace win {

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ICreateErrorInfo = {0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

namespace {

// -1 marks a character that is not a hex digit; both letter cases are accepted.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// `digits` hex digits of text from *at on; false on anything else.
bool ReadHex(LPCOLESTR text, std::size_t& at, int digits, std::uint64_t* value) {
  *value = 0;
  // The terminating zero is not a hex digit, so reading stops there and never runs past the end of
  // the text.
  for (int i = 0; i < digits; ++i) {
    int d = HexDigit(text[at]);
    if (d < 0) return false;
    *value = *value << 4 | static_cast<unsigned>(d);
    ++at;
  }
  return true;
}

bool Expect(LPCOLESTR text, std::size_t& at, char16_t c) {
  if (text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  GUID g{};
  std::size_t at = 0;
  std::uint64_t v = 0;
  // For "{00000001-0000-0000-C000-000000000046}", Data1 takes 8 digits, and Data2 and Data3 take 4
  // each. The loop reads Data4 as 8 two-digit bytes, with a dash required before byte 2. Any
  // missing brace, dash or digit gives CO_E_CLASSSTRING.
  bool ok = Expect(text, at, u'{') && ReadHex(text, at, 8, &v);
  g.Data1 = static_cast<DWORD>(v);
  ok = ok && Expect(text, at, u'-') && ReadHex(text, at, 4, &v);
  g.Data2 = static_cast<WORD>(v);
  ok = ok && Expect(text, at, u'-') && ReadHex(text, at, 4, &v);
  g.Data3 = static_cast<WORD>(v);
  ok = ok && Expect(text, at, u'-');
  for (int i = 0; ok && i < 8; ++i) {
    if (i == 2) ok = Expect(text, at, u'-');
    ok = ok && ReadHex(text, at, 2, &v);
    g.Data4[i] = static_cast<BYTE>(v);
  }
  // Requiring the terminator right after the closing brace rejects any trailing text.
  ok = ok && Expect(text, at, u'}') && text[at] == 0;
  if (!ok) return CO_E_CLASSSTRING;
  *clsid = g;
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) { return CLSIDFromString(text, iid); }

std::u16string GuidText(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  // 38 characters: two braces, 32 hex digits and 4 dashes, in upper case.
  return std::u16string(text, text + 38);
}

int StringFromGUID2(const GUID& guid, LPOLESTR buffer, int chars) {
  // 39 is the text plus its terminator. A smaller buffer returns 0 and is left untouched; on
  // success the count includes the terminator.
  if (!buffer || chars < 39) return 0;
  std::u16string text = GuidText(guid);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<int>(text.size() + 1);
}

}  // namespace win
