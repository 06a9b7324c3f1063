// Step 12 end to end: the wizard's data validity check through the built
// kitwright and schemora, on a machine whose live product database at a
// release is served as on a server. Afterwards nothing of the trial is left
// (no UpgradeDSN, no copy files, no copy database), the live database is
// repaired but not upgraded, and the log tells the check in its order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "admin_session.h"
#include "cluster_copy.h"
#include "database_file.h"
#include "dynamic_libraries.h"
#include "fakes.h"
#include "maintenance_fixture.h"
#include "process_probe.h"
#include "release_database.h"
#include "schemora/database_login.h"
#include "tabulor.h"
#include "win/registry.h"
#include "win/text.h"
#include "wizard.h"

namespace readystep::testing {
namespace {

using schemora_test::kCopyFile;
using schemora_test::kCopyLog;
using schemora_test::kReport;

constexpr char16_t kPassed[] = u"Data Validity Check successfully completed.\r\nPlease click Next to continue.";
constexpr char16_t kIntegrityError[] =
    u"A database integrity error has been detected. You can continue the upgrade and \r\n"
    u"contact you next level support to resolve the issue after the upgrade is complete. \r\n"
    u"Details on the issue can be found in D:\\Orvane\\database\\dbvalidate.log.";
constexpr const char* kWizardLog = "D:\\Orvane\\Data\\readystep.log";

using schemora_test::kServerFaults;
using schemora_test::kServerFaultsMended;

const std::vector<std::string> kWholeSequence = {"DeletedbValidlogFile", "ComponentInstallPreCheck",
                                                 "UpdateDatabase",       "BackupDatabaseFileA",
                                                 "UpgradeDatabase",      "DeleteDSNandBackupFiles",
                                                 "ValidateDatabase"};

// kitwright and schemora as built, bound by name; the rest as the fakes
// answer. The schemora calls are recorded in their order too.
class BuiltSchemora : public FakeLibraries {
 public:
  std::int32_t QMSI_WriteToInstallLogFile(const char16_t* source, const char16_t* message, std::int32_t severity,
                                          std::int32_t audience) override {
    FakeLibraries::QMSI_WriteToInstallLogFile(source, message, severity, audience);
    return real_.QMSI_WriteToInstallLogFile(source, message, severity, audience);
  }
  std::int32_t QMSI_SetRegKeyValue(win::HKEY root, const char16_t* keyPath, const char16_t* valueName,
                                   const char16_t* keyClass, win::DWORD type, const win::BYTE* data,
                                   win::DWORD size, std::int32_t keepExisting) override {
    return real_.QMSI_SetRegKeyValue(root, keyPath, valueName, keyClass, type, data, size, keepExisting);
  }
  std::int32_t DeletedbValidlogFile() override {
    calls.push_back("DeletedbValidlogFile");
    return real_.DeletedbValidlogFile();
  }
  std::int32_t ComponentInstallPreCheck(char* message, std::uint32_t request) override {
    calls.push_back("ComponentInstallPreCheck");
    return real_.ComponentInstallPreCheck(message, request);
  }
  std::int32_t UpdateDatabase(char* message, std::int16_t continueOnError) override {
    calls.push_back("UpdateDatabase");
    return real_.UpdateDatabase(message, continueOnError);
  }
  std::int32_t BackupDatabaseFileA() override {
    calls.push_back("BackupDatabaseFileA");
    return real_.BackupDatabaseFileA();
  }
  std::int32_t UpgradeDatabase(char* message, std::int16_t continueOnError, std::int16_t onBackupCopy) override {
    calls.push_back("UpgradeDatabase");
    return real_.UpgradeDatabase(message, continueOnError, onBackupCopy);
  }
  std::int32_t DeleteDSNandBackupFiles() override {
    calls.push_back("DeleteDSNandBackupFiles");
    return real_.DeleteDSNandBackupFiles();
  }
  std::int32_t ValidateDatabase(std::int16_t mode) override {
    calls.push_back("ValidateDatabase");
    return real_.ValidateDatabase(mode);
  }

