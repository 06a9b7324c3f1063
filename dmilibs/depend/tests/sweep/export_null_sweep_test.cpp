// The exports that let no failure out (the dependency interface, the DMI
// management calls, the database component's exports and the guarded
// pre-check exports), each called with a null for each of its pointer
// arguments in turn. Every call runs in a child process, so that a crash is
// a failed case and not the end of the program; the child hands its answer
// back through a pipe and the parent compares it with what the call may
// answer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dmi/mifcall.h"
#include "dmi/status.h"
#include "invenkit.h"
#include "mif_fixture.h"
#include "requisor.h"
#include "schemora.h"
#include "test_machine.h"
#include "vettora.h"
#include "win/clock.h"
#include "win/text.h"

namespace {

using Answers = std::set<long long>;

// One export: how to call it with the pointer argument `nullAt` null (the
// others valid), and what it may answer for each.
struct Export {
  const char* name;
  std::function<long long(int nullAt)> call;
  std::vector<Answers> answers;  // one entry a pointer argument
};

// The argument `index` of a call: null when it is the one swept.
template <class T>
T* Arg(int nullAt, int index, T* valid) {
  return nullAt == index ? nullptr : valid;
}

struct Outcome {
  bool exited = false;  // the child returned from the call and ended normally
  int status = 0;
  long long answer = 0;
};

Outcome RunInChild(const std::function<long long()>& call) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    long long answer = call();
    ssize_t written = ::write(pipeEnds[1], &answer, sizeof answer);
    ::_exit(written == sizeof answer ? 0 : 3);
  }
  ::close(pipeEnds[1]);
  Outcome outcome;
  long long answer = 0;
  ssize_t got = ::read(pipeEnds[0], &answer, sizeof answer);
  ::close(pipeEnds[0]);
  if (child < 0 || ::waitpid(child, &outcome.status, 0) != child) return {};
  outcome.exited = WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0 && got == sizeof answer;
  outcome.answer = answer;
  return outcome;
}

// A server whose inventory holds an installed suite and its one member,
// with the dependency engine's session open and a request begun: every call
// of the sweep meets a state in which it does its real work.
class ExportNullSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetSleepForTest([](win::DWORD) {});
    mif_ = svtest::PlaceMif(machine_, svtest::Mif("Server", "1.0").Text(), "server.mif");
    svtest::Mif suite("Suite", "1.0");
    suite.members = {{"Server", "1.0"}};
    std::string suiteMif = svtest::PlaceMif(machine_, suite.Text(), "suite.mif");
    ASSERT_EQ(DmiDepInitialiseSession(), 0u);
    std::uint32_t id = 0;
    CSWComponent* whole = nullptr;
    ASSERT_EQ(DmiDepInstallMIF(win::W(suiteMif).c_str(), &whole, &id, 15, 0), 0u);
    ASSERT_EQ(DmiDepInstallMIF(win::W(mif_).c_str(), &server_, &id, 15, 0), 0u);
    ASSERT_NE(server_, nullptr);
    ASSERT_EQ(DmiDepInitialiseRequest(), 0u);
    server_->Action(SW_ACTION_UNINSTALL);
  }
  void TearDown() override { DmiDepTerminateSession(); }

  void Sweep(const std::vector<Export>& exports) {
    for (const Export& e : exports) {
      for (int nullAt = 0; nullAt < static_cast<int>(e.answers.size()); ++nullAt) {
        SCOPED_TRACE(std::string(e.name) + ", pointer argument " + std::to_string(nullAt + 1) + " null");
        Outcome outcome = RunInChild([&] { return e.call(nullAt); });
        ASSERT_TRUE(outcome.exited) << "the call did not return (wait status " << outcome.status << ")";
        EXPECT_EQ(e.answers[nullAt].count(outcome.answer), 1u) << "answered " << outcome.answer;
      }
    }
  }

  svtest::TestMachine machine_{"demo"};
  std::string mif_;
  CSWComponent* server_ = nullptr;
};

constexpr long long kBad = DMI_BAD_ARGUMENT;
constexpr long long kNull = 0;  // a call that answers a pointer: null
constexpr long long kObject = 1;  // ... and anything but null

