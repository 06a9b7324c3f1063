// The class library's ODBC connection object, on one ODBC 2 environment of
// the process.
#pragma once
#include <string>

#include "classlib/object.h"

namespace classlib {

class SV_CLASS_API OdbcConnection : public ObjectBase {
  CLASSLIB_DECLARE_RUNTIME(OdbcConnection)
 public:
  enum Option : unsigned {
    openExclusive = 0x1,  // not supported by the engine: refused
    openReadOnly = 0x2,
    useCursorLib = 0x4,   // accepted; record sets keep their rows themselves
    noOdbcDialog = 0x8,   // never ask for missing login values
  };

  OdbcConnection();
  ~OdbcConnection() override;
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  // Opens "ODBC;DSN=...;UID=...;PWD=..." (the "ODBC;" prefix is optional).
  // True when connected; false when it ends with no connection (the user
  // would have had to give missing login values); a refused connection
  // throws DatabaseException. Opening an open connection is an error.
  bool Open(const std::u16string& connect, unsigned options = 0);
  // A data source and the rest of the connect string.
  bool OpenDataSource(const std::u16string& dataSource, bool exclusive = false,
                      bool readOnly = false, const std::u16string& connect = u"ODBC;",
                      bool useCursorLib = true);
  // Idempotent: closing a closed connection does nothing.
  void Close();
  bool IsOpen() const { return dbc_ != nullptr; }

  // Runs one statement directly; DatabaseException when it fails.
  void ExecuteSql(const std::u16string& sql);

  // Manual commit until Commit or Rollback (then back to autocommit).
  bool BeginTransaction();
  bool Commit();
  bool Rollback();
  bool InTransaction() const { return inTransaction_; }

  // The connect string as opened, with any password left out.
  const std::u16string& GetConnect() const { return connect_; }
  void* Handle() const { return dbc_; }
  void Dump(DumpContext& dc) const override;

 private:
  void* dbc_ = nullptr;
  bool inTransaction_ = false;
  std::u16string connect_;
};

// The process's ODBC environment (ODBC 2 behaviour).
SV_CLASS_API void* SharedEnvironment();

}  // namespace classlib