 private:
  DynamicLibraries real_;
};

class DataValidityEndToEnd : public schemora_test::MaintenanceFixture {
 protected:
  explicit DataValidityEndToEnd(const std::string& release, const svtest::ReleaseOptions& options = kServerFaults)
      : MaintenanceFixture(release, options) {
    SetInstalledRelease(release.c_str());
    AddSysopsDataSource();
    // The security login, stored by the install, with which the repair pass makes the master key.
    const DatabaseLogin& security = kDatabaseLogins[kSecurityLogin];
    EXPECT_EQ(VXdb_SetLogin(security.roleName, security.userId, DatabaseLoginPassword(kSecurityLogin)->c_str()), 0);
  }

  // The schemora calls of the check, in their order.
  std::vector<std::string> SchemoraCalls() const {
    std::vector<std::string> out;
    for (const std::string& call : libs.calls)
      if (std::find(kWholeSequence.begin(), kWholeSequence.end(), call) != kWholeSequence.end()) out.push_back(call);
    return out;
  }

  // What an upgrade would change: anything of the schema but the reference
  // rows and the foreign keys that the repair pass mends.
  static std::string SchemaChanges(const svcatalog::Fingerprint& before, const svcatalog::Fingerprint& after) {
    std::vector<svcatalog::Difference> schema;
    for (const svcatalog::Difference& d : svcatalog::Compare(before, after)) {
      const std::string& kind = d.side == svcatalog::Difference::kOnlySecond ? d.second.kind : d.first.kind;
      if (kind != "row" && kind != "key") schema.push_back(d);
    }
    return schema.empty() ? "" : svcatalog::Describe(schema, "before", "after");
  }

  // From step 11, as the technician gets there; the check runs to its end.
  void RunCheck() {
    wizard_ = std::make_unique<Wizard>(view, libs);
    view.wizard = wizard_.get();
    wizard_->Load();
    ASSERT_FALSE(wizard_->Ended());
    wizard_->ShowStep(11);
    wizard_->Clicked(Ctl::cmdNavNext);
    ASSERT_EQ(wizard_->State().currentStep, 12);
  }
  void Click(Ctl control) { wizard_->Clicked(control); }

  // Nothing of the trial is left: its data source, its files, its database.
  void ExpectNoTrialLeft() const {
    win::HKEY key = nullptr;
    EXPECT_NE(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ODBC\\ODBC.INI\\UpgradeDSN", 0, win::KEY_READ, &key),
              0)
        << "UpgradeDSN is left";
    if (key) win::RegCloseKey(key);
    EXPECT_FALSE(machine.Exists(kCopyFile));
    EXPECT_FALSE(machine.Exists(kCopyLog));
    EXPECT_TRUE(DatabasesLike(CopyPrefix() + "%").empty()) << "a copy database is left";
    EXPECT_TRUE(sqlany::ClusterCopiesIn(sqlany::HomeOfMachine(machine.Root())).empty()) << "a copy of the cluster is left";
  }

  // Whether the lines of the wizard's log file hold these texts in this
  // order (other lines between them), each as "| <text> ||".
  ::testing::AssertionResult LoggedInOrder(const std::vector<std::string>& texts) const {
    const std::vector<std::string> lines = machine.ReadLines(kWizardLog);
    auto at = lines.begin();
    for (const std::string& text : texts) {
      at = std::find_if(at, lines.end(),
                        [&](const std::string& l) { return l.find("| " + text + " ||") != std::string::npos; });
      if (at == lines.end()) {
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return ::testing::AssertionFailure() << "not found in its place: " << text << "\n" << all;
      }
      ++at;
    }
    return ::testing::AssertionSuccess();
  }

  std::u16string Result() const { return view.texts.at(Ctl::lblDB_Result); }
  int Progress() const { return view.progress.at(Ctl::ProgressBarDB).first; }

