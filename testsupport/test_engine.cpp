/*
 * Owns the test program's PostgreSQL cluster, kept in a temporary folder that is removed with the
 * engine and, when a build tree allows, copied from a seed. Each test's product database is made,
 * copied and dropped in it through short admin sessions. Attach writes a test machine's engine
 * state and driver registration and points this process's unixODBC at them. TestDatabase combines
 * Attach, CreateDatabase and a registry data source, and drops its database in its destructor. A
 * forked part uses the inherited engine unless it holds an Own, which changes what Get answers;
 * the SQL helpers open a new session per call and report errors as test failures.
 */
#include "test_engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "admin_session.h"
#include "cluster.h"
#include "database_file.h"
#include "database_file_deletion.h"
#include "engine_home.h"
#include "file_lock.h"
#include "odbc_registration.h"
#include "product_database.h"
#include "served_databases.h"
#include "win/machine.h"
#include "win/registry.h"
#include "win/text.h"

namespace svtest {

namespace fs = std::filesystem;

// pid lets CreateDatabase tell that it runs in a forked part, whose counter_ continues from the
// parent's value.
struct TestEngine::Impl {
  pid_t pid = ::getpid();  // the process that started the engine
  std::string folder;
  std::unique_ptr<sqlany::Cluster> cluster;
};

namespace {
// Set only while an Own lives; Get prefers it to the shared engine.
TestEngine* own = nullptr;  // a part's own engine (TestEngine::Own)

// The seed's key is made from these options, so changing them makes a new seed.
sqlany::ClusterOptions EngineOptions() {
  sqlany::ClusterOptions options;
  options.durable = false;
  options.sharedBuffers = "16MB";
  options.factoryDbaPassword = TestEngine::kDbaPassword;
  return options;
}

// The engines of a build tree are copies of one seed cluster, made once:
// initdb and the bootstrap cost an engine about 2 s of processor time, and
// a run of the suite starts about 90. Without a build tree, or should the
// seed fail, Start makes the cluster whole.
bool SeedEngine(sqlany::Cluster& cluster, const sqlany::ClusterOptions& options) {
  // Returns false, leaving Start to make the cluster, when there is no build tree, the lock cannot
  // be had, or the seed or its copy fails.
  const char* build = std::getenv("SV_BUILD_DIR");
  if (!build || !*build) return false;
  const fs::path seeds = fs::path(build) / "test-engine-seed";
  const std::string key = sqlany::ClusterRecipe(options);
  const sqlany::EngineHome seed{(seeds / key).string()};
  std::error_code ec;
  fs::create_directories(seeds, ec);
  const FileLock lock((seeds / "lock").string());
  // The lock keeps test programs of one build tree from making or copying the seed at the same
  // time.
  if (!lock.Held()) return false;
  std::string error;
  // The ready marker is written last, so a seed whose making was cut off is never copied.
  bool ready = fs::exists(fs::path(seed.root) / "ready", ec);
  if (!ready) {
    // Every seed folder is removed, including an unfinished one of this key; the lock is a file
    // and stays.
    for (const auto& old : fs::directory_iterator(seeds, ec))
      if (old.is_directory()) fs::remove_all(old.path(), ec);  // seeds of an older recipe
    sqlany::Cluster maker(seed);
    ready = maker.Start(options, &error) && maker.Stop(&error) &&
            sqlany::WriteFileAtomically(seed.root + "/ready", key + "\n", 0644);
  }
  const bool made = ready && cluster.CreateFromSeed(seed, &error);
  // A half-made copy would keep Start from making the cluster whole, so it is removed.
  if (!made) fs::remove_all(cluster.Home().root, ec);
  return made;
}

}  // namespace

// The shared engine is made at the first call and deleted by Stopper's destructor when static
// objects are destroyed.
TestEngine& TestEngine::Get() {
  if (own) return *own;
  static TestEngine* engine = new TestEngine;
  static struct Stopper {
    ~Stopper() { delete engine; }
  } stopper;
  return *engine;
}

std::string TestEngine::Recipe() { return sqlany::ClusterRecipe(EngineOptions()); }

// Owns nest: each restores the engine it replaced.
TestEngine::Own::Own() : previous_(own) { own = new TestEngine; }

TestEngine::Own::~Own() {
  // Deletes this Own's engine; Get then answers the previous one again.
  delete own;
  own = previous_;
}

TestEngine::TestEngine() : impl_(new Impl) {
  std::string pattern = (fs::temp_directory_path() / "svengine-XXXXXX").string();
  // mkdtemp makes a uniquely named folder, so test programs running at once never share an engine.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  impl_->folder = pattern;
  sqlany::EngineHome home{pattern + "/engine"};
  socketDir_ = home.SocketDir();
  impl_->cluster = std::make_unique<sqlany::Cluster>(home);
  const sqlany::ClusterOptions options = EngineOptions();
  std::string error;
  // The seed's result is not needed: Start either starts the copied cluster or makes a new one.
  SeedEngine(*impl_->cluster, options);
  // The failure is recorded before the throw, so the test names the cause even where the exception
  // is caught.
  if (!impl_->cluster->Start(options, &error)) {
    ADD_FAILURE() << "the test engine does not start: " << error;
    throw std::runtime_error(error);
  }
}

TestEngine::~TestEngine() {
  // The cluster is released before the folder holding its data is removed.
  impl_->cluster.reset();
  std::error_code ec;
  fs::remove_all(impl_->folder, ec);
  delete impl_;
}

std::string TestEngine::LogFile() const { return sqlany::EngineHome{impl_->folder + "/engine"}.LogFile(); }

void TestEngine::Attach(const TestMachine& machine) const {
  std::string root = machine.Root();
  sqlany::EngineHome home = sqlany::HomeOfMachine(root);
  std::error_code ec;
  fs::create_directories(home.root, ec);
  // The state records the engine as running under kEngineName, at this engine's socket folder,
  // with this process's pid.
  sqlany::EngineState state{"running", kEngineName, socketDir_, "", static_cast<long>(::getpid())};
  if (!sqlany::WriteEngineState(home.StateFile(), state)) ADD_FAILURE() << "cannot write " << home.StateFile();
  std::string error;
  if (!sqlany::WriteDriverRegistration(root, sqlany::DriverLibraryPath(), &error)) ADD_FAILURE() << error;
  if (sqlany::RegisterEngineFileFilter() != 0) ADD_FAILURE() << "cannot register the engine's file filter";
  UseOdbcOf(machine);
}

namespace {

// The test program's system folder of unixODBC: the driver registration only.
struct OdbcFolder {
  std::string path;
  // A failure leaves path empty and is reported once, since the folder is made at most once per
  // program.
  OdbcFolder() {
    std::string pattern = (fs::temp_directory_path() / "svodbc-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
    std::string error;
    if (path.empty() || !sqlany::WriteDriverRegistration(path, sqlany::DriverLibraryPath(), &error))
      ADD_FAILURE() << "cannot make the test program's ODBC folder " << error;
  }
  ~OdbcFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Made at the first call and removed when static objects are destroyed.
const std::string& ProgramOdbcFolder() {
  static OdbcFolder folder;
  return folder.path;
}

// unixODBC keeps the system folder of its first use, and the cases of a
// program share its process: the program's folder is set before the first
// case, whichever case uses ODBC first.
class OdbcEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ::setenv("ODBCSYSINI", ProgramOdbcFolder().c_str(), 1); }
};
// Registered during static initialization; gtest takes ownership of the environment and calls
// SetUp before the first case.
const auto* const odbcEnvironment = ::testing::AddGlobalTestEnvironment(new OdbcEnvironment);

}  // namespace

// ODBCSYSINI is set again each time, so a case that runs before the environment's SetUp still gets
// the program's folder.
void UseOdbcOf(const TestMachine& machine) {
  ::setenv("ODBCSYSINI", ProgramOdbcFolder().c_str(), 1);
  ::setenv("ODBCINI", (machine.Root() + "/odbc.ini").c_str(), 1);
}

std::string TestEngine::CreateDatabase(const std::string& windowsFile, const std::string& copyOf) {
  // The test name's first 40 characters are lower-cased, with each character other than a letter
  // or digit turned to '_', then numbered: test FromRelease-3.3 gets t_fromrelease_3_3_1, then
  // t_fromrelease_3_3_2; in a part forked with pid 4242 after those two, t_fromrelease_3_3_4242_3.
  // Outside a test the name is t_1.
  std::string name = "t";
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name += "_";
    for (char c : std::string(info->name()).substr(0, 40))
      name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
  }
  // Parts forked side by side count on from the same number.
  if (::getpid() != impl_->pid) name.append("_").append(std::to_string(::getpid()));
  name.append("_").append(std::to_string(++counter_));
  std::string error;
  // Without a session the name is still returned, though no database was made; the test has
  // already failed.
  auto session = sqlany::AdminSession::Connect(socketDir_, "postgres", &error);
  if (!session) {
    ADD_FAILURE() << error;
    return name;
  }
  sqlany::ProductDatabase database{name, windowsFile, 4096};
  if (!copyOf.empty()) database.copyOf = copyOf;
  database.copyFiles = true;  // a test's clone of an image, at a fraction of the block copy's time
  if (!sqlany::CreateProductDatabase(*session, database, &error)) ADD_FAILURE() << error;
  std::vector<sqlany::Row> users;
  // A copy does not carry its source's CONNECT grants, so they are read from the source and
  // granted again by role name.
  if (!copyOf.empty() && !ConnectGrantees(*session, copyOf, &users, &error)) ADD_FAILURE() << error;
  for (const auto& user : users)
    if (user[0] && !session->Exec("GRANT CONNECT ON DATABASE " + session->Identifier(name) + " TO " +
                                      session->Identifier(*user[0]),
                                  &error))
      ADD_FAILURE() << error;
  if (!windowsFile.empty()) {
    std::string host;
    // The Windows path is mapped to a host path of the current machine; its folders are made
    // before the database file naming this database is written.
    if (win::MapPathA(windowsFile, host) != 0) {
      ADD_FAILURE() << "cannot map " << windowsFile;
    } else {
      std::error_code ec;
      fs::create_directories(fs::path(host).parent_path(), ec);
      if (!sqlany::WriteDatabaseFile(host, {name, 4096, ""}, &error)) ADD_FAILURE() << error;
    }
  }
  return name;
}

