/*
 * The model of transactions that the fuzz checks the driver against: it keeps the committed rows
 * and, for each of the two connections, its uncommitted changes, savepoints, touched and deleted
 * keys and whether a BEGIN opened its transaction. Unit runs the statements of one text against
 * the connection's own view, undoing on failure as the file's comment above it describes, and
 * commits when no transaction stays open. Runs tells whether a step would run without waiting on a
 * lock the model cannot resolve, so generated and cut-down scenarios stay playable. Encode and
 * DecodeScenario give the one-line-per-step text form, and ShowStep and Script render steps as
 * ODBC calls for reports.
 */
#include "transaction_model.h"

#include <sstream>

namespace sqlany_fuzz {

namespace {

// Indexed by connection number 0 or 1; ShowStep names the other one with 1 - conn.
const char* const kConnNames[] = {"A", "B"};

// kDivideByZero, kSyntaxError and kWrongType give texts that fail: at run time, at parse, and by
// putting a quoted string into the integer column v.
std::string StatementText(const Statement& s) {
  const std::string t = kTable, k = std::to_string(s.key), v = std::to_string(s.value);
  switch (s.op) {
    case Op::kInsert: return "INSERT INTO " + t + " (k, v) VALUES (" + k + ", " + v + ")";
    case Op::kUpdate: return "UPDATE " + t + " SET v = " + v + " WHERE k = " + k;
    case Op::kDelete: return "DELETE FROM " + t + " WHERE k = " + k;
    case Op::kDivideByZero: return "SELECT 1/0";
    case Op::kSyntaxError: return "SELEC 1";
    case Op::kWrongType: return "UPDATE " + t + " SET v = 'x" + v + "' WHERE k = " + k;
    case Op::kSavepoint: return "SAVEPOINT " + s.name;
    case Op::kRelease: return "RELEASE SAVEPOINT " + s.name;
    case Op::kRollbackTo: return "ROLLBACK TO SAVEPOINT " + s.name;
    case Op::kCommit: return "COMMIT";
    case Op::kRollback: return "ROLLBACK";
    case Op::kBegin: return "BEGIN";
  }
  return "?";
}

}  // namespace

// A function-local static, so Model and Script share one copy of the rows every scenario starts
// from.
const Rows& InitialRows() {
  static const Rows rows = {{1, 10}, {2, 20}, {3, 30}, {4, 40}};
  return rows;
}

// The "; " join makes several statements one batch text.
std::string Text(const std::vector<Statement>& statements) {
  std::string out;
  for (const auto& s : statements) out += (out.empty() ? "" : "; ") + StatementText(s);
  return out;
}

// The waiter writes step.value to step.key while the holder (HolderText) writes step.value + 1 to
// otherKey, so the two updates stay distinguishable in a deadlock.
std::string WaiterText(const Step& step) {
  return StatementText({Op::kUpdate, step.key, step.value, ""});
}

std::string HolderText(const Step& step) {
  return StatementText({Op::kUpdate, step.otherKey, step.value + 1, ""});
}

// Rows {1=10, 2=20} show as "1=10 2=20"; no rows show as "(none)".
std::string ShowRows(const Rows& rows) {
  std::string out;
  for (const auto& [k, v] : rows) {
    if (!out.empty()) out += ' ';
    out += std::to_string(k);
    out += '=';
    out += std::to_string(v);
  }
  return out.empty() ? "(none)" : out;
}

Model::Model(const Scenario& scenario) : committed_(InitialRows()) {
  for (int c = 0; c < 2; ++c) conns_[c].autocommit = scenario.autocommit[c];
}

// Committed rows overlaid with this connection's changes only: a value replaces, nullopt deletes.
// Committed {1=10, 2=20} with changes {1→15, 2→nullopt} gives {1=15}.
Rows Model::View(int conn) const {
  Rows view = committed_;
  for (const auto& [k, v] : conns_[conn].changes) {
    if (v) view[k] = *v;
    else view.erase(k);
  }
  return view;
}

// Only a changed key that is also committed counts, so a row this connection merely inserted is
// not held.
bool Model::HoldsRow(int conn, int key) const {
  return conns_[conn].changes.count(key) && committed_.count(key);
}

// touched also holds keys whose statement found no row, so these may make the other connection
// wait too.
bool Model::MayWait(int conn, int key) const {
  const Connection& other = conns_[1 - conn];
  return other.InTransaction() && other.touched.count(key);
}

// Returns false where the engine fails the statement. Writes mark the key touched before checking
// it, so a key stays touched even when no row matches; INSERT fails on an existing key, while
// UPDATE or DELETE of a missing key succeeds and changes nothing.
bool Model::Apply(Connection& c, const Rows& view, const Statement& s) {
  bool has = view.count(s.key) != 0;
  switch (s.op) {
    case Op::kInsert:
      c.touched.insert(s.key);
      if (has) return false;
      c.changes[s.key] = s.value;
      return true;
    case Op::kUpdate:
      c.touched.insert(s.key);
      if (has) c.changes[s.key] = s.value;
      return true;
    case Op::kDelete:
      c.touched.insert(s.key);
      if (has) c.deleted.insert(s.key);
      if (has) c.changes[s.key] = std::nullopt;
      return true;
    case Op::kDivideByZero:
    case Op::kSyntaxError:
    case Op::kWrongType: return false;
    case Op::kSavepoint:
      if (!c.InTransaction()) return false;
      // The savepoint stores a copy of the changes as they are now, to be restored by ROLLBACK TO.
      c.savepoints.emplace_back(s.name, c.changes);
      return true;
    case Op::kRelease:
    case Op::kRollbackTo:
      // Searches newest first, so the latest savepoint of a repeated name wins. With savepoints a,
      // b, c: ROLLBACK TO b leaves a, b; RELEASE b leaves a.
      for (std::size_t i = c.savepoints.size(); i-- > 0;) {
        if (c.savepoints[i].first != s.name) continue;
        if (s.op == Op::kRollbackTo) c.changes = c.savepoints[i].second;
        c.savepoints.resize(s.op == Op::kRollbackTo ? i + 1 : i);
        return true;
      }
      return false;
    // COMMIT and ROLLBACK succeed outside a transaction too, committing or dropping nothing.
    case Op::kCommit: Commit(c); return true;
    case Op::kRollback: Clear(c); return true;
    case Op::kBegin:
      if (c.InTransaction()) return false;
      c.begun = true;
      return true;
  }
  return false;
}

// A unit that fails changes nothing of what came before it, save what
// cannot be undone: a text that does not parse runs none of its statements;
// otherwise a RELEASE or a ROLLBACK TO that ran keeps its effect (it took
// away the savepoints below which the rest would be undone), and what
// followed the last of them is undone. A transaction that a BEGIN of the
// failed text opened is rolled back whole: the connection is in
// autocommit again.
bool Model::Unit(int conn, const std::vector<Statement>& statements) {
  Connection& c = conns_[conn];
  // before is the state ahead of the whole text; kept advances past each RELEASE or ROLLBACK TO
  // that ran before any BEGIN of this text.
  const Connection before = c;
  Connection kept = c;
  const Rows committedBefore = committed_;
  bool parses = true, opened = false;
  // Decided before anything runs: one syntax error anywhere means the text runs none of its
  // statements.
  for (const auto& s : statements) parses = parses && s.op != Op::kSyntaxError;
  for (const auto& s : statements) {
    // Each statement sees what the ones before it did.
    Rows view = View(conn);
    if (!Apply(c, view, s)) {
      // Saved before restoring, so the keys the failed attempt touched, the failing statement's
      // included, stay marked where a transaction goes on.
      std::set<int> touched = c.touched, deleted = c.deleted;
      c = parses ? kept : before;
      // Also undoes in the model a COMMIT that ran earlier in the same failed text.
      committed_ = committedBefore;
      if (c.InTransaction()) {  // its locks may be kept
        c.touched.insert(touched.begin(), touched.end());
        c.deleted.insert(deleted.begin(), deleted.end());
      }
      return false;
    }
    opened = opened || s.op == Op::kBegin;
    // Once a BEGIN of this text ran, kept stops advancing, so a failure returns to the state from
    // before the BEGIN, outside a transaction.
    if (!opened && (s.op == Op::kRelease || s.op == Op::kRollbackTo)) kept = c;
  }
  // With no transaction open (autocommit and no BEGIN), the text's changes commit at its end.
  if (!c.InTransaction()) Commit(c);
  return true;
}

void Model::SetAutocommit(int conn, bool on) {
  Connection& c = conns_[conn];
  // Switching autocommit on commits pending work; setting the value it already has changes
  // nothing.
  if (on && !c.autocommit) Commit(c);
  c.autocommit = on;
}

void Model::EndTransaction(int conn, bool commit) {
  Connection& c = conns_[conn];
  // Outside a transaction SQLEndTran leaves the model as it is.
  if (!c.InTransaction()) return;
  if (commit) Commit(c);
  else Clear(c);
}

void Model::Commit(Connection& c) {
  for (const auto& [k, v] : c.changes) {
    if (v) committed_[k] = *v;
    else committed_.erase(k);
  }
  // Clear also resets begun, so a commit ends a transaction that a BEGIN opened.
  Clear(c);
}

void Model::Clear(Connection& c) {
  c.changes.clear();
  c.savepoints.clear();
  c.touched.clear();
  c.deleted.clear();
  c.begun = false;
}

bool Runs(const Model& model, const Step& step) {
  // w is the step's connection, h the other one, the holder in a lock wait.
  const int w = step.conn, h = 1 - step.conn;
  switch (step.kind) {
    case StepKind::kExec:
      for (const auto& s : step.statements)
        if ((s.op == Op::kInsert || s.op == Op::kUpdate || s.op == Op::kDelete || s.op == Op::kWrongType) &&
            model.MayWait(w, s.key))
          return false;
      return true;
    case StepKind::kParamArray:
      for (const auto& [k, v] : step.rows)
        if (model.MayWait(w, k)) return false;
      return true;
    case StepKind::kAutocommit:
    // Autocommit switches and SQLEndTran are not made inside a transaction a BEGIN opened.
    case StepKind::kEndTran: return !model.Of(w).begun;
    case StepKind::kLockWait: {
      // The holder must hold the row in a transaction that autocommit off opened, not a BEGIN,
      // without having deleted it; the waiter must not have touched that row.
      if (!model.HoldsRow(h, step.key) || model.Of(h).begun || model.Of(h).autocommit ||
          model.Of(h).deleted.count(step.key))
        return false;
      if (model.Of(w).touched.count(step.key)) return false;
      // The waiter waits for nothing but that row.
      for (int k : model.Of(h).touched)
        if (k != step.key && model.Of(w).touched.count(k)) return false;
      if (step.end != LockEnd::kDeadlock) return true;
      // A deadlock also needs the waiter to hold a different row, otherKey, in the same kind of
      // transaction, one the holder has not touched.
      return model.HoldsRow(w, step.otherKey) && !model.Of(w).autocommit && !model.Of(w).begun &&
             step.otherKey != step.key && !model.Of(h).touched.count(step.otherKey);
    }
  }
  return false;
}

// The text form: a line of the autocommit flags, then a line a step of
// numbers, its statements after a '|' (op key value name, ';' between).
std::string Encode(const Scenario& scenario) {
  std::ostringstream out;
  // bools print as 0 or 1; an empty statement name is written as "-" so every statement has
  // exactly four fields before its ';'.
  out << scenario.autocommit[0] << ' ' << scenario.autocommit[1] << '\n';
  for (const auto& s : scenario.steps) {
    out << static_cast<int>(s.kind) << ' ' << s.conn << ' ' << s.on << ' ' << s.asText << ' ' << s.offset << ' '
        << static_cast<int>(s.end) << ' ' << s.key << ' ' << s.value << ' ' << s.otherKey << ' ' << s.rows.size();
    for (const auto& [k, v] : s.rows) out << ' ' << k << ' ' << v;
    out << " |";
    for (const auto& st : s.statements)
      out << ' ' << static_cast<int>(st.op) << ' ' << st.key << ' ' << st.value << ' '
          << (st.name.empty() ? "-" : st.name) << " ;";
    out << '\n';
  }
  return out.str();
}

std::optional<Scenario> DecodeScenario(const std::string& text) {
  std::istringstream in(text);
  Scenario scenario;
  if (!(in >> scenario.autocommit[0] >> scenario.autocommit[1])) return std::nullopt;
  std::string line;
  // Consumes the rest of the flags line so the loop starts at the first step.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    Step s;
    int kind = 0, end = 0;
    std::size_t rows = 0;
    // A line with fewer than the ten leading numbers, or fewer row pairs than its count, makes the
    // whole text unreadable.
    if (!(ls >> kind >> s.conn >> s.on >> s.asText >> s.offset >> end >> s.key >> s.value >> s.otherKey >> rows))
      return std::nullopt;
    s.kind = static_cast<StepKind>(kind);
    s.end = static_cast<LockEnd>(end);
    for (std::size_t i = 0; i < rows; ++i) {
      int k = 0, v = 0;
      if (!(ls >> k >> v)) return std::nullopt;
      s.rows.emplace_back(k, v);
    }
    std::string bar, semicolon;
    ls >> bar;
    int op = 0;
    Statement st;
    // After the '|', statements are read five tokens at a time; reading stops at the first
    // incomplete group.
    while (ls >> op >> st.key >> st.value >> st.name >> semicolon) {
      st.op = static_cast<Op>(op);
      if (st.name == "-") st.name.clear();
      s.statements.push_back(st);
    }
    scenario.steps.push_back(std::move(s));
  }
  return scenario;
}

