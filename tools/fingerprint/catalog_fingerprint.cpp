#include "catalog_fingerprint.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "admin_session.h"

namespace svcatalog {

namespace {

// ------------------------------------------------------------ reading

std::string Text(const std::optional<std::string>& value) { return value ? *value : "NULL"; }

std::string Literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string Identifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// One white-space run as one blank (view texts).
std::string Squeezed(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

class Reader {
 public:
  Reader(const Query& query, Fingerprint* out) : query_(query), out_(out) {}

  bool Read(std::string* error) {
    return Run("SELECT pg_catalog.set_config('search_path', 'pg_catalog', false)", nullptr, error) &&
           Schemas(error) && Domains(error) && Tables(error) && Columns(error) && Constraints(error) &&
           Indexes(error) && Triggers(error) && Procedures(error) && Bodies(error) && Views(error) &&
           ReferenceRows(error);
  }

 private:
  bool Run(const std::string& sql, std::vector<Row>* rows, std::string* error) {
    std::vector<Row> ignored;
    if (query_(sql, rows ? rows : &ignored, error)) return true;
    *error = "the catalog cannot be read: " + *error;
    return false;
  }

  void Add(const std::string& kind, const std::string& table, const std::string& key, const std::string& value) {
    out_->facts.push_back({kind, table, key, value});
  }

  bool Schemas(std::string* error) {
    std::vector<Row> rows;
    if (!Run("SELECT nspname FROM pg_namespace WHERE svcompat.sa_user_schema(nspname) "
             "AND nspname <> 'public' ORDER BY 1",
             &rows, error))
      return false;
    std::string list;
    for (const auto& r : rows) list += (list.empty() ? "" : ", ") + Literal(Text(r[0]));
    schemas_ = "ARRAY[" + (list.empty() ? std::string("''") : list) + "]::name[]";
    return true;
  }

  bool Domains(std::string* error) {
    std::vector<Row> rows;
    if (!Run("SELECT n.nspname || '.' || t.typname, format_type(t.typbasetype, t.typtypmod), t.typnotnull, "
             "t.typdefault, (SELECT string_agg(pg_get_constraintdef(c.oid), ' ' ORDER BY c.conname) "
             "FROM pg_constraint c WHERE c.contypid = t.oid) "
             "FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
             "WHERE t.typtype = 'd' AND n.nspname = ANY (" + schemas_ + ") ORDER BY 1",
             &rows, error))
      return false;
    for (const auto& r : rows) {
      std::string value = Text(r[1]);
      if (Text(r[2]) == "t") value += " not null";
      if (r[3]) value += " default " + *r[3];
      if (r[4]) value += " " + *r[4];
      Add("domain", "", "domain " + Text(r[0]), value);
    }
    return true;
  }

  bool Tables(std::string* error) {
    std::vector<Row> rows;
    if (!Run("SELECT n.nspname || '.' || c.relname, "
             "(SELECT string_agg(a.attname, ', ' ORDER BY a.attnum) FROM pg_attribute a "
             " WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped), "
             "(SELECT string_agg(quote_ident(a.attname) || '::text', ', ' ORDER BY a.attnum) FROM pg_attribute a "
             " WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped), "
             "(SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY array_position(x.indkey::int2[], a.attnum)) "
             " FROM pg_index x JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = ANY (x.indkey) "
             " WHERE x.indrelid = c.oid AND x.indisprimary) "
             "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
             "WHERE c.relkind IN ('r', 'p') AND n.nspname = ANY (" + schemas_ + ") ORDER BY 1",
             &rows, error))
      return false;
    for (const auto& r : rows) {
      std::string table = Text(r[0]);
      Add("table", table, "table " + table, "");
      Add("columns", table, "columns " + table, r[1] ? *r[1] : "");
      tables_.push_back({table, r[2] ? *r[2] : "", r[3] ? *r[3] : ""});
    }
    return true;
  }

  bool Columns(std::string* error) {
    std::vector<Row> rows;
    if (!Run("SELECT n.nspname || '.' || c.relname, a.attname, format_type(a.atttypid, a.atttypmod), "
             "a.attnotnull, pg_get_expr(d.adbin, d.adrelid), a.attidentity "
             "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
             "JOIN pg_namespace n ON n.oid = c.relnamespace "
             "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
             "WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r', 'p') "
             "AND n.nspname = ANY (" + schemas_ + ") ORDER BY 1, 2",
             &rows, error))
      return false;
    for (const auto& r : rows) {
      std::string value = Text(r[2]);
      if (Text(r[3]) == "t") value += " not null";
      if (r[4]) value += " default " + *r[4];
      if (r[5] && !r[5]->empty()) value += " generated by default as identity";
      Add("column", Text(r[0]), "column " + Text(r[0]) + "." + Text(r[1]), value);
    }
    return true;
  }

  bool Constraints(std::string* error) {
    std::vector<Row> rows;
    if (!Run("SELECT n.nspname || '.' || c.relname, k.conname, k.contype, pg_get_constraintdef(k.oid) "
             "FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid "
             "JOIN pg_namespace n ON n.oid = c.relnamespace "
             "WHERE k.contype IN ('p', 'f', 'u', 'c') AND n.nspname = ANY (" + schemas_ + ") "
             "ORDER BY 1, 3, 2",
             &rows, error))
      return false;
    for (const auto& r : rows) {
      std::string table = Text(r[0]), name = Text(r[1]), type = Text(r[2]), def = Text(r[3]);
      if (type == "p") {
        Add("primary key", table, "primary key " + table, def.substr(def.find('(')));
      } else if (type == "f") {
        Add("key", table, "key " + table + "." + name, def);
      } else if (type == "u") {
        Add("unique", table, "unique " + table + "." + name, def.substr(def.find('(')));
      } else {
        Add("check", table, "check " + table + "." + name, def);
      }
    }
    return true;
  }

  bool Indexes(std::string* error) {
    std::vector<Row> rows;
    if (!Run("SELECT n.nspname || '.' || t.relname, i.relname, x.indisunique, pg_get_indexdef(x.indexrelid) "
             "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class t ON t.oid = x.indrelid "
             "JOIN pg_namespace n ON n.oid = t.relnamespace "
             "WHERE n.nspname = ANY (" + schemas_ + ") AND NOT EXISTS (SELECT 1 FROM pg_constraint k "
             "WHERE k.conindid = x.indexrelid AND k.contype IN ('p', 'u')) ORDER BY 1, 2",
             &rows, error))
      return false;
    for (const auto& r : rows) {
      std::string def = Text(r[3]);
      std::size_t using_ = def.find(" USING ");
      std::string value = (Text(r[2]) == "t" ? "unique " : "") +
                          (using_ == std::string::npos ? def : def.substr(using_ + 7));
      Add("index", Text(r[0]), "index " + Text(r[0]) + "." + Text(r[1]), value);
    }
    return true;
  }

  struct TriggerRow {
    std::string table, name, timing, level, events;
    std::set<std::string> eventSet;
    std::string engineName;  // the engine fires in this name's order
    std::string order;       // its ORDER (1 for one made without)
  };

  bool Triggers(std::string* error) {
    std::vector<Row> rows;
    if (!Run("SELECT n.nspname || '.' || c.relname, svcompat.sa_trigger_name(t.tgname), t.tgtype::integer, "
             "(SELECT string_agg(a.attname, ', ' ORDER BY a.attnum) FROM pg_attribute a "
             " WHERE a.attrelid = t.tgrelid AND a.attnum = ANY (t.tgattr)), t.tgname, "
             "svcompat.sa_trigger_order(t.tgname) "
             "FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
             "JOIN pg_namespace n ON n.oid = c.relnamespace "
             "WHERE NOT t.tgisinternal AND n.nspname = ANY (" + schemas_ + ") ORDER BY 1, 2",
             &rows, error))
      return false;
    std::vector<TriggerRow> triggers;
    for (const auto& r : rows) {
      int type = std::stoi(Text(r[2]));
      TriggerRow t{Text(r[0]), Text(r[1]), type & 2 ? "before" : type & 64 ? "instead of" : "after",
                   type & 1 ? "row" : "statement", "", {}, Text(r[4]), Text(r[5])};
      auto event = [&](int bit, const std::string& name) {
        if (!(type & bit)) return;
        t.eventSet.insert(name);
        std::string text = name == "update" && r[3] ? "update of " + *r[3] : name;
        t.events += (t.events.empty() ? "" : " or ") + text;
      };
      event(4, "insert");
      event(16, "update");
      event(8, "delete");
      event(32, "truncate");
      triggers.push_back(t);
    }
    // The engine fires the triggers of one time and event in the order of
    // their engine names (which the trigger's ORDER makes). Both are facts:
    // a trigger alone at its time and event fires first whatever its ORDER,
    // yet the catalog (sys.systrigger) shows the ORDER it was made with.
    for (const auto& t : triggers) {
      int place = 1;
      for (const auto& other : triggers) {
        bool shares = std::any_of(t.eventSet.begin(), t.eventSet.end(),
                                  [&](const std::string& e) { return other.eventSet.count(e) > 0; });
        if (other.table == t.table && other.timing == t.timing && other.level == t.level && shares &&
            other.engineName < t.engineName)
          ++place;
      }
      Add("trigger", t.table, "trigger " + t.table + "." + t.name,
          t.timing + " " + t.events + " for each " + t.level + ", order " + t.order + ", place " +
              std::to_string(place));
    }
    return true;
  }

  bool Procedures(std::string* error) {
    std::vector<Row> rows;
    if (!Run("SELECT n.nspname || '.' || p.proname, p.prokind, pg_get_function_arguments(p.oid), "
             "pg_get_function_result(p.oid), pg_get_function_identity_arguments(p.oid), "
             "count(*) OVER (PARTITION BY p.pronamespace, p.proname) "
             "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
             "WHERE n.nspname = ANY (" + schemas_ + ") AND p.prorettype <> 'trigger'::regtype "
             "ORDER BY 1, 5",
             &rows, error))
      return false;
    for (const auto& r : rows) {
      std::string key = "procedure " + Text(r[0]);
      if (Text(r[5]) != "1") key += "(" + Text(r[4]) + ")";
      std::string value = std::string(Text(r[1]) == "p" ? "procedure" : "function") + " (" + Text(r[2]) + ")";
      if (Text(r[1]) != "p") value += " returns " + Text(r[3]);
      Add("procedure", "", key, value);
    }
    return true;
  }

  // Every routine's whole definition, trigger functions included, in lower
  // case with white space folded: the install kit, the baselines and the
  // schema steps make the same routine only when they write the same body.
  bool Bodies(std::string* error) {
    std::vector<Row> rows;
    if (!Run("SELECT n.nspname || '.' || p.proname, pg_get_function_identity_arguments(p.oid), "
             "count(*) OVER (PARTITION BY p.pronamespace, p.proname), pg_get_functiondef(p.oid) "
             "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
             "WHERE n.nspname = ANY (" + schemas_ + ") AND p.prokind IN ('f', 'p') "
             "ORDER BY 1, 2",
             &rows, error))
      return false;
    for (const auto& r : rows) {
      std::string key = "body " + Text(r[0]);
      if (Text(r[2]) != "1") key += "(" + Text(r[1]) + ")";
      std::string body = Squeezed(Text(r[3]));
      std::transform(body.begin(), body.end(), body.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      Add("body", "", key, body);
    }
    return true;
  }

  bool Views(std::string* error) {
    std::vector<Row> rows;
    if (!Run("SELECT n.nspname || '.' || c.relname, pg_get_viewdef(c.oid) "
             "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
             "WHERE c.relkind IN ('v', 'm') AND n.nspname = ANY (" + schemas_ + ") ORDER BY 1",
             &rows, error))
      return false;
    for (const auto& r : rows) Add("view", Text(r[0]), "view " + Text(r[0]), Squeezed(Text(r[1])));
    return true;
  }

  // ------------------------------------------------------------ rows

  struct TableInfo {
    std::string name, columnsAsText, keyColumns;
  };

  static bool Listed(const std::string& table, const char* const* list, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (table == list[i]) return true;
    return false;
  }

  static std::string RowFilter(const std::string& table) {
    if (table == "vorn.qmmboxuser") return " WHERE mailboxid <= 20";
    if (table == "vorn.qmmsgrule") return " WHERE mailboxid <= 20";
    if (table == "vorn.vxeventlog") return " WHERE mailboxid = 0";
    return "";
  }

  bool ReferenceRows(std::string* error) {
    for (const auto& t : tables_) {
      if (Listed(t.name, kPopulationTables, std::size(kPopulationTables)) ||
          Listed(t.name, kInstallTables, std::size(kInstallTables)) || t.columnsAsText.empty())
        continue;
      std::size_t dot = t.name.find('.');
      std::string from = Identifier(t.name.substr(0, dot)) + "." + Identifier(t.name.substr(dot + 1));
      // Ordered by the table's own values (a text alias of a column would
      // order as text).
      std::string order;
      std::stringstream keys(t.keyColumns.empty() ? t.columnsAsText : t.keyColumns);
      for (std::string column; std::getline(keys, column, ',');) {
        while (!column.empty() && column.front() == ' ') column.erase(0, 1);
        column = column.substr(0, column.find("::"));
        order += (order.empty() ? "" : ", ") + std::string("t_.") + column;
      }
      std::vector<Row> rows, names;
      if (!Run("SELECT " + t.columnsAsText + " FROM " + from + " t_" + RowFilter(t.name) + " ORDER BY " + order,
               &rows, error) ||
          !Run("SELECT a.attname, a.attname = ANY (string_to_array(" + Literal(t.keyColumns) +
                   ", ', ')::name[]) FROM pg_attribute a WHERE a.attrelid = " + Literal(t.name) +
                   "::regclass AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
               &names, error))
        return false;
      std::map<std::string, int> seen;
      for (const auto& r : rows) {
        std::string key, value;
        for (std::size_t i = 0; i < r.size() && i < names.size(); ++i) {
          bool inKey = Text(names[i][1]) == "t";
          std::string cell = Text(r[i]);
          if (inKey) key += (key.empty() ? "" : ", ") + cell;
          else value += (value.empty() ? "" : ", ") + Text(names[i][0]) + "=" + cell;
        }
        if (t.keyColumns.empty()) key = "#" + std::to_string(++seen[value]) + " " + value;
        Add("row", t.name, "row " + t.name + "(" + key + ")", value);
      }
    }
    return true;
  }

  const Query& query_;
  Fingerprint* out_;
  std::string schemas_;
  std::vector<TableInfo> tables_;
};

// ------------------------------------------------------------ comparing

// The kind of a fact by its key's first words, and the table it names.
bool SplitKey(const std::string& key, Fact* fact) {
  static const char* kKinds[] = {"primary key", "domain", "table",     "columns", "column", "key",
                                 "unique",      "check",  "index",     "trigger", "procedure", "body", "view", "row"};
  for (const char* kind : kKinds) {
    std::string prefix = std::string(kind) + " ";
    if (key.rfind(prefix, 0) != 0) continue;
    fact->kind = kind;
    std::string rest = key.substr(prefix.size());
    if (fact->kind == "domain" || fact->kind == "procedure" || fact->kind == "body") {
      fact->table.clear();
    } else if (fact->kind == "row") {
      fact->table = rest.substr(0, rest.find('('));
    } else {
      std::size_t first = rest.find('.');
      std::size_t second = first == std::string::npos ? std::string::npos : rest.find('.', first + 1);
      bool named = fact->kind != "table" && fact->kind != "columns" && fact->kind != "primary key";
      fact->table = named ? rest.substr(0, second) : rest;
    }
    return true;
  }
  return false;
}

int CountOf(const Fingerprint& f, const std::string& table, const std::string& kind) {
  int n = 0;
  for (const auto& fact : f.facts) n += fact.table == table && fact.kind == kind;
  return n;
}

std::string Plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// "(8 columns, 1 key, 2 rows)" for a table that only one side has.
std::string TableSummary(const Fingerprint& f, const std::string& table) {
  std::string text = Plural(CountOf(f, table, "column"), "column");
  int keys = CountOf(f, table, "key"), indexes = CountOf(f, table, "index"), triggers = CountOf(f, table, "trigger"),
      rows = CountOf(f, table, "row");
  if (keys) text += ", " + Plural(keys, "key");
  if (indexes) text += ", " + Plural(indexes, "index");
  if (triggers) text += ", " + Plural(triggers, "trigger");
  if (rows) text += ", " + Plural(rows, "row");
  return "(" + text + ")";
}

}  // namespace

std::string Fingerprint::Text() const {
  std::string out;
  for (const auto& f : facts) out += f.Line() + "\n";
  return out;
}

bool Fingerprint::Parse(const std::string& text, Fingerprint* fingerprint, std::string* error) {
  fingerprint->facts.clear();
  std::stringstream in(text);
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (line.empty()) continue;
    Fact fact;
    std::size_t colon = line.find(": ");
    fact.key = line.substr(0, colon);
    fact.value = colon == std::string::npos ? "" : line.substr(colon + 2);
    if (!SplitKey(fact.key, &fact)) {
      *error = "line " + std::to_string(lineNo) + " is not a fact of a fingerprint: " + line;
      return false;
    }
    fingerprint->facts.push_back(fact);
  }
  return true;
}

Query SessionQuery(sqlany::AdminSession& session) {
  return [&session](const std::string& sql, std::vector<Row>* rows, std::string* error) {
    return session.Query(sql, {}, rows, error);
  };
}

bool ReadFingerprint(const Query& query, Fingerprint* fingerprint, std::string* error) {
  fingerprint->facts.clear();
  return Reader(query, fingerprint).Read(error);
}

std::vector<Difference> Compare(const Fingerprint& first, const Fingerprint& second) {
  std::map<std::string, const Fact*> a, b;
  for (const auto& f : first.facts) a[f.key] = &f;
  for (const auto& f : second.facts) b[f.key] = &f;
  std::set<std::string> onlyTablesA, onlyTablesB;
  for (const auto& f : first.facts)
    if (f.kind == "table" && !b.count(f.key)) onlyTablesA.insert(f.table);
  for (const auto& f : second.facts)
    if (f.kind == "table" && !a.count(f.key)) onlyTablesB.insert(f.table);
  std::vector<Difference> out;
  for (const auto& f : first.facts) {
    auto other = b.find(f.key);
    if (other == b.end()) {
      if (f.kind == "table" || !onlyTablesA.count(f.table)) out.push_back({Difference::kOnlyFirst, f, {}});
    } else if (other->second->value != f.value) {
      out.push_back({Difference::kChanged, f, *other->second});
    }
  }
  for (const auto& f : second.facts)
    if (!a.count(f.key) && (f.kind == "table" || !onlyTablesB.count(f.table)))
      out.push_back({Difference::kOnlySecond, {}, f});
  // In the order of the keys, so that a table's changes stand together.
  std::stable_sort(out.begin(), out.end(), [](const Difference& x, const Difference& y) {
    const Fact& fx = x.side == Difference::kOnlySecond ? x.second : x.first;
    const Fact& fy = y.side == Difference::kOnlySecond ? y.second : y.first;
    return fx.table != fy.table ? fx.table < fy.table : false;
  });
  // Summaries of whole tables are filled in here, where both sides are known.
  for (auto& d : out) {
    if (d.side == Difference::kOnlyFirst && d.first.kind == "table")
      d.first.value = TableSummary(first, d.first.table);
    if (d.side == Difference::kOnlySecond && d.second.kind == "table")
      d.second.value = TableSummary(second, d.second.table);
  }
  return out;
}

std::string Describe(const std::vector<Difference>& differences, const std::string& firstName,
                     const std::string& secondName) {
  if (differences.empty()) return "no difference between " + firstName + " and " + secondName + "\n";
  std::string out = Plural(static_cast<int>(differences.size()), "difference") + " between " + firstName +
                    " (-) and " + secondName + " (+):\n";
  for (const auto& d : differences) {
    switch (d.side) {
      case Difference::kOnlyFirst:
        out += "  - " + d.first.Line() + "\n";
        break;
      case Difference::kOnlySecond:
        out += "  + " + d.second.Line() + "\n";
        break;
      case Difference::kChanged:
        out += "  ~ " + d.first.key + "\n      - " + d.first.value + "\n      + " + d.second.value + "\n";
        break;
    }
  }
  return out;
}

}  // namespace svcatalog
