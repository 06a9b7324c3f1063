#include "upgrade_ladder.h"

#include <iterator>
#include <string>

#include "data_fixups.h"
#include "install_log.h"
#include "schema_steps.h"
#include "schemora/codes.h"

namespace schemora {

namespace {

// clang-format off
constexpr ReleaseGroup kUpgradeVersionLadder[] = {
    /*  1 */ {{"02.01.27.05", "02.50.06.14", "03.02.01.00", "03.03.06.00", "03.03.06.01", "03.03.06.02"},
              "UpgradeSchemaFrom020127", &RunStepTable<kUpgradeSchemaFrom020127>},
    /*  2 */ {{"03.10.12.00"}, "UpgradeSchemaFrom031012", &RunStepTable<kUpgradeSchemaFrom031012>},
    /*  3 */ {{"03.11.00.00", "03.11.02.00", "03.11.03.00"}, "UpgradeSchemaFrom031100", &RunStepTable<kUpgradeSchemaFrom031100>},
    /*  4 */ {{"03.12.04.00"}, "UpgradeSchemaFrom031204", &RunStepTable<kUpgradeSchemaFrom031204>},
    /*  5 */ {{"04.00.00.00", "04.00.01.00", "04.00.02.00", "04.01.00.00", "04.01.01.00"},
              "UpgradeSchemaFrom040000", &RunStepTable<kUpgradeSchemaFrom040000>},
    /*  6 */ {{"04.01.02.00", "04.01.03.00", "04.01.04.00"}, "UpgradeSchemaFrom040102", &RunStepTable<kUpgradeSchemaFrom040102>},
    /*  7 */ {{"04.01.05.00"}, "UpgradeSchemaFrom040105", &RunStepTable<kUpgradeSchemaFrom040105>},
    /*  8 */ {{"04.01.06.00"}, "UpgradeSchemaFrom040106", &RunStepTable<kUpgradeSchemaFrom040106>},
    /*  9 */ {{"04.01.07.00", "04.01.08.00"}, "UpgradeSchemaFrom040107", &RunStepTable<kUpgradeSchemaFrom040107>},
    /* 10 */ {{"04.01.09.00", "04.01.10.00"}, "UpgradeSchemaFrom040109", &RunStepTable<kUpgradeSchemaFrom040109>},
    /* 11 */ {{"04.02.00.00"}, "UpgradeSchemaFrom040200", &RunStepTable<kUpgradeSchemaFrom040200>},
    /* 12 */ {{"04.02.01.00", "04.02.02.00", "04.02.03.00"}, "UpgradeSchemaFrom040201", &RunStepTable<kUpgradeSchemaFrom040201>},
    /* 13 */ {{"04.02.04.00", "04.02.05.00", "04.02.06.00"}, "UpgradeSchemaFrom040204", &RunStepTable<kUpgradeSchemaFrom040204>},
    /* 14 */ {{"04.03.00.00"}, "UpgradeSchemaFrom040300", &RunStepTable<kUpgradeSchemaFrom040300>},
    /* 15 */ {{"04.03.01.00"}, "UpgradeSchemaFrom040301", &RunStepTable<kUpgradeSchemaFrom040301>},
    /* 16 */ {{"04.03.02.00", "04.03.03.00", "04.03.04.00", "04.03.05.00", "04.03.06.00", "04.03.07.00"},
              "UpgradeSchemaFrom040302", &RunStepTable<kUpgradeSchemaFrom040302>},
    /* 17 */ {{"04.03.08.00", "04.03.09.00", "04.03.10.00", "04.03.11.00", "04.03.12.00", "04.03.13.00"},
              "UpgradeSchemaFrom040308", &RunStepTable<kUpgradeSchemaFrom040308>},
    /* 18 */ {{"04.04.00.00", "04.04.01.00", "04.04.02.00", "04.04.03.00", "04.04.04.00", "04.04.04.01"},
              "UpgradeSchemaFrom040400", &RunStepTable<kUpgradeSchemaFrom040400>},
};

// Every release of the ladder but 03.11.00.00 and 04.03.05.00.
constexpr const char* kUpgradeSuccessList[] = {
    "02.01.27.05", "02.50.06.14", "03.02.01.00", "03.03.06.00", "03.03.06.01", "03.03.06.02",
    "03.10.12.00",
    "03.11.02.00", "03.11.03.00",
    "03.12.04.00",
    "04.00.00.00", "04.00.01.00", "04.00.02.00", "04.01.00.00", "04.01.01.00",
    "04.01.02.00", "04.01.03.00", "04.01.04.00",
    "04.01.05.00",
    "04.01.06.00",
    "04.01.07.00", "04.01.08.00",
    "04.01.09.00", "04.01.10.00",
    "04.02.00.00",
    "04.02.01.00", "04.02.02.00", "04.02.03.00",
    "04.02.04.00", "04.02.05.00", "04.02.06.00",
    "04.03.00.00",
    "04.03.01.00",
    "04.03.02.00", "04.03.03.00", "04.03.04.00", "04.03.06.00", "04.03.07.00",
    "04.03.08.00", "04.03.09.00", "04.03.10.00", "04.03.11.00", "04.03.12.00", "04.03.13.00",
    "04.04.00.00", "04.04.01.00", "04.04.02.00", "04.04.03.00", "04.04.04.00", "04.04.04.01",
};

constexpr DataFixUp kDataFixUpOrder[] = {
    {"CheckDefaultCOSAndTemplates", CheckDefaultCOSAndTemplates, {}},
    {"UpdateClassOfService", UpdateClassOfService, {"02.01.27.05", "02.50.06.14"}},
    {"CheckDefaultAdminUser", CheckDefaultAdminUser, {}},
    {"CheckReservedMailboxIDs", CheckReservedMailboxIDs, {}},
    {"UpdateVXACLData", UpdateVXACLData, {}},
    {"UpdateDefaultLang", UpdateDefaultLang, {}},
    {"UpdateAppMediaType", UpdateAppMediaType, {}},
    {"CheckMissedForeignKeys", CheckMissedForeignKeys, {}},
};
// clang-format on

constexpr bool SameText(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Release texts of one form sort as their releases do.
constexpr bool Before(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr int LadderReleases() {
  int n = 0;
  for (const auto& group : kUpgradeVersionLadder)
    for (const char* release : group.releases) n += release != nullptr;
  return n;
}

constexpr bool InLadder(const char* release) {
  for (const auto& group : kUpgradeVersionLadder)
    for (const char* r : group.releases)
      if (r && SameText(r, release)) return true;
  return false;
}

constexpr bool InSuccessTable(const char* release) {
  for (const char* r : kUpgradeSuccessList)
    if (SameText(r, release)) return true;
  return false;
}

// Every group has its step's name and its releases first; the releases
// rise through the ladder, each once.
constexpr bool LadderInOrder() {
  const char* previous = "";
  for (const auto& group : kUpgradeVersionLadder) {
    if (!group.releases[0] || !group.stepName) return false;
    bool ended = false;
    for (const char* r : group.releases) {
      if (!r) {
        ended = true;
        continue;
      }
      if (ended || !Before(previous, r)) return false;
      previous = r;
    }
  }
  return true;
}

constexpr bool SuccessListInLadder() {
  for (const char* release : kUpgradeSuccessList)
    if (!InLadder(release)) return false;
  return !InSuccessTable("03.11.00.00") && !InSuccessTable("04.03.05.00");
}

static_assert(std::size(kUpgradeVersionLadder) == 18, "eighteen release groups, one step each");
static_assert(LadderReleases() == 52, "52 releases in all");
static_assert(LadderInOrder(), "each release once, the groups in release order");
static_assert(std::size(kUpgradeSuccessList) == 50 && SuccessListInLadder(),
              "the ladder's releases but 03.11.00.00 and 04.03.05.00");
static_assert(std::size(kDataFixUpOrder) == 8, "eight data fix-ups");

std::string NotBuiltText(const char* name) { return std::string("ERROR: ") + name + " is not built yet"; }

}  // namespace

bool GroupHolds(const ReleaseGroup& group, std::string_view release) {
  for (const char* r : group.releases)
    if (r && release == r) return true;
  return false;
}

bool FixUpRunsFor(const DataFixUp& fixUp, std::string_view release) {
  if (!fixUp.onlyFor[0] && !fixUp.onlyFor[1]) return true;
  for (const char* r : fixUp.onlyFor)
    if (r && release == r) return true;
  return false;
}

std::span<const ReleaseGroup> UpgradeVersionLadder() { return kUpgradeVersionLadder; }
std::span<const char* const> UpgradeSuccessList() { return kUpgradeSuccessList; }
std::span<const DataFixUp> DataFixUpOrder() { return kDataFixUpOrder; }

bool InSuccessList(std::span<const char* const> successList, std::string_view release) {
  for (const char* r : successList)
    if (release == r) return true;
  return false;
}

bool RunUpgradeFunction(const char* name, SchemaStepFunction function, classlib::OdbcConnection& connection,
                        MessageBuffer& message, short continueOnError, int& lastFailure) {
  int rc;
  if (function) {
    rc = function(connection, message, continueOnError);
  } else {
    std::string text = NotBuiltText(name);
    message.Write(text);
    LogError(kUpgradeSource, text);
    rc = SCHEMORA_FAILED;
  }
  if (rc == 0) return true;
  lastFailure = rc;
  if (continueOnError) return true;
  connection.Close();
  return false;
}

bool RunDataFixUps(std::span<const DataFixUp> fixUps, std::string_view release, classlib::OdbcConnection& connection,
                   MessageBuffer& message, short continueOnError, int& lastFailure) {
  for (const DataFixUp& fixUp : fixUps)
    if (FixUpRunsFor(fixUp, release) &&
        !RunUpgradeFunction(fixUp.name, fixUp.fixUp, connection, message, continueOnError, lastFailure))
      return false;
  return true;
}

bool RunSchemaSteps(std::span<const ReleaseGroup> ladder, std::string_view release,
                    classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError,
                    int& lastFailure) {
  bool reached = false;
  for (const ReleaseGroup& group : ladder) {
    reached = reached || GroupHolds(group, release);
    if (reached &&
        !RunUpgradeFunction(group.stepName, group.step, connection, message, continueOnError, lastFailure))
      return false;
  }
  return true;
}

}  // namespace schemora
