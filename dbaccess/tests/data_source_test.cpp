// Data source values from both hives, the engine's name and the client
// connection text (host lookup through the stand-in's resolver).
#include <cstdlib>
#include <string>
#include <vector>

#include "tabulor_fixture.h"
#include "win/winsock.h"

namespace {

using namespace tabulor_test;

// Header that each text passed to ImportReg starts with, so the text reads as a registry export
// file.
constexpr char kRegHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

// Fixture: odbc_ lists two data sources and the registry holds matching entries under HKLM. The
// machine is named SRV1 while the process environment says HOSTBOX, and a resolver is installed
// that knows only SRV1.
class DataSourceTest : public FakeOdbcTest {
 protected:
  void SetUp() override {
    // odbc_.dataSources is the driver's list, which DriverListMatchesTheNameExactly shows is
    // matched with exact case, unlike the registry lookups made through Value.
    odbc_.dataSources = {{u"sysops", u"Adaptive Server Anywhere 7.0"},
                         {u"vorn", u"Adaptive Server Anywhere 7.0"}};
    // vorn has both EngineName and ServerName, but sysops has only EngineName, so a ServerName
    // lookup for sysops fails until HKCU supplies one.
    machine_.ImportReg(std::string(kRegHeader) +
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources]\r\n"
                       "\"sysops\"=\"Adaptive Server Anywhere 7.0\"\r\n"
                       "\"vorn\"=\"Adaptive Server Anywhere 7.0\"\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\vorn]\r\n"
                       "\"EngineName\"=\"SRV1_SQLANY\"\r\n"
                       "\"ServerName\"=\"SRV1\"\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\sysops]\r\n"
                       "\"EngineName\"=\"SRV1_SQLANY\"\r\n");
    // The tests expect names to come from this registry value (SRV1), not from the COMPUTERNAME
    // variable set next.
    SetComputerName("SRV1");
    // The host's own name is not the machine's.
    ::setenv("COMPUTERNAME", "HOSTBOX", 1);
    // Only SRV1 resolves, to two addresses in this order, and the connection text lists them as
    // HOST= entries in the same order. Any other name gets WSAHOST_NOT_FOUND, which is printed as
    // 11001 in HostLookupFailures.
    win::SetHostResolverForTest([](const std::string& name, std::vector<win::HostAddress>& out) {
      if (name != "SRV1") return static_cast<int>(win::WSAHOST_NOT_FOUND);
      out = {{10, 1, 2, 3}, {192, 168, 0, 7}};
      return 0;
    });
  }
  // The resolver hook and the environment variable are process-wide, so they are undone here
  // before the base class tears down.
  void TearDown() override {
    win::SetHostResolverForTest(nullptr);
    ::unsetenv("COMPUTERNAME");
    FakeOdbcTest::TearDown();
  }

  // The machine's computer name, which the environment's COMPUTERNAME
  // comes from ("" removes it).
  void SetComputerName(const std::string& name) {
    // In registry export syntax "=-" deletes the value, which is how an empty name removes it.
    const std::string key =
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName]\r\n";
    machine_.ImportReg(std::string(kRegHeader) + key + "\"ComputerName\"=" +
                       (name.empty() ? std::string("-") : "\"" + name + "\"") + "\r\n");
  }

  struct Info {
    int rc;
    int descriptionLength;
    std::u16string description;
    int connectionLength;
    std::u16string connection;
  };
  // Both buffers are pre-filled with '#' and terminated at their last element, so a refused call
  // leaves '#' at the front and the strings read back stay bounded. The declared rooms (256, 512)
  // are smaller than the buffers (300, 600).
  Info DataSourceInfo(const char16_t* dsn, int descriptionRoom = 256, int connectionRoom = 512) {
    std::vector<char16_t> description(300, u'#'), connection(600, u'#');
    description[299] = connection[599] = 0;
    // The length fields are in/out: they carry the room on entry and come back as the text length
    // without its terminator, for example 28 for the 28-character description.
    Info info{0, descriptionRoom, {}, connectionRoom, {}};
    info.rc = VXdb_GetDataSourceInfo(dsn, &info.descriptionLength, description.data(),
                                     &info.connectionLength, connection.data());
    info.description = description.data();
    info.connection = connection.data();
    return info;
  }

  std::pair<int, std::u16string> Value(const char16_t* dsn, const char16_t* name) {
    char16_t buffer[128] = {};
    // sizeof buffer gives the size in bytes, 256, not the 128 characters.
    int rc = GetServerName(dsn, name, buffer, sizeof buffer);
    return {rc, buffer};
  }
};

