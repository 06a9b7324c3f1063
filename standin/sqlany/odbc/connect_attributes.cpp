#include "connect_attributes.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "cluster_copy.h"
#include "database_file.h"
#include "engine_home.h"
#include "sql_tokens.h"
#include "win/machine.h"
#include "win/text.h"

namespace sqlany {

namespace {

struct Alias {
  const char* name;
  const char* canonical;
};

const Alias kAliases[] = {
    {"UID", "UID"},          {"USERID", "UID"},         {"PWD", "PWD"},
    {"PASSWORD", "PWD"},     {"DBN", "DBN"},            {"DATABASENAME", "DBN"},
    {"DBF", "DBF"},          {"DATABASEFILE", "DBF"},   {"ENG", "ENG"},
    {"ENGINENAME", "ENG"},   {"SERVERNAME", "ENG"},     {"DSN", "DSN"},
    {"DATASOURCENAME", "DSN"}, {"FILEDSN", "FILEDSN"},  {"START", "START"},
    {"ASTART", "ASTART"},    {"AUTOSTART", "ASTART"},   {"ASTOP", "ASTOP"},
    {"AUTOSTOP", "ASTOP"},   {"INT", "INT"},            {"INTEGRATED", "INT"},
    {"DBG", "DBG"},          {"DEBUG", "DBG"},          {"LOG", "LOG"},
    {"LOGFILE", "LOG"},      {"LINKS", "LINKS"},        {"COMMLINKS", "LINKS"},
    {"CS", "CS"},            {"CHARSET", "CS"},         {"CON", "CON"},
    {"CONNECTIONNAME", "CON"}, {"DMRF", "DMRF"},        {"DISABLEMULTIROWFETCH", "DMRF"},
    {"DBS", "DBS"},          {"DATABASESWITCHES", "DBS"}, {"ENP", "ENP"},
    {"ENCRYPTEDPASSWORD", "ENP"}, {"UNC", "UNC"},       {"UNCONDITIONAL", "UNC"},
};

constexpr std::size_t kMaxUserId = 128;    // bytes, as the engine's identifiers
constexpr std::size_t kMaxPassword = 255;  // bytes
constexpr std::size_t kMaxDatabaseName = 63;  // a cluster database's name

std::string Trim(std::string_view text) {
  std::size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return "";
  std::size_t b = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(a, b - a + 1));
}

bool FindSection(const std::string& file, const std::string& section, ConnectParameters* out) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  bool inside = false, found = false;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[' && t.back() == ']') {
      inside = Upper(t.substr(1, t.size() - 2)) == Upper(section);
      found = found || inside;
      continue;
    }
    auto eq = t.find('=');
    if (!inside || eq == std::string::npos) continue;
    std::string key = CanonicalParameter(Trim(t.substr(0, eq)));
    if (!out->count(key)) (*out)[key] = Trim(t.substr(eq + 1));
  }
  return found;
}

std::string UserIniFile() {
  if (const char* f = std::getenv("ODBCINI"); f && *f) return f;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.odbc.ini";
}

std::string SystemIniFile() {
  const char* dir = std::getenv("ODBCSYSINI");
  return std::string(dir && *dir ? dir : "/etc") + "/odbc.ini";
}

ConnectFailure Failure(int native, const char* sqlstate, std::string message) {
  ConnectFailure f;
  f.native = native;
  f.sqlstate = sqlstate;
  f.message = std::move(message);
  return f;
}

bool Yes(const std::string& value) {
  std::string v = Upper(value);
  return v == "YES" || v == "Y" || v == "ON" || v == "TRUE" || v == "1";
}

// The engine serving this machine, waiting a moment for one that is starting.
bool RunningEngine(EngineState* state, ConnectFailure* failure) {
  std::string root;
  try {
    root = win::MachineRoot();
  } catch (const win::MachineError& e) {
    *failure = Failure(-100, "08001", std::string("Database server not found: ") + e.what());
    return false;
  }
  std::string stateFile = HomeOfMachine(root).StateFile();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadEngineState(stateFile, state) && state->status == "starting" &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!ReadEngineState(stateFile, state) || state->status != "running") {
    *failure = Failure(-100, "08001", "Database server not found");
    return false;
  }
  return true;
}

// psqlODBC takes a value in braces only where it could not stand bare.
std::string Braced(const std::string& value) {
  if (value.find_first_of(";{}") == std::string::npos && (value.empty() || value[0] != ' '))
    return value;
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

}  // namespace

std::string CanonicalParameter(std::string_view key) {
  std::string upper = Upper(Trim(key));
  for (const auto& a : kAliases)
    if (upper == a.name) return a.canonical;
  return upper;
}

