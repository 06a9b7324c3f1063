// The exports that let no failure out (the dependency interface, the DMI
// management calls, the inventory's function, the database access library,
// the database component, the backup client and the guarded pre-checks),
// each called with a null for each of its pointer arguments in turn. Every call runs in a child process, so that a crash is
// a failed case and not the end of the program; the child hands its answer
// back through a pipe and the parent compares it with what the call may
// answer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dmi/mifcall.h"
#include "dmi/status.h"
#include "invenkit.h"
#include "mif_fixture.h"
#include "requisor.h"
#include "rescuvault.h"
#include "schemora.h"
#include "tabulor.h"
#include "test_machine.h"
#include "vettora.h"
#include "win/clock.h"
#include "win/com.h"
#include "win/text.h"

namespace {

using Answers = std::set<long long>;

// One export: how to call it with the pointer argument `nullAt` null (the
// others valid), and what it may answer for each.
struct Export {
  const char* name;
  // Takes the index of the pointer argument to pass as null and returns the call's result widened
  // to long long. Calls that return a pointer return instead whether it is non-null.
  std::function<long long(int nullAt)> call;
  // The number of entries decides how many runs the export gets: nullAt goes from 0 to size minus
  // 1.
  std::vector<Answers> answers;  // one entry a pointer argument
};

// The argument `index` of a call: null when it is the one swept.
template <class T>
T* Arg(int nullAt, int index, T* valid) {
  // Indexes count only the swept pointer arguments, from 0, and not their positions in the call.
  // In DmiDepAddLanguage, for example, index 0 is the path and the component ID is passed without
  // being swept.
  return nullAt == index ? nullptr : valid;
}

struct Outcome {
  bool exited = false;  // the child returned from the call and ended normally
  // The raw status from waitpid, printed when the child did not end cleanly.
  int status = 0;
  long long answer = 0;
};

// Forks so that a crash, abort or failed exit in the call ends only the child. The parent reads
// one long long from the pipe and then reaps the child. If the pipe cannot be made, the default
// Outcome comes back, and its exited value of false counts as a failed case.
Outcome RunInChild(const std::function<long long()>& call) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  pid_t child = ::fork();
  // The child closes its read end, makes the call, writes the answer and leaves with _exit, which
  // skips the parent's atexit handlers and static destructors. Exit code 3 marks a short write.
  if (child == 0) {
    ::close(pipeEnds[0]);
    long long answer = call();
    ssize_t written = ::write(pipeEnds[1], &answer, sizeof answer);
    ::_exit(written == sizeof answer ? 0 : 3);
  }
  ::close(pipeEnds[1]);
  Outcome outcome;
  long long answer = 0;
  // Once the child writes, the read returns its answer. If the child dies first, the read sees end
  // of file, because the parent has already closed its own write end; got records which of the two
  // happened.
  ssize_t got = ::read(pipeEnds[0], &answer, sizeof answer);
  ::close(pipeEnds[0]);
  // If fork failed, no process holds the write end, so the read above hit end of file at once, and
  // the default Outcome is returned here.
  if (child < 0 || ::waitpid(child, &outcome.status, 0) != child) return {};
  // A run succeeds only with all three: a normal exit, exit code 0 and a complete long long read.
  // A child killed by a signal fails the first test.
  outcome.exited = WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0 && got == sizeof answer;
  outcome.answer = answer;
  return outcome;
}

// A server whose inventory holds an installed suite and its one member,
// with the dependency engine's session open and a request begun: every call
// of the sweep meets a state in which it does its real work.
class ExportNullSweep : public ::testing::Test {
 protected:
  // Builds the state every sweep relies on. Two MIFs are placed, the engine session is opened, the
  // suite and then Server are installed, a request is begun, and Server is given an uninstall
  // action within that request.
  void SetUp() override {
    win::SetSleepForTest([](win::DWORD) {});
    mif_ = svtest::PlaceMif(machine_, svtest::Mif("Server", "1.0").Text(), "server.mif");
    svtest::Mif suite("Suite", "1.0");
    suite.members = {{"Server", "1.0"}};
    std::string suiteMif = svtest::PlaceMif(machine_, suite.Text(), "suite.mif");
    ASSERT_EQ(DmiDepInitialiseSession(), 0u);
    std::uint32_t id = 0;
    CSWComponent* whole = nullptr;
    // Both MIFs are installed with the same capability value and priority 0. id is reused as
    // scratch because neither ID is kept, and neither is the suite's component.
    ASSERT_EQ(DmiDepInstallMIF(win::W(suiteMif).c_str(), &whole, &id, 15, 0), 0u);
    ASSERT_EQ(DmiDepInstallMIF(win::W(mif_).c_str(), &server_, &id, 15, 0), 0u);
    ASSERT_NE(server_, nullptr);
    ASSERT_EQ(DmiDepInitialiseRequest(), 0u);
    server_->Action(SW_ACTION_UNINSTALL);
  }
  // Runs only in the parent, since each child leaves with _exit, so the session is closed once per
  // test.
  void TearDown() override { DmiDepTerminateSession(); }

