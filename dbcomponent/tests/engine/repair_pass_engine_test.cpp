// UpdateDatabase, the repair pass, on the live product database served as
// on a server: it repairs the fault overlays of the releases, makes the
// first master key, answers as the repair pass does where the upgrade would
// answer otherwise, and never shows a key or a password.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "credential_crypt.h"
#include "database_snapshot.h"
#include "maintenance_fixture.h"
#include "message_buffer.h"
#include "schemora.h"
#include "schemora/database_login.h"
#include "schemora/master_key.h"
#include "tabulor.h"

namespace {

using svtest::DatabaseSnapshot;
using svtest::SnapshotOf;
using svtest::Unchanged;

// The text buffers start with; a test compares against it to show a failing call left the buffer
// untouched.
constexpr const char* kCallersText = "the caller's text";
// True only when exactly one 'Latest' master key exists, so it catches both a missing key and a
// second key.
constexpr const char* kOneLatestKey = "SELECT count(*) = 1 FROM vxss.qmmasterkey WHERE type = 'Latest'";

// One fault case: a release, the options that lay faults in its database, the expected answer and
// buffer, and a query that gives t once the faults are repaired.
struct Repair {
  const char* id;  // the test's name
  const char* name;
  const char* release;
  svtest::ReleaseOptions options;
  int answer;
  const char* buffer;    // after the pass; nullptr: not checked
  const char* repaired;  // gives "t" after it
  bool repairs = true;   // whether it gives "t" only after the pass
};

// clang-format off
const Repair kRepairs[] = {
    {"TheDemo", "the demo: its first key, the administrator at 11 and 13 freed", "03.03.06.02",
     {200, {"admin-at-40", "reserved-13-taken"}}, 0, "Master Encryption Key not found. Updating...",
     "SELECT (SELECT usertype FROM vorn.qmmboxuser WHERE mailboxid = 11) = 1024 "
     "AND NOT EXISTS (SELECT 1 FROM vorn.qmmboxuser WHERE mailboxid = 13) "
     "AND (SELECT count(*) = 1 FROM vxss.qmmasterkey WHERE type = 'Latest')"},
    {"TheTarget", "the target with a fault for each kind of fix-up", "04.04.04.02",
     {0, {"admin-at-40", "reserved-13-taken", "orphan-rows", "default-lang-missing", "media-type-0", "acl-ids-wrong"}},
     0, "Master Encryption Key not found. Updating...",
     "SELECT (SELECT usertype FROM vorn.qmmboxuser WHERE mailboxid = 11) = 1024 "
     "AND (SELECT mailboxnum FROM vorn.qmmboxuser WHERE mailboxid = 13) = '010101' "
     "AND NOT EXISTS (SELECT 1 FROM vorn.qmwebuserpref WHERE mailboxid NOT IN (SELECT mailboxid FROM vorn.qmmboxuser)) "
     "AND NOT EXISTS (SELECT 1 FROM vorn.vxasdn WHERE coalesce(defaultlang, 0) < 1) "
     "AND NOT EXISTS (SELECT 1 FROM vorn.vxmmapp WHERE mediatype = 0) "
     "AND NOT EXISTS (SELECT 1 FROM vorn.vxacl WHERE custid <> 1 OR tenantid <> 1) "
     "AND (SELECT count(*) = 1 FROM vxss.qmmasterkey WHERE type = 'Latest')"},
    {"AnOldRelease", "an old release gets its missing classes of service and templates back", "02.50.06.14",
     {0, {"cos-missing", "template-moved", "template-missing"}}, 0, nullptr,
     "SELECT EXISTS (SELECT 1 FROM vorn.qmcos WHERE cosid = 3) "
     "AND (SELECT mailboxid FROM vorn.qmmboxuser WHERE userid = '\\x04000000000000000000000000000000') = 3 "
     "AND (SELECT mailboxid FROM vorn.qmmboxuser WHERE userid = '\\x07000000000000000000000000000000') = 2 "
     "AND (SELECT count(*) = 1 FROM vxss.qmmasterkey WHERE type = 'Latest')"},
    {"FaultsOfNoFixUp", "faults that are no fix-up's leave it at its key", "03.03.06.02",
     {0, {"two-tenants", "equal-cos", "mailnum-010101"}}, 0, nullptr, kOneLatestKey},
    {"AdminNotAdmin", "the administrator's user id on another user stops it before the key", "04.04.04.02",
     {0, {"admin-not-admin"}}, 2, " Error: Please delete the user with  MailBoxnum= 9999  and add user again ",
     "SELECT NOT EXISTS (SELECT 1 FROM vxss.qmmasterkey) "
     "AND (SELECT usertype FROM vorn.qmmboxuser WHERE userid = '\\x20e2b463f919cf11abfd0020af3dfd34') <> 1024", false},
};
// clang-format on

void PrintTo(const Repair& r, std::ostream* os) { *os << r.name; }

// The live database at a release, the security login stored for the SQL
// access library, the installed release in the registry.
class RepairPass : public schemora_test::MaintenanceFixture {
 protected:
  // Stores the security login for the SQL access library before any test calls UpdateDatabase. A
  // failure here is only recorded and does not stop the test.
  RepairPass(const char* release, const svtest::ReleaseOptions& options) : MaintenanceFixture(release, options) {
    SetInstalledRelease(release);
    const DatabaseLogin& security = kDatabaseLogins[kSecurityLogin];
    EXPECT_EQ(VXdb_SetLogin(security.roleName, security.userId, DatabaseLoginPassword(kSecurityLogin)->c_str()), 0);
  }

