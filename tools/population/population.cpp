/*
 * Fills the schema owned by vorn with generated mailboxes and their dependent rows, then reports
 * the count, the database size and the time taken. Populate runs a Generator whose steps go in a
 * fixed order and stop at the first failure: table check, e-mail servers, mailboxes, follower
 * rows, holidays, events, counters. Each step reads its table's columns from the catalog, and
 * InsertSelect turns a map of expressions over the series index i into INSERT ... SELECT
 * statements, so the engine makes the rows. The table set from the check and the mwidn flag from
 * Mailboxes steer Followers and Counters, so that order must hold.
 */
#include "population.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <set>

namespace svtool {

namespace {

// Rows go in sets of this many mailboxes: each set is one statement, and
// the counters that every new user's trigger adds to (its class of
// service, the licensed resources) are rows the engine keeps one version
// of per statement, so a set must stay small.
constexpr int kBatch = 1000;
// The system's events of each mailbox in the event log.
constexpr int kEventsPerMailbox = 20;
// Servers 1 to 3; accounts are spread over them by 1 + i % 3, and counter 5 is set to this count.
constexpr int kEmailServers = 3;
// Holidays 1 to 10; counter 48 is set to this count.
constexpr int kHolidays = 10;
// Every 100th mailbox is a system distribution list of the 10 after it.
constexpr int kListEvery = 100;
// List l has id kFirstPopulatedMailbox + l * kListEvery, and its members are the 10 ids after it.
constexpr int kListMembers = 10;

// notNull holds when the catalog's nulls flag is "N"; hasDefault holds when any default value is
// recorded.
struct Column {
  std::string name, type;
  bool notNull = false, hasDefault = false;
};

using Columns = std::vector<Column>;

// Replaces *columns in column order, so InsertSelect names columns as the table declares them; a
// null name or type reads as empty. On a failed query it answers false and leaves *columns as it
// was.
bool ReadColumns(EngineConnection& owner, const std::string& table, Columns* columns, std::string* error) {
  std::vector<EngineRow> rows;
  if (!owner.Rows("SELECT cname, coltype, nulls, default_value FROM sys.syscolumns WHERE creator = 'vorn' AND "
                  "tname = " + SqlLiteral(table) + " ORDER BY colno",
                  &rows, error))
    return false;
  columns->clear();
  for (const auto& r : rows) columns->push_back({r[0].value_or(""), r[1].value_or(""), r[2] == "N", r[3].has_value()});
  return true;
}

bool Has(const Columns& columns, const std::string& name) {
  for (const auto& c : columns)
    if (c.name == name) return true;
  return false;
}

// The value a column without an expression of its own takes: its default,
// or for a required column without one the empty value of its type.
std::string ByType(const Column& c) {
  // Text-like types, such as varchar(40), which contains "char", get the empty string; binary
  // types get an empty bytea; anything else gets 0.
  if (c.type.find("char") != std::string::npos || c.type == "text" || c.type.find("twdn") != std::string::npos)
    return "''";
  if (c.type.find("bytea") != std::string::npos || c.type.find("tuserid") != std::string::npos) return "''::bytea";
  return "0";
}

// INSERT INTO vorn.<table> ... SELECT ... FROM generate_series(first, last) AS g(i):
// the columns that `values` names get its expressions (of i), the others
// their defaults; columns the release lacks are left out.
std::string InsertSelect(const std::string& table, const Columns& columns,
                         const std::map<std::string, std::string>& values, const std::string& series,
                         const std::string& where = "") {
  std::string names, exprs;
  for (const auto& c : columns) {
    auto v = values.find(c.name);
    std::string e;
    // A given expression wins; otherwise only a required column without a default is filled by
    // ByType. Any other column is left out, so the engine applies its own default or null. A key
    // of values that names no column is ignored.
    if (v != values.end()) e = v->second;
    else if (c.notNull && !c.hasDefault) e = ByType(c);
    else continue;
    names += (names.empty() ? "" : ", ") + c.name;
    exprs += (exprs.empty() ? "" : ", ") + e;
  }
  // where is appended as it stands, so it must begin with a blank, as " WHERE i % 2 = 0" does.
  return "INSERT INTO vorn." + table + " (" + names + ") SELECT " + exprs + " FROM " + series + where;
}

std::string Series(int first, int last) {
  return "generate_series(" + std::to_string(first) + ", " + std::to_string(last) + ") AS g(i)";
}

class Generator {
 public:
  Generator(EngineConnection& owner, int mailboxes) : owner_(owner), n_(mailboxes) {}

