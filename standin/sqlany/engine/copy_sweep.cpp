// The claims of the runs that make copies, and the sweep of the copies that
// belong to nobody (cluster_copy.h).
//
// A claim is an exclusive flock on copy-<name>.lock, taken before the copy's
// folder exists and held by the run's process: the kernel drops it when
// that process ends, however it ends. A claim file that nobody holds is a
// run that died. Whoever removes a claim file holds its lock and checks,
// once it holds it, that the path still names the file it locked, so that
// a lock taken on a file removed meanwhile counts for nothing.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "admin_session.h"
#include "cluster_copy.h"
#include "database_file.h"

namespace sqlany {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCopyPrefix = "copy-";
constexpr const char* kClaimSuffix = ".lock";

// The claim file's lock, held without waiting; -1 when another process
// holds it or the file is not there (or no longer the one locked).
int HoldClaim(const std::string& path, int openFlags) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | openFlags, 0644);
  if (fd < 0) return -1;
  struct stat held{}, named{};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 ||
      held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Removed while still held, so that no other process locks it on the way.
void DropClaim(const std::string& path, int fd) {
  ::unlink(path.c_str());
  ::close(fd);
}

// Whether the database file the copy records names this copy.
bool NamedByItsFile(const ClusterCopy& copy) {
  const std::string file = ClusterCopyFile(copy);
  DatabaseFileHeader header;
  std::string ignored;
  return !file.empty() && ReadDatabaseFile(file, &header, &ignored) && header.instance == copy.Name();
}

// Every name the engine folder holds a copy folder or a claim file of.
std::set<std::string> CopyNames(const EngineHome& home) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(home.root, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(kCopyPrefix, 0) != 0) continue;
    name.erase(0, std::strlen(kCopyPrefix));
    const std::size_t suffix = name.size() >= std::strlen(kClaimSuffix) ? name.size() - std::strlen(kClaimSuffix) : 0;
    if (name.compare(suffix, std::string::npos, kClaimSuffix) == 0) name.erase(suffix);
    if (ValidClusterCopyName(name)) names.insert(name);
  }
  return names;
}

// Ends on the live engine what the base backups of dead runs held: their
// WAL senders (by the backup's application name) and the sessions that
// hold their slots, whose temporary slots go with them; a slot left
// without its session is dropped. Waits until they are gone.
void FreeLiveEngine(const EngineHome& home, const std::vector<ClusterCopy>& dead) {
  EngineState state;
  std::string error;
  if (dead.empty() || !ReadEngineState(home.StateFile(), &state) || state.socketDir.empty()) return;
  auto session = AdminSession::Connect(state.socketDir, "postgres", &error);
  if (!session) return;
  std::string tags = "{";
  for (const ClusterCopy& copy : dead) {
    if (tags.size() > 1) tags += ',';
    tags += copy.BaseBackupTag();
  }
  tags += "}";
  const std::string held =
      "SELECT pid FROM pg_stat_activity WHERE application_name = ANY($1::text[]) AND pid <> pg_backend_pid() "
      "UNION SELECT active_pid FROM pg_replication_slots WHERE slot_name = ANY($1::text[]) AND active_pid IS NOT NULL";
  std::vector<Row> rows;
  session->Query("SELECT pg_terminate_backend(pid) FROM (" + held + ") h", {tags}, &rows, &error);
  for (int i = 0; i < 250; ++i) {
    if (session->Query("SELECT 1 FROM (" + held + ") h", {tags}, &rows, &error) && rows.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  session->Query("SELECT pg_drop_replication_slot(slot_name) FROM pg_replication_slots "
                 "WHERE slot_name = ANY($1::text[]) AND NOT active",
                 {tags}, &rows, &error);
}

}  // namespace

std::unique_ptr<ClusterCopyClaim> ClusterCopyClaim::New(const EngineHome& home, std::string* error) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[9];
    std::snprintf(name, sizeof name, "%08x", static_cast<unsigned>(random()));
    ClusterCopy copy = ClusterCopyOf(home, name);
    if (::access(copy.root.c_str(), F_OK) == 0) continue;
    // A name whose claim file exists is someone's, living or dead.
    const int fd = HoldClaim(copy.ClaimFile(), O_CREAT | O_EXCL);
    if (fd < 0) continue;
    return std::unique_ptr<ClusterCopyClaim>(new ClusterCopyClaim(std::move(copy), fd));
  }
  *error = "cannot claim a new copy in \"" + home.root + "\"";
  return nullptr;
}

ClusterCopyClaim::~ClusterCopyClaim() { DropClaim(copy_.ClaimFile(), fd_); }

void SweepClusterCopies(const EngineHome& home) {
  struct Held {
    ClusterCopy copy;
    int fd;
  };
  std::vector<Held> held;
  std::vector<ClusterCopy> dead;
  for (const std::string& name : CopyNames(home)) {
    ClusterCopy copy = ClusterCopyOf(home, name);
    const bool claimed = ::access(copy.ClaimFile().c_str(), F_OK) == 0;
    const int fd = HoldClaim(copy.ClaimFile(), claimed ? 0 : O_CREAT);
    if (fd < 0) continue;  // a live run's (or another sweep's)
    held.push_back({copy, fd});
    if (claimed) dead.push_back(copy);
    std::string ignored;
    if (::access(copy.root.c_str(), F_OK) == 0 && !NamedByItsFile(copy) && !ClusterCopyInUse(copy))
      RemoveClusterCopy(copy, &ignored);
  }
  // Before the claims go, so that no new run of the same name is taken for a dead one.
  FreeLiveEngine(home, dead);
  for (const Held& h : held) DropClaim(h.copy.ClaimFile(), h.fd);
}

}  // namespace sqlany
