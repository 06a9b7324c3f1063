// The IP configuration tool stand-in: the configuration it reads from the
// registry, the text of "ipconfig /all", and the tool run the way the wizard
// runs it, through the command interpreter into a file.
#include <gtest/gtest.h>

#include <string>

#include "network_configuration.h"
#include "test_machine.h"

namespace {

// Registry data for two adapters, in NetworkCards order. The first has a static configuration, a
// connection name, a hardware address, multi-string address, mask and gateway lists,
// comma-separated name servers and a DNS suffix. The second uses DHCP and has no Connection key,
// NetworkAddress, NameServer or Domain, so it shows the defaults.
constexpr const char* kTwoAdapters = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters]
"Hostname"="SVTEST01"
"Domain"="orvane.test"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\NetBT\Parameters]
"NodeType"=dword:00000008

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\NetworkCards\1]
"ServiceName"="{AAAA0001-0000-0000-0000-000000000001}"
"Description"="Server Adapter A"
"NetworkAddress"="0002b34a1c2d"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\NetworkCards\2]
"ServiceName"="{AAAA0001-0000-0000-0000-000000000002}"
"Description"="Server Adapter B"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Network\{4D36E972-E325-11CE-BFC1-08002BE10318}\{AAAA0001-0000-0000-0000-000000000001}\Connection]
"Name"="Office LAN"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces\{AAAA0001-0000-0000-0000-000000000001}]
"EnableDHCP"=dword:00000000
"IPAddress"=hex(7):31,00,30,00,2e,00,30,00,2e,00,30,00,2e,00,35,00,00,00,31,00,30,00,2e,00,30,00,2e,00,\
  30,00,2e,00,36,00,00,00,00,00
"SubnetMask"=hex(7):32,00,35,00,35,00,2e,00,30,00,2e,00,30,00,2e,00,30,00,00,00,32,00,35,00,35,00,2e,00,\
  32,00,35,00,35,00,2e,00,30,00,2e,00,30,00,00,00,00,00
"DefaultGateway"=hex(7):31,00,30,00,2e,00,30,00,2e,00,30,00,2e,00,31,00,00,00,00,00
"NameServer"="10.0.0.2,10.0.0.3"
"Domain"="lan.orvane.test"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces\{AAAA0001-0000-0000-0000-000000000002}]
"EnableDHCP"=dword:00000001
"DhcpIPAddress"="192.168.7.40"
"DhcpSubnetMask"="255.255.255.0"
"DhcpDefaultGateway"=hex(7):31,00,39,00,32,00,2e,00,31,00,36,00,38,00,2e,00,37,00,2e,00,31,00,00,00,00,00
)";

// Node type 8 prints as Hybrid, and "0002b34a1c2d" becomes upper-case pairs joined by dashes. Each
// address is followed by its own mask, and further DNS servers continue on lines indented to the
// value column. The second adapter gets the default connection name, no Physical Address line, and
// empty values for its suffix and DNS servers.
constexpr const char* kTwoAdaptersText =
    "\r\n"
    "Windows 2000 IP Configuration\r\n"
    "\r\n"
    "        Host Name . . . . . . . . . . . . : SVTEST01\r\n"
    "        Primary DNS Suffix  . . . . . . . : orvane.test\r\n"
    "        Node Type . . . . . . . . . . . . : Hybrid\r\n"
    "        IP Routing Enabled. . . . . . . . : No\r\n"
    "        WINS Proxy Enabled. . . . . . . . : No\r\n"
    "\r\n"
    "Ethernet adapter Office LAN:\r\n"
    "\r\n"
    "        Connection-specific DNS Suffix  . : lan.orvane.test\r\n"
    "        Description . . . . . . . . . . . : Server Adapter A\r\n"
    "        Physical Address. . . . . . . . . : 00-02-B3-4A-1C-2D\r\n"
    "        DHCP Enabled. . . . . . . . . . . : No\r\n"
    "        IP Address. . . . . . . . . . . . : 10.0.0.5\r\n"
    "        Subnet Mask . . . . . . . . . . . : 255.0.0.0\r\n"
    "        IP Address. . . . . . . . . . . . : 10.0.0.6\r\n"
    "        Subnet Mask . . . . . . . . . . . : 255.255.0.0\r\n"
    "        Default Gateway . . . . . . . . . : 10.0.0.1\r\n"
    "        DNS Servers . . . . . . . . . . . : 10.0.0.2\r\n"
    "                                            10.0.0.3\r\n"
    "\r\n"
    "Ethernet adapter Local Area Connection:\r\n"
    "\r\n"
    "        Connection-specific DNS Suffix  . : \r\n"
    "        Description . . . . . . . . . . . : Server Adapter B\r\n"
    "        DHCP Enabled. . . . . . . . . . . : Yes\r\n"
    "        IP Address. . . . . . . . . . . . : 192.168.7.40\r\n"
    "        Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n"
    "        Default Gateway . . . . . . . . . : 192.168.7.1\r\n"
    "        DNS Servers . . . . . . . . . . . : \r\n";