TEST_F(ExportNullSweep, TheDependencyInterface) {
  const std::u16string path = win::W(mif_);
  CSWComponent* server = server_;
  Sweep({
      {"DmiDepInstallMIF",
       [&](int n) -> long long {
         CSWComponent* component = nullptr;
         std::uint32_t id = 0;
         return DmiDepInstallMIF(Arg(n, 0, path.c_str()), Arg(n, 1, &component), Arg(n, 2, &id), 15, 0);
       },
       {{DMI_FILE_ERROR, kBad}, {0}, {0}}},
      {"DmiDepAddLanguage",
       [&](int n) -> long long { return DmiDepAddLanguage(Arg(n, 0, path.c_str()), server->ComponentID()); },
       {{DMI_MIF_ERROR, kBad}}},
      {"DmiDepLookupComponent",
       [&](int n) -> long long {
         return DmiDepLookupComponent(Arg(n, 0, u"Orvane"), Arg(n, 1, u"Server"), Arg(n, 2, u"1.0")) != nullptr;
       },
       {{kNull}, {kNull}, {kNull}}},
      {"DmiDepRequestActions",
       [&](int n) -> long long {
         CSWComponentList request{server};
         CSWComponentList *actions = nullptr, *errors = nullptr;
         return DmiDepRequestActions(Arg(n, 0, &request), Arg(n, 1, &actions), Arg(n, 2, &errors));
       },
       {{0}, {kBad}, {kBad}}},
      {"DmiDepRequestActions, a request holding a null",
       [&](int n) -> long long {
         CSWComponentList request{server, Arg(n, 0, server)};
         CSWComponentList *actions = nullptr, *errors = nullptr;
         return DmiDepRequestActions(&request, &actions, &errors);
       },
       {{kBad}}},
      {"DmiDepMarkActionStarted",
       [&](int n) -> long long {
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
  const DmiHandle_t h = kDmiSessionHandle;
  const DmiId_t id = server_->ComponentID();
  char local[] = "local";
  char empty[] = "";
  DmiString_t emptyText{1, empty}, localText{6, local};
  DmiNodeAddress_t node{&emptyText, &localText, &emptyText};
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

TEST_F(ExportNullSweep, TheInventoryFunctions) {
  const std::u16string path = win::W(mif_);
  Sweep({
      {"PeekMIFLanguage",
       [&](int) -> long long {
         std::u16string language;
         return PeekMIFLanguage(nullptr, language);
       },
       {{DMI_MIF_ERROR, kBad}}},
  });
}

// The component's exports take only their message buffer, which a caller
// may leave out; they answer 0 or 2, the upgrade and repair also the failing
// statement's ODBC code, the repair a master-key code, the post-install check 1.
TEST_F(ExportNullSweep, TheDatabaseComponentsExports) {
  Answers component{0, 2};
  Answers upgrade{0, 2, -1};
  Answers repair{0, 2, -1};
  for (long long code = 33800; code <= 33835; ++code) repair.insert(code);
  Sweep({
      {"UpgradeDatabase", [](int) -> long long { return UpgradeDatabase(nullptr, 0, 1); }, {upgrade}},
      {"UpdateDatabase", [](int) -> long long { return UpdateDatabase(nullptr, 0); }, {repair}},
      {"ComponentInstallPreCheck", [](int) -> long long { return ComponentInstallPreCheck(nullptr, 1); }, {component}},
      {"ComponentInstall", [](int) -> long long { return ComponentInstall(nullptr, 2); }, {component}},
      {"ComponentPostInstallCheck", [](int) -> long long { return ComponentPostInstallCheck(nullptr, 1); },
       {{0, 1, 2}}},
  });
}

TEST_F(ExportNullSweep, ThePreChecksThatCatchEverything) {
  Sweep({
      {"getDatabaseSize", [](int) -> long long { return getDatabaseSize(nullptr); },
       {{PRECHECK_DATABASE_SIZE_UNREADABLE}}},
      {"getTelephonyboardsStatus", [](int) -> long long { return getTelephonyboardsStatus(nullptr); },
       {{PRECHECK_BOARD_LIST_UNREADABLE}}},
  });
}

}  // namespace