  bool Run(std::string* error) {
    return Tables(error) && EmailServers(error) && Mailboxes(error) && Followers(error) && Holidays(error) &&
           Events(error) && Counters(error);
  }

 private:
  // Appends the first 200 characters of the statement to the engine's message, so a failure shows
  // which insert broke.
  bool Exec(const std::string& sql, std::string* error) {
    if (owner_.Exec(sql, error)) return true;
    *error += " in: " + sql.substr(0, 200);
    return false;
  }

  // Collects every table vorn created into tables_, skipping null names, and refuses a database
  // that lacks any of the ten listed tables.
  bool Tables(std::string* error) {
    std::vector<EngineRow> rows;
    if (!owner_.Rows("SELECT table_name FROM sys.systable t JOIN sys.sysuserperm u ON u.user_id = t.creator "
                     "WHERE u.user_name = 'vorn'",
                     &rows, error))
      return false;
    for (const auto& r : rows)
      if (r[0]) tables_.insert(*r[0]);
    for (const char* needed : {"qmmboxuser", "vxstation", "qmpdl", "qmemailaccount", "qmemailserver",
                               "qmwebuserpref", "qmsdl", "vxeventlog", "qmholidays", "qmcounter"})
      if (!tables_.count(needed)) {
        *error = std::string("the database has no table ") + needed + ": not a product database";
        return false;
      }
    return true;
  }

  bool Columns(const std::string& table, svtool::Columns* columns, std::string* error) {
    return ReadColumns(owner_, table, columns, error);
  }

  // A few servers whose SMTP names are still to be copied from their own.
  bool EmailServers(std::string* error) {
    svtool::Columns c;
    if (!Columns("QMEmailServer", &c, error)) return false;
    std::map<std::string, std::string> v = {
        {"serverid", "i"},
        {"description", "'Mail server ' || i"},
        {"fqdn", "'mail' || i || '.sonavault.example'"},
        {"ipaddress", "'192.0.2.' || (10 + i)"},
        {"smtpfqdn", "''"},
        {"smtpipaddress", "''"},
        {"ldapfqdn", "'ldap' || i || '.sonavault.example'"},
        {"ldapip", "'192.0.2.' || (50 + i)"},
        {"ldapsearchbase", "''"},
    };
    return Exec(InsertSelect("QMEmailServer", c, v, Series(1, kEmailServers)), error);
  }

  bool Mailboxes(std::string* error) {
    svtool::Columns c;
    if (!Columns("QMMBoxUser", &c, error)) return false;
    // Followers writes QMMWI only when this column is missing.
    hasMwidnColumn_ = Has(c, "mwidn");
    // Mostly ordinary users (type 8) of the five default classes, some of
    // every type the address rules know, all at the local location 2.
    std::map<std::string, std::string> v = {
        {"userid", "decode(md5('mailbox ' || i), 'hex')"},
        {"displayname", "'User ' || (200000 + i)"},
        {"fullname", "'First' || i || ' Last' || i"},
        {"firstname", "'First' || i"},
        {"lastname", "'Last' || i"},
        {"department", "'Department ' || (i % 40)"},
        {"entrycomment", "'A mailbox of the generated population'"},
        {"cosid", "1 + i % 5"},
        {"usertype", "CASE i % 50 WHEN 1 THEN 16 WHEN 2 THEN 32 WHEN 3 THEN 256 WHEN 4 THEN 2048 ELSE 8 END"},
        {"createtime", "315526461 + i"},
        {"mailboxid", std::to_string(kFirstPopulatedMailbox) + " + i"},
        {"psswd", "decode(md5('password ' || i), 'hex')"},
        {"userlocation", "2"},
        {"mailboxnum", "(200000 + i)::text"},
        {"extensiondn", "(400000 + i)::text"},
        {"emailaddress", "'user' || i || '@sonavault.example'"},
        {"spokennamefile", "'D:\\Orvane\\Data\\names\\' || (200000 + i) || '.vox'"},
        // Four users in five have a message-waiting number (in QMMWI once
        // the release moved it there).
        {"mwidn", "CASE WHEN i % 5 = 0 THEN '' ELSE (300000 + i)::text END"},
        {"templateid", "0"},
    };
    // n_ = 2500 gives i ranges 0-999, 1000-1999 and 2000-2499; n_ = 0 inserts nothing. Mailbox i
    // gets id kFirstPopulatedMailbox + i; i % 50 of 1 to 4 gives 4 non-ordinary users in 50.
    for (int first = 0; first < n_; first += kBatch) {
      int last = std::min(n_, first + kBatch) - 1;
      if (!Exec(InsertSelect("QMMBoxUser", c, v, Series(first, last)), error)) return false;
    }
    return true;
  }

