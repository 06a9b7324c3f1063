// What "ipconfig /all" shows of the simulated server: its TCP/IP
// configuration, read from the machine's registry where Windows keeps it,
// and the text ipconfig prints for it.
//
//   HKLM SYSTEM\CurrentControlSet\Services\Tcpip\Parameters
//       "Hostname" (else the computer name), "Domain" (primary DNS suffix),
//       "IPEnableRouter" (DWORD)
//   HKLM SYSTEM\CurrentControlSet\Services\NetBT\Parameters "NodeType"
//       (DWORD: 1 broadcast, the default, 2 peer-peer, 4 mixed, 8 hybrid)
//   HKLM SOFTWARE\Microsoft\Windows NT\CurrentVersion\NetworkCards\<n>
//       one adapter each, in the key's order: "ServiceName" (its interface
//       GUID), "Description", and "NetworkAddress" (12 hex digits, the card's
//       hardware address, which Windows reads from the card itself)
//   HKLM SYSTEM\CurrentControlSet\Control\Network\{4D36E972-E325-11CE-BFC1-08002BE10318}\<GUID>\Connection
//       "Name" (else "Local Area Connection")
//   HKLM SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces\<GUID>
//       "EnableDHCP" (DWORD), "IPAddress", "SubnetMask", "DefaultGateway"
//       (REG_MULTI_SZ; with DHCP "DhcpIPAddress", "DhcpSubnetMask" (REG_SZ),
//       "DhcpDefaultGateway"), "NameServer" (addresses separated by commas
//       or blanks), "Domain" (the connection's DNS suffix)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ipconfig {

struct Adapter {
  std::u16string connection;
  std::u16string dnsSuffix;
  std::u16string description;
  std::u16string physicalAddress;  // "00-02-B3-4A-1C-2D"; empty when unknown
  bool dhcp = false;
  std::vector<std::u16string> addresses;
  std::vector<std::u16string> masks;
  std::vector<std::u16string> gateways;
  std::vector<std::u16string> dnsServers;
};

struct Configuration {
  std::u16string hostName;
  std::u16string primaryDnsSuffix;
  std::uint32_t nodeType = 1;
  bool ipRouting = false;
  std::vector<Adapter> adapters;
};

Configuration ReadConfiguration();

// The text of "ipconfig /all", CR LF line ends.
std::string AllText(const Configuration& configuration);

}  // namespace ipconfig
