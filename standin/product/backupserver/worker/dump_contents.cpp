/*
 * Reads the text of a dump's table of contents line by line and keeps what a restore into a new
 * product database should run. Header lines give database names; other lines go through ReadEntry,
 * which splits them into kind, the rest and the owner. Database entries add names, and the rest
 * are filtered: database properties, extensions, their comments, compatibility casts and most of
 * what the engine role owns are dropped. What remains is kept as list lines, together with its
 * schemas and its distinct owners. DumpIsOf then checks the collected names.
 */
#include "dump_contents.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace backupserver {
namespace {

// An entry line: "<id>; <table oid> <oid> <kind> <schema> <tag> <owner>".
// Kinds of more than one word first, so the longest reading wins.
constexpr const char* kKinds[] = {"TABLE DATA",       "SEQUENCE SET",      "SEQUENCE OWNED BY", "DATABASE PROPERTIES",
                                  "DEFAULT ACL",      "FK CONSTRAINT",     "MATERIALIZED VIEW DATA",
                                  "MATERIALIZED VIEW", "EVENT TRIGGER",    "TEXT SEARCH CONFIGURATION",
                                  "TEXT SEARCH DICTIONARY", "OPERATOR CLASS", "OPERATOR FAMILY", "ROW SECURITY",
                                  "DEFAULT",          "TABLE",             "SEQUENCE",          "DATABASE",
                                  "EXTENSION",        "COMMENT",           "ACL",               "SCHEMA",
                                  "DOMAIN",           "FUNCTION",          "PROCEDURE",         "VIEW",
                                  "INDEX",            "CONSTRAINT",        "TRIGGER",           "TYPE",
                                  "OPERATOR",         "AGGREGATE",         "CAST",              "POLICY",
                                  "RULE",             "COLLATION",         "CONVERSION",        "STATISTICS"};

struct Entry {
  std::string kind, rest;  // rest: "<schema> <tag> <owner>"
  std::string owner;       // its last word ("" when it has none)
};

// The id and the two oids must be digits, and the kind must be followed by a space. The first
// matching entry of kKinds wins, so "TABLE DATA" is tried before "TABLE". Example: "12; 2615 16400
// SCHEMA - app alice" gives kind "SCHEMA", rest "- app alice" and owner "alice".
bool ReadEntry(const std::string& line, Entry* entry) {
  static const std::regex head(R"(^\d+; \d+ \d+ (.*)$)");
  std::smatch m;
  if (!std::regex_match(line, m, head)) return false;
  const std::string tail = m[1];
  for (const char* kind : kKinds) {
    const std::string k = kind;
    if (tail.compare(0, k.size() + 1, k + " ") != 0) continue;
    entry->kind = k;
    entry->rest = tail.substr(k.size() + 1);
    const auto blank = entry->rest.find_last_of(' ');
    entry->owner = blank == std::string::npos ? "" : entry->rest.substr(blank + 1);
    return true;
  }
  return false;
}

// The object an entry of no schema names: "- <name> <owner>".
std::string NameOf(const Entry& entry) {
  // Example with rest "- app alice" and owner "alice": length is 11 - 5 = 6, so substr(2, 3) gives
  // "app". A rest that does not start with "- ", or leaves no name, gives "".
  const std::size_t length = entry.rest.size() - entry.owner.size();
  return entry.rest.rfind("- ", 0) == 0 && length > 3 ? entry.rest.substr(2, length - 3) : "";
}

// A cast has no owner: one to or from a type of the compatibility schema is
// that schema's, which the new product database has already.
bool CompatibilityCast(const Entry& entry) {
  // Matches "svcompat." anywhere in the rest, so it covers both the source and the target type.
  return entry.kind == "CAST" && entry.rest.find("svcompat.") != std::string::npos;
}

}  // namespace

DumpContents ReadDumpContents(const std::string& listing, const std::string& engineRole) {
  static const std::regex header(R"(^;\s+dbname: (.*)$)");
  static const std::regex charType(R"(^svcompat sa_varchar_(\d{1,5}) )");
  DumpContents contents;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    // Strips a CR from CRLF listings; otherwise the owner would end in '\r' and never equal
    // engineRole.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch m;
    if (std::regex_match(line, m, header)) {
      contents.databases.push_back(m[1]);
      continue;
    }
    Entry entry;
    if (!ReadEntry(line, &entry)) continue;
    if (entry.kind == "DATABASE") {
      contents.databases.push_back(NameOf(entry));
      continue;
    }
    if (entry.kind == "DATABASE PROPERTIES" || entry.kind == "EXTENSION" ||
        (entry.kind == "COMMENT" && entry.rest.rfind("- EXTENSION ", 0) == 0) || CompatibilityCast(entry))
      continue;
    // Engine-owned entries are dropped, except the svcompat schema's table data. A domain's length
    // is recorded before that skip. Example: rest "svcompat sa_varchar_40 ..." adds 40; at most
    // five digits keeps stoi within int.
    if (entry.owner == engineRole) {
      if (entry.kind == "DOMAIN" && std::regex_search(entry.rest, m, charType))
        contents.characterLengths.push_back(std::stoi(m[1]));
      if (entry.kind != "TABLE DATA" || entry.rest.rfind("svcompat ", 0) != 0) continue;
    }
    // The index is taken before the push, so it is this line's position in productEntries.
    if (entry.kind == "SCHEMA")
      contents.schemas.push_back({NameOf(entry), entry.owner, contents.productEntries.size()});
    contents.productEntries.push_back(line);
    // Owners are kept once each, in first-seen order; entries with no owner add none.
    if (!entry.owner.empty() &&
        std::find(contents.owners.begin(), contents.owners.end(), entry.owner) == contents.owners.end())
      contents.owners.push_back(entry.owner);
  }
  return contents;
}

// True only when at least one name was found and every name equals database. With no names, why
// says so; otherwise it quotes the first name that differs.
bool DumpIsOf(const DumpContents& contents, const std::string& database, std::string* why) {
  const auto other = std::find_if(contents.databases.begin(), contents.databases.end(),
                                  [&](const std::string& d) { return d != database; });
  if (!contents.databases.empty() && other == contents.databases.end()) return true;
  *why = other == contents.databases.end() ? "the dump names no database"
                                           : "the dump is of the database \"" + *other + "\"";
  return false;
}

}  // namespace backupserver
