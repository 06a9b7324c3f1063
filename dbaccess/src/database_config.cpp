// The database configuration record and the values of HKLM
// "SOFTWARE\Orvane\Database" it mirrors.
#include <cstring>
#include <optional>
#include <string>

#include "reporting.h"
#include "stored_login_internal.h"
#include "tabulor.h"

namespace tabulor {
namespace {

// One field: its value, its place in the record and the event text of a
// failure to read or write it.
struct ConfigValue {
  // Name of the registry value under the database key, read and written by this name.
  const char16_t* name;
  // Byte offset of the field inside DatabaseConfigInfo; the reader and writer add it to the
  // record's base address.
  std::size_t offset;
  // Field size in bytes: the most the reader lets the registry write, and the byte count for a
  // DWORD.
  std::size_t width;
  win::DWORD type;
  const char16_t* readFailure;
  const char16_t* writeFailure;
};

// Expands to the offset and size of one DatabaseConfigInfo member, filling the offset and width
// slots of an entry in that order.
#define FIELD(f) offsetof(DatabaseConfigInfo, f), sizeof(DatabaseConfigInfo::f)
const ConfigValue kFileSize = {u"DBFileSize", FIELD(DBFileSize), win::REG_DWORD,
                               u"RegQueryValueEx database size", u"RegSetValueEx database size"};
const ConfigValue kPageSize = {u"DBPageSize", FIELD(DBPageSize), win::REG_DWORD,
                               u"RegQueryValueEx page size", u"RegSetValueEx page size"};
const ConfigValue kFileName = {u"DBFileName", FIELD(DBFileName), win::REG_SZ,
                               u"RegQueryValueEx database file name",
                               u"RegSetValueEx database file name"};
const ConfigValue kPath = {u"DBPath", FIELD(DBPath), win::REG_SZ,
                           u"RegQueryValueEx database path", u"RegSetValueEx database path"};
const ConfigValue kSize88 = {u"DBSize88", FIELD(DBSize88), win::REG_DWORD,
                             u"RegQueryValueEx database 88% full",
                             u"RegSetValueEx database 88% full"};
const ConfigValue kSize92 = {u"DBSize92", FIELD(DBSize92), win::REG_DWORD,
                             u"RegQueryValueEx database 92% full",
                             u"RegSetValueEx database 92% full"};
const ConfigValue kSize95 = {u"DBSize95", FIELD(DBSize95), win::REG_DWORD,
                             u"RegQueryValueEx database 95% full",
                             u"RegSetValueEx database 95% full"};
const ConfigValue kSize98 = {u"DBSize98", FIELD(DBSize98), win::REG_DWORD,
                             u"RegQueryValueEx database 98% full",
                             u"RegSetValueEx database 98% full"};
#undef FIELD

// The orders in which the reader and the writer go through the values.
const ConfigValue* const kReadOrder[] = {&kFileSize, &kSize88, &kSize92, &kSize95,
                                         &kSize98,   &kPageSize, &kFileName, &kPath};
// The writer stops at its first failure, so the values before the failing one stay written while
// the rest keep their old contents.
const ConfigValue* const kWriteOrder[] = {&kFileSize, &kPageSize, &kFileName, &kPath,
                                          &kSize88,   &kSize92,   &kSize95,   &kSize98};

// Closes the opened key on every return, including the failure returns after the key was opened.
struct OpenKey {
  win::HKEY key = nullptr;
  ~OpenKey() {
    if (key) win::RegCloseKey(key);
  }
};

// Reports the registry error code, the caller's line and the text as one event, then returns
// VXDB_ERR_REGISTRY so callers can return the call directly.
int RegistryFailed(win::LONG code, const char16_t* text, int line) {
  ReportEvent(VXDB_ERR_REGISTRY, code, line, text);
  return VXDB_ERR_REGISTRY;
}

// A text field as stored: up to its terminator, written with it. A field
// without a terminator has none: its text and terminator would not fit the
// field again when it is read back.
std::optional<std::u16string> FieldText(const win::BYTE* record, const ConfigValue& value) {
  const auto* field = reinterpret_cast<const char16_t*>(record + value.offset);
  // A 64-byte field gives 32 characters; if all 32 are nonzero, length reaches 32 and the result
  // is nullopt.
  std::size_t chars = value.width / sizeof(char16_t);
  std::size_t length = 0;
  while (length < chars && field[length] != 0) ++length;
  if (length == chars) return std::nullopt;
  return std::u16string(field, length);
}

// Only the REG_SZ entries, file name and path, are checked; DWORD fields pass.
bool EveryTextTerminated(const win::BYTE* record) {
  for (const ConfigValue* value : kWriteOrder)
    if (value->type == win::REG_SZ && !FieldText(record, *value)) return false;
  return true;
}

}  // namespace
}  // namespace tabulor

