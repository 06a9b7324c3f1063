// Values of an ODBC data source, the engine's or server's name and the
// client connection text of a data source.
#include <algorithm>
#include <cstring>
#include <string>

#include "module.h"
#include "odbc_api.h"
#include "reporting.h"
#include "stored_login_internal.h"
#include "tabulor.h"
#include "text_compare.h"
#include "win/environment.h"
#include "win/format.h"
#include "win/text.h"
#include "win/winsock.h"

namespace tabulor {
namespace {

constexpr win::DWORD kListedNameChars = 50;       // room for a listed name, with the terminator
constexpr std::size_t kHostEntriesChars = 255;    // room for the HOST= entries
constexpr win::DWORD kValueBytes = 255;           // room for the data source's value

// Closes the registry key it holds, if any, when it goes out of scope, so every return from the
// search closes the keys opened so far.
struct OpenKey {
  win::HKEY key = nullptr;
  ~OpenKey() {
    if (key) win::RegCloseKey(key);
  }
};

// Read means the value was copied. Listed means the data source is named in the list but its key
// or value could not be read. NotListed means it was not found in that hive.
enum class Search { Read, Listed, NotListed };

// One hive's "ODBC Data Sources" list and, at the first listed name that
// matches, the value of that data source's key.
Search SearchHive(win::HKEY hive, const char16_t* dataSource, const char16_t* valueName,
                  char16_t* buffer, win::DWORD bufferBytes) {
  OpenKey software, odbc, odbcIni, sources;
  if (win::RegOpenKeyExW(hive, u"SOFTWARE", 0, win::KEY_READ, &software.key) ||
      win::RegOpenKeyExW(software.key, u"ODBC", 0, win::KEY_READ, &odbc.key) ||
      win::RegOpenKeyExW(odbc.key, u"ODBC.INI", 0, win::KEY_READ, &odbcIni.key) ||
      win::RegOpenKeyExW(odbcIni.key, u"ODBC Data Sources", 0, win::KEY_READ, &sources.key))
    return Search::NotListed;
  // Walks the list's value names in index order until enumeration fails, which ends the search as
  // not listed. Names are matched ignoring case, and only the first match is tried.
  for (win::DWORD index = 0;; ++index) {
    char16_t name[kListedNameChars] = {};
    win::DWORD nameLength = kListedNameChars;
    if (win::RegEnumValueW(sources.key, index, name, &nameLength, nullptr, nullptr, nullptr,
                           nullptr) != win::ERROR_SUCCESS)
      return Search::NotListed;
    if (!SameTextIgnoringCase(name, dataSource)) continue;
    OpenKey source;
    if (win::RegOpenKeyExW(odbcIni.key, name, 0, win::KEY_READ, &source.key)) return Search::Listed;
    win::DWORD size = bufferBytes;
    win::DWORD type = 0;
    // The value is read into the caller's buffer, limited to bufferBytes. A buffer that is too
    // small, or a missing value, answers Listed.
    if (win::RegQueryValueExW(source.key, valueName, nullptr, &type,
                              reinterpret_cast<win::BYTE*>(buffer), &size))
      return Search::Listed;
    return Search::Read;
  }
}

// The "HOST=a.b.c.d" entries of the computer's IPv4 addresses, ";" between
// them, as many as fit their room.
std::u16string HostEntries(const win::hostent& host) {
  std::u16string entries;
  for (char** address = host.h_addr_list; address && *address; ++address) {
    auto* b = reinterpret_cast<const unsigned char*>(*address);
    std::u16string sofar = entries.empty() ? u"" : entries + u";";
    std::u16string next = win::FormatW(u"%sHOST=%u.%u.%u.%u", sofar.c_str(), b[0], b[1], b[2], b[3]);
    if (next.size() > kHostEntriesChars) break;
    entries = next;
  }
  return entries;
}

// The text before the value for database type 0: the TCP/IP links to the
// engine on this computer. 0 or the code to answer.
int CommLinks(std::u16string& text) {
  char computer[128];
  win::DWORD length = win::GetEnvironmentVariableA("COMPUTERNAME", computer, sizeof computer);
  // GetEnvironmentVariableA returns 0 when the name is unset and the needed size when the buffer
  // is too small, so both mean there is no usable computer name.
  if (length == 0 || length >= sizeof computer) return VXDB_ERR_BAD_ARGUMENT;
  win::WSADATA data;
  // Winsock must be started before gethostbyname, and it is cleaned up on each path after that
  // call.
  if (int rc = win::WSAStartup(win::MAKEWORD(1, 1), &data); rc != 0) {
    PrintOut(u"Unable to get host info: %d\n", rc);
    return rc;
  }
  win::hostent* host = win::gethostbyname(computer);
  if (!host) {
    PrintOut(u"Unable to get host info: %d\n", win::WSAGetLastError());
    win::WSACleanup();
    return VXDB_ERR_BAD_ARGUMENT;
  }
  std::u16string entries = HostEntries(*host);
  win::WSACleanup();
  // This text replaces the "SRVR=" start the caller set, and the engine name read later is
  // appended after "ENG=".
  text = u"CommLinks=TCPIP{ServerPort=1498;DOBROADCAST=NO;" + entries + u"}|ENG=";
  return 0;
}

}  // namespace
}  // namespace tabulor

