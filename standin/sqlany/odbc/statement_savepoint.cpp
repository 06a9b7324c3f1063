#include "statement_savepoint.h"

#include <vector>

namespace sqlany {

namespace {

constexpr const char16_t* kSet = u"SAVEPOINT sqlany_statement";
constexpr const char16_t* kRelease = u"RELEASE SAVEPOINT sqlany_statement";
constexpr const char16_t* kUndo = u"ROLLBACK TO SAVEPOINT sqlany_statement";
constexpr const char16_t* kUndoAndRelease =
    u"ROLLBACK TO SAVEPOINT sqlany_statement; RELEASE SAVEPOINT sqlany_statement";

thread_local StatementSavepoint* tActive = nullptr;

bool InTransaction(SQLHDBC dbc) {
  SQLUINTEGER mode = SQL_AUTOCOMMIT_ON;
  return SQL_SUCCEEDED(Psqlodbc().SQLGetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr)) &&
         mode == SQL_AUTOCOMMIT_OFF;
}

bool Succeeded(SQLRETURN rc) { return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA || rc == SQL_NEED_DATA; }

}  // namespace

bool RunOwnStatement(SQLHDBC dbc, const char16_t* sql) {
  const auto& p = Psqlodbc();
  SQLHANDLE stmt = nullptr;
  if (!dbc || p.SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) return false;
  std::u16string text(sql);
  std::vector<SQLWCHAR> in(text.begin(), text.end());
  in.push_back(0);
  SQLRETURN rc = p.SQLExecDirectW(stmt, in.data(), SQL_NTS);
  p.SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return Succeeded(rc);
}

StatementSavepoint::StatementSavepoint(SQLHDBC dbc, bool control)
    : dbc_(dbc), control_(control), outer_(tActive) {
  if (dbc && Psqlodbc().loaded && InTransaction(dbc)) open_ = RunOwnStatement(dbc, kSet);
  tActive = this;
}

StatementSavepoint::~StatementSavepoint() {
  if (open_ && !control_) Run(kRelease);
  tActive = outer_;
}

SQLRETURN StatementSavepoint::Close(SQLRETURN rc) {
  if (open_ && !Succeeded(rc)) Run(kUndoAndRelease);
  else if (open_ && !control_) Run(kRelease);
  open_ = false;
  return rc;
}

void StatementSavepoint::Undo() {
  if (open_) Run(kUndo);
}

// A release fails where the call failed at the server without saying so
// (psqlODBC answers a description it could not get as none): the
// transaction is aborted, and is rolled back to the savepoint then.
void StatementSavepoint::Run(const char16_t* sql) {
  if (RunOwnStatement(dbc_, sql)) return;
  if (sql != kUndoAndRelease && RunOwnStatement(dbc_, kUndoAndRelease)) return;
  Psqlodbc().SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
}

StatementSavepoint* StatementSavepoint::Active(SQLHDBC dbc) {
  for (StatementSavepoint* s = tActive; s; s = s->outer_)
    if (s->dbc_ == dbc) return s;
  return nullptr;
}

}  // namespace sqlany