  // The rows that follow each mailbox in the tables of its release.
  bool Followers(std::string* error) {
    // These repeat the expressions of Mailboxes, so each follower row of index i points at mailbox
    // i and its userid.
    std::string mailbox = std::to_string(kFirstPopulatedMailbox) + " + i";
    std::string userid = "decode(md5('mailbox ' || i), 'hex')";
    struct Follower {
      const char* table;
      std::map<std::string, std::string> values;
      std::string where;
    };
    // Accounts use even i, so emailid i / 2 + 1 gives 1, 2, 3 for i = 0, 2, 4. Rules use i
    // divisible by 3, so ruleid 9 + i / 3 gives 9, 10, 11 for i = 0, 3, 6, and the disabled reason
    // is 1 exactly when the rule is not enabled.
    std::vector<Follower> followers = {
        {"VXStation", {{"mailboxid", mailbox}, {"phonenumber", "(400000 + i)::text"}, {"userid", userid}}, ""},
        {"QMPDL", {{"pdlid", "i + 1"}, {"mailboxid", mailbox}, {"userid", userid}, {"pdlnum", "1"},
                   {"pdlname", "'My team'"}}, ""},
        {"QMWebUserPref", {{"mailboxid", mailbox}, {"wmsignature", "'Regards, First' || i || ' Last' || i"},
                           {"wmlanguage", "'en'"}}, ""},
        // Every second mailbox has an e-mail account, its name stored as
        // the product stores it (no master key yet, so no password).
        {"QMEmailAccount", {{"emailid", "i / 2 + 1"}, {"mailboxid", mailbox},
                            {"emailserverid", "1 + i % " + std::to_string(kEmailServers)},
                            {"accountname", "convert_to('user' || i, 'UTF8')"},
                            {"emailaddress", "'user' || i || '@mail.sonavault.example'"}},
         " WHERE i % 2 = 0"},
        // Every third mailbox has a message rule, enabled or not.
        {"QMMsgRule", {{"mailboxid", mailbox}, {"ruleid", "9 + i / 3"}, {"rulefilter", "'from:*@sonavault.example'"},
                       {"ruleenabled", "(i / 3) % 2"}, {"recipienttype", "1"},
                       {"recipientaddress", "'user' || i || '@sonavault.example'"},
                       {"rulendisabledreason", "1 - (i / 3) % 2"}},
         " WHERE i % 3 = 0"},
        {"QMSDL", {{"sdlid", std::to_string(kFirstPopulatedMailbox) + " + (i / " + std::to_string(kListMembers) +
                              ") * " + std::to_string(kListEvery)},
                   {"sdlentry", std::to_string(kFirstPopulatedMailbox) + " + (i / " + std::to_string(kListMembers) +
                                    ") * " + std::to_string(kListEvery) + " + 1 + i % " +
                                    std::to_string(kListMembers)},
                   {"entryorder", "i % " + std::to_string(kListMembers)}},
         ""},
    };
    // Its filter i % 5 <> 0 keeps the same four users in five that the mwidn expression of
    // Mailboxes gives a number.
    if (!hasMwidnColumn_ && tables_.count("qmmwi"))
      followers.push_back({"QMMWI", {{"mwidn", "(300000 + i)::text"}, {"mwidnenabled", "1"}, {"userid", userid}},
                           " WHERE i % 5 <> 0"});
    for (const auto& f : followers) {
      std::string lower;
      // Names are compared in lowercase, as the ten required names are; a follower whose table
      // this release lacks is skipped without error.
      for (const char* p = f.table; *p; ++p) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
      if (!tables_.count(lower)) continue;
      svtool::Columns c;
      if (!Columns(f.table, &c, error)) return false;
      // System distribution lists: list l of 10 members for every 100 mailboxes.
      int count = std::string(f.table) == "QMSDL" ? (n_ / kListEvery) * kListMembers : n_;
      for (int first = 0; first < count; first += kBatch * 10) {
        int last = std::min(count, first + kBatch * 10) - 1;
        std::string where = f.where;
        // This filter replaces the follower's own and keeps a list only when its last member, list
        // id + 10, is below the first id after the mailboxes; with n_ = 2500, list 24 gives offset
        // 2410 < 2500.
        if (std::string(f.table) == "QMSDL")
          where = " WHERE " + std::to_string(kFirstPopulatedMailbox) + " + (i / " + std::to_string(kListMembers) +
                  ") * " + std::to_string(kListEvery) + " + " + std::to_string(kListMembers) + " < " +
                  std::to_string(kFirstPopulatedMailbox + n_);
        if (!Exec(InsertSelect(f.table, c, f.values, Series(first, last), where), error)) return false;
      }
    }
    return true;
  }