  FakeView view;
  BuiltSchemora libs;

 private:
  std::unique_ptr<Wizard> wizard_;
};

// The current release: the trial upgrade is the fix-ups and the commit.
class AtTheTarget : public DataValidityEndToEnd {
 protected:
  AtTheTarget() : DataValidityEndToEnd("04.04.04.02") {}
};

TEST_F(AtTheTarget, PassesRepairsTheLiveDatabaseAndLeavesNothingOfTheTrial) {
  machine.WriteFile(kReport, "an earlier run's report\r\n");
  ASSERT_NE(engine.Value(live, kServerFaultsMended).value_or("?"), "t");
  const svcatalog::Fingerprint catalogBefore = svtest::CatalogFingerprint(live);

  RunCheck();
  EXPECT_EQ(SchemoraCalls(), kWholeSequence);
  EXPECT_EQ(Result(), kPassed);
  EXPECT_EQ(Progress(), 100);
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavNext));
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavBack));
  EXPECT_FALSE(view.Enabled(Ctl::cmdDB_Retry));
  EXPECT_TRUE(view.boxes.empty());

  ExpectNoTrialLeft();
  EXPECT_FALSE(machine.Exists(kReport)) << "a passed validation deletes its report";
  EXPECT_EQ(engine.Value(live, kServerFaultsMended).value_or("?"), "t") << "the live database is repaired";
  EXPECT_EQ(engine.Value(live, "SELECT count(*) = 1 FROM vxss.qmmasterkey WHERE type = 'Latest'").value_or("?"), "t")
      << "the repair pass makes the first master key";
  EXPECT_EQ(SchemaChanges(catalogBefore, svtest::CatalogFingerprint(live)), "") << "the live schema is not upgraded";

  EXPECT_TRUE(LoggedInOrder({
      "--------------------- Checking Data Validity--------------------- ",
      "UpdateDatabase===> Updating the Original Database to overcome any known problems",
      "BackupDatabaseFile===> Successfully backed up original database",
      "BackupDatabaseFileA succeeded.",
      "******** Performing the Upgrade on backup Database  ********",
      "UpgradeDatabase() succeeded.",
      "DeleteDSNandBackupFiles() succeeded.",
      "ValidateDatabase: Successfully validated the database with no errors",
  }));
}

TEST_F(AtTheTarget, AnIntegrityErrorTakesTheFailureRoadWithItsTextAndKeepsTheReport) {
  // A key of tables that no fix-up touches, which one row breaks.
  engine.Exec(live,
              "CREATE TABLE vorn.voice (id int PRIMARY KEY); CREATE TABLE vorn.note (id int, voice_id int);"
              "INSERT INTO vorn.note VALUES (1, 7); ALTER TABLE vorn.note ADD CONSTRAINT note_voice "
              "FOREIGN KEY (voice_id) REFERENCES vorn.voice NOT VALID");
  RunCheck();
  EXPECT_EQ(SchemoraCalls(), kWholeSequence);
  EXPECT_EQ(Result(), kIntegrityError);
  EXPECT_EQ(Progress(), 100);
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavNext)) << "an integrity error does not block the upgrade";
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavBack));
  EXPECT_FALSE(view.Enabled(Ctl::cmdDB_Retry));
  EXPECT_TRUE(machine.Exists(kReport)) << "the report stays for the technician";
  ExpectNoTrialLeft();
  EXPECT_TRUE(LoggedInOrder({"DeleteDSNandBackupFiles() succeeded.", "ValidateDatabase failed"}));
}

// The live database in use, as on a server: a connection stays open on it,
// so the trial's copy is a copy of the whole cluster with a server of its own.
class InUseAtTheTarget : public AtTheTarget {
 protected:
  void SetUp() override {
    std::string error;
    user_ = sqlany::AdminSession::Connect(engine.SocketDir(), live, &error);
    ASSERT_TRUE(user_) << error;
  }