TEST_F(DataSourceTest, ValuesOfListedDataSourcesInEitherHive) {
  // "VORN" finds the entry listed as "vorn", so this lookup ignores case.
  EXPECT_EQ(Value(u"VORN", u"EngineName"), std::make_pair(0, std::u16string(u"SRV1_SQLANY")));
  // sysops is listed but has no ServerName, which gives VXDB_ERR_DSN_VALUE, while a name that is
  // not listed at all gives VXDB_ERR_DSN_NOT_LISTED.
  EXPECT_EQ(Value(u"sysops", u"ServerName").first, VXDB_ERR_DSN_VALUE);
  EXPECT_EQ(Value(u"vorn_tsp", u"EngineName").first, VXDB_ERR_DSN_NOT_LISTED);

  // HKCU adds its own list with UserDSN, repeats sysops, and gives sysops the ServerName that HKLM
  // lacks.
  machine_.ImportReg(std::string(kRegHeader) +
                     "[HKEY_CURRENT_USER\\SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources]\r\n"
                     "\"UserDSN\"=\"Adaptive Server Anywhere 7.0\"\r\n"
                     "\"sysops\"=\"Adaptive Server Anywhere 7.0\"\r\n"
                     "[HKEY_CURRENT_USER\\SOFTWARE\\ODBC\\ODBC.INI\\UserDSN]\r\n"
                     "\"EngineName\"=\"USER_ENGINE\"\r\n"
                     "[HKEY_CURRENT_USER\\SOFTWARE\\ODBC\\ODBC.INI\\sysops]\r\n"
                     "\"ServerName\"=\"FROM_HKCU\"\r\n");
  EXPECT_EQ(Value(u"userdsn", u"EngineName"), std::make_pair(0, std::u16string(u"USER_ENGINE")));
  EXPECT_EQ(Value(u"sysops", u"ServerName"), std::make_pair(0, std::u16string(u"FROM_HKCU")))
      << "a value missing in HKLM is looked for in HKCU";

  // A listed name of 50 characters or more ends the list where it stands.
  machine_.ImportReg(std::string(kRegHeader) +
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources]\r\n"
                     "\"" + std::string(50, 'a') + "\"=\"x\"\r\n");
  // vorn is still a value of the key, yet it is reported as not listed.
  EXPECT_EQ(Value(u"vorn", u"EngineName").first, VXDB_ERR_DSN_NOT_LISTED);
}

// Type 0 reads EngineName and type 1 reads ServerName. SRV1 is held only by vorn, so vorn is the
// data source read here.
TEST_F(DataSourceTest, ServerNameOfTheProductDataSourceFollowsTheDatabaseType) {
  char16_t name[256] = {};
  ASSERT_EQ(VXdb_GetDatabaseType(), 0);
  ASSERT_EQ(VXdb_GetServerName(name, 256), 0);
  EXPECT_EQ(std::u16string(name), u"SRV1_SQLANY");
  VXdb_SetDatabaseType(1);
  ASSERT_EQ(VXdb_GetServerName(name, 256), 0);
  EXPECT_EQ(std::u16string(name), u"SRV1");
}

