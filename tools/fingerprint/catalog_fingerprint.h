// The catalog fingerprint of a product database: every fact of its schema
// and its reference rows, one line a fact, so that two databases compare
// equal or print where they differ. It reads the engine's own catalog (not
// the compatibility views the system probes), through a query function, so
// it is independent of the driver that built what it reads.
//
// A fact is "<key>: <value>", in this order:
//   domain vorn.tboolean: smallint check (...)
//   table vorn.qmcos
//   columns vorn.qmcos: cosid, tenantid, ...            (their order)
//   column vorn.qmcos.cosid: integer not null default 0
//   primary key vorn.qmcos: (cosid)
//   key vorn.qmmboxuser.qmcos: FOREIGN KEY (cosid) REFERENCES ... ON DELETE ...
//   unique vorn.t.name: (a, b)                          (a unique constraint)
//   check vorn.t.name: CHECK (...)
//   index vorn.qmmboxuser.xak1qmmboxuser: unique btree (userid)
//   trigger vorn.qmmboxuser.x: after insert for each row, order 2, place 1
//   procedure vorn.makeaddress: function (...) returns character varying
//   body vorn.makeaddress: create or replace function vorn.makeaddress(...)
//   view vorn.v: select ...
//   row vorn.qmcounter(54): counter=1, countername=ServerID, tablename=...
// Names are the engine's (lower case). The schemas are those of the
// database's users. A trigger's order is the ORDER it was made with (1
// without one), its place the one it takes among the triggers of its table
// that fire at the same time for a common event, as the engine fires them
// (by ORDER, then by name). A routine's body (trigger
// functions included) is its whole definition in lower case with white
// space folded: every place that makes a routine writes the one body, so
// that a mend carried to one of them and not the others shows.
//
// Rows are those of the reference tables: every table but the ones that
// hold per-mailbox data (kPopulationTables) or what the install writes per
// server (kInstallTables); of QMMBoxUser and QMMsgRule only the built-in
// mailboxes (ids up to 20), of VXEventLog only the system's own events.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sqlany {
class AdminSession;
}

namespace svcatalog {

using Row = std::vector<std::optional<std::string>>;
// Runs one query; false with the engine's message.
using Query = std::function<bool(const std::string& sql, std::vector<Row>* rows, std::string* error)>;

inline constexpr const char* kPopulationTables[] = {
    "vorn.vxstation", "vorn.qmpdl", "vorn.qmsdl", "vorn.qmemailaccount", "vorn.qmwebuserpref", "vorn.qmmwi",
    "vorn.qmdirsyncentrymap", "vorn.qmdirsynchistory"};
inline constexpr const char* kInstallTables[] = {"vorn.vxservicerecord", "vorn.vxsystemrecord",
                                                 "vorn.vxhwresource"};

struct Fact {
  std::string kind;   // "column", "primary key", "row", ...
  std::string table;  // the schema-qualified table it belongs to ("" for domains and procedures)
  std::string key;    // "column vorn.qmcos.cosid"
  std::string value;
  std::string Line() const { return value.empty() ? key : key + ": " + value; }
};

struct Fingerprint {
  std::vector<Fact> facts;

  std::string Text() const;
  // The text of Text() back; false with the line that is not a fact.
  static bool Parse(const std::string& text, Fingerprint* fingerprint, std::string* error);
};

// Reads the fingerprint of the database the query function is connected
// to (as a user that may read every table, and with no other work pending
// on the session: it sets the session's search path).
bool ReadFingerprint(const Query& query, Fingerprint* fingerprint, std::string* error);

// The query function of the engine's administrator session.
Query SessionQuery(sqlany::AdminSession& session);

struct Difference {
  enum Side { kOnlyFirst, kOnlySecond, kChanged } side;
  Fact first, second;  // the fact on each side (empty where it is missing)
  const std::string& Key() const { return side == kOnlySecond ? second.key : first.key; }
};

// The differences, with the facts of a table that only one side has folded
// into that table's own line.
std::vector<Difference> Compare(const Fingerprint& first, const Fingerprint& second);

// "N differences between <first> and <second>:" and one entry a difference
// ("+ only in the second", "- only in the first", "~ changed" with both
// values); "no difference" when there is none.
std::string Describe(const std::vector<Difference>& differences, const std::string& firstName,
                     const std::string& secondName);

}  // namespace svcatalog
