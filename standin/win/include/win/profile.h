// INI profile files ("private profiles") read with the Windows profile
// semantics, by Windows path of the machine:
// - "[Section]" lines open a section; "key=value" lines belong to the last
//   section opened; lines before the first section are ignored.
// - Section and key names are matched without regard to case; the first
//   matching section, and in it the first matching key, wins.
// - A line whose first non-blank character is ';' is a comment and is never
//   returned. Blank lines are skipped.
// - Names and values lose their leading and trailing blanks, tabs and CRs.
//   A value of GetPrivateProfileString that both begins and ends with the same
//   quote (' or ") loses the two quotes; section listings keep them.
// - Results are truncated silently at the buffer size with the Windows
//   return values: a value answers size - 1 when cut, a list (double-NUL
//   terminated) answers size - 2 when cut.
// - A missing file reads as empty (defaults apply) and sets the last error
//   to ERROR_FILE_NOT_FOUND; so does a missing section or key.
// - A file that starts with a UTF-16LE byte-order mark is read as UTF-16,
//   one with a UTF-8 mark as UTF-8, anything else as 8-bit text (Latin-1).
//   The "A" calls answer 8-bit text ('?' for a character above 255).
// - A file name without a folder is looked for in "C:\Windows", as Windows
//   looks in its own folder.
#pragma once
#include "win/types.h"

namespace win {

// section null: all section names; key null: all key names of the section;
// otherwise the key's value, or the default (null: empty; its trailing
// blanks removed) when the section or key is missing.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out,
                               DWORD size, LPCSTR fileName);
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out,
                               DWORD size, LPCWSTR fileName);

// The key's value as a decimal number (leading sign allowed, parsing stops at
// the first non-digit, no digits give 0, wraps in 32 bits); the default when
// the key is missing or its value empty.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR fileName);

// The lines of the first section with that name as "key=value" (or "key"
// for a line without '='), each NUL-terminated, then a final NUL.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR out, DWORD size, LPCSTR fileName);
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR out, DWORD size, LPCWSTR fileName);

// Every section name in file order (a repeated section is listed each time
// it appears), each NUL-terminated, then a final NUL.
DWORD GetPrivateProfileSectionNamesA(LPSTR out, DWORD size, LPCSTR fileName);
DWORD GetPrivateProfileSectionNamesW(LPWSTR out, DWORD size, LPCWSTR fileName);

}  // namespace win