using namespace tabulor;

SV_API int CDECL_CALL VXdb_GetDatabaseConfigInfo(DatabaseConfigInfo* info) {
  // A null record is refused before the registry is touched.
  if (!info) return VXDB_ERR_BAD_ARGUMENT;
  win::HKEY root = nullptr;
  if (win::LONG rc = ConnectLocalMachine(&root); rc != win::ERROR_SUCCESS)
    return RegistryFailed(rc, u"RegConnectRegistry", __LINE__);
  OpenKey key;
  if (win::LONG rc = win::RegOpenKeyExW(root, kDatabaseKeyPath, 0, win::KEY_READ, &key.key);
      rc != win::ERROR_SUCCESS)
    return RegistryFailed(rc, u"RegOpenKeyEx", __LINE__);
  auto* record = reinterpret_cast<win::BYTE*>(info);
  for (const ConfigValue* value : kReadOrder) {
    // The field's width is the buffer size. A stored value larger than the field fails the query
    // instead of overrunning the record.
    auto size = static_cast<win::DWORD>(value->width);
    win::DWORD type = 0;
    win::LONG rc = win::RegQueryValueExW(key.key, value->name, nullptr, &type,
                                         record + value->offset, &size);
    // The first failure ends the read, leaving the earlier fields filled and the later ones as the
    // caller passed them.
    if (rc != win::ERROR_SUCCESS) return RegistryFailed(rc, value->readFailure, __LINE__);
  }
  return 0;
}

SV_API int CDECL_CALL VXdb_SetDatabaseConfigInfo(DatabaseConfigInfo info) {
  // Nothing is written that the reader could not read back.
  const auto* record = reinterpret_cast<const win::BYTE*>(&info);
  // Checking every text field before opening the key means an unterminated one writes nothing at
  // all.
  if (!EveryTextTerminated(record)) return VXDB_ERR_BAD_ARGUMENT;
  win::HKEY root = nullptr;
  if (win::LONG rc = ConnectLocalMachine(&root); rc != win::ERROR_SUCCESS)
    return RegistryFailed(rc, u"RegConnectRegistry", __LINE__);
  OpenKey key;
  win::DWORD disposition = 0;
  // The key is created if it does not exist, so a first write needs no existing configuration.
  if (win::LONG rc = win::RegCreateKeyExW(
          root, kDatabaseKeyPath, 0, nullptr, win::REG_OPTION_NON_VOLATILE,
          win::KEY_READ | win::KEY_CREATE_SUB_KEY | win::KEY_SET_VALUE, nullptr, &key.key,
          &disposition);
      rc != win::ERROR_SUCCESS) {
    // Unlike the other failures, this one is printed rather than reported as an event, and the raw
    // registry code is returned instead of VXDB_ERR_REGISTRY.
    PrintErr(u"Unable to open to key %s, er=%d\n", kDatabaseKeyPath, rc);
    return rc;
  }
  for (const ConfigValue* value : kWriteOrder) {
    win::LONG rc;
    if (value->type == win::REG_SZ) {
      // The dereference holds because EveryTextTerminated accepted every text field. The text "db"
      // is written as 6 bytes: two characters and the terminator.
      std::u16string text = *FieldText(record, *value);
      rc = win::RegSetValueExW(key.key, value->name, 0, win::REG_SZ,
                               reinterpret_cast<const win::BYTE*>(text.c_str()),
                               static_cast<win::DWORD>((text.size() + 1) * sizeof(char16_t)));
    } else {
      // DWORD fields go out as their raw bytes, the field's full width.
      rc = win::RegSetValueExW(key.key, value->name, 0, win::REG_DWORD, record + value->offset,
                               static_cast<win::DWORD>(value->width));
    }
    if (rc != win::ERROR_SUCCESS) return RegistryFailed(rc, value->writeFailure, __LINE__);
  }
  return 0;
}
