// The directory suffix migration over the legacy server's configuration
// file and its variants: the suffix line found past a comment and in any
// letter case, stored whole; every fault logged, answered 0 and the
// registry left as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "kitwright/codes.h"
#include "kitwright/registry_values.h"
#include "legacy_migrations.h"
#include "test_machine.h"
#include "win/fault.h"
#include "win/files.h"
#include "win/registry.h"

namespace {

constexpr const char* kConfiguration = "D:\\Orvane\\Data\\slapd.odbc.conf";
constexpr const char* kKey = "Software\\Orvane\\Zelk\\QMLDAPSRV";

std::string Variant(const std::string& name) {
  std::ifstream in(svtest::SourceDir() + "/machines/legacy-02.01.00.05/slapd/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::string> StoredSuffix() {
  win::DWORD type = 0;
  win::BYTE data[512] = {};
  win::DWORD size = sizeof data;
  if (QMSI_GetRegValueA(HKEY_LOCAL_MACHINE, kKey, "LdapSuffix", &type, data, &size) != 0) return std::nullopt;
  EXPECT_EQ(type, win::REG_SZ);
  EXPECT_GT(size, 0u);
  EXPECT_EQ(data[size - 1], 0) << "stored with its terminator";
  return std::string(reinterpret_cast<const char*>(data));
}

bool Logged(const svtest::TestMachine& machine, const std::string& text) {
  for (const auto& line : machine.InstallLogLines())
    if (line.find(" | E || Database | " + text + " || DESIGNER") != std::string::npos) return true;
  return false;
}

TEST(LdapSuffix, TheSuffixLineAfterACommentIsStoredWhateverItsCase) {
  svtest::TestMachine machine("legacy-02.01.00.05");
  EXPECT_EQ(schemora::MigrateLdapSuffix(), 0);
  EXPECT_EQ(StoredSuffix(), "o=Sonavault,c=US") << "the commented line and the later suffix are not taken";
  EXPECT_EQ(schemora::MigrateLdapSuffix(), 0);
  EXPECT_EQ(StoredSuffix(), "o=Sonavault,c=US") << "a second run rewrites the same value";
}

TEST(LdapSuffix, EachVariantStoresItsSuffixOrLogsWhyNot) {
  struct Case {
    const char* name;
    std::string file;                     // the configuration file
    std::optional<std::string> stored;    // the value afterwards
    const char* line;                     // the E line, "" for none
  } cases[] = {
      {"one quote", Variant("single-quote.conf"), "o=Before", "Second Quote not found in Suffix"},
      {"no suffix", Variant("no-suffix.conf"), "o=Before", "No Suffix keyword found in the file"},
      {"no quote", "suffix   o=Sonavault,c=US\r\n", "o=Before", "First Quote not found in Suffix"},
      {"empty", "SUFFIX \"\"\r\n", "o=Before", "Suffix has invalid number of characters"},
      // A last line without a line end is a line like any other.
      {"no line end", Variant("no-line-end.conf"), "o=Last Line,c=US", ""},
      // Stored whole: 85 characters, far past a 50-byte buffer.
      {"long suffix", Variant("long-suffix.conf"),
       "ou=Voice Messaging Users,ou=Messaging Servers,o=Sonavault Corporation,l=Halverby,c=ZZ", ""},
      {"a line past 254 characters", "#" + std::string(300, 'x') + "\r\nsuffix \"" + std::string(240, 'd') + "\"\r\n",
       std::string(240, 'd'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    svtest::TestMachine machine("legacy-02.01.00.05");
    machine.ImportReg(std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\") + kKey +
                      "]\r\n\"LdapSuffix\"=\"o=Before\"\r\n");
    machine.WriteFile(kConfiguration, c.file);
    EXPECT_EQ(schemora::MigrateLdapSuffix(), 0);
    EXPECT_EQ(StoredSuffix(), c.stored);
    if (*c.line) {
      EXPECT_TRUE(Logged(machine, c.line));
    }
  }
}

TEST(LdapSuffix, AMissingFileIsLoggedAndNeverFailsTheInstall) {
  svtest::TestMachine machine("legacy-02.01.00.05");
  ASSERT_EQ(win::DeleteFileA(kConfiguration), 1);
  EXPECT_EQ(schemora::MigrateLdapSuffix(), 0);
  EXPECT_EQ(StoredSuffix(), std::nullopt);
  EXPECT_TRUE(Logged(machine, "Cannot open the configuration file slapd.odbc.conf"));
}

// The one failure the install hears of: the value cannot be written.
TEST(LdapSuffix, AValueThatCannotBeWrittenAnswersTheRegistryCode) {
  svtest::TestMachine machine("legacy-02.01.00.05");
  win::fault::SetFault("RegSetValueEx", win::ERROR_ACCESS_DENIED);
  testing::internal::CaptureStderr();
  EXPECT_EQ(schemora::MigrateLdapSuffix(), QMSI_ERR_REG_VALUE_SET);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Failed on QMSI_SetRegKeyValue setting the LDAP Suffix, rc=30102\n");
}

}  // namespace