  // A query that yields no value reads as ?, which never equals t.
  std::string Value(const std::string& sql) const { return engine.Value(live, sql).value_or("?"); }

  // The upgrade source's lines, in order, without their time.
  std::vector<std::string> UpgradeLines() const {
    std::vector<std::string> lines;
    for (const auto& l : machine.InstallLogLines())
      if (auto at = l.find("| ==> DatabaseUpgrade | "); at != std::string::npos) lines.push_back(l.substr(at + 24));
    return lines;
  }

  // No password, pass phrase or key text anywhere a person could read it.
  void ExpectNoSecretShown(const std::string& buffer) const {
    // The secrets are the default pass phrase, the schema owner's and security login's passwords,
    // and the master key text when one can be read at level 40.
    std::vector<std::string> secrets = {win::ToUtf8(kCredentialPassPhraseDefault)};
    for (int row : {kSchemaOwnerLogin, kSecurityLogin}) secrets.push_back(win::ToUtf8(*DatabaseLoginPassword(row)));
    CQMSQL sql;
    // If no key can be read, for example because none exists yet, only the other secrets are
    // searched for.
    if (sql.Init(u"vorn", u"security", true) == QMSQL_OK) {
      unsigned char key[kMasterKeyTextLength];
      std::uint32_t length = sizeof key;
      int id = 0;
      if (schemora::CCredentialCrypt::ReadMasterKey(key, &id, &length, kEncryptionLevel40, sql) == 0)
        secrets.emplace_back(reinterpret_cast<char*>(key), length);
    }
    // The buffer, the console and every install log line are searched as one text.
    std::string shown = buffer + machine.ConsoleLog();
    for (const auto& l : machine.InstallLogLines()) shown += l + "\n";
    for (const auto& s : secrets) {
      // An empty secret would match anywhere, so it is skipped.
      if (!s.empty()) {
        EXPECT_EQ(shown.find(s), std::string::npos) << "a secret is shown";
      }
    }
  }
};

class RepairOfCase : public RepairPass, public ::testing::WithParamInterface<Repair> {
 protected:
  // The base is built from the parameter's release and options, so each case gets a database of
  // its own.
  RepairOfCase() : RepairPass(GetParam().release, GetParam().options) {}
};

// Each case on its own database, the repair pass run twice on it.
TEST_P(RepairOfCase, RepairsItsFaultsAndASecondRunChangesNothing) {
  const Repair& r = GetParam();
  SCOPED_TRACE(r.name);
  // A case that stops on purpose (repairs false) already gives t before the pass, so the
  // precondition is skipped.
  if (r.repairs) {
    ASSERT_NE(Value(r.repaired), "t") << "the fault is laid";
  }
  char text[schemora::kMessageBufferSize] = "the caller's text";
  EXPECT_EQ(UpdateDatabase(text, 0), r.answer) << text;
  if (r.buffer) {
    EXPECT_EQ(std::string(text), r.buffer);
  }
  EXPECT_EQ(Value(r.repaired), "t");
  ExpectNoSecretShown(text);

  // The snapshot is taken after the first pass, so the second pass must add nothing, not even a
  // key.
  DatabaseSnapshot once = SnapshotOf(live);
  EXPECT_EQ(UpdateDatabase(text, 0), r.answer) << text;
  EXPECT_TRUE(Unchanged(once, live)) << "no second key, nothing repaired twice";
}

INSTANTIATE_TEST_SUITE_P(FaultOverlays, RepairOfCase, ::testing::ValuesIn(kRepairs),
                         [](const ::testing::TestParamInfo<Repair>& info) { return std::string(info.param.id); });

class RepairOfTarget : public RepairPass {
 protected:
  RepairOfTarget() : RepairPass("04.04.04.02", {}) {}
  char text[schemora::kMessageBufferSize] = "the caller's text";
};

// Each expected line must begin some log line at or after the previous match. This checks the
// order while allowing other lines in between.
TEST_F(RepairOfTarget, RunsTheFixUpsInTheirOrderThenTheKeyCheck) {
  EXPECT_EQ(UpdateDatabase(text, 0), 0) << text;
  std::vector<std::string> lines = UpgradeLines();
  const char* order[] = {
      "UpdateDatabase===> Updating the Original Database to overcome any known problems",
      "Checking the existence of default Class of Services",
      "Checking that Default admin user exist (type=1024 and location=2)",
      " UpdateVXACLData is called to update the data within VXACL Table based on VXTenant Table",
      " UpdateDefaultLang is called to set the default Lang to 1 if it is NULL or 0 in VXASDN table",
      " UpdateAppMediaType is called to update VXMMApp Table to set MediaType=1 if it is 0",
      "Checking for missed foreign keys",
      "Checking if Master Encryption Key exists",
      "Master Encryption Key not found. Updating...",
  };
  auto at = lines.begin();
  for (const char* line : order) {
    // rfind(line, 0) == 0 is a prefix test: the log line must start with the expected text.
    at = std::find_if(at, lines.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; });
    EXPECT_NE(at, lines.end()) << "in order: " << line;
  }
  // UpdateClassOfService runs only for the two releases named, so the target must log it zero
  // times.
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.find("UpdateClassOfService is called") != std::string::npos; }),
      0)
      << "only for 02.01.27.05 and 02.50.06.14";
}