  // For each export, one child is run per entry in answers, with that pointer argument null. A
  // call that does not return cleanly is reported with its wait status and its answer is not
  // checked; otherwise the answer must be in that entry's set.
  void Sweep(const std::vector<Export>& exports) {
    for (const Export& e : exports) {
      for (int nullAt = 0; nullAt < static_cast<int>(e.answers.size()); ++nullAt) {
        SCOPED_TRACE(std::string(e.name) + ", pointer argument " + std::to_string(nullAt + 1) + " null");
        // The lambda captures by reference, and in the child those references point into its copy
        // of the parent's memory. The fixture's objects are reachable there, and whatever a call
        // changes stays in that child, so one run cannot affect the next.
        Outcome outcome = RunInChild([&] { return e.call(nullAt); });
        if (!outcome.exited) {
          ADD_FAILURE() << "the call did not return (wait status " << outcome.status << ")";
          continue;
        }
        EXPECT_EQ(e.answers[nullAt].count(outcome.answer), 1u) << "answered " << outcome.answer;
      }
    }
  }

  // Built with the fixture, before SetUp places the MIFs on it.
  svtest::TestMachine machine_{"demo"};
  std::string mif_;
  // Server's component, filled in by DmiDepInstallMIF and used by the sweeps as a valid component
  // argument.
  CSWComponent* server_ = nullptr;
};

constexpr long long kBad = DMI_BAD_ARGUMENT;
constexpr long long kNull = 0;  // a call that answers a pointer: null
constexpr long long kObject = 1;  // ... and anything but null

TEST_F(ExportNullSweep, TheDependencyInterface) {
  // path and server are locals captured by reference; they outlive Sweep, which waits for every
  // child before it returns.
  const std::u16string path = win::W(mif_);
  CSWComponent* server = server_;
  Sweep({
      {"DmiDepInstallMIF",
       [&](int n) -> long long {
         CSWComponent* component = nullptr;
         std::uint32_t id = 0;
         // Reinstalls the Server MIF already installed in SetUp. A null path may answer a file
         // error or kBad, while a null component or ID output must still answer 0.
         return DmiDepInstallMIF(Arg(n, 0, path.c_str()), Arg(n, 1, &component), Arg(n, 2, &id), 15, 0);
       },
       {{DMI_FILE_ERROR, kBad}, {0}, {0}}},
      {"DmiDepAddLanguage",
       [&](int n) -> long long { return DmiDepAddLanguage(Arg(n, 0, path.c_str()), server->ComponentID()); },
       {{DMI_MIF_ERROR, kBad}}},
      {"DmiDepLookupComponent",
       [&](int n) -> long long {
         // Answers whether a component was found; a null manufacturer, product or version finds
         // nothing, so every entry expects kNull.
         return DmiDepLookupComponent(Arg(n, 0, u"Orvane"), Arg(n, 1, u"Server"), Arg(n, 2, u"1.0")) != nullptr;
       },
       {{kNull}, {kNull}, {kNull}}},
      {"DmiDepRequestActions",
       [&](int n) -> long long {
         // The request holds Server with its uninstall action from SetUp. A null request list
         // answers 0, while either null output answers kBad.
         CSWComponentList request{server};
         CSWComponentList *actions = nullptr, *errors = nullptr;
         return DmiDepRequestActions(Arg(n, 0, &request), Arg(n, 1, &actions), Arg(n, 2, &errors));
       },
       {{0}, {kBad}, {kBad}}},
      {"DmiDepRequestActions, a request holding a null",
       [&](int n) -> long long {
         // A single run in which index 0 makes the list's second element null, and the call must
         // answer kBad for a list holding a null.
         CSWComponentList request{server, Arg(n, 0, server)};
         CSWComponentList *actions = nullptr, *errors = nullptr;
         return DmiDepRequestActions(&request, &actions, &errors);
       },
       {{kBad}}},
      {"DmiDepMarkActionStarted",
       [&](int n) -> long long {
         // One location row. The component must not be null, while a null location list still
         // answers 0.
         SWLocationList locations{{1, u"C:\\Orvane"}};
         return DmiDepMarkActionStarted(Arg(n, 0, server), Arg(n, 1, &locations));
       },
       {{kBad}, {0}}},
      {"DmiDepMarkActionCompleted",
       [&](int n) -> long long {
         SWLocationList locations{{1, u"C:\\Orvane"}};
         return DmiDepMarkActionCompleted(Arg(n, 0, server), SW_OUTCOME_DONE, Arg(n, 1, &locations));
       },
       {{kBad}, {0}}},
      {"DmiDepAllSuites",
       [&](int n) -> long long {
         CSWComponentList suites;
         return DmiDepAllSuites(Arg(n, 0, &suites));
       },
       {{kBad}}},
      {"DmiDepGetSessionObj",
       [&](int n) -> long long {
         CDmiSession* session = nullptr;
         return DmiDepGetSessionObj(Arg(n, 0, &session));
       },
       {{kBad}}},
  });
}