ConnectParameters ParseConnectString(std::string_view text) {
  ConnectParameters out;
  std::size_t i = 0;
  if (Upper(text.substr(0, 5)) == "ODBC;") i = 5;
  while (i < text.size()) {
    std::size_t eq = text.find('=', i);
    std::size_t semi = text.find(';', i);
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      if (semi == std::string_view::npos) break;
      i = semi + 1;
      continue;
    }
    std::string key = CanonicalParameter(text.substr(i, eq - i));
    std::size_t v = eq + 1;
    while (v < text.size() && text[v] == ' ') ++v;
    std::string value;
    if (v < text.size() && text[v] == '{') {
      std::size_t j = v + 1;
      for (; j < text.size(); ++j) {
        if (text[j] == '}') {
          if (j + 1 < text.size() && text[j + 1] == '}') {
            value += '}';
            ++j;
            continue;
          }
          break;
        }
        value += text[j];
      }
      i = text.find(';', j);
      i = i == std::string_view::npos ? text.size() : i + 1;
    } else {
      std::size_t end = text.find(';', v);
      value = Trim(text.substr(v, (end == std::string_view::npos ? text.size() : end) - v));
      i = end == std::string_view::npos ? text.size() : end + 1;
    }
    if (!key.empty()) out[key] = value;
  }
  return out;
}

bool AddDataSourceValues(const std::string& dataSource, ConnectParameters* parameters) {
  bool user = FindSection(UserIniFile(), dataSource, parameters);
  bool system = FindSection(SystemIniFile(), dataSource, parameters);
  return user || system;
}

bool ResolveTarget(const ConnectParameters& p, ConnectTarget* target, ConnectFailure* failure) {
  auto value = [&](const char* key) {
    auto it = p.find(key);
    return it == p.end() ? std::string() : it->second;
  };
  if (!value("ENP").empty()) {
    *failure = Failure(-103, "28000", "Invalid user ID or password: encrypted passwords are not supported");
    return false;
  }
  if (value("UID").empty()) {
    if (Yes(value("INT")))
      *failure = Failure(-245, "28000", "Integrated logins are not permitted");
    else
      *failure = Failure(-103, "28000", "Invalid user ID or password");
    failure->needsLogin = !Yes(value("INT"));
    return false;
  }
  // No user ID or password of the engine is longer than its limits, and
  // psqlODBC takes a connection string of a few kilobytes only.
  if (value("UID").size() > kMaxUserId || value("PWD").size() > kMaxPassword) {
    *failure = Failure(-103, "28000", "Invalid user ID or password");
    return false;
  }
  EngineState engine;
  if (!RunningEngine(&engine, failure)) return false;
  std::string wanted = value("ENG");
  if (!wanted.empty() && Upper(wanted) != Upper(engine.engineName)) {
    *failure = Failure(-100, "08001", "Database server not found");
    return false;
  }
  *target = ConnectTarget{};
  target->socketDir = engine.socketDir;
  target->engineName = engine.engineName;
  target->user = Lower(value("UID"));
  target->password = value("PWD");
  target->databaseName = value("DBN");
  std::string file = value("DBF");
  if (!file.empty()) {
    std::string host;
    DatabaseFileHeader header;
    std::string why;
    if (win::MapPath(win::FromUtf8(file), host) != 0) {
      *failure = Failure(-82, "08001", "Unable to start specified database: cannot find \"" + file + "\"");
      return false;
    }
    if (!ReadDatabaseFile(host, &header, &why)) {
      *failure = Failure(-82, "08001", "Unable to start specified database: " + why);
      return false;
    }
    if (!header.instance.empty()) {
      // A copy of the cluster: served by a server of its own, started by the
      // first connection as the engine starts a database file it is given.
      ClusterCopy copy = ClusterCopyOf(HomeOfMachine(win::MachineRoot()), header.instance);
      if (!ServeClusterCopy(copy, Yes(value("ASTOP")), &why)) {
        *failure = Failure(-82, "08001", "Unable to start specified database: " + why);
        return false;
      }
      target->socketDir = copy.SocketDir();
    }
    target->database = header.database;
    target->databaseFile = host;
    target->pageSize = header.pageSize;
    if (target->databaseName.empty()) {
      std::string base = file.substr(file.find_last_of("\\/:") + 1);
      target->databaseName = base.substr(0, base.find('.'));
    }
  } else if (!target->databaseName.empty()) {
    target->database = ClusterDatabaseName(target->databaseName);
    if (target->database.empty()) {
      *failure = Failure(-83, "08001", "Specified database not found");
      return false;
    }
  } else if (!engine.database.empty()) {
    target->database = engine.database;
    target->databaseName = engine.database;
  } else {
    *failure = Failure(-83, "08001", "Specified database not found: no database named or running");
    return false;
  }
  if (target->database.size() > kMaxDatabaseName) {
    *failure = Failure(-83, "08001", "Specified database not found");
    return false;
  }
  return true;
}

// Protocol 7.4-0: psqlODBC rolls back nothing of its own when a statement
// fails; the driver's savepoints do (statement_savepoint.h).
std::string PsqlodbcConnectString(const ConnectTarget& t) {
  return "Servername=" + Braced(t.socketDir) + ";Port=5432;Database=" + Braced(t.database) +
         ";UID=" + Braced(t.user) + ";PWD=" + Braced(t.password) +
         ";SSLmode=disable;CommLog=0;Debug=0;UseDeclareFetch=0;MaxVarcharSize=4000;"
         "LFConversion=0;Parse=0;ShowSystemTables=0;Protocol=7.4-0";
}

}  // namespace sqlany
