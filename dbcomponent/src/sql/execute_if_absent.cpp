#include "execute_if_absent.h"

#include <optional>
#include <vector>

#include "classlib/database_exception.h"
#include "database_error.h"
#include "gentable.h"
#include "install_log.h"
#include "sql_helpers.h"
#include "sql_words.h"

namespace schemora {

namespace {

constexpr int kSqlError = -1;

// CREATE kinds and the catalog that lists what they make. `nameWord` is the
// word (1-based) that names the object.
struct CreateProbe {
  const char16_t* word2;
  const char16_t* word3;  // the word that must follow word2 (nullptr: any)
  int nameWord;
  const char16_t* owner;
  const char16_t* table;
  const char16_t* column;
};
constexpr CreateProbe kCreateProbes[] = {
    {u"DATATYPE", nullptr, 3, u"dbo", u"systypes", u"name"},
    {u"TABLE", nullptr, 3, u"dbo", u"sysobjects", u"name"},
    {u"INDEX", nullptr, 3, u"sys", u"sysindex", u"index_name"},
    {u"UNIQUE", u"INDEX", 4, u"sys", u"sysindex", u"index_name"},
    {u"VIEW", nullptr, 3, u"sys", u"sysviews", u"viewname"},
    {u"TRIGGER", nullptr, 3, u"sys", u"systrigger", u"trigger_name"},
    {u"PROCEDURE", nullptr, 3, u"sys", u"sysprocedure", u"proc_name"},
    {u"FUNCTION", nullptr, 3, u"sys", u"sysprocedure", u"proc_name"},
};

// The first four words of a statement ("" for those it lacks).
std::vector<std::u16string> FirstWords(const std::u16string& text) {
  std::vector<std::u16string> words;
  for (std::u16string_view w : SqlWords(text, 4)) words.emplace_back(w);
  words.resize(4);
  return words;
}

std::u16string Trim(const std::u16string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsSqlSpace(text[b])) ++b;
  while (e > b && IsSqlSpace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// The text from `from` up to the first ',' after it, or when there is none
// the first ')' after it.
std::optional<std::u16string> ListItem(const std::u16string& text, std::size_t from) {
  std::size_t end = text.find(u',', from);
  if (end == std::u16string::npos) end = text.find(u')', from);
  if (end == std::u16string::npos) return std::nullopt;
  return text.substr(from, end - from);
}

// A name as an SQL string literal's content: its quotes doubled.
std::u16string Quoted(const std::u16string& name) {
  std::u16string out;
  for (char16_t c : name) out += c == u'\'' ? std::u16string(u"''") : std::u16string(1, c);
  return out;
}

struct Probe {
  std::u16string owner, table, filter;
  bool runWhenFound;  // CREATE and INSERT run when nothing is found; DELETE when something is
};

enum class Plan { Probe, NoProbe, Unsupported };

Plan PlanCreate(const std::vector<std::u16string>& w, Probe* probe) {
  for (const auto& p : kCreateProbes) {
    if (!SameWord(w[1], p.word2) || (p.word3 && !SameWord(w[2], p.word3))) continue;
    const std::u16string& name = w[static_cast<std::size_t>(p.nameWord - 1)];
    *probe = Probe{p.owner, p.table, std::u16string(p.column) + u"='" + Quoted(name) + u"'", false};
    return Plan::Probe;
  }
  return Plan::Unsupported;
}

// INSERT INTO T (column, ...) VALUES (value, ...): a row whose first column
// holds the first value. A statement without both lists is not probed.
Plan PlanInsert(const std::u16string& statement, const std::vector<std::u16string>& w, Probe* probe) {
  std::size_t open = statement.find(u'(');
  if (open == std::u16string::npos) return Plan::NoProbe;
  std::optional<std::u16string> column = ListItem(statement, open + 1);
  std::size_t next = statement.find(u'(', open + 1);
  if (!column || next == std::u16string::npos) return Plan::NoProbe;
  std::optional<std::u16string> value = ListItem(statement, next + 1);
  if (!value) return Plan::NoProbe;
  *probe = Probe{u"vorn", w[2], Trim(*column) + u"=" + Trim(*value), false};
  return Plan::Probe;
}

// DELETE FROM T ... WHERE f: the rows it would delete (the WHERE is looked
// for in upper case only; without one, any row).
Plan PlanDelete(const std::u16string& statement, const std::vector<std::u16string>& w, Probe* probe) {
  std::size_t where = statement.find(u"WHERE");
  std::u16string filter = where == std::u16string::npos ? u"" : Trim(statement.substr(where + 5));
  *probe = Probe{u"vorn", w[2], filter, true};
  return Plan::Probe;
}

}  // namespace

int ExecuteIfAbsent(const std::u16string& statement, std::uint8_t execute) {
  std::vector<std::u16string> w = FirstWords(statement);
  Probe probe;
  Plan plan = Plan::NoProbe;
  if (SameWord(w[0], u"CREATE")) {
    if (SameWord(w[1], u"TABLE")) CreatedTableList().push_back(w[2]);
    plan = PlanCreate(w, &probe);
  } else if (SameWord(w[0], u"INSERT") && SameWord(w[1], u"INTO")) {
    plan = PlanInsert(statement, w, &probe);
  } else if (SameWord(w[0], u"DELETE") && SameWord(w[1], u"FROM")) {
    plan = PlanDelete(statement, w, &probe);
  }
  if (plan == Plan::Unsupported) {
    LogError(kDatabaseSource, std::string("SQL Statement being processed is not supported"));
    return kSqlError;
  }
  if (plan == Plan::Probe) {
    int rc = 0;
    std::optional<bool> found = ProbeInstallConnection(probe.owner, probe.table, probe.filter, &rc);
    if (!found) return rc;
    if (*found != probe.runWhenFound) return 0;
  }
  return execute ? ExecSql(statement) : 0;
}

}  // namespace schemora