using namespace tabulor;

SV_API int CDECL_CALL GetServerName(const char16_t* dataSource, const char16_t* valueName,
                                    char16_t* buffer, std::uint32_t bufferBytes) {
  if (!dataSource || !valueName || !buffer) return VXDB_ERR_BAD_ARGUMENT;
  bool listed = false;
  // The machine-wide hive is searched before the user's, and a value read from either ends the
  // search. Otherwise, a data source listed in either hive answers the value error, and one listed
  // in neither answers the not-listed error.
  for (win::HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    Search found = SearchHive(hive, dataSource, valueName, buffer, bufferBytes);
    if (found == Search::Read) return 0;
    listed = listed || found == Search::Listed;
  }
  return listed ? VXDB_ERR_DSN_VALUE : VXDB_ERR_DSN_NOT_LISTED;
}

SV_API int CDECL_CALL VXdb_GetServerName(char16_t* buffer, std::uint32_t bufferChars) {
  const char16_t* value = DatabaseType() == 0 ? u"EngineName" : u"ServerName";
  // Callers give the room in characters, while the registry read takes bytes.
  return GetServerName(u"vorn", value, buffer, bufferChars * sizeof(char16_t));
}

SV_API int CDECL_CALL VXdb_GetDataSourceInfo(const char16_t* dataSource, int* descriptionLength,
                                             char16_t* description, int* connectionLength,
                                             char16_t* connection) {
  if (!dataSource || !descriptionLength || !description || !connectionLength || !connection)
    return VXDB_ERR_BAD_ARGUMENT;
  std::u16string text = u"SRVR=";
  const char16_t* valueName = u"ServerName";
  if (DatabaseType() == 0) {
    if (int rc = CommLinks(text); rc != 0) return rc;
    valueName = u"EngineName";
  }
  // The array is zeroed and reaches past the 255 bytes passed as room, so the value stays
  // terminated even when the registry fills that room without a terminator.
  char16_t value[kValueBytes / sizeof(char16_t) + 2] = {};  // always terminated
  if (int rc = GetServerName(dataSource, valueName, value, kValueBytes); rc != 0) return rc;
  text += value;
  // *connectionLength is the room in characters, terminator included. On success it becomes the
  // text's length without the terminator.
  if (*connectionLength < static_cast<int>(text.size()) + 1) return VXDB_ERR_BUFFER_TOO_SMALL;
  std::memcpy(connection, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  *connectionLength = static_cast<int>(text.size());

  SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1];
  SQLWCHAR driver[256];
  SQLSMALLINT nameLength = 0, driverLength = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  // Walks the ODBC data sources, first and then next, and matches the name exactly; case counts
  // here, unlike in the registry search. The driver description is copied for the first match.
  while (Odbc().DataSources(SharedEnvironment(), direction, name, SQL_MAX_DSN_LENGTH + 1,
                            &nameLength, driver, 256, &driverLength) == SQL_SUCCESS) {
    direction = SQL_FETCH_NEXT;
    if (std::u16string_view(Text(name)) != dataSource) continue;
    // The description and its terminator must fit the caller's room.
    if (*descriptionLength < driverLength + 1) return VXDB_ERR_BUFFER_TOO_SMALL;
    // At most 255 characters are copied, the driver buffer's size less its terminator.
    std::size_t copied = std::min<std::size_t>(driverLength, 255);
    std::memcpy(description, driver, copied * sizeof(char16_t));
    description[copied] = 0;
    *descriptionLength = driverLength;
    return 0;
  }
  PrintOut(u"unable to find datasource %s\n", dataSource);
  return VXDB_ERR_DSN_NOT_LISTED;
}
