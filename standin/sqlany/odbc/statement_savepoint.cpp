#include "statement_savepoint.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "sql_tokens.h"

namespace sqlany {

namespace {

// What the driver keeps of a connection's savepoint between calls.
struct ConnectionSavepoint {
  std::string name;               // quoted
  bool pending = false;           // set, on top of the transaction, not yet released
  bool textTransaction = false;   // in autocommit, in a transaction its text began
  StatementSavepoint* active = nullptr;  // the innermost open in a call on it
};

std::mutex gLock;
std::map<SQLHDBC, ConnectionSavepoint>& Connections() {
  static std::map<SQLHDBC, ConnectionSavepoint> connections;
  return connections;
}

std::string NewName() {
  std::random_device random;
  char part[32];
  std::snprintf(part, sizeof part, "%08X%08X", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
  return std::string("\"SQLAny Statement ") + part + "\"";
}

// The connection's entry; the lock is held.
ConnectionSavepoint& Of(SQLHDBC dbc) {
  auto [it, made] = Connections().try_emplace(dbc);
  if (made) it->second.name = NewName();
  return it->second;
}

std::string NameOf(SQLHDBC dbc) {
  std::lock_guard<std::mutex> guard(gLock);
  return Of(dbc).name;
}

bool Pending(SQLHDBC dbc) {
  std::lock_guard<std::mutex> guard(gLock);
  return Of(dbc).pending;
}

void SetPending(SQLHDBC dbc, bool pending) {
  std::lock_guard<std::mutex> guard(gLock);
  Of(dbc).pending = pending;
}

bool TextTransaction(SQLHDBC dbc) {
  std::lock_guard<std::mutex> guard(gLock);
  return Of(dbc).textTransaction;
}

void SetTextTransaction(SQLHDBC dbc, bool in) {
  std::lock_guard<std::mutex> guard(gLock);
  Of(dbc).textTransaction = in;
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

bool Autocommit(SQLHDBC dbc) {
  SQLUINTEGER mode = SQL_AUTOCOMMIT_OFF;
  return SQL_SUCCEEDED(Psqlodbc().SQLGetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr)) &&
         mode == SQL_AUTOCOMMIT_ON;
}

bool Succeeded(SQLRETURN rc) { return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA || rc == SQL_NEED_DATA; }

// A deadlock, a serialization failure: the server's SQLSTATE of class 40.
bool RolledBackByClass40(SQLHSTMT stmt) {
  // The whole message read, so that no part of it is left as read.
  SQLWCHAR state[6] = {0}, message[SQL_MAX_MESSAGE_LENGTH];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLRETURN rc = Psqlodbc().SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message,
                                           SQL_MAX_MESSAGE_LENGTH, &length);
  return SQL_SUCCEEDED(rc) && state[0] == u'4' && state[1] == u'0';
}

// What a statement of the application's text does to the transaction.
enum class Step { kNone, kBegin, kEnd, kMove };

Step StepOf(const std::vector<Token>& statement) {
  std::vector<std::string> words;
  for (const auto& t : statement)
    if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment) words.push_back(Upper(t.text));
  if (words.empty()) return Step::kNone;
  auto has = [&](const char* word) {
    for (const auto& w : words)
      if (w == word) return true;
    return false;
  };
  const std::string& first = words[0];
  const std::string second = words.size() > 1 ? words[1] : "";
  bool chain = has("CHAIN") && !has("NO");  // COMMIT AND CHAIN opens the next at once
  if (first == "BEGIN")
    return second.empty() || second == "WORK" || second == "TRANSACTION" || second == "ISOLATION" ||
                   second == "READ" || second == "DEFERRABLE" || second == "NOT"
               ? Step::kBegin
               : Step::kNone;
  if (first == "START") return second == "TRANSACTION" ? Step::kBegin : Step::kNone;
  if (first == "RELEASE") return Step::kMove;
  if (first == "ROLLBACK" && has("TO")) return Step::kMove;
  if (first == "COMMIT" || first == "END" || first == "ROLLBACK" || first == "ABORT")
    return chain ? Step::kBegin : Step::kEnd;
  if (first == "PREPARE" && second == "TRANSACTION") return Step::kEnd;
  return Step::kNone;
}

bool Blank(const std::vector<Token>& statement) {
  for (const auto& t : statement)
    if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment) return false;
  return true;
}