TEST(IpConfig, PrintsTheRegistrysConfigurationAsWindowsPrintsIt) {
  svtest::TestMachine machine;
  // ReadConfiguration reads what was just imported into this machine's registry, so the read and
  // the formatting are checked together against the exact text, CR LF ends included.
  machine.ImportReg(kTwoAdapters);
  EXPECT_EQ(ipconfig::AllText(ipconfig::ReadConfiguration()), kTwoAdaptersText);
}

TEST(IpConfig, AServerWithoutNetworkSettingsShowsItsComputerNameOnly) {
  svtest::TestMachine machine;
  // Only the computer name is set, with no Tcpip Hostname and no NetworkCards key.
  machine.ImportReg("Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName]\n"
                    "\"ComputerName\"=\"BARE01\"\n");
  const ipconfig::Configuration configuration = ipconfig::ReadConfiguration();
  EXPECT_EQ(configuration.hostName, u"BARE01");
  EXPECT_TRUE(configuration.adapters.empty());
  // Without adapters, the text has no adapter section at all.
  EXPECT_EQ(ipconfig::AllText(configuration).find("Ethernet adapter"), std::string::npos);
}

TEST(IpConfig, RunsThroughTheCommandInterpreterIntoAFileAndRefusesOtherUses) {
  svtest::TestMachine machine;
  machine.ImportReg(kTwoAdapters);
  ASSERT_TRUE(machine.Exists("C:\\WINNT\\system32\\ipconfig.exe"));
  // The redirection target's folder is missing, so the run fails with 1 and leaves no file behind.
  EXPECT_EQ(svtest::TestMachine::RunHidden("cmd /c ipconfig /all > D:\\Orvane\\ip.txt"), 1u)
      << "the file's folder does not exist";
  EXPECT_FALSE(machine.Exists("D:\\Orvane\\ip.txt"));
  machine.WriteFile("D:\\Orvane\\ip.txt", "old");
  // Once the file exists, the switch is accepted in upper case and the file's old content is
  // replaced entirely by the text.
  EXPECT_EQ(svtest::TestMachine::RunHidden("cmd /c ipconfig /ALL > D:\\Orvane\\ip.txt"), 0u);
  EXPECT_EQ(machine.ReadFile("D:\\Orvane\\ip.txt"), kTwoAdaptersText);

  // The console log is recorded first so that the refusal message can only be found in what these
  // runs wrote.
  const std::string before = machine.ConsoleLog();
  // A missing switch, another switch, and /all followed by something else are all refused with
  // exit code 1.
  for (const char* line : {"ipconfig", "ipconfig /release", "ipconfig /all /renew"})
    EXPECT_EQ(svtest::TestMachine::RunHidden(line), 1u) << line;
  EXPECT_NE(machine.ConsoleLog().find("ipconfig: only \"/all\" is supported here", before.size()), std::string::npos);
}

}  // namespace