  // The copy of the cluster a copy's file names.
  sqlany::ClusterCopy CopyOfFile(const std::string& windowsPath) const {
    sqlany::DatabaseFileHeader header;
    std::string error;
    EXPECT_TRUE(sqlany::ReadDatabaseFile(machine.HostPath(windowsPath), &header, &error)) << error;
    EXPECT_FALSE(header.instance.empty()) << "the copy is no copy of the cluster";
    return sqlany::ClusterCopyOf(Home(), header.instance);
  }
  sqlany::EngineHome Home() const { return sqlany::HomeOfMachine(machine.Root()); }

  // Waits until the copy that the caller's dbbackup makes streams its files:
  // the engine's progress of the base backup of that copy (by its
  // application name) shows bytes streamed. Then the dbbackup and the
  // copies there are, and the one it makes.
  bool MetStreaming(pid_t caller, std::vector<pid_t>* tools, std::vector<sqlany::ClusterCopy>* copies,
                    sqlany::ClusterCopy* making) const {
    for (int i = 0; i < 600; ++i) {
      *tools = svtest::ChildrenRunning(caller, "dbbackup");
      *copies = sqlany::ClusterCopiesIn(Home());
      for (const sqlany::ClusterCopy& copy : *copies) {
        if (std::filesystem::exists(copy.ClaimFile()) && tools->size() == 1 &&
            engine.Value("postgres",
                         "SELECT count(*) FROM pg_stat_progress_basebackup p JOIN pg_stat_activity a USING (pid) "
                         "WHERE a.application_name = '" + copy.BaseBackupTag() +
                             "' AND p.phase = 'streaming database files' AND p.backup_streamed > 0") == "1") {
          *making = copy;
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Whether a count of the test engine comes to `expected` within a while
  // (a backend ends a moment after its client).
  bool EngineReaches(const std::string& sql, const std::string& expected) const {
    for (int i = 0; i < 600; ++i) {
      if (engine.Value("postgres", sql) == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::unique_ptr<sqlany::AdminSession> user_;
};

// The caller of the copy and dbbackup die by SIGKILL while the base backup
// streams, three times over: every process of each copy ends with them, the
// next copy sweeps what each left, and the whole check passes after them
// with nothing of the dead copies left: no process, folder, claim, WAL
// sender or replication slot.
TEST_F(InUseAtTheTarget, CopiesKilledWhileTheyStreamLeaveNothingAndTheCheckStillPasses) {
  std::vector<sqlany::ClusterCopy> dead;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    machine.SetChildFaults("BaseBackupRate=32\n");  // so slow that it is met streaming
    std::fflush(nullptr);
    const pid_t caller = ::fork();
    if (caller == 0) {
      DynamicLibraries schemora;
      ::_exit(schemora.BackupDatabaseFileA());
    }
    ASSERT_GT(caller, 0);
    std::vector<pid_t> tools;
    std::vector<sqlany::ClusterCopy> copies;
    sqlany::ClusterCopy making;
    if (!MetStreaming(caller, &tools, &copies, &making)) ADD_FAILURE() << "the base backup was not met streaming";
    for (pid_t tool : tools) ::kill(tool, SIGKILL);
    ::kill(caller, SIGKILL);
    ::waitpid(caller, nullptr, 0);
    ASSERT_FALSE(making.root.empty());
    ASSERT_EQ(copies.size(), 1u) << "the copies of earlier rounds were not swept";
    dead.push_back(making);
    for (pid_t pid : svtest::ProcessesNaming(making.root))
      EXPECT_TRUE(svtest::EndsWithin(pid, std::chrono::seconds(10))) << "a process of the copy runs on: " << pid;
  }
  machine.ClearChildFaults();

  RunCheck();
  EXPECT_EQ(SchemoraCalls(), kWholeSequence);
  EXPECT_EQ(Result(), kPassed);
  ExpectNoTrialLeft();
  for (const sqlany::ClusterCopy& copy : dead) {
    EXPECT_FALSE(std::filesystem::exists(copy.root)) << copy.root;
    EXPECT_FALSE(std::filesystem::exists(copy.ClaimFile())) << copy.ClaimFile();
    EXPECT_TRUE(svtest::ProcessesNaming(copy.root).empty()) << copy.root;
  }
  EXPECT_TRUE(EngineReaches("SELECT count(*) FROM pg_stat_replication", "0")) << "a WAL sender is held";
  EXPECT_TRUE(EngineReaches("SELECT count(*) FROM pg_replication_slots", "0")) << "a replication slot is held";
}

// A client on the copy through UpgradeDSN keeps it from the removal; once
// the client leaves, the copy's server stops (UpgradeDSN carries ASTOP=YES),
// and the next deletion, or the next copy, takes its folder.
TEST_F(InUseAtTheTarget, ACopyKeptForItsClientStopsWhenTheClientLeavesAndGoesWithTheNextRemovalOrCopy) {
  ASSERT_EQ(VXdb_SetLogin(u"copyclient", u"dba", u"kvt"), 0);
  for (bool nextIsACopy : {false, true}) {
    SCOPED_TRACE(nextIsACopy ? "the next copy takes it" : "the next removal takes it");
    ASSERT_EQ(libs.BackupDatabaseFileA(), 0);
    char message[400] = {};
    ASSERT_EQ(libs.UpgradeDatabase(message, 0, 1), 0) << message;
    const sqlany::ClusterCopy copy = CopyOfFile(kCopyFile);
    void* client = nullptr;
    ASSERT_EQ(VXdb_Login(u"UpgradeDSN", u"copyclient", nullptr, &client), 0);
    const pid_t server = sqlany::ClusterCopyServerPid(copy);
    ASSERT_GT(server, 0);
    const pid_t watcher = svtest::ParentOf(server);
    EXPECT_EQ(libs.DeleteDSNandBackupFiles(), 2) << "the copy in use was not kept";
    EXPECT_TRUE(machine.Exists(kCopyFile));
    EXPECT_FALSE(svtest::Ended(server));

    EXPECT_EQ(VXdb_DatabaseCleanUp(nullptr, &client, nullptr), 0);
    EXPECT_TRUE(svtest::EndsWithin(server, std::chrono::seconds(20))) << "the copy's server outlived its client";
    EXPECT_TRUE(svtest::EndsWithin(watcher, std::chrono::seconds(5))) << "its watcher runs on";
    EXPECT_TRUE(std::filesystem::exists(copy.root)) << "the copy went before its file";
    if (nextIsACopy) {
      ASSERT_EQ(libs.BackupDatabaseFileA(), 0);
      EXPECT_FALSE(std::filesystem::exists(copy.root));
    }
    EXPECT_EQ(libs.DeleteDSNandBackupFiles(), 0);
    EXPECT_FALSE(std::filesystem::exists(copy.root));
    ExpectNoTrialLeft();
  }
}

// A fault no fix-up can mend: the repair pass only logs it, the trial
// upgrade stops on it, and the copy goes before Retry is offered.
class WithTheAdministratorsIdTaken : public DataValidityEndToEnd {
 protected:
  WithTheAdministratorsIdTaken() : DataValidityEndToEnd("04.04.04.02", {0, {"admin-not-admin"}}) {}
};

TEST_F(WithTheAdministratorsIdTaken, AFailedTrialUpgradeShowsSchemorasTextAndRemovesTheCopy) {
  RunCheck();
  const std::vector<std::string> upToRemoval(kWholeSequence.begin(), kWholeSequence.begin() + 6);
  EXPECT_EQ(SchemoraCalls(), upToRemoval);
  const std::u16string text = u" Error: Please delete the user with  MailBoxnum= 9999  and add user again ";
  EXPECT_EQ(Result(), text);
  EXPECT_EQ(Progress(), 60);
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavNext));
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavBack));
  EXPECT_TRUE(view.Enabled(Ctl::cmdDB_Retry));
  ExpectNoTrialLeft();
  EXPECT_TRUE(LoggedInOrder({"UpdateDatabase failed", win::ToUtf8(text), "BackupDatabaseFileA succeeded.",
                             "UpgradeDatabase() failed and returned 2", "DeleteDSNandBackupFiles() succeeded."}));

  // Retry starts from a clean state and meets the same fault again.
  libs.calls.clear();
  Click(Ctl::cmdDB_Retry);
  EXPECT_EQ(SchemoraCalls(), upToRemoval);
  EXPECT_EQ(Result(), text);
  EXPECT_EQ(view.boxes.size(), 2u);
  ExpectNoTrialLeft();
}

// The demo server's release with its faults: the trial upgrade runs every
// schema step on the copy, and the live database is repaired but stays at
// its release.
class AtTheDemosRelease : public DataValidityEndToEnd {
 protected:
  AtTheDemosRelease() : DataValidityEndToEnd("03.03.06.02", {200, {"admin-at-40", "reserved-13-taken"}}) {}
};

TEST_F(AtTheDemosRelease, UpgradesOnlyTheCopyAndPasses) {
  const svcatalog::Fingerprint catalogBefore = svtest::CatalogFingerprint(live);
  RunCheck();
  EXPECT_EQ(SchemoraCalls(), kWholeSequence);
  EXPECT_EQ(Result(), kPassed);
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavNext));
  ExpectNoTrialLeft();
  EXPECT_EQ(engine.Value(live, "SELECT (SELECT usertype FROM vorn.qmmboxuser WHERE mailboxid = 11) = 1024 "
                               "AND NOT EXISTS (SELECT 1 FROM vorn.qmmboxuser WHERE mailboxid = 13)")
                .value_or("?"),
            "t")
      << "the live database is repaired";
  EXPECT_EQ(SchemaChanges(catalogBefore, svtest::CatalogFingerprint(live)), "") << "the live schema is not upgraded";
  EXPECT_TRUE(LoggedInOrder({"BackupDatabaseFileA succeeded.",
                             "******** Performing the Upgrade on backup Database  ********",
                             "******** Database has been upgraded successfully ********",
                             "UpgradeDatabase() succeeded.", "DeleteDSNandBackupFiles() succeeded."}));
}

