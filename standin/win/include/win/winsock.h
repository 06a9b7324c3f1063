// Winsock's start-up and host-address lookup (gethostbyname), answered from
// the simulated server, never from the host's resolver or DNS.
//
// The default resolver reads the machine file "hosts" (lines "a.b.c.d name
// [alias...]", '#' comments; names without regard to case; every line that
// names the host adds an address, in file order). A name found there gets
// those addresses; else the machine's computer name (HKLM
// SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName "ComputerName")
// and "localhost" get 127.0.0.1; anything else is WSAHOST_NOT_FOUND.
// Tests can put a resolver of their own in its place.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "win/types.h"

namespace win {

enum : int {
  WSAEINVAL = 10022,
  WSASYSNOTREADY = 10091,
  WSAVERNOTSUPPORTED = 10092,
  WSANOTINITIALISED = 10093,
  WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002,
  WSANO_RECOVERY = 11003,
  WSANO_DATA = 11004,
};

constexpr short AF_INET = 2;

constexpr WORD MAKEWORD(BYTE low, BYTE high) {
  return static_cast<WORD>(low | (static_cast<WORD>(high) << 8));
}

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};

struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;  // null-terminated list of 4-byte addresses
};

// Versions 1.0 to 2.2 are supported; start-ups are counted per process.
// Answers 0 or a WSA error code (the fault hook can fail it as "WSAStartup").
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int code);

// The entry lives in storage of the calling thread until its next lookup.
// Null with WSAGetLastError() set on failure (WSANOTINITIALISED before
// WSAStartup).
hostent* gethostbyname(const char* name);

// A resolver answers 0 and the IPv4 addresses of a name, or a WSA error code.
using HostAddress = std::array<BYTE, 4>;
using HostResolver = std::function<int(const std::string& name, std::vector<HostAddress>& addresses)>;
// Tests: replaces the resolver of this process; an empty one restores the default.
void SetHostResolverForTest(HostResolver resolver);

}  // namespace win
