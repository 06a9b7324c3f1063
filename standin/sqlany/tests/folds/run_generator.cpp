/*
 * Builds the random run of statements for one case from the table shape the catalog produced.
 * RunBuilder copies the columns into a list of its own and updates that list as the run renames,
 * retypes, adds columns or makes them NOT NULL, so that later statements name and fill columns as
 * they then stand. Make assembles an optional DDL prefix, then a core of update groups or a retype
 * sequence, then an optional failing statement and optional inserts, and pads the run to at least
 * two statements.
 */
#include "run_generator.h"

#include <algorithm>
#include <cctype>

namespace sqlany_folds {

namespace {

struct RunColumn {
  std::string name;     // as the catalog holds it
  std::string written;  // as the statements write it (quoted when it must be)
  bool integer = true;
  bool nullable = true;
  bool generated = false;
  bool identity = false;
  std::vector<std::string> literals{};  // of a column neither integer nor character
  bool readable = true;

  // A column that takes a fixed list of literals is neither integer nor character.
  bool Character() const { return !integer && literals.empty(); }
};

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : separator) + p;
  return out;
}

bool Among(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A new name of the re-typed column: as written, and as the catalog holds it.
struct NewName {
  const char* written;
  const char* name;
};
// An unquoted spelling is held in lower case (Total becomes total). A quoted spelling keeps its
// case and can take reserved words and spaces.
constexpr NewName kNewNames[] = {{"mm", "mm"},         {"Total", "total"},       {"\"order\"", "order"},
                                 {"\"select\"", "select"}, {"\"user\"", "user"}, {"\"GROUP\"", "group"},
                                 {"\"two words\"", "two words"}};

class RunBuilder {
 public:
  RunBuilder(Dice& dice, const BoxShape& box) : dice_(dice) {
    for (const auto& c : box.columns)
      columns_.push_back({c.name, c.name, c.integer, c.nullable, c.generated, c.identity, c.literals, c.readable});
  }

  std::vector<std::string> Make() {
    // Order matters here. Prefix may change columns_ (a NOT NULL, a new column e) before Core
    // picks columns. Failing and Inserts then see the columns Core left, renamed or retyped.
    if (dice_.Chance(30)) Prefix();
    Core();
    if (dice_.Chance(15)) Failing();
    // A prefix that added column e forces a box insert, so that a positional insert meets the
    // widened table.
    if (dice_.Chance(25) || wantsBoxInsert_) Inserts();
    // A batch is two statements or more.
    if (out_.size() < 2) out_.push_back("UPDATE vorn.other SET y = " + std::to_string(dice_.Between(0, 5)));
    return out_;
  }

 private:
  // ------------------------------------------------------------ names

  std::string Table() {
    // Three of the seven entries are the plain spelling; the others write the same name
    // unqualified, in other cases or quoted.
    static const char* const kSpellings[] = {"vorn.box", "vorn.box", "vorn.box", "box", "VORN.BOX", "vorn.Box",
                                             "\"vorn\".\"box\""};
    return dice_.Pick(kSpellings);
  }

  std::string Spell(const RunColumn& c) {
    // A renamed column is always written as renamed. Quoting an already quoted name, or changing
    // the case of a quoted one, would not name the column.
    if (c.written != c.name) return c.written;
    // Of the five outcomes, one gives upper case, one gives a quoted name, and three leave the
    // name as held.
    switch (dice_.Below(5)) {
      case 0: return Upper(c.name);
      case 1: return "\"" + c.name + "\"";
      default: return c.name;
    }
  }

  RunColumn* Named(const std::string& name) {
    for (auto& c : columns_)
      if (c.name == name) return &c;
    return nullptr;
  }

  // A column an update may set, of the kind asked (any kind when none: an
  // integer or a character one, readable, when asked), that is not among `taken`.
  RunColumn* Settable(const std::vector<std::string>& taken, int integer = -1) {
    std::vector<RunColumn*> free;
    // id passes only 3 times in 100 at each call. With integer set to 1 or 0, only readable
    // integer or character columns qualify, so a literal-list column is never offered as a source.
    for (auto& c : columns_)
      if (!c.generated && (c.name != "id" || dice_.Chance(3)) && !Among(taken, c.name) &&
          (integer < 0 || (c.readable && (integer == 1 ? c.integer : c.Character()))))
        free.push_back(&c);
    // Returns null when every column is generated, taken or filtered out, and each caller checks
    // for that.
    return free.empty() ? nullptr : free[dice_.Below(free.size())];
  }

  std::string Literal(const RunColumn& c) {
    // The 8% NULL is drawn before a column's own literal list is consulted, so nullable literal
    // columns can get NULL too.
    if (c.nullable && dice_.Chance(8)) return "NULL";
    static const char* const kNumbers[] = {"-1", "0", "1", "2", "3", "4", "5", "1", "2"};
    static const char* const kTexts[] = {"'x'", "'it''s'", "'Q'", "''", "'m1'", "'X'"};
    if (!c.literals.empty()) return dice_.Pick(c.literals);
    return c.integer ? dice_.Pick(kNumbers) : dice_.Pick(kTexts);
  }

  // A literal, or now and then another column of its kind that no earlier
  // update of the group set.
  std::string PlainValue(const RunColumn& c, const std::vector<std::string>& set) {
    // Columns with a literal list never copy another column. Leaving out c and every column set so
    // far keeps the copied value from being one an earlier update of the group wrote.
    if (c.literals.empty() && dice_.Chance(15)) {
      std::vector<std::string> taken = set;
      taken.push_back(c.name);
      if (RunColumn* source = Settable(taken, c.integer ? 1 : 0)) return Spell(*source);
    }
    return Literal(c);
  }

  // ------------------------------------------------------------ the shapes that fold

  void Core() {
    // Rolls 0-56 give plain updates (57%). Rolls 57-61 give other-table updates then box updates
    // (5%). Rolls 62-86 give a retype alone (25%). Rolls 87-99 give updates and a retype in either
    // order, about 6.5% each.
    const std::size_t roll = dice_.Below(100);
    if (roll < 57) {
      Updates(dice_.Between(2, 5));
    } else if (roll < 62) {
      OtherUpdates();
      Updates(dice_.Between(2, 3));
    } else if (roll < 87) {
      Retype();
    } else if (dice_.Chance(50)) {
      Updates(dice_.Between(2, 4));
      Retype();
    } else {
      Retype();
      Updates(dice_.Between(2, 4));
    }
  }

  void Updates(int count) {
    std::vector<std::string> set, group;
    for (int i = 0; i < count; ++i) {
      std::vector<std::string> assigns;
      // 30% of updates set two columns. set grows across the whole group, so no column is set
      // twice in a group.
      const int n = dice_.Chance(30) ? 2 : 1;
      for (int j = 0; j < n; ++j) {
        RunColumn* c = Settable(set);
        if (!c) break;
        assigns.push_back(Spell(*c) + " = " + PlainValue(*c, set));
        set.push_back(c->name);
      }
      // The group ends early once no settable column is left, so it can hold fewer than count
      // updates.
      if (assigns.empty()) break;
      group.push_back("UPDATE " + Table() + " SET " + Joined(assigns, ", "));
    }
    // A quarter of the groups get a near miss added, while set still lists every column the group
    // wrote.
    if (!group.empty() && dice_.Chance(25)) NearMiss(&group, set);
    out_.insert(out_.end(), group.begin(), group.end());
  }

  // Updates of every row of the other table, which has no objects.
  void OtherUpdates() {
    out_.push_back("UPDATE vorn.other SET x = " + std::to_string(dice_.Between(0, 5)));
    out_.push_back(dice_.Chance(70) ? "UPDATE vorn.other SET y = 3" : "UPDATE vorn.other SET y = x");
  }

  // What the driver must not fold, or only in part.
  void NearMiss(std::vector<std::string>* group, const std::vector<std::string>& set) {
    // set is not empty here because the group is not empty, and each name in it was taken from
    // columns_ before any rename, so Named finds it.
    RunColumn* earlier = Named(dice_.Pick(set));
    switch (dice_.Below(5)) {
      case 0:  // a later update reads a column an earlier one set
        if (!earlier->readable) break;
        if (RunColumn* c = Settable(set, earlier->integer ? 1 : 0))
          group->push_back("UPDATE " + Table() + " SET " + Spell(*c) + " = " + Spell(*earlier));
        break;
      case 1:  // or sets it again
        group->push_back("UPDATE " + Table() + " SET " + Spell(*earlier) + " = " + Literal(*earlier));
        break;
      case 2: {  // one of them is not of every row
        static const char* const kWheres[] = {" WHERE id = 2", " WHERE id > 1", " WHERE a IS NOT NULL"};
        (*group)[dice_.Below(group->size())] += dice_.Pick(kWheres);
        break;
      }
      case 3: {  // another table, or another kind of statement, in between
        const std::string between[] = {"UPDATE vorn.other SET x = " + std::to_string(dice_.Between(0, 5)),
                                       "UPDATE vorn.other SET x = 1", "DELETE FROM vorn.box WHERE id = 1",
                                       "INSERT INTO vorn.other (x) VALUES (7)"};
        // The insertion point ranges from before the first update to after the last.
        group->insert(group->begin() + static_cast<long>(dice_.Below(group->size() + 1)), dice_.Pick(between));
        break;
      }
      default:  // a value that is not plain
        if (RunColumn* c = Settable(set, 1)) {
          std::vector<std::string> taken = set;
          taken.push_back(c->name);
          RunColumn* source = Settable(taken, 1);
          // When no second free integer column exists, the negated choice becomes -1. The others
          // take the column's own value, DEFAULT, a subquery on either table, or a sequence value.
          const std::string values[] = {Spell(*c) + " + 1", "DEFAULT", source ? "-" + Spell(*source) : "-1",
                                        "(SELECT max(x) FROM vorn.other)", "(SELECT max(id) FROM vorn.box)",
                                        "nextval('vorn.ident_id_seq')"};
          group->push_back("UPDATE " + Table() + " SET " + Spell(*c) + " = " + dice_.Pick(values));
        }
        break;
    }
  }

  // The character column emptied, renamed, made an integer and filled.
  void Retype() {
    std::vector<RunColumn*> characters;
    for (auto& c : columns_)
      if (c.Character() && !c.generated) characters.push_back(&c);
    // With no non-generated character column, two plain updates take the retype's place.
    if (characters.empty()) return Updates(2);
    // m is taken 70% of the time while it still has that name; otherwise any character column is
    // taken.
    RunColumn* c = Named("m") && dice_.Chance(70) ? Named("m") : characters[dice_.Below(characters.size())];
    NewName renamed = dice_.Pick(kNewNames);
    while (Named(renamed.name)) renamed = dice_.Pick(kNewNames);
    static const char* const kModify[] = {"MODIFY", "MODIFY", "modify", "Modify"};
    static const char* const kInteger[] = {"INTEGER", "INTEGER", "integer", "INTEGER", "INT"};
    static const char* const kFills[] = {"0", "7", "-3", "42", "123456789", "7", "1"};
    static const char* const kOddFills[] = {"'abc'", "1.5", "1234567890", "NULL", "'5'", "1 + 1"};
    const std::string table = Table();
    // The steps run in order: empty, rename, change the type, fill. columns_ is updated between
    // them, so each later statement spells the column by its new name and kind.
    out_.push_back("UPDATE " + table + " SET " + Spell(*c) + " = ''");
    out_.push_back("ALTER TABLE " + Table() + " RENAME " + Spell(*c) + " TO " + renamed.written);
    c->name = renamed.name;
    c->written = renamed.written;
    out_.push_back("ALTER TABLE " + Table() + " " + dice_.Pick(kModify) + " " + Spell(*c) + " " + dice_.Pick(kInteger));
    c->integer = true;
    out_.push_back("UPDATE " + Table() + " SET " + Spell(*c) + " = " +
                   (dice_.Chance(20) ? dice_.Pick(kOddFills) : dice_.Pick(kFills)));
  }

  // ------------------------------------------------------------ what comes with them

  // DDL that runs before the updates in the same run.
  void Prefix() {
    const int count = dice_.Chance(30) ? 2 : 1;
    for (int i = 0; i < count; ++i) {
      const std::string k = std::to_string(i);
      // x is a or b and y is c or d; k keeps the names of two prefix objects apart.
      const char* x = dice_.Pick({"a", "b"});
      const char* y = dice_.Pick({"c", "d"});
      switch (dice_.Below(12)) {
        case 0:
          out_.push_back("CREATE TRIGGER run_row" + k + (dice_.Chance(50) ? " BEFORE" : " AFTER") + " UPDATE" +
                         (dice_.Chance(30) ? std::string(" OF ") + x : "") +
                         " ON vorn.box FOR EACH ROW EXECUTE FUNCTION vorn.logged()");
          break;
        case 1:
          out_.push_back("CREATE TRIGGER run_st" + k + " AFTER UPDATE ON vorn.box FOR EACH STATEMENT "
                                                       "EXECUTE FUNCTION vorn.counted()");
          break;
        case 2:
          out_.push_back("CREATE RULE run_rule" + k + " AS ON UPDATE TO vorn.box DO ALSO UPDATE vorn.tally "
                                                      "SET n = n + 1");
          break;
        case 3:
          // For example, with x = a and y = c, the second form rejects rows where a - c + 4 is 0.
          out_.push_back("ALTER TABLE vorn.box ADD CONSTRAINT run_ck" + k + " CHECK (" +
                         (dice_.Chance(50) ? std::string("(") + x + " = 1) = (" + y + " = 1)"
                                           : std::string(x) + " - " + y + " + 4 <> 0") +
                         ")");
          break;
        case 4: {
          static const char* const kColumns[] = {"a", "b", "c", "d", "m", "n"};
          const char* column = dice_.Pick(kColumns);
          // Marking the column NOT NULL stops Literal from offering NULL for it and lets Failing
          // offer a NULL update.
          if (RunColumn* c = Named(column)) c->nullable = false;
          out_.push_back(dice_.Chance(50) ? std::string("ALTER TABLE vorn.box ALTER COLUMN ") + column + " SET NOT NULL"
                                          : std::string("ALTER TABLE vorn.box MODIFY ") + column + " NOT NULL");
          break;
        }
        case 5:
          // A row whose x - y + 4 is zero makes the indexed expression divide by zero.
          out_.push_back("CREATE INDEX run_ix" + k + " ON vorn.box ((12 / (" + x + " - " + y + " + 4)))");
          break;
        case 6:
          out_.push_back("CREATE UNIQUE INDEX run_ux" + k + " ON vorn.box (" + x + ", " + y + ")");
          break;
        case 7:
          out_.push_back("CREATE INDEX run_i" + k + " ON vorn.box (" + x + ")");
          break;
        case 8:
          NewTable(k);
          break;
        case 9:
          if (!Named("e")) {
            out_.push_back("ALTER TABLE vorn.box ADD e integer");
            // The new column e is integer and nullable by the struct's defaults. wantsBoxInsert_
            // makes Make add an insert that gives it a value.
            columns_.push_back({"e", "e"});
            wantsBoxInsert_ = true;
          }
          break;
        case 10:  // a trigger that only the procedure's text names
          out_.push_back("CALL vorn.arm()");
          break;
        default:
          out_.push_back("INSERT INTO vorn.ident (v) VALUES (5)");
          out_.push_back("UPDATE vorn.box SET a = 'abc'");
          break;
      }
    }
  }

  void NewTable(const std::string& k) {
    const bool text = dice_.Chance(40);
    out_.push_back("CREATE TABLE vorn.fresh" + k + " (x integer, " + (text ? "t varchar(20)" : "y integer") + ")");
    static const char* const kValues[] = {"(1)", "(1, 2)", "(1, 2)", "(1, 2, 3)"};
    std::string values = dice_.Pick(kValues);
    if (text) std::replace(values.begin(), values.end(), '2', '9');
    out_.push_back("INSERT INTO vorn.fresh" + k + " VALUES " + values);
  }

  // A statement whose value fails, somewhere in the run.
  void Failing() {
    std::vector<std::string> choices = {"UPDATE " + Table() + " SET a = 'abc'",
                                        "UPDATE " + Table() + " SET b = 99999999999",
                                        "UPDATE " + Table() + " SET c = 7"};
    for (const auto& c : columns_) {
      if (!c.nullable && c.name != "id") choices.push_back("UPDATE " + Table() + " SET " + Spell(c) + " = NULL");
      if (c.Character()) choices.push_back("UPDATE " + Table() + " SET " + Spell(c) + " = 'much too long'");
      if (c.generated) choices.push_back("UPDATE " + Table() + " SET " + Spell(c) + " = 1");
    }
    // The failing statement may land anywhere in the run built so far, even before the prefix.
    out_.insert(out_.begin() + static_cast<long>(dice_.Below(out_.size() + 1)), dice_.Pick(choices));
  }

  // Positional INSERTs that fit the table's columns and that do not.
  void Inserts() {
    // A pending box insert makes exactly one insert, and that insert is the box insert.
    const int count = wantsBoxInsert_ || dice_.Chance(70) ? 1 : 2;
    for (int i = 0; i < count; ++i) {
      std::string insert;
      if (wantsBoxInsert_ || dice_.Chance(60)) {
        insert = BoxInsert();
        wantsBoxInsert_ = false;
      } else {
        static const char* const kOthers[] = {
            "INSERT INTO vorn.other VALUES (5, 5)", "INSERT INTO vorn.other VALUES (5)",
            "INSERT INTO vorn.other VALUES (5, 5, 5)", "INSERT INTO vorn.ident (v) VALUES (9)",
            "INSERT INTO vorn.ident VALUES (DEFAULT, 9)", "INSERT INTO vorn.ident VALUES (9)"};
        insert = dice_.Pick(kOthers);
      }
      // Three inserts in four go at the end; the rest go first, before any prefix DDL.
      if (dice_.Chance(75)) out_.push_back(insert);
      else out_.insert(out_.begin(), insert);
    }
  }

  std::string BoxInsert() {
    std::vector<std::string> values;
    for (const auto& c : columns_) {
      // id is 1 in 15% of the inserts, an id the table already holds when it has rows; otherwise
      // it is 20 to 39.
      if (c.name == "id") values.push_back(dice_.Chance(15) ? "1" : std::to_string(20 + dice_.Below(20)));
      else if (c.generated || (c.identity && dice_.Chance(50))) values.push_back("DEFAULT");
      else if (!c.literals.empty()) values.push_back(dice_.Pick(c.literals));
      else if (c.integer) values.push_back(std::to_string(dice_.Between(0, 3)));
      else values.push_back("'i'");
    }
    const std::size_t roll = dice_.Below(10);
    // One insert in ten drops the last value, and one in ten adds an extra 0, so the value count
    // no longer matches the columns.
    if (roll == 0) values.pop_back();
    else if (roll == 1) values.push_back("0");
    return std::string(dice_.Chance(15) ? "insert " : "INSERT INTO ") + Table() + " VALUES (" + Joined(values, ", ") +
           ")";
  }

  Dice& dice_;
  std::vector<RunColumn> columns_;
  bool wantsBoxInsert_ = false;
  std::vector<std::string> out_;
};

}  // namespace

// Each call builds a fresh RunBuilder, so nothing carries over between cases, while the dice go on
// from where MakeCatalog left them.
std::vector<std::string> MakeRun(Dice& dice, const BoxShape& box) { return RunBuilder(dice, box).Make(); }

}  // namespace sqlany_folds