// As on a server, the live database is in use by another connection that
// stays open from start to end: the trial runs on a copy of the whole
// cluster, and neither that connection nor its open transaction is touched.
TEST_F(AtTheDemosRelease, PassesWhileTheLiveDatabaseIsInUseAndLeavesItsConnectionBe) {
  std::string error;
  auto user = sqlany::AdminSession::Connect(engine.SocketDir(), live, &error);
  ASSERT_TRUE(user) << error;
  ASSERT_TRUE(user->Exec("BEGIN; CREATE TABLE vorn.held (id int); INSERT INTO vorn.held VALUES (1)", &error))
      << error;
  const svcatalog::Fingerprint catalogBefore = svtest::CatalogFingerprint(live);

  RunCheck();
  EXPECT_EQ(SchemoraCalls(), kWholeSequence);
  EXPECT_EQ(Result(), kPassed);
  ExpectNoTrialLeft();
  EXPECT_TRUE(LoggedInOrder({"BackupDatabaseFileA succeeded.",
                             "******** Database has been upgraded successfully ********",
                             "UpgradeDatabase() succeeded.", "DeleteDSNandBackupFiles() succeeded."}));
  std::vector<sqlany::Row> rows;
  ASSERT_TRUE(user->Query("SELECT count(*)::text FROM vorn.held", {}, &rows, &error)) << error;
  EXPECT_EQ(rows.at(0).at(0).value_or(""), "1") << "the open transaction goes on";
  ASSERT_TRUE(user->Exec("ROLLBACK", &error)) << error;
  EXPECT_EQ(SchemaChanges(catalogBefore, svtest::CatalogFingerprint(live)), "") << "the live schema is not upgraded";
}

}  // namespace
}  // namespace readystep::testing
