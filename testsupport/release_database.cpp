#include "release_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "admin_session.h"
#include "cluster.h"
#include "engine_connection.h"
#include "file_lock.h"
#include "fault_overlays.h"
#include "install_logins.h"
#include "population.h"
#include "release_builder.h"
#include "release_ledger.h"
#include "test_machine.h"

namespace svtest {

namespace {

constexpr const char* kImageReady = "release image: ready";
constexpr const char* kImageFailed = "release image: failed";
// The advisory lock of the engine's built-in logins, which whole builds make.
constexpr const char* kLoginsLock = "7321";

bool IsScript(const std::string& release) {
  return release.size() > 4 && release.compare(release.size() - 4, 4, ".sql") == 0;
}

std::string ImageName(const std::string& release, const ReleaseOptions& options) {
  std::string name = "image_";
  std::string what = IsScript(release) ? "script_" + std::filesystem::path(release).stem().string() : release;
  for (char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  if (options.population > 0) name += "_p" + std::to_string(options.population);
  for (const auto& fault : options.faults) {
    name += "_";
    for (char c : fault) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name.substr(0, 63);
}

// What an image is made from: a ledger release on the image of the release
// before it in its chain (only its own file run, or none when it shares the
// baseline of the release before it), a population or faults on the plain
// image of the release; the first release of the chain, the target and a
// lone script on an empty database, whole.
struct ImageSource {
  std::string base;                // the image it is copied from, "" for an empty database
  std::vector<std::string> files;  // the scripts still to run
  bool whole = true;               // logins made, every table granted
  bool build = true;               // scripts run (or the release recorded)
};

bool SourceOf(const std::string& release, const ReleaseOptions& options, ImageSource* source,
              std::string* error) {
  if (options.population > 0 || !options.faults.empty()) {
    source->base = ReleaseImage(release);
    source->whole = source->build = false;
    return true;
  }
  if (IsScript(release)) {
    source->files = {release};  // a lone script, as "svmachine database <file.sql>" runs it
    return true;
  }
  svtool::ReleaseLedger ledger;
  if (!svtool::ReleaseLedger::Read(svtool::SourceSchemaFolder(), &ledger, error)) return false;
  const svtool::LadderRelease* wanted = ledger.Find(release);
  if (!wanted) {
    *error = "the upgrade knows no release " + release;
    return false;
  }
  source->files = ledger.Chain(release);
  if (wanted->group == 0 || source->files.size() < 2) return true;
  // The release before it in the ladder, whose chain it extends.
  const svtool::LadderRelease* before = nullptr;
  for (const auto& r : ledger.Releases()) {
    if (&r == wanted) break;
    before = &r;
  }
  if (!before) return true;
  std::vector<std::string> beforeFiles = ledger.Chain(before->release);
  if (beforeFiles.size() + 1 < source->files.size() ||
      !std::equal(beforeFiles.begin(), beforeFiles.end(), source->files.begin()))
    return true;  // not an extension: build it whole
  source->files.erase(source->files.begin(), source->files.begin() + static_cast<std::ptrdiff_t>(beforeFiles.size()));
  source->base = ReleaseImage(before->release);
  source->whole = false;
  return true;
}

// The image on its database of the engine (empty, or a copy of its base):
// the scripts through the driver, then the population as the schema owner
// and the faults on the engine's own session. The built-in logins are the
// engine's, not the database's: makers of images take turns at them.
bool BuildImage(sqlany::AdminSession& admin, const std::string& image, const std::string& release,
                const ReleaseOptions& options, const ImageSource& source, std::string* error) {
  std::string database = std::string("ENG=") + TestEngine::kEngineName + ";DBN=" + image;
  svtool::LoginPasswords passwords;
  if (!passwords.Read(error)) return false;
  if (source.build) {
    svtool::ReleaseBuild build{database, TestEngine::kDbaPassword, IsScript(release) ? "" : release, source.files};
    build.makeLogins = source.whole;
    build.grantTables = !source.files.empty();
    svtool::BuildCount count;
    if (build.makeLogins && !admin.Exec(std::string("SELECT pg_advisory_lock(") + kLoginsLock + ")", error)) return false;
    bool built = svtool::BuildRelease(build, passwords, &count, error);
    std::string unlock;
    if (build.makeLogins) admin.Exec(std::string("SELECT pg_advisory_unlock(") + kLoginsLock + ")", &unlock);
    if (!built) return false;
  }
  if (options.population > 0) {
    svtool::EngineConnection owner;
    svtool::PopulationReport report;
    if (!owner.Open(database, passwords.UserId(kSchemaOwnerLogin), passwords.Of(kSchemaOwnerLogin), error) ||
        !svtool::Populate(owner, options.population, &report, error))
      return false;
  }
  if (!options.faults.empty()) {
    auto session = sqlany::AdminSession::Connect(TestEngine::Get().SocketDir(), image, error);
    if (!session || !svtool::LayFaults(svcatalog::SessionQuery(*session), options.faults, error)) return false;
  }
  return true;
}

// ---- the build tree's images
//
// An image, once built, is kept as a dump in the build tree, and the other
// engines of the tree restore it (a fraction of a second) instead of
// building it and every image below it in its chain (seconds each): a run
// of the suite built some 500 images, 76 of them different. A dump is kept
// only when a restore of it has the built image's catalog. The folder's
// name holds what images are made from (the scripts, the code that runs
// them, the engine's recipe, the logins' passwords), so a change of any of
// them starts a new one.

// The child's wait status, once it has ended.
int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Runs a tool of the engine as the engine's administrator (peer login).
bool RunEngineTool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid < 0) return false;
  const int status = WaitFor(pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> ToolOf(const char* tool, const std::string& database) {
  return {sqlany::PostgresBinDir() + "/" + tool, "-h", TestEngine::Get().SocketDir(), "-U", sqlany::kAdminRole,
          "--no-password", "-d", database};
}

std::string KeyOf(const std::string& text) {
  char key[17];
  std::snprintf(key, sizeof key, "%016zx", std::hash<std::string>{}(text));
  return key;
}

// "" when there is no build tree.
const std::string& ImageFolder() {
  static const std::string folder = [] {
    const char* build = std::getenv("SV_BUILD_DIR");
    svtool::LoginPasswords passwords;
    std::string error;
    if (!build || !*build || !passwords.Read(&error)) return std::string();
    std::ostringstream inputs;
    inputs << TestEngine::Recipe() << "\n";
    for (const std::string& password : passwords.All()) inputs << KeyOf(password) << "\n";
    const std::filesystem::path source = std::filesystem::path(svtool::SourceSchemaFolder()).parent_path().parent_path();
    for (const char* part : {"machines/schemas", "tools", "testsupport", "standin/sqlany", "standin/win"}) {
      std::error_code ec;
      for (auto it = std::filesystem::recursive_directory_iterator(source / part, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st{};
        if (it->is_regular_file() && ::stat(it->path().c_str(), &st) == 0)
          inputs << it->path().string() << " " << st.st_size << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec
                 << "\n";
      }
    }
    return (std::filesystem::path(build) / "test-images" / KeyOf(inputs.str())).string();
  }();
  return folder;
}

std::string DumpOf(const std::string& image) {
  const std::string path = ImageFolder() + "/" + image + ".dump";
  return !ImageFolder().empty() && ::access(path.c_str(), R_OK) == 0 ? path : std::string();
}

bool Restore(sqlany::AdminSession& admin, const std::string& database, const std::string& dump,
             std::string* error) {
  std::vector<std::string> args = ToolOf("pg_restore", database);
  args.push_back("--exit-on-error");
  args.push_back(dump);
  if (!RunEngineTool(args)) {
    *error = "the image's dump " + dump + " does not restore";
    return false;
  }
  std::ifstream grants(dump + ".grants");
  for (std::string role; std::getline(grants, role);)
    if (!role.empty() && !admin.Exec("GRANT CONNECT ON DATABASE " + admin.Identifier(database) + " TO " +
                                         admin.Identifier(role),
                                     error))
      return false;
  return true;
}

// The built-in logins, which the images' owners and grants name, made on
// this engine as a whole build makes them (once per engine).
bool EnsureLogins(sqlany::AdminSession& admin, std::string* error) {
  svtool::LoginPasswords passwords;
  if (!passwords.Read(error)) return false;
  std::vector<sqlany::Row> rows;
  if (!admin.Query("SELECT 1 FROM pg_roles WHERE rolname = lower($1)", {passwords.UserId(kSchemaOwnerLogin)}, &rows,
                   error))
    return false;
  if (!rows.empty()) return true;
  TestEngine& engine = TestEngine::Get();
  const std::string scratch = engine.CreateDatabase();
  svtool::ReleaseBuild build{std::string("ENG=") + TestEngine::kEngineName + ";DBN=" + scratch,
                             TestEngine::kDbaPassword, "", {}};
  build.grantTables = false;
  svtool::BuildCount count;
  std::string unlock;
  bool made = admin.Exec(std::string("SELECT pg_advisory_lock(") + kLoginsLock + ")", error) &&
              svtool::BuildRelease(build, passwords, &count, error);
  admin.Exec(std::string("SELECT pg_advisory_unlock(") + kLoginsLock + ")", &unlock);
  engine.DropDatabase(scratch);
  return made;
}

// Keeps a built image for the other engines of the tree, once a restore of
// its dump shows the same catalog. Nothing is kept otherwise. `database` is
// the image or a copy of it.
void KeepImage(sqlany::AdminSession& admin, const std::string& image, const std::string& database) {
  std::error_code ec;
  std::filesystem::create_directories(ImageFolder(), ec);
  const std::string dump = ImageFolder() + "/" + image + ".dump", partial = dump + "." + std::to_string(::getpid());
  std::vector<std::string> args = ToolOf("pg_dump", database);
  for (const char* a : {"--format=custom", "--compress=0", "--file"}) args.push_back(a);
  args.push_back(partial);
  std::vector<sqlany::Row> grantees;
  std::string error, grants;
  if (!RunEngineTool(args) || !ConnectGrantees(admin, database, &grantees, &error)) {
    std::filesystem::remove(partial, ec);
    return;
  }
  for (const auto& role : grantees) grants += role[0].value_or("") + "\n";
  std::ofstream(partial + ".grants") << grants;
  TestEngine& engine = TestEngine::Get();
  const std::string check = engine.CreateDatabase("", "template0");
  const bool same = Restore(admin, check, partial, &error) && SameCatalog(check, database);
  engine.DropDatabase(check);
  if (same) {
    std::filesystem::rename(partial + ".grants", dump + ".grants", ec);
    if (!ec) std::filesystem::rename(partial, dump, ec);
  }
  std::filesystem::remove(partial, ec);
  std::filesystem::remove(partial + ".grants", ec);
}

// The processes keeping images aside, and how deep the image calls of this
// process are: the outermost waits for the keeps, so the dumps of a chain
// are in the tree when the call that asked for it returns.
std::vector<pid_t> keepsAside;
int imageCalls = 0;

struct ImageCall {
  ImageCall() { ++imageCalls; }
  ~ImageCall() {
    if (--imageCalls > 0) return;
    for (pid_t pid : keepsAside) WaitFor(pid);
    keepsAside.clear();
  }
};

// A dump and its check take about three times as long as most images of a
// chain take to build, so they run in a process of their own, on a copy of
// the image, while the chain goes on. The process inherits the image's tree
// lock and holds it until the dump is in place.
void KeepImageAside(sqlany::AdminSession& admin, const std::string& image) {
  if (ImageFolder().empty() || !DumpOf(image).empty()) return;
  TestEngine& engine = TestEngine::Get();
  const std::string copy = engine.CreateDatabase("", image);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);  // nothing buffered may be written twice
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::string error;
    if (auto session = sqlany::AdminSession::Connect(engine.SocketDir(), "postgres", &error))
      KeepImage(*session, image, copy);
    engine.DropDatabase(copy);
    std::fflush(nullptr);
    ::_exit(0);
  }
  if (pid > 0) {
    keepsAside.push_back(pid);
    return;
  }
  KeepImage(admin, image, copy);
  engine.DropDatabase(copy);
}

}  // namespace

std::string ReleaseImage(const std::string& release, const ReleaseOptions& options) {
  const ImageCall call;
  static std::map<std::string, bool> built;  // image name -> built well
  std::string image = ImageName(release, options);
  auto it = built.find(image);
  if (it != built.end()) {
    if (!it->second) ADD_FAILURE() << "the image of " << release << " could not be built before";
    return image;
  }
  TestEngine& engine = TestEngine::Get();
  std::string error;
  auto session = sqlany::AdminSession::Connect(engine.SocketDir(), "postgres", &error);
  if (!session) {
    built[image] = false;
    ADD_FAILURE() << "the release database " << release << " cannot be built: " << error;
    return image;
  }
  // The parts of a test run side by side (side_by_side.h) share the
  // engine's images: the first to rename its database to the image's name
  // builds it, and marks it ready (or failed) for the others, who wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  for (bool claimed = false;;) {
    std::vector<sqlany::Row> rows;
    if (!session->Query("SELECT coalesce(shobj_description(oid, 'pg_database'), '') FROM pg_database "
                        "WHERE datname = $1",
                        {image}, &rows, &error)) {
      built[image] = false;
      ADD_FAILURE() << "the release database " << release << " cannot be built: " << error;
      return image;
    }
    if (!rows.empty()) {
      const std::string state = rows[0][0].value_or("");
      if (state == kImageReady || state == kImageFailed) {
        built[image] = state == kImageReady;
        if (state != kImageReady) ADD_FAILURE() << "the image of " << release << " could not be built before";
        return image;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the image of " << release << " is not ready after ten minutes";
        return image;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (claimed) {  // our rename failed, and nobody else holds the name
      built[image] = false;
      ADD_FAILURE() << "the release database " << release << " cannot be built: " << error;
      return image;
    }
    claimed = true;
    // Restored when the tree has it (the logins it names first), built otherwise.
    // Held while this engine makes the image, so that the tree's other
    // engines, which start together, wait for its dump rather than build the
    // image and its chain too. Locks are taken down an image's chain only,
    // so two makers never wait on each other.
    std::optional<FileLock> treeLock;
    if (!ImageFolder().empty()) {
      std::error_code ec;
      std::filesystem::create_directories(ImageFolder(), ec);
      treeLock.emplace(ImageFolder() + "/" + image + ".lock");
    }
    std::string dump = DumpOf(image);
    if (!dump.empty() && !EnsureLogins(*session, &error)) dump.clear();
    ImageSource source;
    if (dump.empty() && !SourceOf(release, options, &source, &error)) {
      built[image] = false;
      ADD_FAILURE() << "the release database " << release << " cannot be built: " << error;
      return image;
    }
    std::string name = engine.CreateDatabase("", dump.empty() ? source.base : "template0");
    if (!session->Exec("ALTER DATABASE " + session->Identifier(name) + " RENAME TO " + session->Identifier(image),
                       &error)) {
      engine.DropDatabase(name);
      continue;  // another part has claimed it
    }
    bool ok = dump.empty() ? BuildImage(*session, image, release, options, source, &error)
                           : Restore(*session, image, dump, &error);
    if (ok && dump.empty()) KeepImageAside(*session, image);
    std::string mark;
    if (!session->Exec("COMMENT ON DATABASE " + session->Identifier(image) + " IS " +
                           session->Literal(ok ? kImageReady : kImageFailed),
                       &mark))
      ADD_FAILURE() << mark;
    built[image] = ok;
    if (!ok) ADD_FAILURE() << "the release database " << release << " cannot be built: " << error;
    return image;
  }
}

ReleaseDatabase::ReleaseDatabase(const TestMachine& machine, const std::string& release,
                                 const ReleaseOptions& options, const std::string& dsn)
    : TestDatabase(machine, dsn, (TestEngine::Get().Attach(machine), ReleaseImage(release, options))) {}

svcatalog::Fingerprint CatalogFingerprint(const std::string& database) {
  svcatalog::Fingerprint fingerprint;
  std::string error;
  auto session = sqlany::AdminSession::Connect(TestEngine::Get().SocketDir(), database, &error);
  if (!session || !svcatalog::ReadFingerprint(svcatalog::SessionQuery(*session), &fingerprint, &error))
    ADD_FAILURE() << "no fingerprint of " << database << ": " << error;
  return fingerprint;
}

::testing::AssertionResult SameCatalog(const std::string& first, const std::string& second) {
  auto differences = svcatalog::Compare(CatalogFingerprint(first), CatalogFingerprint(second));
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << svcatalog::Describe(differences, first, second);
}

}  // namespace svtest
