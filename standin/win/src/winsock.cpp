// Winsock start-up and host lookup over the machine (see win/winsock.h).
#include "win/winsock.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "win/fault.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/registry.h"
#include "win/text.h"

namespace win {
namespace {

// Count of WSAStartup calls not yet matched by WSACleanup; gethostbyname refuses to resolve while
// it is zero or less.
std::atomic<int> startups{0};

// Allocated once and never deleted, so the mutex stays usable even during static destruction; it
// guards only the resolver returned by Resolver().
std::mutex& ResolverMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
// The test resolver; while it is empty, gethostbyname falls back to MachineResolver. Read or
// replace it only under ResolverMutex().
HostResolver& Resolver() {
  static auto* resolver = new HostResolver;
  return *resolver;
}

// Case-insensitive comparison that folds only ASCII A-Z; names of different lengths never match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool ParseAddress(const std::string& text, HostAddress& address) {
  unsigned parts[4];
  char tail = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                  &tail) != 4)
    return false;
  for (int i = 0; i < 4; ++i) {
    if (parts[i] > 255) return false;
    address[i] = static_cast<BYTE>(parts[i]);
  }
  return true;
}

std::string ComputerName() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                    0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return "";
  char16_t name[256] = {};
  // The size leaves out the last element, so the zeroed final char16_t still terminates a value
  // that fills the buffer.
  DWORD size = sizeof name - sizeof(char16_t);
  DWORD type = 0;
  LONG rc = RegQueryValueExW(key, u"ComputerName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  // Any failure, or a value that is not REG_SZ, yields an empty name, which MachineResolver then
  // skips.
  if (rc != ERROR_SUCCESS || type != REG_SZ) return "";
  return ToUtf8(name);
}

int MachineResolver(const std::string& name, std::vector<HostAddress>& addresses) {
  // If the hosts file cannot be opened, the loop reads nothing and only the loopback fallback
  // below applies.
  std::ifstream hosts(MachinePath("hosts"));
  for (std::string line; std::getline(hosts, line);) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string addressText, word;
    HostAddress address{};
    if (!(words >> addressText) || !ParseAddress(addressText, address)) continue;
    while (words >> word) {
      if (SameName(word, name)) {
        addresses.push_back(address);
        // A line adds its address at most once; matches from several lines are kept in file order.
        break;
      }
    }
  }
  // The loopback answer is used only when the hosts file gave nothing for the name.
  if (!addresses.empty()) return 0;
  std::string computer = ComputerName();
  if (SameName(name, "localhost") || (!computer.empty() && SameName(name, computer))) {
    addresses.push_back({127, 0, 0, 1});
    return 0;
  }
  return WSAHOST_NOT_FOUND;
}

// The calling thread's host entry and the storage it points into.
struct HostEntry {
  hostent entry{};
  std::string name;
  std::vector<HostAddress> addresses;
  // Pointers into addresses, ended by a null, as h_addr_list expects.
  std::vector<char*> addressList;
  char* noAliases[1] = {nullptr};
};

}  // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) {
  if (auto code = fault::Check("WSAStartup")) return static_cast<int>(*code);
  // The low byte holds the major version and the high byte the minor, as MAKEWORD(major, minor)
  // builds them.
  BYTE major = static_cast<BYTE>(versionRequested & 0xFF);
  BYTE minor = static_cast<BYTE>(versionRequested >> 8);
  if (major == 0) return WSAVERNOTSUPPORTED;
  if (!data) return WSAEINVAL;
  std::memset(data, 0, sizeof *data);
  data->wHighVersion = MAKEWORD(2, 2);
  // Requests above 2.2 are granted 2.2 and lower ones are echoed back: MAKEWORD(1, 1) gives 1.1,
  // MAKEWORD(3, 0) gives 2.2.
  data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : versionRequested;
  std::snprintf(data->szDescription, sizeof data->szDescription, "WinSock 2.0");
  std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
  data->iMaxSockets = 0;
  data->iMaxUdpDg = 0;
  ++startups;
  return 0;
}

int WSACleanup() {
  int now = startups.load();
  // Decrements only while the count is positive; a failed exchange reloads now, so concurrent
  // cleanups never take the count below zero.
  while (now > 0 && !startups.compare_exchange_weak(now, now - 1)) {
  }
  if (now <= 0) {
    WSASetLastError(WSANOTINITIALISED);
    return -1;
  }
  return 0;
}

int WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WSASetLastError(int code) { SetLastError(static_cast<DWORD>(code)); }

hostent* gethostbyname(const char* name) {
  if (startups.load() <= 0) {
    WSASetLastError(WSANOTINITIALISED);
    return nullptr;
  }
  if (!name) {
    WSASetLastError(WSAEINVAL);
    return nullptr;
  }
  // Copied under the lock and called outside it, so a slow resolver does not hold the mutex and a
  // resolver swapped in meanwhile does not affect this call.
  HostResolver resolver;
  {
    std::lock_guard lock(ResolverMutex());
    resolver = Resolver();
  }
  std::vector<HostAddress> addresses;
  int rc = resolver ? resolver(name, addresses) : MachineResolver(name, addresses);
  // A resolver that succeeds without addresses still fails the lookup.
  if (rc == 0 && addresses.empty()) rc = WSANO_DATA;
  if (rc != 0) {
    WSASetLastError(rc);
    return nullptr;
  }
  // One entry per thread: the returned pointer stays valid until this thread's next successful
  // lookup overwrites it; failed lookups leave it as it was.
  static thread_local HostEntry host;
  host.name = name;
  // The addresses must be in place before addressList is built, since the list points into this
  // vector's storage.
  host.addresses = std::move(addresses);
  host.addressList.clear();
  for (auto& address : host.addresses) host.addressList.push_back(reinterpret_cast<char*>(address.data()));
  host.addressList.push_back(nullptr);
  host.entry.h_name = host.name.data();
  host.entry.h_aliases = host.noAliases;
  host.entry.h_addrtype = AF_INET;
  host.entry.h_length = 4;
  host.entry.h_addr_list = host.addressList.data();
  return &host.entry;
}

void SetHostResolverForTest(HostResolver resolver) {
  std::lock_guard lock(ResolverMutex());
  Resolver() = std::move(resolver);
}

}  // namespace win
