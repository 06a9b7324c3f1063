#include "connection_calls.h"

#include <map>

namespace sqlany {

namespace {

std::mutex gLocksLock;

std::map<SQLHDBC, std::shared_ptr<ConnectionLocks>>& Locks() {
  static auto* locks = new std::map<SQLHDBC, std::shared_ptr<ConnectionLocks>>;  // lives as long as any handle
  return *locks;
}

// Shared, so that a handle freed while another thread waits on its lock
// frees the lock only once that thread is done with it.
std::shared_ptr<ConnectionLocks> LocksOf(SQLHDBC dbc) {
  std::lock_guard<std::mutex> guard(gLocksLock);
  auto& locks = Locks()[dbc];
  if (!locks) locks = std::make_shared<ConnectionLocks>();
  return locks;
}

}  // namespace

ConnectionCall::ConnectionCall(SQLHDBC dbc, SQLHSTMT stmt) {
  if (!dbc) return;
  locks_ = LocksOf(dbc);
  held_ = std::unique_lock<std::recursive_mutex>(locks_->call);
  std::lock_guard<std::mutex> guard(locks_->cancel);
  if (locks_->depth++ == 0) locks_->running = stmt;
}

// Whatever the call ran, a cancel of it has arrived before the next
// thread's call sends anything.
ConnectionCall::~ConnectionCall() {
  if (!locks_) return;
  std::lock_guard<std::mutex> guard(locks_->cancel);
  if (--locks_->depth == 0) locks_->running = nullptr;
}

void CancelsArrived(SQLHDBC dbc) {
  if (!dbc) return;
  std::shared_ptr<ConnectionLocks> locks = LocksOf(dbc);
  std::lock_guard<std::mutex> wait(locks->cancel);
}

SQLRETURN CancelStatement(SQLHDBC dbc, SQLHSTMT stmt) {
  std::shared_ptr<ConnectionLocks> locks = dbc ? LocksOf(dbc) : nullptr;
  std::unique_lock<std::mutex> guard;
  if (locks) guard = std::unique_lock<std::mutex>(locks->cancel);
  if (locks && locks->depth > 0 && locks->running != stmt) return SQL_SUCCESS;  // another statement's call
  return Psqlodbc().SQLCancel(stmt);
}

std::mutex& ProcessTurn() {
  static auto* turn = new std::mutex;
  return *turn;
}

void ForgetConnectionLocks(SQLHDBC dbc) {
  std::lock_guard<std::mutex> guard(gLocksLock);
  Locks().erase(dbc);
}

}  // namespace sqlany
