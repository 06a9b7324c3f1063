// A scripted fake of the driver manager, put in place of the real one through
// the library's ODBC table: handles are objects of the fake, each call is
// logged, and a test scripts what a call answers and which diagnostics it
// leaves on its handle.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "odbc_api.h"

namespace fake {

struct Diagnostic {
  std::u16string state;
  SQLINTEGER native = 0;
  std::u16string message;
};

struct Handle {
  SQLSMALLINT type = 0;
  std::deque<Diagnostic> diagnostics;
};

// What a scripted call answers.
struct Step {
  Step(SQLRETURN answer = SQL_SUCCESS, std::vector<Diagnostic> left = {})
      : rc(answer), diagnostics(std::move(left)) {}
  SQLRETURN rc;
  std::vector<Diagnostic> diagnostics;  // left on the call's handle
};

class Odbc {
 public:
  Odbc();   // puts itself in place (and sets the library up anew)
  ~Odbc();  // puts the driver manager back

  // The next call of `call` ("ExecDirect", "Error", ...) answers `step`.
  void Script(const std::string& call, Step step);
  // Leaves diagnostics pending on a handle, as a failed call would.
  void Pend(SQLHANDLE handle, std::vector<Diagnostic> diagnostics);
  std::size_t Pending(SQLHANDLE handle) const;
  // A handle of the fake that nothing allocated through the library.
  SQLHANDLE MakeHandle(SQLSMALLINT type);

  // How often a call was made, and the calls in order.
  int Count(const std::string& call) const;
  const std::vector<std::string>& Calls() const { return calls_; }

  std::vector<std::pair<std::u16string, std::u16string>> dataSources;  // name, driver
  SQLLEN rowCount = 1;
  std::vector<std::u16string> executed;   // statement texts in order
  std::u16string connectUser, connectPassword;
  // Rows a statement's text answers (every column an integer; nullopt = NULL).
  std::map<std::u16string, std::vector<std::vector<std::optional<long long>>>> results;

  // The table handed to the library.
  static Odbc* current;
  Step Take(const std::string& call);
  bool Live(SQLHANDLE handle) const { return live_.count(static_cast<Handle*>(handle)) != 0; }
  Handle* Get(SQLHANDLE handle) { return static_cast<Handle*>(handle); }
  SQLHANDLE Allocate(SQLSMALLINT type);
  void Free(SQLHANDLE handle);

  struct Binding {
    SQLSMALLINT cType;
    SQLPOINTER value;
    SQLLEN* indicator;
  };
  struct Cursor {
    std::vector<std::vector<std::optional<long long>>> rows;
    std::size_t next = 0;
    std::map<SQLUSMALLINT, Binding> bindings;
  };
  std::map<SQLHANDLE, Cursor> cursors;
  std::vector<std::string> calls_;

 private:
  std::map<std::string, std::deque<Step>> script_;
  std::vector<std::unique_ptr<Handle>> handles_;
  std::set<Handle*> live_;
};

}  // namespace fake
