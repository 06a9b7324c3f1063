// schemora_step_bench: the schema step of ladder group 1 on the product
// database of the machine named by SV_MACHINE (its engine running), logged
// in as the upgrade logs in (the schema owner through "sysops"). Runs the
// step, then runs it again (only its "present" items re-apply their updates,
// among them the account copy over every e-mail account), and prints one
// line: the mailboxes, the e-mail accounts and the seconds of each run. For
// scripts/bench-schema-step.sh; not a test.
//   schemora_step_bench
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "classlib/database_exception.h"
#include "classlib/odbc_connection.h"
#include "message_buffer.h"
#include "schema_steps.h"
#include "schemora/database_login.h"
#include "step_runner.h"
#include "upgrade_sql.h"
#include "win/machine.h"
#include "win/text.h"

namespace {

using namespace schemora;

std::string Count(classlib::OdbcConnection& connection, const char16_t* table) {
  std::vector<TextRow> rows = ReadRows(connection, std::u16string(u"SELECT count(*) FROM vorn.") + table);
  return rows.empty() || rows[0].empty() ? "?" : win::ToUtf8(rows[0][0]);
}

// The seconds of one run of the step; negative when it failed.
double TimedStep(classlib::OdbcConnection& connection, MessageBuffer& message) {
  const auto start = std::chrono::steady_clock::now();
  int rc = RunStep(kUpgradeSchemaFrom020127, connection, message, 0);
  std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (rc != 0) {
    std::fprintf(stderr, "schemora_step_bench: the step answered %d: %s\n", rc, message.Text().c_str());
    return -1;
  }
  return seconds.count();
}

}  // namespace

int main() {
  try {
    win::MachineRoot();
  } catch (const win::MachineError& e) {
    std::fprintf(stderr, "schemora_step_bench: %s\n", e.what());
    return 2;
  }
  std::string refusal;
  std::optional<std::u16string> connect = LoginConnectString(kSchemaOwnerLogin, u"sysops", &refusal);
  if (!connect) {
    std::fprintf(stderr, "schemora_step_bench: %s\n", refusal.c_str());
    return 2;
  }
  char text[kMessageBufferSize] = {};
  MessageBuffer message(text);
  classlib::OdbcConnection connection;
  try {
    if (!connection.Open(*connect, 0)) {
      std::fprintf(stderr, "schemora_step_bench: no connection to the product database\n");
      return 2;
    }
    std::string mailboxes = Count(connection, u"QMMBoxUser");
    std::string accounts = Count(connection, u"QMEmailAccount");
    double first = TimedStep(connection, message);
    if (first < 0) return 1;
    double again = TimedStep(connection, message);
    if (again < 0) return 1;
    if (Count(connection, u"QMEmailAccount") != accounts) {
      std::fprintf(stderr, "schemora_step_bench: the step changed the number of e-mail accounts\n");
      return 1;
    }
    connection.ExecuteSql(u"commit");
    std::printf("mailboxes %s accounts %s step %.3f again %.3f\n", mailboxes.c_str(), accounts.c_str(), first, again);
  } catch (const classlib::DatabaseException& e) {
    std::fprintf(stderr, "schemora_step_bench: database error %d: %s\n", e.ReturnCode(), e.what());
    return 1;
  }
  return 0;
}