bool ConnectGrantees(sqlany::AdminSession& admin, const std::string& database, std::vector<sqlany::Row>* roles,
                     std::string* error) {
  // A database with no ACL of its own gives aclexplode no rows, so it yields no grantees.
  return admin.Query("SELECT r.rolname FROM pg_database d, aclexplode(d.datacl) a JOIN pg_roles r ON r.oid = a.grantee "
                     "WHERE d.datname = $1 AND a.privilege_type = 'CONNECT' ORDER BY 1",
                     {database}, roles, error);
}

void TestEngine::DropDatabase(const std::string& name) {
  std::string error;
  auto session = sqlany::AdminSession::Connect(socketDir_, "postgres", &error);
  if (!session || !sqlany::DropProductDatabase(*session, name, &error)) ADD_FAILURE() << error;
}

void TestEngine::Exec(const std::string& database, const std::string& sql) const {
  std::string error;
  auto session = sqlany::AdminSession::Connect(socketDir_, database, &error);
  // SET ROLE makes what the statement creates the DBA user's; each call uses a new session, so no
  // setting carries over to the next call.
  if (!session || !session->Exec(std::string("SET ROLE ") + kDbaUser, &error) ||
      !session->Exec(sql, &error))
    ADD_FAILURE() << sql << ": " << error;
}