TEST_F(DataSourceTest, ConnectionTextAndDescriptionOfTheEngine) {
  // Port and broadcast setting are fixed, there is one HOST= entry per resolved address, and the
  // engine name comes after the '|'.
  const std::u16string expected =
      u"CommLinks=TCPIP{ServerPort=1498;DOBROADCAST=NO;HOST=10.1.2.3;HOST=192.168.0.7}|ENG=SRV1_SQLANY";
  Info info = DataSourceInfo(u"vorn");
  ASSERT_EQ(info.rc, 0);
  EXPECT_EQ(info.connection, expected);
  EXPECT_EQ(info.connectionLength, static_cast<int>(expected.size()));
  EXPECT_EQ(info.description, u"Adaptive Server Anywhere 7.0");
  EXPECT_EQ(info.descriptionLength, 28);

  // Room equal to the text length is refused, because the terminator needs one more. The length is
  // still reported, so a caller can retry with length + 1, which the next call shows succeeding.
  info = DataSourceInfo(u"vorn", 256, static_cast<int>(expected.size()));
  EXPECT_EQ(info.rc, VXDB_ERR_BUFFER_TOO_SMALL) << "no room for the terminator";
  EXPECT_EQ(info.connection[0], u'#') << "nothing is written";
  EXPECT_EQ(info.connectionLength, static_cast<int>(expected.size()));
  EXPECT_EQ(DataSourceInfo(u"vorn", 256, static_cast<int>(expected.size()) + 1).rc, 0);

  // The 28-character description needs 29 units of room.
  info = DataSourceInfo(u"vorn", 28);
  EXPECT_EQ(info.rc, VXDB_ERR_BUFFER_TOO_SMALL) << "the description's terminator needs room too";
  EXPECT_EQ(info.description[0], u'#');
  EXPECT_EQ(DataSourceInfo(u"vorn", 29).rc, 0);

  VXdb_SetDatabaseType(1);
  // Type 1 gives only SRVR= with the ServerName, and no CommLinks part.
  EXPECT_EQ(DataSourceInfo(u"vorn").connection, u"SRVR=SRV1");
}

TEST_F(DataSourceTest, DriverListMatchesTheNameExactly) {
  testing::internal::CaptureStdout();
  // The registry lookups accepted "VORN" in ValuesOfListedDataSourcesInEitherHive, but the
  // driver's list does not, and the call prints the name as given.
  Info info = DataSourceInfo(u"VORN");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unable to find datasource VORN\n");
  EXPECT_EQ(info.rc, VXDB_ERR_DSN_NOT_LISTED);
}

TEST_F(DataSourceTest, HostLookupFailures) {
  // With no computer name at all, the call is refused as a bad argument.
  SetComputerName("");
  EXPECT_EQ(DataSourceInfo(u"vorn").rc, VXDB_ERR_BAD_ARGUMENT);

  // NOHOST is unknown to the resolver, so the lookup error 11001 is printed and the call is
  // refused.
  SetComputerName("NOHOST");
  testing::internal::CaptureStdout();
  EXPECT_EQ(DataSourceInfo(u"vorn").rc, VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to get host info: 11001\n");

  SetComputerName("SRV1");
  // WSAStartup fails once with WSASYSNOTREADY. That code, 10091, is both returned as is and
  // printed.
  win::fault::SetFault("WSAStartup", win::WSASYSNOTREADY, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(DataSourceInfo(u"vorn").rc, win::WSASYSNOTREADY);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to get host info: 10091\n");
  // One more WSACleanup fails, which shows no start-up is left outstanding.
  EXPECT_EQ(win::WSACleanup(), -1) << "every start-up was matched by a clean-up";
}

TEST_F(DataSourceTest, HostEntriesStopAt255Characters) {
  win::SetHostResolverForTest([](const std::string&, std::vector<win::HostAddress>& out) {
    // Thirty entries of 20 characters would far exceed 255 characters, so the list must be cut
    // short.
    out.assign(30, {100, 100, 100, 100});
    return 0;
  });
  Info info = DataSourceInfo(u"vorn", 256, 600);
  ASSERT_EQ(info.rc, 0);
  const std::u16string head = u"CommLinks=TCPIP{ServerPort=1498;DOBROADCAST=NO;";
  // The HOST= entries are what lies between the fixed head and the closing brace.
  std::u16string entries = info.connection.substr(head.size(), info.connection.find(u'}') - head.size());
  // "HOST=100.100.100.100" is 20 characters: 12 of them and 11 separators fit.
  EXPECT_EQ(entries.size(), 12u * 20 + 11);
  // The text ends on a whole entry with no trailing separator: 12 × 20 + 11 = 251 characters, and
  // a 13th entry would need 21 more, making 272.
  EXPECT_EQ(entries.substr(entries.size() - 21), u";HOST=100.100.100.100");
}

}  // namespace
