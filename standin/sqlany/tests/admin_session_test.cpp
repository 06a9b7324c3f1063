// The engine's own connect and a server that refuses connections for a
// moment (starting up, recovering from a crash): a server of our own at a
// socket folder answers each connection with the refusal it is given, and
// once told, hands its folder over to the test engine's server.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "admin_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

constexpr const char* kSocketName = "/.s.PGSQL.5432";

// Answers `refusals` connections with an error of `sqlstate`; before the
// last of them it renames a link to the real server's socket over its own,
// so that every later connection reaches that server.
class RefusingServer {
 public:
  RefusingServer(const std::string& folder, const char* sqlstate, int refusals, const std::string& realSocket)
      : path_(folder + kSocketName), sqlstate_(sqlstate), refusals_(refusals), real_(realSocket) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    ready_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(fd_, 16) == 0;
    if (ready_) thread_ = std::thread([this] { Serve(); });
  }
  ~RefusingServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  RefusingServer(const RefusingServer&) = delete;
  RefusingServer& operator=(const RefusingServer&) = delete;

  bool Ready() const { return ready_; }
  int Refused() const { return refused_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // Counted before the answer, which the client may act on at once.
      const int refusal = ++refused_;
      // The last refusal's client finds the real server at its next try.
      if (refusal == refusals_) HandOver();
      Refuse(client);
      ::close(client);
    }
  }
  // Reads the start-up packet and answers the error.
  void Refuse(int client) const {
    std::uint32_t length = 0;
    if (::recv(client, &length, 4, MSG_WAITALL) != 4) return;
    std::string packet(ntohl(length) - 4, '\0');
    if (::recv(client, packet.data(), packet.size(), MSG_WAITALL) != static_cast<ssize_t>(packet.size())) return;
    std::string fields;
    for (const auto& [code, text] : {std::pair<char, std::string>{'S', "FATAL"}, {'V', "FATAL"}, {'C', sqlstate_},
                                     {'M', "the database system is starting up"}}) {
      fields += code;
      fields += text;
      fields += '\0';
    }
    fields += '\0';
    const std::uint32_t size = htonl(static_cast<std::uint32_t>(fields.size() + 4));
    std::string message(1, 'E');
    message.append(reinterpret_cast<const char*>(&size), 4);
    message += fields;
    ::send(client, message.data(), message.size(), MSG_NOSIGNAL);
  }
  void HandOver() const {
    const std::string link = path_ + ".link";
    std::filesystem::create_symlink(real_, link);
    std::filesystem::rename(link, path_);
  }

  std::string path_, sqlstate_;
  int refusals_;
  std::string real_;
  int fd_ = -1;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> refused_{0};
  std::thread thread_;
};

TEST(AdminSession, AConnectWaitsForAServerThatIsNotReadyYetAndForNoOtherRefusal) {
  svtest::TestEngine& engine = svtest::TestEngine::Get();
  struct Case {
    const char* what;
    const char* sqlstate;
    int refusals;   // before the real server answers
    bool connects;
    int attempts;   // that the refusing server saw
  } cases[] = {
      {"starting up three times, then ready", "57P03", 3, true, 3},
      {"refusing the login", "28000", 0, false, 2},  // the connect and the ping that tells it is no 57P03
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    svtest::TestMachine machine;
    const std::string folder = machine.Root() + "/sockets";
    std::filesystem::create_directories(folder);
    RefusingServer server(folder, c.sqlstate, c.refusals, engine.SocketDir() + kSocketName);
    ASSERT_TRUE(server.Ready());
    std::string error;
    auto session = sqlany::AdminSession::Connect(folder, "postgres", &error);
    EXPECT_EQ(session != nullptr, c.connects) << error;
    EXPECT_EQ(server.Refused(), c.attempts);
    if (session) {
      std::vector<sqlany::Row> rows;
      EXPECT_TRUE(session->Query("SELECT 1", {}, &rows, &error)) << error;
    } else {
      EXPECT_NE(error.find("starting up"), std::string::npos) << error;
    }
  }
}

}  // namespace
