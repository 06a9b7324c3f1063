#include "operation_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "rescuvault/backup_server.h"
#include "server_config.h"
#include "win/machine.h"
#include "win/processes.h"
#include "win/text.h"

namespace backupserver {
namespace {

using json = nlohmann::json;

constexpr const char* kKinds[] = {"backup", "restore", "retension", "directory"};

std::string OperationPath() { return StateFolder() + "/operation.json"; }
std::string CancelPath() { return StateFolder() + "/cancel"; }

}  // namespace

std::optional<Operation> ReadOperation() {
  std::ifstream in(OperationPath(), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  try {
    const json j = json::parse(text.str());
    Operation op;
    const std::string kind = j.at("kind").get<std::string>();
    bool known = false;
    for (std::size_t i = 0; i < std::size(kKinds); ++i)
      if (kind == kKinds[i]) {
        op.kind = static_cast<OperationKind>(i);
        known = true;
      }
    if (!known) return std::nullopt;
    auto text16 = [&](const char* field) { return win::FromUtf8(j.value(field, std::string())); };
    op.name = text16("name");
    op.status = j.at("status").get<std::int32_t>();
    op.completedKB = j.value("completedKB", std::int64_t{0});
    op.totalKB = j.value("totalKB", std::int64_t{0});
    op.errors = j.value("errors", 0);
    op.pid = j.value("pid", win::DWORD{0});
    op.startedAt = j.value("startedAt", std::int64_t{0});
    op.device = text16("device");
    op.specification = text16("specification");
    op.overwrite = j.value("overwrite", false);
    op.backupId = text16("backupId");
    op.upgradeRestore = j.value("upgradeRestore", false);
    op.date = text16("date");
    op.time = text16("time");
    return op;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool WriteOperation(const Operation& op) {
  auto u = [](const std::u16string& text) { return win::ToUtf8(text); };
  const json j = {{"kind", kKinds[static_cast<std::size_t>(op.kind)]},
                  {"name", u(op.name)},
                  {"status", op.status},
                  {"completedKB", op.completedKB},
                  {"totalKB", op.totalKB},
                  {"errors", op.errors},
                  {"pid", op.pid},
                  {"startedAt", op.startedAt},
                  {"device", u(op.device)},
                  {"specification", u(op.specification)},
                  {"overwrite", op.overwrite},
                  {"backupId", u(op.backupId)},
                  {"upgradeRestore", op.upgradeRestore},
                  {"date", u(op.date)},
                  {"time", u(op.time)}};
  return win::WriteFileWhole(OperationPath(), j.dump(2) + "\n");
}

namespace {

bool Open(const Operation& op) {
  return op.status == rescuvault::OPERATION_RUNNING || op.status == rescuvault::OPERATION_CANCEL_PENDING;
}

}  // namespace

bool InProgress(const Operation& op) {
  constexpr std::int64_t kStartUpSeconds = 30;
  if (!Open(op)) return false;
  if (op.pid != 0) return win::IsMachineProcess(op.pid);
  return std::time(nullptr) - op.startedAt < kStartUpSeconds;
}

Operation Settled(Operation op) {
  if (Open(op) && !InProgress(op)) {
    op.status = rescuvault::OPERATION_FAILED;
    op.errors = std::max(op.errors, 1);
  }
  return op;
}

std::optional<Operation> ReadSettledOperation(const OperationReader& read) {
  // Each read's worker is looked at once: it may end between any two looks.
  std::optional<Operation> op = read();
  if (!op || !Open(*op) || InProgress(*op)) return op;
  op = read();
  if (op) *op = Settled(*op);
  return op;
}

bool RequestCancel() { return win::WriteFileWhole(CancelPath(), "cancel\n"); }

bool CancelRequested() { return ::access(CancelPath().c_str(), F_OK) == 0; }

void ClearCancel() { ::unlink(CancelPath().c_str()); }

StartLock::StartLock() {
  fd_ = ::open((StateFolder() + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

StartLock::~StartLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace backupserver
