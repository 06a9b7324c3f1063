// The presence-flag rules, as a table of facts and the states they leave.
#include "presence.h"

#include <gtest/gtest.h>

#include "requisor/component.h"

namespace {

using requisor::PresenceFacts;

// Short names for the action capability bits, combined with | in the cases below.
constexpr int kIn = SW_ACTION_INSTALL, kTo = SW_ACTION_UPGRADE_TO, kUn = SW_ACTION_UNINSTALL,
              kFrom = SW_ACTION_UPGRADE_FROM;
// kEither is both presence outcomes together. In the cases, kPartly appears exactly when the facts
// are partly present and not present.
constexpr int kMust = SW_MAY_BE_PRESENT, kGone = SW_MAY_BE_NOT_PRESENT,
              kPartly = SW_MAY_BE_PARTLY_PRESENT, kEither = kMust | kGone;

// Facts for a present component with the given capabilities; every other field keeps the default
// of PresenceFacts.
PresenceFacts Present(int capable) {
  PresenceFacts f;
  f.present = true;
  f.capable = capable;
  return f;
}

// Leaves present at its default, which the cases treat as absent.
PresenceFacts Absent(int capable) {
  PresenceFacts f;
  f.capable = capable;
  return f;
}

// Adds another version of the same product: whether it is present, whether this one is newer than
// it, and that version's own capability and upgrade-to-failed flag. Only the upgrade-from cases
// set those last two.
PresenceFacts WithExisting(PresenceFacts f, bool existingPresent, bool newer,
                           int existingCapable = 0, int existingUpgradeToFailed = 0) {
  f.hasExisting = true;
  f.existingPresent = existingPresent;
  f.newerThanExisting = newer;
  f.existingCapable = existingCapable;
  f.existingUpgradeToFailed = existingUpgradeToFailed;
  return f;
}

// Builds a partly present component with one failure field set through a member pointer, so one
// helper serves all four failure fields. The value defaults to 1, and -1 is passed to check that
// an unknown state still counts as a failure.
PresenceFacts Failed(int capable, std::int32_t PresenceFacts::*flag, std::int32_t value = 1) {
  PresenceFacts f;
  f.partlyPresent = true;
  f.capable = capable;
  f.*flag = value;
  return f;
}

TEST(PresenceFlags, FollowStateCapabilitiesAndTheExistingVersion) {
  // Each row pairs a set of facts with the flags PresenceFlags must answer; the row's text is
  // streamed into any failure message.
  struct Case {
    const char* what;
    PresenceFacts facts;
    int flags;
  } cases[] = {
      {"present, can go", Present(kUn), kEither},
      {"present, can be upgraded from", Present(kFrom), kEither},
      {"present, can only be installed", Present(kIn | kTo), kMust},
      {"present and partly present: present decides",
       [] {
         // This has no capability at all, yet the expected answer is kMust alone, so partlyPresent
         // and installFailed change nothing once present is set.
         PresenceFacts f = Present(0);
         f.partlyPresent = true;
         f.installFailed = 1;
         return f;
       }(),
       kMust},
      {"absent, installable, nothing else there", Absent(kIn), kEither},
      {"absent, installable, another version there", WithExisting(Absent(kIn), true, true), kGone},
      {"absent, no capability", Absent(0), kGone},
      {"absent, upgradable, nothing to upgrade", Absent(kTo), kGone},
      {"absent, upgradable over an older present one", WithExisting(Absent(kTo), true, true),
       kEither},
      {"absent, upgradable over a newer one", WithExisting(Absent(kTo), true, false), kGone},
      {"absent, upgradable over one only partly there", WithExisting(Absent(kTo), false, true),
       kGone},
      {"install failed, can install and uninstall",
       Failed(kIn | kUn, &PresenceFacts::installFailed), kPartly | kEither},
      {"install failed, can only install", Failed(kIn, &PresenceFacts::installFailed),
       kPartly | kMust},
      {"install failed unknown (-1) counts", Failed(kUn, &PresenceFacts::installFailed, -1),
       kPartly | kGone},
      {"uninstall failed, can uninstall", Failed(kUn | kIn, &PresenceFacts::uninstallFailed),
       kPartly | kGone},
      {"upgrade to failed", Failed(kTo | kUn, &PresenceFacts::upgradeToFailed), kPartly | kEither},
      {"upgrade from failed, no existing version", Failed(kUn, &PresenceFacts::upgradeFromFailed),
       kPartly},
      {"upgrade from failed, the target is not marked",
       WithExisting(Failed(kUn, &PresenceFacts::upgradeFromFailed), false, false, kTo, 0), kPartly},
      {"upgrade from failed, the marked target can be upgraded to",
       WithExisting(Failed(0, &PresenceFacts::upgradeFromFailed), false, false, kTo, 1),
       kPartly | kGone},
      {"upgrade from failed, the marked target cannot, but this can go",
       WithExisting(Failed(kUn, &PresenceFacts::upgradeFromFailed), false, false, 0, 1),
       kPartly | kGone},
      {"upgrade from failed, nothing possible",
       WithExisting(Failed(0, &PresenceFacts::upgradeFromFailed), false, false, 0, 1), kPartly},
      {"only the patch failed",
       [] {
         // Partly present with every capability but no failure flag: the expected answer is
         // kPartly alone, so capabilities by themselves add no presence flag here.
         PresenceFacts f;
         f.partlyPresent = true;
         f.capable = kIn | kTo | kUn | kFrom;
         return f;
       }(),
       kPartly},
  };
  for (const Case& c : cases) EXPECT_EQ(requisor::PresenceFlags(c.facts), c.flags) << c.what;
}

TEST(PresenceFlags, TheFirstFailureFlagDecides) {
  PresenceFacts f = Failed(kUn, &PresenceFacts::installFailed);
  // With capable reduced to kTo, the install-failed rule finds nothing installable and leaves
  // kPartly, even though upgradeToFailed is set as well.
  f.upgradeToFailed = 1;
  f.capable = kTo;                                 // would allow presence under "upgrade to failed"
  EXPECT_EQ(requisor::PresenceFlags(f), kPartly);  // "install failed" decides: cannot install
}

}  // namespace