  // Holiday i lasts 86400 seconds from its start, so the ten holidays fall on consecutive days,
  // all for custid 1.
  bool Holidays(std::string* error) {
    svtool::Columns c;
    if (!Columns("QMHolidays", &c, error)) return false;
    std::map<std::string, std::string> v = {{"custid", "1"},
                                            {"holidayid", "i"},
                                            {"holidayname", "'Holiday ' || i"},
                                            {"holidaystart", "315526461 + i * 86400"},
                                            {"holidayend", "315612861 + i * 86400"}};
    return Exec(InsertSelect("QMHolidays", c, v, Series(1, kHolidays)), error);
  }

  // Event i belongs to mailbox i / 20; times are 37 seconds apart, and each i divisible by 17 has
  // severity 1 instead of 2. Sets hold 100000 rows.
  bool Events(std::string* error) {
    svtool::Columns c;
    if (!Columns("VXEventLog", &c, error)) return false;
    std::string first;
    // Ids continue after any events already logged; on an empty log this is 1, so ids run 1 to n_
    // * 20.
    if (!owner_.Value("SELECT COALESCE(MAX(EventID), 0) + 1 FROM vorn.VXEventLog", &first, error)) return false;
    std::string mailbox = std::to_string(kFirstPopulatedMailbox) + " + i / " + std::to_string(kEventsPerMailbox);
    std::map<std::string, std::string> v = {
        {"eventid", first + " + i"},
        {"eventtime", "315550800 + i * 37"},
        {"severity", "2 - (i % 17 = 0)::integer"},
        {"source", "CASE i % 3 WHEN 0 THEN 'Voice Messaging' WHEN 1 THEN 'Telephony' ELSE 'Web Client' END"},
        {"eventtext", "'Mailbox ' || (200000 + i / " + std::to_string(kEventsPerMailbox) +
                          ") || ' session ' || i || ' ended after ' || (i % 300) || ' seconds on port ' || (i % 96)"},
        {"mailboxid", mailbox},
    };
    int events = n_ * kEventsPerMailbox;
    for (int at = 0; at < events; at += kBatch * 100) {
      int last = std::min(events, at + kBatch * 100) - 1;
      if (!Exec(InsertSelect("VXEventLog", c, v, Series(at, last)), error)) return false;
    }
    return true;
  }

  // The counters of the tables filled here: the id last used.
  bool Counters(std::string* error) {
    int lastMailbox = kFirstPopulatedMailbox + n_ - 1;
    return Exec("UPDATE vorn.QMCounter SET Counter = " + std::to_string(lastMailbox) + " WHERE CounterID = 3", error) &&
           Exec("UPDATE vorn.QMCounter SET Counter = (SELECT COALESCE(MAX(EmailID), 0) FROM vorn.QMEmailAccount) "
                "WHERE CounterID = 2",
                error) &&
           Exec("UPDATE vorn.QMCounter SET Counter = (SELECT COALESCE(MAX(PDLID), 0) FROM vorn.QMPDL) "
                "WHERE CounterID = 4",
                error) &&
           Exec("UPDATE vorn.QMCounter SET Counter = " + std::to_string(kEmailServers) + " WHERE CounterID = 5",
                error) &&
           Exec("UPDATE vorn.QMCounter SET Counter = " + std::to_string(kHolidays) + " WHERE CounterID = 48", error) &&
           (!tables_.count("qmmsgrule") ||
            Exec("UPDATE vorn.QMCounter SET Counter = (SELECT COALESCE(MAX(RuleID), 8) + 1 FROM vorn.QMMsgRule) "
                 "WHERE CounterID = 58",
                 error));
  }

  EngineConnection& owner_;
  int n_;
  std::set<std::string> tables_;
  bool hasMwidnColumn_ = false;
};

}  // namespace

// The steady clock times generation plus the size query. The report is written only after both
// succeed; on failure *error holds the reason.
bool Populate(EngineConnection& owner, int mailboxes, PopulationReport* report, std::string* error) {
  auto start = std::chrono::steady_clock::now();
  if (!Generator(owner, mailboxes).Run(error)) return false;
  std::string bytes;
  if (!owner.Value("SELECT pg_database_size(current_database())", &bytes, error)) return false;
  report->mailboxes = mailboxes;
  // atoll reads the engine's text answer; text that is not a number gives 0.
  report->databaseBytes = std::atoll(bytes.c_str());
  report->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

}  // namespace svtool