TEST_F(ExportNullSweep, TheDmiManagementCalls) {
  // The handle is the engine's session handle and id is Server's component ID. The DmiString_t
  // lengths count the terminating zero: 1 for "" and 6 for "local".
  const DmiHandle_t h = kDmiSessionHandle;
  const DmiId_t id = server_->ComponentID();
  char local[] = "local";
  char empty[] = "";
  DmiString_t emptyText{1, empty}, localText{6, local};
  DmiNodeAddress_t node{&emptyText, &localText, &emptyText};
  // Exports with a single swept pointer pass nullptr directly and ignore the index.
  Sweep({
      {"DmiRegister", [&](int) -> long long { return DmiRegister(nullptr); }, {{kBad}}},
      {"DmiRemoteRegister",
       [&](int n) -> long long {
         DmiHandle_t handle = 0;
         return DmiRemoteRegister(Arg(n, 0, &handle), Arg(n, 1, &node));
       },
       {{kBad}, {0}}},
      {"DmiGetVersion",
       [&](int n) -> long long {
         DmiString_t *level = nullptr, *description = nullptr;
         DmiFileTypeList_t* types = nullptr;
         // Each output of DmiGetVersion may be left out on its own; the only accepted answer is 0.
         return DmiGetVersion(h, Arg(n, 0, &level), Arg(n, 1, &description), Arg(n, 2, &types));
       },
       {{0}, {0}, {0}}},
      {"DmiGetConfig", [&](int) -> long long { return DmiGetConfig(h, nullptr); }, {{kBad}}},
      {"DmiSetConfig", [&](int) -> long long { return DmiSetConfig(h, nullptr); }, {{DMI_NOT_IMPLEMENTED, kBad}}},
      {"DmiListLanguages", [&](int) -> long long { return DmiListLanguages(h, 0, id, nullptr); }, {{kBad}}},
      {"DmiAddLanguage",
       [&](int n) -> long long {
         DmiFileDataList_t files{0, nullptr};
         DmiStringList_t* errors = nullptr;
         // An empty file list, with each of the list and the error output null in turn; both runs
         // accept DMI_NOT_IMPLEMENTED or kBad.
         return DmiAddLanguage(h, Arg(n, 0, &files), id, Arg(n, 1, &errors));
       },
       {{DMI_NOT_IMPLEMENTED, kBad}, {DMI_NOT_IMPLEMENTED, kBad}}},
      {"DmiDeleteLanguage", [&](int) -> long long { return DmiDeleteLanguage(h, nullptr, id); },
       {{DMI_NOT_IMPLEMENTED, kBad}}},
      {"DmiSetDefaultNode",
       [&](int n) -> long long {
         DmiNodeAddress_t* previous = nullptr;
         return DmiSetDefaultNode(Arg(n, 0, &node), Arg(n, 1, &previous));
       },
       {{kBad}, {0}}},
      {"DmiSetIndicationCallbacks",
       [&](int n) -> long long {
         DmiIndicationFuncs_t funcs{}, old{};
         return DmiSetIndicationCallbacks(Arg(n, 0, &funcs), Arg(n, 1, &old));
       },
       {{kBad}, {0}}},
      {"DmiListComponents",
       [&](int) -> long long { return DmiListComponents(h, DMI_FIRST, 0, 0, 0, 0, nullptr); }, {{kBad}}},
      {"DmiAddComponent",
       [&](int n) -> long long {
         DmiFileDataList_t files{0, nullptr};  // nothing to install
         DmiId_t added = 0;
         DmiStringList_t* errors = nullptr;
         // A null file list or a null error output must answer kBad, while a null added ID may
         // also answer 0.
         return DmiAddComponent(h, Arg(n, 0, &files), Arg(n, 1, &added), Arg(n, 2, &errors));
       },
       {{kBad}, {0, kBad}, {kBad}}},
      {"DmiListGroups",
       [&](int) -> long long { return DmiListGroups(h, DMI_FIRST, 0, 0, 0, id, 0, nullptr); }, {{kBad}}},
      {"DmiListAttributes",
       [&](int) -> long long { return DmiListAttributes(h, DMI_FIRST, 0, 0, 0, id, 420, 0, nullptr); },
       {{kBad}}},
      {"DmiGetMultiple",
       [&](int n) -> long long {
         // Asks for group 420 of Server, first row, with both trailing pointers of the row left
         // null; a null request or a null reply pointer is kBad.
         DmiRowRequest_t row{id, 420, DMI_FIRST, nullptr, nullptr};
         DmiMultiRowRequest_t request{1, &row};
         DmiMultiRowData_t* reply = nullptr;
         return DmiGetMultiple(h, Arg(n, 0, &request), Arg(n, 1, &reply));
       },
       {{kBad}, {kBad}}},
      {"DmiSetMultiple", [&](int) -> long long { return DmiSetMultiple(h, 0, nullptr); }, {{kBad}}},
      {"DmiAddRow", [&](int) -> long long { return DmiAddRow(h, nullptr); }, {{kBad}}},
      {"DmiDeleteRow", [&](int) -> long long { return DmiDeleteRow(h, nullptr); }, {{kBad}}},
      {"DmiDupComponentInfo",
       [&](int n) -> long long {
         DmiComponentInfo_t in{id, &localText, &emptyText, &emptyText, 1};
         DmiComponentInfo_t* out = nullptr;
         // The output comes first and the input second, so index 0 is the output in both this call
         // and DmiDupNodeAddress.
         return DmiDupComponentInfo(Arg(n, 0, &out), Arg(n, 1, &in));
       },
       {{kBad}, {kBad}}},
      {"DmiDupNodeAddress",
       [&](int n) -> long long {
         DmiNodeAddress_t* out = nullptr;
         return DmiDupNodeAddress(Arg(n, 0, &out), Arg(n, 1, &node));
       },
       {{kBad}, {kBad}}},
  });
}