std::vector<std::vector<std::optional<std::string>>> TestEngine::Query(const std::string& database,
                                                                       const std::string& sql) const {
  std::string error;
  std::vector<sqlany::Row> rows;
  auto session = sqlany::AdminSession::Connect(socketDir_, database, &error);
  // After a failure the test has failed and whatever rows holds is returned.
  if (!session || !session->Query(sql, {}, &rows, &error)) ADD_FAILURE() << sql << ": " << error;
  return rows;
}

namespace {

std::string ResultText(const std::vector<sqlany::Row>& rows) {
  std::string text;
  for (const auto& row : rows) {
    if (!text.empty()) text += '\n';
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) text += '|';
      text += row[c].value_or("NULL");
    }
  }
  return text;
}

}  // namespace

std::optional<std::string> TestEngine::Value(const std::string& database, const std::string& sql) const {
  auto rows = Query(database, sql);
  // The first value is still returned after this failure; a first row with no columns returns
  // nullopt.
  if (rows.size() > 1 || (!rows.empty() && rows[0].size() > 1))
    ADD_FAILURE() << sql << ": one value was read of a result of " << rows.size() << " rows and " << rows[0].size()
                  << " columns:\n" << ResultText(rows);
  if (rows.empty() || rows[0].empty()) return std::nullopt;
  return rows[0][0];
}

std::string TestEngine::Text(const std::string& database, const std::string& sql) const {
  return ResultText(Query(database, sql));
}