TEST_F(RepairOfTarget, WithContinueOnErrorItAnswersTheKeyChecksAnswer) {
  // The administrator's id on another user fails a fix-up with 2; the rest
  // and the key check run, and the key check's 0 is the answer.
  engine.Query(live, "UPDATE vorn.qmmboxuser SET usertype = 8 WHERE userid = '\\x20e2b463f919cf11abfd0020af3dfd34'");
  EXPECT_EQ(UpdateDatabase(text, 1), 0) << text;
  EXPECT_EQ(Value(kOneLatestKey), "t");
  EXPECT_TRUE(Logged("==> DatabaseUpgrade", "Checking for missed foreign keys"));
}

// A password containing a double quote cannot be quoted into the login, so the owner login fails
// before connecting: the answer is 2 and the buffer is left untouched.
TEST_F(RepairOfTarget, ASchemaOwnerLoginThatCannotBeMadeLeavesTheBufferAsItWas) {
  ASSERT_EQ(win::SetSecret(kDatabaseLogins[kSchemaOwnerLogin].passwordSetting, u"no\"quote"), 0u);
  EXPECT_EQ(UpdateDatabase(text, 0), 2);
  EXPECT_EQ(std::string(text), kCallersText);
  EXPECT_TRUE(Logged("==> DatabaseUpgrade", "UpdateDatabase===>Failed to login to database, rc=0"));
  EXPECT_TRUE(Logged("==> DatabaseUpgrade", "ERROR: the password of setting DatabaseLogin0Password cannot be quoted"));

  // A password the engine refuses: its database error, its ODBC code, and
  // the buffer still as it was.
  ASSERT_EQ(win::SetSecret(kDatabaseLogins[kSchemaOwnerLogin].passwordSetting, u"Not-Its-Password-1"), 0u);
  // A refused password answers -1, which differs from the quoting failure's 2; the buffer still
  // keeps the caller's text.
  EXPECT_EQ(UpdateDatabase(text, 0), -1);
  EXPECT_EQ(std::string(text), kCallersText);
  ExpectNoSecretShown(text);
  // The last log line, the engine's error, must not echo the refused password.
  EXPECT_EQ(machine.InstallLogLines().back().find("Not-Its-Password-1"), std::string::npos);
}