// The inventory's function and its session's members, on the engine's open
// session and a sought component.
TEST_F(ExportNullSweep, TheInventoryFunctions) {
  const std::u16string path = win::W(mif_);
  CDmiSession* session = nullptr;
  ASSERT_EQ(DmiDepGetSessionObj(&session), 0u);
  const DmiId_t id = server_->ComponentID();
  // Makes a component object and seeks it to Server, without checking the seek's answer. The
  // object is returned in a unique_ptr, so it is freed when the lambda that asked for it returns.
  auto sought = [&] {
    auto component = std::make_unique<CDmiSWComponent>();
    session->SeekComponent(component.get(), id);
    return component;
  };
  Sweep({
      {"PeekMIFLanguage",
       [&](int) -> long long {
         std::u16string language;
         return PeekMIFLanguage(nullptr, language);
       },
       {{DMI_MIF_ERROR, kBad}}},
      {"CDmiSession::OpenSession",
       [&](int n) -> long long {
         // A separate session object, so opening it leaves the engine's own session as it is.
         CDmiSession other;
         return other.OpenSession(Arg(n, 0, u""), Arg(n, 1, u"local"), Arg(n, 2, u""));
       },
       {{0, kBad}, {0, kBad}, {0, kBad}}},  // a text left out reads as empty: the local node
      {"CDmiSession::InstallMIFFile",
       [&](int n) -> long long {
         DmiId_t added = 0;
         // Installs the Server MIF through the inventory session directly, not through the engine.
         return session->InstallMIFFile(Arg(n, 0, path.c_str()), Arg(n, 1, &added));
       },
       {{DMI_FILE_ERROR, kBad}, {0, kBad}}},
      {"CDmiSession::InstallAlternateLanguage",
       [&](int) -> long long { return session->InstallAlternateLanguage(nullptr, id); },
       {{DMI_NOT_IMPLEMENTED, kBad}}},
      {"CDmiSession::SetLanguage",
       [&](int) -> long long { return session->SetLanguage(static_cast<const char16_t*>(nullptr)); },
       {{DMI_NOT_IMPLEMENTED, kBad}}},
      {"CDmiSession::ListLanguages", [&](int) -> long long { return session->ListLanguages(id, nullptr); }, {{kBad}}},
      {"CDmiSession::DeleteLanguage", [&](int) -> long long { return session->DeleteLanguage(id, nullptr); },
       {{DMI_NOT_IMPLEMENTED, kBad}}},
      {"CDmiSession::ListComponents", [&](int) -> long long { return session->ListComponents(-1, -1, nullptr); },
       {{kBad}}},
      {"CDmiSession::ListComponentsByName",
       [&](int n) -> long long {
         std::vector<DmiId_t>* ids = nullptr;
         // The list handed back through ids belongs to the caller; it is taken into owned after
         // the call, so it is freed if filled and stays null otherwise.
         std::unique_ptr<std::vector<DmiId_t>> owned;
         DmiErrorStatus_t rc = session->ListComponentsByName(Arg(n, 0, u"Server"), Arg(n, 1, &ids));
         owned.reset(ids);
         return rc;
       },
       {{DMI_COMPONENT_NOT_FOUND, kBad}, {kBad}}},  // a name left out matches no component
      {"CDmiSession::SeekComponent",
       [&](int) -> long long { return session->SeekComponent(static_cast<CDmiSWComponent*>(nullptr), id); }, {{kBad}}},
      {"CDmiSession::LoadComponent", [&](int) -> long long { return session->LoadComponent(nullptr, id); }, {{kBad}}},
      {"CDmiSession::LoadComponentGroup", [&](int) -> long long { return session->LoadComponentGroup(nullptr, 420); },
       {{kBad}}},
      {"CDmiSession::UnloadGroup", [&](int) -> long long { return session->UnloadGroup(nullptr, 420); }, {{kBad}}},
      {"CDmiSession::StoreComponentGroup", [&](int) -> long long { return session->StoreComponentGroup(nullptr, 420); },
       {{kBad}}},
      {"CDmiSession::StoreComponentRow",
       [&](int n) -> long long {
         auto component = sought();
         CDmiSWLocationRow row(1, 1, u"C:\\Orvane");
         // The row is passed as a const void*, so Arg deduces T as const void and the null run
         // passes a null of that type.
         return session->StoreComponentRow(Arg(n, 0, component.get()), 4, Arg(n, 1, static_cast<const void*>(&row)));
       },
       // The provider holds no Locations group: nothing is stored, and that is success.
       {{kBad}, {0, kBad}}},
      {"CDmiSession::DeleteComponentGroup",
       [&](int) -> long long { return session->DeleteComponentGroup(nullptr, 420); }, {{kBad}}},
      {"CDmiSession::DeleteComponentRow",
       [&](int n) -> long long {
         auto component = sought();
         CDmiSWLocationRow row(1, 1, u"C:\\Orvane");
         // The same as the store, but through a non-const void*, and both runs allow the same
         // answers.
         return session->DeleteComponentRow(Arg(n, 0, component.get()), 4, Arg(n, 1, static_cast<void*>(&row)));
       },
       {{kBad}, {0, kBad}}},
      {"CDmiSession::InstallInfoGrp",
       [&](int) -> long long { return session->InstallInfoGrp(nullptr) != nullptr; }, {{kNull}}},
  });
}

