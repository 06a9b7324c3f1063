/*
 * Reads the simulated server's TCP/IP settings from the registry into a Configuration and renders
 * them as the text of "ipconfig /all". ReadConfiguration takes the host-wide values from the
 * Tcpip, NetBT and ComputerName keys, then builds one Adapter per subkey of NetworkCards. Each
 * card's ServiceName leads to its Tcpip interface key and to its connection name. AllText walks
 * that Configuration in order, feeding a Text builder that aligns values after their labels and
 * ends each line with CR LF. A missing value becomes empty text, zero or a default rather than an
 * error.
 */
#include "network_configuration.h"

#include <array>
#include <optional>

#include "win/registry_key.h"
#include "win/text.h"

namespace ipconfig {
namespace {

constexpr char16_t kTcpip[] = u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
// The trailing backslash lets a card's ServiceName be appended directly to form its interface key.
constexpr char16_t kInterfaces[] = u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";
constexpr char16_t kNetBT[] = u"SYSTEM\\CurrentControlSet\\Services\\NetBT\\Parameters";
constexpr char16_t kComputerName[] = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
constexpr char16_t kNetworkCards[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
// The card's ServiceName and "\\Connection" are appended to this path.
constexpr char16_t kConnections[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";

// A REG_MULTI_SZ value as its strings (a REG_SZ one as one string); empty
// strings and a missing value give none.
std::vector<std::u16string> Strings(const win::RegistryKey& key, const char16_t* name) {
  std::vector<std::u16string> strings;
  if (!key.ok()) return strings;
  win::DWORD type = 0, size = 0;
  // This first query passes no buffer, so it only learns the type and byte size; a failing status
  // gives no strings.
  if (win::RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != 0) return strings;
  if (type != win::REG_MULTI_SZ && type != win::REG_SZ) return strings;
  // The size is in bytes, and each char16_t takes two, so 18 bytes make 9 characters.
  std::u16string data(size / 2, u'\0');
  if (win::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<win::BYTE*>(data.data()), &size) != 0)
    return strings;
  std::size_t start = 0;
  // Splits at each NUL; "a\0b\0\0" gives "a" and "b", because the empty piece between the final
  // NULs is skipped.
  while (start < data.size()) {
    std::size_t end = data.find(u'\0', start);
    if (end == std::u16string::npos) end = data.size();
    if (end > start) strings.push_back(data.substr(start, end - start));
    // A REG_SZ keeps only the text before its first NUL.
    if (type == win::REG_SZ) break;
    start = end + 1;
  }
  return strings;
}

// "a,b c" as its addresses.
std::vector<std::u16string> SplitAddresses(const std::u16string& text) {
  std::vector<std::u16string> addresses;
  std::u16string current;
  for (char16_t c : text + u" ") {
    if (c == u',' || c == u' ') {
      if (!current.empty()) addresses.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  return addresses;
}

// "0002B34A1C2D" as "00-02-B3-4A-1C-2D"; anything else is shown as it is.
std::u16string PhysicalAddress(const std::u16string& digits) {
  // Only the length is checked; any 12 characters are split into pairs.
  if (digits.size() != 12) return digits;
  std::u16string text;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    if (!text.empty()) text += u'-';
    text += digits.substr(i, 2);
  }
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

Adapter ReadAdapter(const win::RegistryKey& card) {
  Adapter adapter;
  const std::u16string guid = card.Text(u"ServiceName").value_or(u"");
  adapter.description = card.Text(u"Description").value_or(u"");
  adapter.physicalAddress = PhysicalAddress(card.Text(u"NetworkAddress").value_or(u""));
  adapter.connection = win::RegistryKey::Open(HKEY_LOCAL_MACHINE, kConnections + guid + u"\\Connection")
                           .Text(u"Name")
                           .value_or(u"Local Area Connection");
  const win::RegistryKey tcpip = win::RegistryKey::Open(HKEY_LOCAL_MACHINE, kInterfaces + guid);
  // EnableDHCP chooses between the Dhcp* values and the static ones for addresses, masks and
  // gateways.
  adapter.dhcp = tcpip.Dword(u"EnableDHCP").value_or(0) != 0;
  adapter.addresses = Strings(tcpip, adapter.dhcp ? u"DhcpIPAddress" : u"IPAddress");
  adapter.masks = Strings(tcpip, adapter.dhcp ? u"DhcpSubnetMask" : u"SubnetMask");
  adapter.gateways = Strings(tcpip, adapter.dhcp ? u"DhcpDefaultGateway" : u"DefaultGateway");
  // NameServer is one text separated by commas or spaces, unlike the multi-string values above.
  adapter.dnsServers = SplitAddresses(tcpip.Text(u"NameServer").value_or(u""));
  adapter.dnsSuffix = tcpip.Text(u"Domain").value_or(u"");
  return adapter;
}

// Any other value, including the default 1 used when NodeType is missing, prints as Broadcast.
std::u16string NodeTypeName(std::uint32_t type) {
  switch (type) {
    case 2: return u"Peer-Peer";
    case 4: return u"Mixed";
    case 8: return u"Hybrid";
    default: return u"Broadcast";
  }
}

class Text {
 public:
  void Line(std::u16string_view line = u"") { text_ += win::ToUtf8(line) + "\r\n"; }
  // "        <label> : <value>", further values aligned under the first.
  void Item(std::u16string_view label, const std::vector<std::u16string>& values) {
    // Every label here has 33 characters, so values start at column 8 + 33 + 3 = 44, and
    // continuation lines are indented to that column.
    std::u16string line(8, u' ');
    line.append(label).append(u" : ");
    const std::size_t column = line.size();
    // An empty list still prints the label with nothing after it.
    line += values.empty() ? u"" : values.front();
    Line(line);
    for (std::size_t i = 1; i < values.size(); ++i) Line(std::u16string(column, u' ') + values[i]);
  }
  void Item(std::u16string_view label, const std::u16string& value) { Item(label, std::vector{value}); }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

std::u16string YesNo(bool value) { return value ? u"Yes" : u"No"; }

}  // namespace

Configuration ReadConfiguration() {
  Configuration configuration;
  const win::RegistryKey tcpip = win::RegistryKey::Open(HKEY_LOCAL_MACHINE, kTcpip);
  // The ComputerName key is opened even when Hostname exists, because value_or evaluates its
  // argument first.
  configuration.hostName = tcpip.Text(u"Hostname").value_or(
      win::RegistryKey::Open(HKEY_LOCAL_MACHINE, kComputerName).Text(u"ComputerName").value_or(u""));
  configuration.primaryDnsSuffix = tcpip.Text(u"Domain").value_or(u"");
  configuration.ipRouting = tcpip.Dword(u"IPEnableRouter").value_or(0) != 0;
  configuration.nodeType = win::RegistryKey::Open(HKEY_LOCAL_MACHINE, kNetBT).Dword(u"NodeType").value_or(1);
  const win::RegistryKey cards = win::RegistryKey::Open(HKEY_LOCAL_MACHINE, kNetworkCards);
  // Adapters follow the registry's subkey order.
  for (const std::u16string& card : cards.SubKeys())
    configuration.adapters.push_back(
        ReadAdapter(win::RegistryKey::Open(HKEY_LOCAL_MACHINE, std::u16string(kNetworkCards) + u"\\" + card)));
  return configuration;
}

std::string AllText(const Configuration& c) {
  Text text;
  text.Line();
  text.Line(u"Windows 2000 IP Configuration");
  text.Line();
  text.Item(u"Host Name . . . . . . . . . . . .", c.hostName);
  text.Item(u"Primary DNS Suffix  . . . . . . .", c.primaryDnsSuffix);
  text.Item(u"Node Type . . . . . . . . . . . .", NodeTypeName(c.nodeType));
  text.Item(u"IP Routing Enabled. . . . . . . .", YesNo(c.ipRouting));
  // This line is always printed as No.
  text.Item(u"WINS Proxy Enabled. . . . . . . .", YesNo(false));
  for (const Adapter& a : c.adapters) {
    text.Line();
    text.Line(u"Ethernet adapter " + a.connection + u":");
    text.Line();
    text.Item(u"Connection-specific DNS Suffix  .", a.dnsSuffix);
    text.Item(u"Description . . . . . . . . . . .", a.description);
    // The physical-address line is omitted when the card has no NetworkAddress.
    if (!a.physicalAddress.empty()) text.Item(u"Physical Address. . . . . . . . .", a.physicalAddress);
    text.Item(u"DHCP Enabled. . . . . . . . . . .", YesNo(a.dhcp));
    // Each address is paired with the mask at the same index; a missing mask prints blank, and
    // extra masks are never shown.
    for (std::size_t i = 0; i < a.addresses.size(); ++i) {
      text.Item(u"IP Address. . . . . . . . . . . .", a.addresses[i]);
      text.Item(u"Subnet Mask . . . . . . . . . . .", i < a.masks.size() ? a.masks[i] : u"");
    }
    text.Item(u"Default Gateway . . . . . . . . .", a.gateways);
    text.Item(u"DNS Servers . . . . . . . . . . .", a.dnsServers);
  }
  return text.str();
}

}  // namespace ipconfig