std::string TextOf(const std::vector<Token>& statement) {
  std::string text;
  for (const auto& t : statement) text += t.text;
  return text;
}

// The connection's innermost savepoint open in a call; the call holds
// the connection's lock, so no other thread's call has one open.
StatementSavepoint* ActiveOf(SQLHDBC dbc) {
  std::lock_guard<std::mutex> guard(gLock);
  return Of(dbc).active;
}

void SetActive(SQLHDBC dbc, StatementSavepoint* savepoint) {
  std::lock_guard<std::mutex> guard(gLock);
  Of(dbc).active = savepoint;
}

}  // namespace

bool RunOwnStatement(SQLHDBC dbc, const std::u16string& sql) {
  const auto& p = Psqlodbc();
  SQLHANDLE stmt = nullptr;
  if (!dbc || p.SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) return false;
  std::vector<SQLWCHAR> in(sql.begin(), sql.end());
  in.push_back(0);
  SQLRETURN rc = p.SQLExecDirectW(stmt, in.data(), SQL_NTS);
  p.SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return Succeeded(rc);
}

std::string WithStatementSavepoints(SQLHDBC dbc, const std::string& text) {
  std::vector<std::vector<Token>> statements = SplitStatements(Tokenize(text));
  std::string name = NameOf(dbc), out;
  bool set = false;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    out += TextOf(statements[i]);
    if (i + 1 == statements.size()) break;
    out += ";";
    Step step = StepOf(statements[i]);
    bool followed = false;
    for (std::size_t j = i + 1; j < statements.size() && !followed; ++j) followed = !Blank(statements[j]);
    if (followed && (step == Step::kBegin || step == Step::kMove)) {
      out += " SAVEPOINT " + name + ";";
      set = true;
    }
  }
  return set ? out : text;
}

StatementSavepoint::StatementSavepoint(SQLHDBC dbc, bool control)
    : call_(dbc), dbc_(dbc), control_(control), outer_(dbc ? ActiveOf(dbc) : nullptr) {
  nested_ = outer_ != nullptr;
  if (dbc && Psqlodbc().loaded) Set();
  if (dbc) SetActive(dbc, this);
}

StatementSavepoint::~StatementSavepoint() {
  if (open_) Finish(false, false);
  if (dbc_) SetActive(dbc_, outer_);
}

// A savepoint left pending by the call before is released in the message
// that sets this one. Where that fails, the call before failed at the
// server without saying so (rolled back to its savepoint, which then is
// this one), or its transaction ended (what is open now holds nothing of
// the application's, and is rolled back).
void StatementSavepoint::Set() {
  autocommit_ = Autocommit(dbc_);
  if (autocommit_ && !TextTransaction(dbc_)) return;
  std::u16string name = Wide(NameOf(dbc_));
  if (Pending(dbc_) && !nested_) {
    open_ = RunOwnStatement(dbc_, u"RELEASE SAVEPOINT " + name + u"; SAVEPOINT " + name) ||
            RunOwnStatement(dbc_, u"ROLLBACK TO SAVEPOINT " + name);
    if (!open_) {
      RollBack();
      open_ = RunOwnStatement(dbc_, u"SAVEPOINT " + name);
    }
  } else {
    open_ = RunOwnStatement(dbc_, u"SAVEPOINT " + name);
  }
  SetPending(dbc_, false);
  // In autocommit a transaction of the text's own is found ended so.
  if (!open_ && autocommit_) SetTextTransaction(dbc_, false);
}