// The component's exports take only their message buffer, which a caller
// may leave out; they answer 0 or 2, the upgrade and repair also the failing
// statement's ODBC code, the repair a master-key code, the post-install check 1.
TEST_F(ExportNullSweep, TheDatabaseComponentsExports) {
  Answers component{0, 2};
  Answers upgrade{0, 2, -1};
  Answers repair{0, 2, -1};
  // Adds the range 33800 to 33835 inclusive, 36 codes, to the answers of the repair only.
  for (long long code = 33800; code <= 33835; ++code) repair.insert(code);
  // Each export takes one swept pointer, its message buffer, passed as nullptr; the index is
  // ignored.
  Sweep({
      {"UpgradeDatabase", [](int) -> long long { return UpgradeDatabase(nullptr, 0, 1); }, {upgrade}},
      {"UpdateDatabase", [](int) -> long long { return UpdateDatabase(nullptr, 0); }, {repair}},
      {"ComponentInstallPreCheck", [](int) -> long long { return ComponentInstallPreCheck(nullptr, 1); }, {component}},
      {"ComponentInstall", [](int) -> long long { return ComponentInstall(nullptr, 2); }, {component}},
      {"ComponentPostInstallCheck", [](int) -> long long { return ComponentPostInstallCheck(nullptr, 1); },
       {{0, 1, 2}}},
  });
}

