// Host lookup answered from the machine, and the injectable resolver.
#include "win/winsock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_machine.h"
#include "win/fault.h"

namespace {

using namespace win;

// Renders each entry of h_addr_list, a null-terminated array of 4-byte IPv4 addresses, in dotted
// form.
std::vector<std::string> Addresses(const hostent* host) {
  std::vector<std::string> out;
  for (char** a = host->h_addr_list; *a; ++a) {
    auto* b = reinterpret_cast<const unsigned char*>(*a);
    out.push_back(std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) +
                  "." + std::to_string(b[3]));
  }
  return out;
}

class WinsockTest : public ::testing::Test {
 protected:
  // Removes any replacement resolver and calls WSACleanup until it fails, so no startup left open
  // by a test carries into the next one.
  void TearDown() override {
    SetHostResolverForTest(nullptr);
    while (WSACleanup() == 0) {
    }
  }
  svtest::TestMachine machine_;
};

TEST_F(WinsockTest, LookupNeedsStartup) {
  // Before WSAStartup a lookup fails with WSANOTINITIALISED.
  EXPECT_EQ(gethostbyname("localhost"), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  WSADATA data;
  // Version 0 is refused; 1.1 is granted as asked, and 2.2 is reported as the highest offered.
  EXPECT_EQ(WSAStartup(0, &data), WSAVERNOTSUPPORTED);
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
  EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
  ASSERT_NE(gethostbyname("localhost"), nullptr);
  // One cleanup balances one startup; after it lookups fail again, and a further cleanup returns
  // -1.
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(gethostbyname("localhost"), nullptr);
  EXPECT_EQ(WSACleanup(), -1);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  // The injected fault makes WSAStartup return WSASYSNOTREADY; ClearFaults removes it so that
  // later calls are unaffected.
  fault::SetFault("WSAStartup", WSASYSNOTREADY, 1);
  EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &data), WSASYSNOTREADY);
  fault::ClearFaults();
}

TEST_F(WinsockTest, MachineAnswersFromItsHostsFileAndComputerName) {
  machine_.ImportReg(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName]\r\n"
      "\"ComputerName\"=\"SRV1\"\r\n");
  {
    // The inner scope closes the stream, so the file is complete before gethostbyname reads it.
    std::ofstream hosts(machine_.Root() + "/hosts");
    hosts << "# the machine's own table\n"
             "10.1.2.3   mail1 MAIL1.example\n"
             "192.168.0.7 Mail1   # second interface\n"
             "10.9.9.9 other\n"
             "300.1.1.1 mail1\n";
  }
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  hostent* host = gethostbyname("MAIL1");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->h_addrtype, AF_INET);
  EXPECT_EQ(host->h_length, 4);
  EXPECT_EQ(Addresses(host), (std::vector<std::string>{"10.1.2.3", "192.168.0.7"}));

  // The computer name from the registry is matched regardless of case and answers as 127.0.0.1.
  host = gethostbyname("srv1");
  ASSERT_NE(host, nullptr) << "the computer name is this machine";
  EXPECT_EQ(Addresses(host), std::vector<std::string>{"127.0.0.1"});

  EXPECT_EQ(gethostbyname("www.example.com"), nullptr) << "never the host's resolver";
  EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

TEST_F(WinsockTest, ResolverCanBeReplaced) {
  std::string asked;
  // The resolver gets the name as passed and fills out with the addresses; a nonzero return is the
  // error WSAGetLastError then reports.
  SetHostResolverForTest([&asked](const std::string& name, std::vector<HostAddress>& out) {
    asked = name;
    if (name != "SRV1") return static_cast<int>(WSATRY_AGAIN);
    out = {{10, 1, 2, 3}, {192, 168, 0, 7}};
    return 0;
  });
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  hostent* host = gethostbyname("SRV1");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(asked, "SRV1");
  EXPECT_EQ(Addresses(host), (std::vector<std::string>{"10.1.2.3", "192.168.0.7"}));
  EXPECT_EQ(gethostbyname("SRV2"), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSATRY_AGAIN);
}

}  // namespace
