/*
 * Test helpers that read and write string values of HKEY_LOCAL_MACHINE: HklmString reads through
 * the registry API, and SetHklmString writes by importing a one-value .reg text into the test
 * machine.
 */
#include "wizard_fixture.h"

#include "win/registry.h"

namespace readystep::testing {

std::string HklmString(const char* key, const char* value) {
  win::HKEY h = nullptr;
  if (win::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, win::KEY_QUERY_VALUE, &h) != 0) return "<missing>";
  char buffer[600] = {};
  // One byte less than the zero-filled buffer, so even a value that fills the whole size is still
  // followed by a NUL; any failure to open or read gives "<missing>".
  win::DWORD size = sizeof buffer - 1;
  win::DWORD type = 0;
  const win::LONG rc = win::RegQueryValueExA(h, value, nullptr, &type, reinterpret_cast<win::BYTE*>(buffer), &size);
  win::RegCloseKey(h);
  return rc == 0 ? std::string(buffer) : "<missing>";
}

void WizardTest::SetHklmString(const std::string& key, const std::string& value, const std::string& data) {
  std::string escaped;
  // Backslashes and quotes are escaped for .reg string syntax, so data C:\a"b becomes C:\\a\"b.
  for (char c : data) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  machine.ImportReg("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" + key + "]\r\n\"" + value +
                    "\"=\"" + escaped + "\"\r\n");
}

}  // namespace readystep::testing