// The database access library answers its own codes; a missing argument is
// 41431. No engine runs on this server, so a call that gets as far as a
// connection meets a refused logon.
TEST_F(ExportNullSweep, TheDatabaseAccessExports) {
  constexpr long long kMissing = VXDB_ERR_BAD_ARGUMENT;
  constexpr long long kDone = 0;  // also a call that answers nothing
  // Zero-filled buffers with room for kStoredLoginChars characters and a terminating zero. They
  // are shared by reference, and each child writes only its own copy.
  char16_t text[kStoredLoginChars + 1] = {};
  char16_t other[kStoredLoginChars + 1] = {};
  // The resynchronisation answers the number of the step that failed.
  Answers resyncSteps{kMissing};
  // Steps 12 to 90 inclusive, 79 values besides kMissing. Only when the error output is left out
  // is kDone also accepted.
  for (long long step = 12; step <= 90; ++step) resyncSteps.insert(step);
  Answers resyncWithoutError = resyncSteps;
  resyncWithoutError.insert(kDone);
  Sweep({
      {"VXdb_GetHenv", [](int) -> long long { VXdb_GetHenv(nullptr); return kDone; }, {{kDone}}},
      {"VXdb_DebugPrintf", [](int) -> long long { VXdb_DebugPrintf(nullptr); return kDone; }, {{kDone}}},
      {"VXdb_GetDBErr",
       [&](int n) -> long long {
         // code starts at -1 and the environment handle comes from VXdb_GetHenv. The connection
         // and statement are passed null and are not swept, and a null code, state, native code or
         // message buffer is kMissing.
         int code = -1;
         void* environment = nullptr;
         VXdb_GetHenv(&environment);
         char16_t state[6] = {};
         std::int32_t native = 0;
         short length = 0;
         return VXdb_GetDBErr(Arg(n, 0, &code), environment, nullptr, nullptr, Arg(n, 1, state), Arg(n, 2, &native),
                              Arg(n, 3, text), 100, Arg(n, 4, &length), Arg(n, 5, u"x.cpp"), 1, 0);
       },
       // Without the length or the file name the call goes on: no message is pending.
       {{kMissing}, {kMissing}, {kMissing}, {kMissing}, {VXDB_ERR_NO_DATA}, {VXDB_ERR_NO_DATA}}},
      {"VXdb_ErrHandler",
       [](int n) -> long long {
         void* environment = nullptr;
         VXdb_GetHenv(&environment);
         int probe = 0;  // a handle that is no connection or statement
         // The error code -1 is passed with the environment and then each of the two handles null
         // in turn. The function answers nothing, so kDone only shows that the call came back.
         VXdb_ErrHandler(-1, Arg(n, 0, environment), Arg(n, 1, static_cast<void*>(&probe)),
                         Arg(n, 2, static_cast<void*>(&probe)), 1, 0);
         return kDone;
       },
       {{kDone}, {kDone}, {kDone}}},
      {"VXdb_StatementCleanUp",
       [](int n) -> long long {
         void* statement = nullptr;
         // Only the statement pointer is swept; the connection argument is null in every run.
         return VXdb_StatementCleanUp(nullptr, Arg(n, 0, &statement));
       },
       {{VXDB_ERR_END_TRAN, kMissing}}},  // no connection to roll back
      {"VXdb_DatabaseCleanUp",
       [](int n) -> long long {
         void *connection = nullptr, *statement = nullptr;
         return VXdb_DatabaseCleanUp(nullptr, Arg(n, 0, &connection), Arg(n, 1, &statement));
       },
       {{kDone}, {kDone}}},  // nothing to clean up
      {"VXdb_Login",
       [](int n) -> long long {
         void* connection = nullptr;
         // The third argument is null in every run and is not swept; the other three are swept in
         // turn.
         return VXdb_Login(Arg(n, 0, u"vorn"), Arg(n, 1, u"zeph"), nullptr, Arg(n, 2, &connection));
       },
       {{kMissing}, {kMissing}, {kMissing}}},
      {"VXdb_DatabaseInit",
       [](int n) -> long long {
         void *connection = nullptr, *statement = nullptr;
         return VXdb_DatabaseInit(Arg(n, 0, &connection), Arg(n, 1, &statement), 0);
       },
       {{kMissing}, {kMissing}}},
      {"VXdb_ExecuteSQL", [](int) -> long long { return VXdb_ExecuteSQL(nullptr, nullptr, nullptr, 0); }, {{kMissing}}},
      {"get_key",
       [](int n) -> long long {
         VXdbCryptHandle provider = 0, hash = 0, key = 0;
         return get_key(Arg(n, 0, u"phrase"), Arg(n, 1, &provider), Arg(n, 2, &hash), Arg(n, 3, &key));
       },
       {{kMissing}, {kMissing}, {kMissing}, {kMissing}}},
      {"encrypt_string",
       [](int n) -> long long {
         // A key is made first, and its result is not checked. The data buffer holds 16 bytes with
         // 2 in use, and 16, sizeof data, is passed as the buffer size.
         VXdbCryptHandle provider = 0, hash = 0, key = 0;
         get_key(u"phrase", &provider, &hash, &key);
         unsigned char data[16] = {'a', 'b'};
         std::uint32_t length = 2;
         return encrypt_string(key, sizeof data, Arg(n, 0, data), Arg(n, 1, &length));
       },
       {{kDone, kMissing}, {kMissing}}},  // no data: the size the encryption needs, as CryptEncrypt
      {"decrypt_string",
       [](int n) -> long long {
         VXdbCryptHandle provider = 0, hash = 0, key = 0;
         get_key(u"phrase", &provider, &hash, &key);
         // The same key setup; the data is decrypted in place with length 2, and a null length is
         // kMissing.
         unsigned char data[16] = {'a', 'b'};
         std::uint32_t length = 2;
         return decrypt_string(key, Arg(n, 0, data), Arg(n, 1, &length));
       },
       {{VXDB_ERR_CRYPTO, kMissing}, {kMissing}}},
      {"VXdb_GetLogin",
       [&](int n) -> long long { return VXdb_GetLogin(Arg(n, 0, u"zeph"), Arg(n, 1, text), Arg(n, 2, other)); },
       {{kMissing}, {kMissing}, {kMissing}}},
      {"VXdb_GetLoginU",
       [&](int n) -> long long { return VXdb_GetLoginU(Arg(n, 0, u"zeph"), Arg(n, 1, text), Arg(n, 2, other)); },
       {{kMissing}, {kMissing}, {kMissing}}},
      {"VXdb_SetLogin",
       [](int n) -> long long { return VXdb_SetLogin(Arg(n, 0, u"sweep"), Arg(n, 1, u"dba"), Arg(n, 2, u"Pass-1")); },
       {{kMissing}, {kMissing}, {kMissing}}},
      {"VXdb_ChangePassword",
       [](int n) -> long long { return VXdb_ChangePassword(Arg(n, 0, u"zeph"), Arg(n, 1, u"Pass-2")); },
       {{kMissing}, {kMissing}}},
      {"VXdb_GetDatabaseConfigInfo", [](int) -> long long { return VXdb_GetDatabaseConfigInfo(nullptr); }, {{kMissing}}},
      {"GetServerName",
       [&](int n) -> long long { return GetServerName(Arg(n, 0, u"vorn"), Arg(n, 1, u"ServerName"), Arg(n, 2, text), 128); },
       {{kMissing}, {kMissing}, {kMissing}}},
      {"VXdb_GetServerName", [](int) -> long long { return VXdb_GetServerName(nullptr, 64); }, {{kMissing}}},
      {"VXdb_GetDataSourceInfo",
       [&](int n) -> long long {
         int descriptionLength = 100, connectionLength = 100;
         // Both lengths start at 100, the sizes passed for text and other, and a null for any of
         // the five pointers is kMissing.
         return VXdb_GetDataSourceInfo(Arg(n, 0, u"vorn"), Arg(n, 1, &descriptionLength), Arg(n, 2, text),
                                       Arg(n, 3, &connectionLength), Arg(n, 4, other));
       },
       {{kMissing}, {kMissing}, {kMissing}, {kMissing}, {kMissing}}},
      {"VXdb_ReSyncDBServiceName",
       [](int n) -> long long {
         int error = 0;
         // A null error output accepts resyncWithoutError, while a null name accepts only
         // resyncSteps.
         return VXdb_ReSyncDBServiceName(Arg(n, 0, &error), Arg(n, 1, u"SWEEPBOX"));
       },
       {resyncWithoutError, resyncSteps}},
      {"VXdb_GetDBByteSize", [](int) -> long long { return VXdb_GetDBByteSize(nullptr); }, {{kMissing}}},
      {"VXdb_AddClassMapping", [](int) -> long long { return VXdb_AddClassMapping(nullptr); }, {{kMissing}}},
      {"VXdb_DeleteClassMapping", [](int) -> long long { return VXdb_DeleteClassMapping(nullptr); }, {{kMissing}}},
      {"VXdb_GetClassMapping",
       [](int n) -> long long {
         ClassMapping filter{};
         std::uint32_t count = 0;
         ClassMapping* rows = nullptr;
         // The filter is zero-initialised, and a null filter, count or rows output is kMissing.
         return VXdb_GetClassMapping(Arg(n, 0, &filter), Arg(n, 1, &count), Arg(n, 2, &rows));
       },
       {{kMissing}, {kMissing}, {kMissing}}},
      {"VXdb_FreeClassMapping", [](int) -> long long { VXdb_FreeClassMapping(nullptr); return kDone; }, {{kDone}}},
      {"VXdb_ModifyClassMapping",
       [](int n) -> long long {
         ClassMapping key{}, values{};
         return VXdb_ModifyClassMapping(Arg(n, 0, &key), Arg(n, 1, &values));
       },
       {{kMissing}, {kMissing}}},
      {"VXdb_ODBCGetSwitchInfo",
       [](int n) -> long long {
         void* connection = nullptr;
         SwitchInfo info{};
         return VXdb_ODBCGetSwitchInfo(Arg(n, 0, &connection), Arg(n, 1, &info));
       },
       {{kMissing}, {kMissing}}},
      {"VXdb_GetSwitchInfo", [](int) -> long long { return VXdb_GetSwitchInfo(nullptr); }, {{kMissing}}},
      {"VXdb_ODBCSetSwitchInfo",
       [](int n) -> long long {
         void* connection = nullptr;
         SwitchInfo info{};
         return VXdb_ODBCSetSwitchInfo(Arg(n, 0, &connection), Arg(n, 1, &info));
       },
       {{kMissing}, {kMissing}}},
      {"VXdb_SetSwitchInfo", [](int) -> long long { return VXdb_SetSwitchInfo(nullptr); }, {{kMissing}}},
      {"VXdb_ModifySwitchInfo",
       [](int n) -> long long {
         SwitchInfo old{}, values{};
         return VXdb_ModifySwitchInfo(Arg(n, 0, &old), Arg(n, 1, &values));
       },
       {{kMissing}, {kMissing}}},
      {"VXdb_BulkCopyInit",
       [](int n) -> long long {
         int handle = -1;
         // The handle starts at -1, and a null name, user, password or handle output is kMissing.
         return VXdb_BulkCopyInit(Arg(n, 0, u"vorn"), Arg(n, 1, u"dba"), Arg(n, 2, u"Pass-1"), Arg(n, 3, &handle));
       },
       {{kMissing}, {kMissing}, {kMissing}, {kMissing}}},
      {"VXdb_BulkCopy",
       [](int n) -> long long {
         int rows = 0;
         // Handle 0 and the two numeric arguments are passed as they stand; only the four pointers
         // are swept.
         return VXdb_BulkCopy(0, Arg(n, 0, u"vorn.T"), Arg(n, 1, u"D:\\x.txt"), 1, 1, Arg(n, 2, u","), Arg(n, 3, &rows));
       },
       {{kMissing}, {kMissing}, {kMissing}, {kMissing}}},
      {"VXdb_format_bin2bin",
       [](int n) -> long long {
         const unsigned char bytes[] = {0x0A};
         char* result = nullptr;
         // One input byte with length 1; a null input or a null result pointer is kMissing.
         return VXdb_format_bin2bin(Arg(n, 0, bytes), 1, Arg(n, 1, &result));
       },
       {{kMissing}, {kMissing}}},
      {"VXdb_format_str2bin",
       [](int n) -> long long {
         char* result = nullptr;
         return VXdb_format_str2bin(Arg(n, 0, "0A"), Arg(n, 1, &result));
       },
       {{kMissing}, {kMissing}}},
  });
}