std::string ShowStep(const Step& s) {
  // Connections are named A and B, the step's own first.
  const std::string w = kConnNames[s.conn], h = kConnNames[1 - s.conn];
  switch (s.kind) {
    case StepKind::kExec: return w + ": SQLExecDirect \"" + Text(s.statements) + "\"";
    case StepKind::kAutocommit:
      return w + ": SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, " + (s.on ? "SQL_AUTOCOMMIT_ON)" : "SQL_AUTOCOMMIT_OFF)");
    case StepKind::kEndTran: return w + ": SQLEndTran(" + (s.on ? "SQL_COMMIT)" : "SQL_ROLLBACK)");
    case StepKind::kParamArray: {
      std::string out = w + ": SQLPrepare \"INSERT INTO " + kTable + " (k, v) VALUES (?, ?)\", SQL_ATTR_PARAMSET_SIZE " +
                        std::to_string(s.rows.size()) +
                        (s.offset ? ", bound row-wise at offsets from 0 with SQL_ATTR_PARAM_BIND_OFFSET_PTR the rows' address"
                                  : ", bound column-wise") +
                        ", SQLExecute, rows";
      for (const auto& [k, v] : s.rows) out += " (" + std::to_string(k) + ", " + std::to_string(v) + ")";
      return out;
    }
    case StepKind::kLockWait:
      switch (s.end) {
        case LockEnd::kHolderCommits:
          return w + ": SQLExecDirect \"" + WaiterText(s) + "\" (waits for " + h + "), then " + h +
                 (s.asText ? ": SQLExecDirect \"COMMIT\"" : ": SQLEndTran(SQL_COMMIT)") + " from another thread";
        case LockEnd::kTimeout:
          return w + ": SQL_ATTR_QUERY_TIMEOUT 1, SQLExecDirect \"" + WaiterText(s) + "\" (waits for " + h +
                 " until the timeout)";
        case LockEnd::kDeadlock:
          return w + ": SQLExecDirect \"" + WaiterText(s) + "\" (waits for " + h + "), then " + h +
                 ": SQLExecDirect \"" + HolderText(s) + "\" from another thread (a deadlock)";
      }
  }
  return "?";
}

std::string Script(const Scenario& scenario) {
  std::string out = std::string("-- ") + kTable + " (k integer PRIMARY KEY, v integer) holds " + ShowRows(InitialRows()) +
                    ", committed; A and B connect through the driver manager (ODBC 3)\n";
  // Connections out of autocommit get a step 0, so the numbered steps match the "at step n"
  // numbering of a difference.
  for (int c = 0; c < 2; ++c)
    if (!scenario.autocommit[c])
      out += std::string("0. ") + kConnNames[c] + ": SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF)\n";
  for (std::size_t i = 0; i < scenario.steps.size(); ++i)
    out += std::to_string(i + 1) + ". " + ShowStep(scenario.steps[i]) + "\n";
  return out;
}

}  // namespace sqlany_fuzz