void StatementSavepoint::Follow(const std::string& text) {
  bool in = !autocommit_ || TextTransaction(dbc_);
  for (const auto& statement : SplitStatements(Tokenize(text))) {
    Step step = StepOf(statement);
    if (step == Step::kBegin) {
      opens_ = opens_ || !in;
      begins_ = in = true;
    }
    if (step == Step::kEnd) {
      ends_ = true;
      in = false;
    }
  }
  inTransactionAfter_ = in;
}

SQLRETURN StatementSavepoint::Close(SQLRETURN rc, SQLHSTMT stmt) {
  CancelsArrived(dbc_);
  bool failed = !Succeeded(rc);
  // A failed text changes nothing, the transaction its BEGIN opened in
  // autocommit included: the next statement runs in autocommit as before.
  bool opened = failed && autocommit_ && control_ && opens_;
  if ((failed && stmt && RolledBackByClass40(stmt)) || opened) {
    RollBack();
    if (autocommit_) SetTextTransaction(dbc_, false);
    open_ = false;
    return rc;
  }
  // A text that opened a transaction in autocommit set the savepoint itself.
  if (failed && !open_ && control_ && begins_) open_ = true;
  if (open_) Finish(failed, stmt != nullptr);
  open_ = false;
  if (autocommit_ && control_ && (begins_ || ends_)) SetTextTransaction(dbc_, failed ? begins_ : inTransactionAfter_);
  return rc;
}

SQLRETURN StatementSavepoint::Close(SQLRETURN rc) { return Close(rc, nullptr); }

// After a failure the savepoint, rolled back to, is on top again; after a
// text of control nobody knows what is (it stays below the application's
// own, or went with the transaction).
void StatementSavepoint::Finish(bool failed, bool deferRelease) {
  std::u16string name = Wide(NameOf(dbc_));
  bool defer = deferRelease && !nested_;
  open_ = false;
  if (failed && defer) {
    if (Run(u"ROLLBACK TO SAVEPOINT " + name)) SetPending(dbc_, true);
  } else if (failed) {
    Run(u"ROLLBACK TO SAVEPOINT " + name + u"; RELEASE SAVEPOINT " + name);
  } else if (control_) {
    return;
  } else if (defer) {
    SetPending(dbc_, true);
  } else {
    Run(u"RELEASE SAVEPOINT " + name);
  }
}

void StatementSavepoint::Undo() {
  if (open_) Run(u"ROLLBACK TO SAVEPOINT " + Wide(NameOf(dbc_)));
}

// A release fails where the call failed at the server without saying so
// (psqlODBC answers a description it could not get as none): the
// transaction is aborted, and is rolled back to the savepoint then. True
// when `sql` itself ran.
bool StatementSavepoint::Run(const std::u16string& sql) {
  if (RunOwnStatement(dbc_, sql)) return true;
  std::u16string name = Wide(NameOf(dbc_));
  std::u16string undo = u"ROLLBACK TO SAVEPOINT " + name;
  if (sql.rfind(undo, 0) != 0 && RunOwnStatement(dbc_, undo + u"; RELEASE SAVEPOINT " + name)) return false;
  RollBack();
  return false;
}

// The whole transaction; in autocommit one that the application's text
// began is the server's alone, which SQLEndTran may not know of.
void StatementSavepoint::RollBack() {
  Psqlodbc().SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  if (autocommit_) RunOwnStatement(dbc_, u"ROLLBACK");
  SetPending(dbc_, false);
}

StatementSavepoint* StatementSavepoint::Active(SQLHDBC dbc) { return dbc ? ActiveOf(dbc) : nullptr; }

void StatementSavepoint::TransactionEnded(SQLSMALLINT type, SQLHANDLE handle) {
  std::lock_guard<std::mutex> guard(gLock);
  for (auto& [dbc, savepoint] : Connections())
    if (type == SQL_HANDLE_ENV || dbc == handle) savepoint.pending = false;
}

bool StatementSavepoint::InTransaction(SQLHDBC dbc) { return !Autocommit(dbc) || TextTransaction(dbc); }

void StatementSavepoint::Forget(SQLHDBC dbc) {
  std::lock_guard<std::mutex> guard(gLock);
  Connections().erase(dbc);
}

}  // namespace sqlany