// The security login is made after the fix-ups, so they ran and logged. Its failure ends the pass
// with 2, this text in the buffer and no master key.
TEST_F(RepairOfTarget, ASecurityLoginThatCannotBeMadeSaysSoInTheBuffer) {
  ASSERT_EQ(win::SetSecret(kDatabaseLogins[kSecurityLogin].passwordSetting, u"no\"quote"), 0u);
  EXPECT_EQ(UpdateDatabase(text, 0), 2);
  EXPECT_EQ(std::string(text), "UpdateDatabase===>Failed to re-login to database, rc=0");
  EXPECT_TRUE(Logged("==> DatabaseUpgrade", "UpdateDatabase===>Failed to re-login to database, rc=0"));
  EXPECT_TRUE(Logged("==> DatabaseUpgrade", "Checking for missed foreign keys")) << "the fix-ups ran first";
  EXPECT_EQ(Value("SELECT count(*) FROM vxss.qmmasterkey"), "0");
}

// With vxss.qmenctype emptied the key cannot be made. The answer is MASTERKEY_LEVEL_UNKNOWN, and
// the buffer and the log carry the rc.
TEST_F(RepairOfTarget, AKeyThatCannotBeMadeIsTheAnswerAndTheBuffersText) {
  engine.Query(live, "DELETE FROM vxss.qmenctype");
  EXPECT_EQ(UpdateDatabase(text, 0), MASTERKEY_LEVEL_UNKNOWN);
  EXPECT_EQ(std::string(text), "ERROR: Update of Master Encryption Key has failed. rc = 33835");
  EXPECT_TRUE(Logged("==> DatabaseUpgrade", "ERROR: Update of Master Encryption Key has failed. rc = 33835"));
}

// For every request tried, including 77 and a null buffer, the pre-check answers 0, writes nothing
// to the buffer and adds no log line.
TEST_F(RepairOfTarget, ThePreCheckAnswersZeroAndLeavesEverythingAsItWas) {
  const std::size_t lines = machine.InstallLogLines().size();
  for (unsigned request : {0u, 1u, 2u, 3u, 77u}) {
    EXPECT_EQ(ComponentInstallPreCheck(text, request), 0);
    EXPECT_EQ(ComponentInstallPreCheck(nullptr, request), 0);
  }
  EXPECT_EQ(std::string(text), kCallersText);
  EXPECT_EQ(machine.InstallLogLines().size(), lines);
}

}  // namespace
