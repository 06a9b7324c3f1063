// The catalog calls' answers in the engine's terms.
//
// The engine finds catalog names without regard to case; PostgreSQL's
// catalog, which psqlODBC searches, compares them with case. Each name
// argument is therefore looked up case-blind among the names the catalog
// holds, and psqlODBC is given one that finds them as they are stored, so
// the results carry the names as created, never the caller's spelling.
//
// SQLColumns' answer is corrected besides: the engine's lengths, type names
// and defaults of the character columns (driver_results.h) and IS_NULLABLE;
// so are SQLProcedures' types of routine and SQLGetTypeInfo's sizes.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "psqlodbc.h"

namespace sqlany::driver {

enum class NameKind { kSchema, kTable, kColumn, kProcedure };

// One name argument of a catalog call: the caller's, or the stored spelling
// that psqlODBC is given in its place.
class CatalogName {
 public:
  enum Use { kPattern, kName };

  CatalogName(SQLHSTMT stmt, NameKind kind, Use use, SQLWCHAR* text, SQLSMALLINT length);
  CatalogName(const CatalogName&) = delete;
  CatalogName& operator=(const CatalogName&) = delete;

  SQLWCHAR* Text() const { return text_; }
  SQLSMALLINT Length() const { return length_; }

 private:
  void Give(const std::u16string& name) {
    own_.assign(name.begin(), name.end());
    own_.push_back(0);
    text_ = own_.data();
    length_ = SQL_NTS;
  }

  SQLWCHAR* text_;
  SQLSMALLINT length_;
  std::vector<SQLWCHAR> own_;
};

// A catalog call of psqlODBC's with the application's arguments, on the
// statement given.
using CatalogCall = std::function<SQLRETURN(SQLHSTMT)>;

// SQLColumns' answer on the statement, corrected (the engine's character
// types, IS_NULLABLE); `columns` is psqlODBC's.
SQLRETURN CorrectedColumns(SQLHSTMT stmt, const CatalogCall& columns);

// SQLProcedures' answer, a procedure's PROCEDURE_TYPE SQL_PT_PROCEDURE;
// `procedures` is psqlODBC's.
SQLRETURN CorrectedProcedures(SQLHSTMT stmt, const CatalogCall& procedures);

// SQLGetTypeInfo's answer: a row for each of the engine's types, with its
// largest size or none.
SQLRETURN EngineTypeInfo(SQLHSTMT stmt, SQLSMALLINT type);

}  // namespace sqlany::driver
