/*
 * Builds the vorn_tsp SQLite database from SQL text and registers it as an ODBC data source.
 * BuildTspDataSource maps the fixed Windows database path to a host path, deletes any old file,
 * creates the database and runs the whole text with sqlite3_exec, and only then calls Register.
 * Register uses SetText to record the data source's driver name in the HKLM list key, and the
 * driver library, a description and the host database path in the data source's own key.
 */
#include <sqlite3.h>

#include <filesystem>

#include "vorntsp.h"
#include "win/machine.h"
#include "win/registry.h"
#include "win/text.h"

namespace vorntsp {

namespace {

bool SetText(win::HKEY key, const std::string& name, const std::string& value) {
  std::u16string n = win::FromUtf8(name), v = win::FromUtf8(value);
  // The byte count includes the UTF-16 terminator: "ab" stores 6 bytes.
  return win::RegSetValueExW(key, n.c_str(), 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(v.c_str()),
                             static_cast<win::DWORD>((v.size() + 1) * sizeof(char16_t))) == 0;
}

bool Register(const std::string& database, std::string* error) {
  const std::u16string base = u"SOFTWARE\\ODBC\\ODBC.INI\\";
  win::HKEY list = nullptr, key = nullptr;
  bool ok = win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (base + u"ODBC Data Sources").c_str(), 0, nullptr, 0,
                                 win::KEY_ALL_ACCESS, nullptr, &list, nullptr) == 0 &&
            win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (base + win::FromUtf8(kDataSource)).c_str(), 0, nullptr, 0,
                                 win::KEY_ALL_ACCESS, nullptr, &key, nullptr) == 0 &&
            SetText(list, kDataSource, kDriverName) && SetText(key, "Driver", DriverLibraryPath()) &&
            SetText(key, "Description", "Telephony service provider tables of the older server") &&
            SetText(key, "Database", database);
  // The chain stops at the first failure, and any keys opened so far are still closed here.
  if (key) win::RegCloseKey(key);
  if (list) win::RegCloseKey(list);
  if (!ok) *error = std::string("cannot register the data source ") + kDataSource;
  return ok;
}

}  // namespace

std::string DriverLibraryPath() { return SV_SQLITE_ODBC_DRIVER; }

bool BuildTspDataSource(const std::string& sqlText, std::string* error) {
  std::string host;
  if (win::MapPathA(kDatabaseFile, host) != 0) {
    *error = std::string("cannot map ") + kDatabaseFile + " into the machine";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
  // Removed so that each build starts from an empty database; a missing file only sets ec.
  std::filesystem::remove(host, ec);
  sqlite3* db = nullptr;
  if (sqlite3_open(host.c_str(), &db) != SQLITE_OK) {
    *error = "cannot make " + host + ": " + (db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_close(db);
    return false;
  }
  char* message = nullptr;
  int rc = sqlite3_exec(db, sqlText.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) *error = std::string("the SQL text fails: ") + (message ? message : sqlite3_errstr(rc));
  sqlite3_free(message);
  sqlite3_close(db);
  // If the SQL fails, Register is not called and error keeps the SQLite message.
  return rc == SQLITE_OK && Register(host, error);
}

}  // namespace vorntsp
