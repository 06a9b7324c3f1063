// The engine's own connection to its cluster: the administrator role over
// the unix socket with peer authentication, so no password exists for it.
// Used to create clusters' roles, databases and the compatibility schema;
// never reachable through the ODBC driver.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;

namespace sqlany {

inline constexpr const char* kAdminRole = "sqlany_engine";

using Row = std::vector<std::optional<std::string>>;

// How the server at socketDir answers a connection now: it accepts them, it
// refuses them for a moment (starting up, recovering from a crash of one of
// its processes, shutting down: SQLSTATE 57P03), or nothing answers.
enum class ServerAnswer { Accepting, NotYet, None };
ServerAnswer PingServer(const std::string& socketDir);

// How long a connect waits for a server that answers NotYet: as long as a
// client waits for an engine that is starting.
inline constexpr int kNotYetWaitSeconds = 30;

class AdminSession {
 public:
  // The session shows itself to the server as applicationName. A server
  // that answers NotYet is waited for, up to kNotYetWaitSeconds.
  static std::unique_ptr<AdminSession> Connect(const std::string& socketDir, const std::string& database,
                                               std::string* error, const std::string& applicationName = kAdminRole);
  ~AdminSession();
  AdminSession(const AdminSession&) = delete;
  AdminSession& operator=(const AdminSession&) = delete;

  // Runs one or several statements; false with the server's message.
  bool Exec(const std::string& sql, std::string* error);
  // One statement with $1.. parameters; the rows as text (NULL as nullopt).
  bool Query(const std::string& sql, const std::vector<std::string>& params,
             std::vector<Row>* rows, std::string* error);
  std::string Literal(const std::string& text);
  std::string Identifier(const std::string& text);

  // The connection itself, for what the calls above do not cover (COPY
  // streams), and its last message.
  pg_conn* Connection() { return conn_; }
  std::string LastError() const;

 private:
  explicit AdminSession(pg_conn* conn) : conn_(conn) {}
  pg_conn* conn_;
};

// Whether the cluster behind socketDir accepts connections now.
bool ClusterAnswers(const std::string& socketDir);

}  // namespace sqlany
