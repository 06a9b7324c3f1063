// The generated population of a product database: mailbox users with the
// rows that follow them, in whatever columns the release has, so that the
// steps and fix-ups meet real data. Generated on the server, set by set, as
// the schema owner through the engine's driver; the triggers of the release
// run as they would for users the product made.
//
// Mailbox i (0-based) gets MailBoxID kFirstPopulatedMailbox + i and mailbox
// number 200000 + i at the local location 2. The ids below
// kFirstPopulatedMailbox stay free for the built-in rows and the fault
// overlays. The mailbox counter ends at the last id used.
#pragma once
#include <string>

#include "engine_connection.h"

namespace svtool {

inline constexpr int kFirstPopulatedMailbox = 101;

struct PopulationReport {
  int mailboxes = 0;
  long long databaseBytes = 0;  // the whole database afterwards
  double seconds = 0;
};

bool Populate(EngineConnection& owner, int mailboxes, PopulationReport* report, std::string* error);

}  // namespace svtool
