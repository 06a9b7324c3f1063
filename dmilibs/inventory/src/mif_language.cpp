// PeekMIFLanguage: the language a MIF file declares for its component.
#include "boundary.h"
#include "invenkit/language.h"
#include "win/profile.h"

SV_CLASS_API DmiErrorStatus_t PeekMIFLanguage(const char16_t* mifPath, std::u16string& language) {
  return invenkit::Guarded([&]() -> DmiErrorStatus_t {
    constexpr win::DWORD kBufferChars = 260;
    char16_t buffer[kBufferChars] = {};
    win::DWORD n = win::GetPrivateProfileStringW(u"Component", u"Language", u"", buffer,
                                                 kBufferChars, mifPath ? mifPath : u"");
    if (n == 0) return DMI_MIF_ERROR;
    std::u16string text(buffer, n);
    // Blanks only: a tab is part of the value.
    std::size_t first = text.find_first_not_of(u' ');
    std::size_t last = text.find_last_not_of(u' ');
    language = first == std::u16string::npos ? u"" : text.substr(first, last - first + 1);
    return DMI_OK;
  });
}
