/*
 * Wraps libpq for the engine's administrator connection over the cluster's unix socket. ConnInfo
 * builds the connection string that PingServer, ClusterAnswers and Connect all use. Connect keeps
 * retrying while the server refuses connections, then hands back a session that owns the PGconn
 * and closes it in its destructor. Exec and Query turn results into a bool plus the server's
 * message, and Literal and Identifier quote text through the open connection.
 */
#include "admin_session.h"

#include <libpq-fe.h>

#include <chrono>
#include <thread>

namespace sqlany {

namespace {

std::string ConnInfo(const std::string& socketDir, const std::string& database,
                     const std::string& applicationName = kAdminRole) {
  // libpq connection values go in single quotes, with a backslash before each quote or backslash:
  // it's becomes 'it\'s'.
  auto quote = [](const std::string& v) {
    std::string out = "'";
    for (char c : v) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    return out + "'";
  };
  // connect_timeout=10 bounds each attempt, and the role is always kAdminRole whatever name the
  // session shows.
  return "host=" + quote(socketDir) + " dbname=" + quote(database) + " user=" + quote(kAdminRole) +
         " connect_timeout=10 sslmode=disable application_name=" + quote(applicationName);
}

// libpq messages end in a newline, which is stripped; a null message gives an empty string.
std::string Trimmed(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

ServerAnswer PingServer(const std::string& socketDir) {
  switch (PQping(ConnInfo(socketDir, "postgres").c_str())) {
    case PQPING_OK: return ServerAnswer::Accepting;
    case PQPING_REJECT: return ServerAnswer::NotYet;
    default: return ServerAnswer::None;
  }
}

std::unique_ptr<AdminSession> AdminSession::Connect(const std::string& socketDir, const std::string& database,
                                                    std::string* error, const std::string& applicationName) {
  const std::string info = ConnInfo(socketDir, database, applicationName);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kNotYetWaitSeconds);
  // Example: a first try the ping calls REJECT sets waiting and sleeps 50 ms. A second failed try
  // whose ping then says OK earns one retry without sleeping. If that fails too with OK, waiting
  // is now false and the message is returned. The 30 s deadline is checked after every failure.
  for (bool waiting = false;;) {
    PGconn* conn = PQconnectdb(info.c_str());
    if (PQstatus(conn) == CONNECTION_OK) {
      // The result of this SET is freed unchecked; a failure does not fail the connect.
      PQclear(PQexec(conn, "SET client_min_messages = warning"));
      return std::unique_ptr<AdminSession>(new AdminSession(conn));
    }
    const std::string message = Trimmed(PQerrorMessage(conn));
    // A failed PGconn still has to be freed with PQfinish.
    PQfinish(conn);
    // A failed connect tells no SQLSTATE; the ping after it tells 57P03
    // apart. A server that accepts at the ping after one that did not yet
    // has just become ready: that earns one more try.
    const PGPing ping = PQping(info.c_str());
    const bool again = ping == PQPING_REJECT || (ping == PQPING_OK && waiting);
    if (!again || std::chrono::steady_clock::now() >= deadline) {
      if (error) *error = message;
      return nullptr;
    }
    waiting = ping == PQPING_REJECT;
    if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

AdminSession::~AdminSession() { PQfinish(conn_); }

std::string AdminSession::LastError() const { return Trimmed(PQerrorMessage(conn_)); }

// PQexec may run several statements, and only the status of the last one decides.
bool AdminSession::Exec(const std::string& sql, std::string* error) {
  PGresult* result = PQexec(conn_, sql.c_str());
  ExecStatusType status = PQresultStatus(result);
  bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!ok && error) *error = Trimmed(PQresultErrorMessage(result));
  PQclear(result);
  return ok;
}

// Parameters are sent as text with no types, so the server infers them. Rows are replaced only on
// success, and values are copied by their reported length.
bool AdminSession::Query(const std::string& sql, const std::vector<std::string>& params,
                         std::vector<Row>* rows, std::string* error) {
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  PGresult* result = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                  values.data(), nullptr, nullptr, 0);
  ExecStatusType status = PQresultStatus(result);
  bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!ok) {
    if (error) *error = Trimmed(PQresultErrorMessage(result));
  } else if (rows) {
    rows->clear();
    for (int r = 0; r < PQntuples(result); ++r) {
      Row row;
      for (int c = 0; c < PQnfields(result); ++c) {
        if (PQgetisnull(result, r, c)) row.emplace_back(std::nullopt);
        else row.emplace_back(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
      }
      rows->push_back(std::move(row));
    }
  }
  PQclear(result);
  return ok;
}

// When escaping fails, an empty literal '' is answered.
std::string AdminSession::Literal(const std::string& text) {
  char* quoted = PQescapeLiteral(conn_, text.c_str(), text.size());
  std::string out = quoted ? quoted : "''";
  PQfreemem(quoted);
  return out;
}

// When escaping fails, an empty identifier "" is answered.
std::string AdminSession::Identifier(const std::string& text) {
  char* quoted = PQescapeIdentifier(conn_, text.c_str(), text.size());
  std::string out = quoted ? quoted : "\"\"";
  PQfreemem(quoted);
  return out;
}

// A server that is refusing connections counts as not answering.
bool ClusterAnswers(const std::string& socketDir) {
  return PQping(ConnInfo(socketDir, "postgres").c_str()) == PQPING_OK;
}

}  // namespace sqlany