void AddDataSource(const std::string& dsn, const std::map<std::string, std::string>& values) {
  auto set = [](win::HKEY key, const std::string& name, const std::string& value) {
    std::u16string n = win::FromUtf8(name), v = win::FromUtf8(value);
    // The byte count includes the UTF-16 terminator: "No" is three units, 6 bytes.
    if (win::RegSetValueExW(key, n.c_str(), 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(v.c_str()),
                            static_cast<win::DWORD>((v.size() + 1) * 2)) != 0)
      ADD_FAILURE() << "cannot set data source value " << name;
  };
  win::HKEY list = nullptr, key = nullptr;
  std::u16string base = u"SOFTWARE\\ODBC\\ODBC.INI\\";
  // The DSN is listed under ODBC Data Sources with the engine's driver, and its own key holds
  // Driver and the given values.
  if (win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (base + u"ODBC Data Sources").c_str(), 0, nullptr, 0,
                           win::KEY_ALL_ACCESS, nullptr, &list, nullptr) != 0 ||
      win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (base + win::FromUtf8(dsn)).c_str(), 0, nullptr, 0,
                           win::KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0) {
    ADD_FAILURE() << "cannot register data source " << dsn;
    return;
  }
  set(list, dsn, sqlany::kDriverName);
  set(key, "Driver", sqlany::kDriverName);
  for (const auto& [name, value] : values) set(key, name, value);
  win::RegCloseKey(key);
  win::RegCloseKey(list);
}

std::string TableContents(const std::string& database, const std::string& table) {
  // The table name goes into the SQL as written, both as the row source and inside a regclass
  // literal, so it must already be a valid, quoted-if-needed name.
  const std::string name = "'" + table + "'::regclass";
  std::string contents;
  // Rows come first, sorted by their text, then user columns in number order; system and dropped
  // columns are left out.
  for (const auto& row : TestEngine::Get().Query(
           database, "SELECT * FROM (SELECT 'row ' || t::text AS line FROM " + table + " t ORDER BY 1) r "
                     "UNION ALL SELECT * FROM (SELECT concat_ws(' ', 'column', a.attnum, a.attname, "
                     "format_type(a.atttypid, a.atttypmod), a.attnotnull, pg_get_expr(d.adbin, d.adrelid)) "
                     "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                     "WHERE a.attrelid = " + name + " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum) c"))
    contents += row.at(0).value_or("NULL") + "\n";
  return contents;
}

void MarkThrownAway(const std::string& database) {
  std::string error;
  auto admin = sqlany::AdminSession::Connect(TestEngine::Get().SocketDir(), "postgres", &error);
  // In PostgreSQL, ALTER DATABASE SET takes effect for sessions started afterwards, not for
  // sessions already open.
  if (!admin ||
      !admin->Exec("ALTER DATABASE " + admin->Identifier(database) + " SET sqlany.throw_away = 'on'", &error))
    ADD_FAILURE() << "cannot mark " << database << " as thrown away: " << error;
}

TestDatabase::TestDatabase(const TestMachine& machine, const std::string& dsn, const std::string& copyOf)
    : dsn_(dsn) {
  TestEngine& engine = TestEngine::Get();
  engine.Attach(machine);
  // The pid keeps the files of parts run side by side apart: DSN vorn in process 4242 gives
  // D:\Orvane\database\vorn_4242.db.
  file_ = "D:\\Orvane\\database\\" + dsn + "_" + std::to_string(::getpid()) + ".db";
  name_ = engine.CreateDatabase(file_, copyOf);
  // Recording the database as served is what lets the engine's file filter refuse to delete its
  // file.
  if (!sqlany::AddServedDatabase(sqlany::HomeOfMachine(machine.Root()), name_))
    ADD_FAILURE() << "cannot record " << name_ << " as served";
  // The data source names the engine and the database file.
  AddDataSource(dsn, {{"EngineName", TestEngine::kEngineName}, {"DatabaseFile", file_},
                      {"AutoStop", "No"}, {"Integrated", "No"}});
}

// Drops through whatever engine Get answers now, which differs from the creating one if an Own
// began or ended in between.
TestDatabase::~TestDatabase() { TestEngine::Get().DropDatabase(name_); }

std::string TestDatabase::ConnectString(const std::string& user, const std::string& password) const {
  // User and password are put in as given, without quoting.
  return "DSN=" + dsn_ + ";UID=" + user + ";PWD=" + password;
}

}  // namespace svtest