// The backup client's frame, bound to the server's backup/restore server: a
// missing argument is 401, a failure 400.
TEST_F(ExportNullSweep, TheBackupClientExports) {
  constexpr long long kInvalid = BACKUP_CLIENT_INVALID_ARGUMENT;
  // An output or buffer left out: the call goes on as far as the server
  // lets it, and its message stays unwritten.
  const Answers kOn{0, BACKUP_CLIENT_FAILURE};
  char16_t message[200] = {};
  // COM is initialised and the frame started in the parent before any fork, so each child begins
  // from that state. Both are ended by QMAOSBR_End and CoUninitialize once the sweep is over.
  ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
  // INIT must answer 0, and on failure the message it wrote is printed.
  ASSERT_EQ(QMAOSBR_INIT(message), 0) << win::ToUtf8(message);
  // Output buffers of 400 characters, passed where the calls return text, such as device names and
  // backup details.
  char16_t first[400] = {}, second[400] = {}, third[400] = {};
  Sweep({
      {"QMAOSBR_End", [](int) -> long long { return QMAOSBR_End(nullptr); }, {kOn}},
      {"QMAOSBR_GetNumOfDevs",
       [&](int n) -> long long {
         std::int32_t count = 0;
         return QMAOSBR_GetNumOfDevs(Arg(n, 0, &count), Arg(n, 1, message));
       },
       {kOn, kOn}},
      {"QMAOSBR_GetDeviceInfo",
       [&](int n) -> long long { return QMAOSBR_GetDeviceInfo(Arg(n, 0, first), Arg(n, 1, second), Arg(n, 2, message)); },
       {kOn, kOn, kOn}},
      {"QMAOSBR_AddBackupDevice",
       [&](int n) -> long long {
         // A null device name or path is kInvalid, while the two remaining texts and the message
         // may be left out and the call goes on.
         return QMAOSBR_AddBackupDevice(Arg(n, 0, u"Disk1"), Arg(n, 1, u"\\\\store\\b"), Arg(n, 2, u"x"), Arg(n, 3, u"y"),
                                        Arg(n, 4, message));
       },
       {{kInvalid}, {kInvalid}, kOn, kOn, kOn}},
      {"QMAOSBR_CheckBackupDevices", [](int) -> long long { return QMAOSBR_CheckBackupDevices(nullptr); }, {kOn}},
      {"QMAOSBR_GetNumOfBkps",
       [&](int n) -> long long {
         std::int32_t count = 0;
         // A null device name is kInvalid, while a null count or message leaves the call free to
         // go on.
         return QMAOSBR_GetNumOfBkps(Arg(n, 0, u"Disk1"), Arg(n, 1, &count), Arg(n, 2, message));
       },
       {{kInvalid}, kOn, kOn}},
      {"QMAOSBR_GetBackupInfo",
       [&](int n) -> long long {
         std::int32_t result = 0;
         return QMAOSBR_GetBackupInfo(Arg(n, 0, first), Arg(n, 1, second), Arg(n, 2, &result), Arg(n, 3, third),
                                      Arg(n, 4, message));
       },
       {kOn, kOn, kOn, kOn, kOn}},
      {"QMAOSBR_StartSystemBackup",
       [&](int n) -> long long { return QMAOSBR_StartSystemBackup(Arg(n, 0, u"Disk1"), 1, Arg(n, 1, message)); },
       {{kInvalid}, kOn}},
      {"QMAOSBR_StartSystemRestore",
       [&](int n) -> long long {
         return QMAOSBR_StartSystemRestore(Arg(n, 0, u"Disk1"), Arg(n, 1, u"Backup1"), Arg(n, 2, message));
       },
       {{kInvalid}, {kInvalid}, kOn}},
      {"QMAOSBR_GetOperationStatus",
       [&](int n) -> long long {
         std::int32_t status = 0, completed = 0, total = 0, errors = 0;
         return QMAOSBR_GetOperationStatus(Arg(n, 0, first), Arg(n, 1, &status), Arg(n, 2, &completed),
                                           Arg(n, 3, &total), Arg(n, 4, &errors), Arg(n, 5, message));
       },
       {kOn, kOn, kOn, kOn, kOn, kOn}},
      {"QMAOSBR_CancelOperation", [](int) -> long long { return QMAOSBR_CancelOperation(nullptr); }, {kOn}},
      {"QMAOSBR_TapeRetension", [](int) -> long long { return QMAOSBR_TapeRetension(nullptr); }, {kOn}},
      {"QMAOSBR_ListTape", [](int) -> long long { return QMAOSBR_ListTape(nullptr); }, {kOn}},
      {"QMAOSBR_INIT", [](int) -> long long { return QMAOSBR_INIT(nullptr); }, {kOn}},
  });
  // Runs in the parent after every child has been reaped, and must answer 0.
  EXPECT_EQ(QMAOSBR_End(message), 0);
  win::CoUninitialize();
}

TEST_F(ExportNullSweep, ThePreChecksThatCatchEverything) {
  // Each pre-check takes one pointer, passed null, and has exactly one accepted answer: a code
  // saying that what it checks could not be read.
  Sweep({
      {"getDatabaseSize", [](int) -> long long { return getDatabaseSize(nullptr); },
       {{PRECHECK_DATABASE_SIZE_UNREADABLE}}},
      {"getTelephonyboardsStatus", [](int) -> long long { return getTelephonyboardsStatus(nullptr); },
       {{PRECHECK_BOARD_LIST_UNREADABLE}}},
  });
}

}  // namespace
