/*
 * Tests that registry values under HKLM\SOFTWARE\ODBC\ODBC.INI are mirrored into odbc.ini at the
 * machine root after each change. Every subkey becomes a section of "name = value" lines followed
 * by a blank line, whether the change comes from an imported .reg text or through the registry
 * API. Only string values appear, as the dword Port shows. The file is rewritten when keys or
 * values are deleted.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_machine.h"
#include "win/registry.h"

using namespace win;

namespace {

// Reads the whole file; a file that does not exist reads as empty.
std::string OdbcIni(const svtest::TestMachine& m) {
  std::ifstream in(m.Root() + "/odbc.ini");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The byte count includes the terminating NUL, at two bytes per UTF-16 unit.
LONG SetSz(HKEY key, const char16_t* name, std::u16string text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * 2));
}

TEST(OdbcIni, FollowsEveryChangeOfTheDataSourceKeys) {
  svtest::TestMachine m;
  m.ImportReg(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\vorn]\n"
      "\"Driver\"=\"D:\\\\SQLANY\\\\win32\\\\dbodbc7.dll\"\n"
      "\"EngineName\"=\"SV1_SQLANY\"\n"
      "\"Port\"=dword:00000001\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources]\n"
      "\"vorn\"=\"Adaptive Server Anywhere 7.0\"\n");
  EXPECT_EQ(OdbcIni(m),
            "[ODBC Data Sources]\nvorn = Adaptive Server Anywhere 7.0\n\n"
            "[vorn]\nDriver = D:\\SQLANY\\win32\\dbodbc7.dll\nEngineName = SV1_SQLANY\n\n");

  // A value set through the API, in another spelling of the path.
  HKEY key = nullptr;
  // The key path is matched without regard to case and lands in the same file.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\odbc\\odbc.ini\\UpgradeDSN", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  ASSERT_EQ(SetSz(key, u"DatabaseFile", u"D:\\Orvane\\backup\\vorndat1.db"), 0);
  // A value that would break the file's line structure is left out.
  ASSERT_EQ(SetSz(key, u"Bad", u"x\n[evil]"), 0);
  RegCloseKey(key);
  // Only containment is checked because the file also holds the earlier sections.
  std::string ini = OdbcIni(m);
  EXPECT_NE(ini.find("[UpgradeDSN]\nDatabaseFile = D:\\Orvane\\backup\\vorndat1.db\n"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("evil"), std::string::npos) << ini;

  // Deleting the key removes its whole section.
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ODBC\\ODBC.INI\\UpgradeDSN"), 0);
  EXPECT_EQ(OdbcIni(m).find("UpgradeDSN"), std::string::npos);

  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ODBC\\ODBC.INI\\vorn", 0, KEY_ALL_ACCESS, &key), 0);
  ASSERT_EQ(RegDeleteValueW(key, u"EngineName"), 0);
  RegCloseKey(key);
  EXPECT_EQ(OdbcIni(m).find("EngineName"), std::string::npos);

  // Deleting a whole ancestor empties the file.
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ODBC"), 0);
  EXPECT_EQ(OdbcIni(m), "");
}

}  // namespace
