// The ODBC escapes as the driver translates them into the engine's SQL,
// and the broken ones it refuses (odbc_escapes.h). Through the driver, with
// the engine's answers, in driver_escapes_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "odbc_escapes.h"

namespace {

// Concatenates piece the given number of times, so zero times gives an empty string. The tests use
// it to nest escapes to a chosen depth: Repeated("{fn ucase(", 32) opens 32 escapes, and
// Repeated(")}", 32) closes them.
std::string Repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// "vorn.p" is a procedure, anything else a function.
bool OnlyVornP(const std::string& name) { return name == "vorn.p" || name == "vorn.P"; }

// Each case's SQL is translated in place, and OnlyVornP decides whether a call is a procedure or a
// function. So "{call vorn.P(?)}" becomes CALL while "{call vorn.f(...)}" becomes SELECT * FROM.
// Text inside quotes, comments and $$ strings is left alone, and a nesting of 32 escapes is still
// accepted.
TEST(OdbcEscapes, EachEscapeBecomesTheEnginesSql) {
  struct Case {
    std::string sql, engine;
  } cases[] = {
      {"SELECT 1", "SELECT 1"},
      {"{call vorn.P(?)}", "CALL vorn.P(?)"},
      {"{ CALL vorn.p }", "CALL vorn.p()"},
      {"{call vorn.f(?, 'a')}", "SELECT * FROM vorn.f(?, 'a')"},
      {"{?=call Vorn.F({fn ucase(?)})}", "{? = call vorn.f(upper((?)))}"},
      {"SELECT {d '2001-02-03'}, {t '04:05:06'}, {ts '2001-02-03 04:05:06'}",
       "SELECT DATE '2001-02-03', TIME '04:05:06', TIMESTAMP '2001-02-03 04:05:06'"},
      {"SELECT 1 WHERE 'a_' LIKE 'a!_' {escape '!'}", "SELECT 1 WHERE 'a_' LIKE 'a!_' ESCAPE '!'"},
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.x}", "SELECT * FROM a LEFT OUTER JOIN b ON a.x = b.x"},
      {"SELECT {fn CONCAT(?, {fn LCASE('B')})}", "SELECT ((?) || (lower(('B'))))"},
      {"SELECT {fn substring('abc', 2)}, {fn substring('abc', 2, 1)}",
       "SELECT substr(('abc'), (2)), substr(('abc'), (2), (1))"},
      {"SELECT {fn locate(?, ?)}", "SELECT position((?) IN (?))"},  // the markers keep their order
      {"SELECT {fn locate(?, ?, ?)}",
       "SELECT (SELECT CASE WHEN sqlany_at.i = 0 THEN 0 ELSE sqlany_at.i + sqlany_at.s - 1 END FROM (SELECT "
       "strpos(substr(sqlany_args.h, greatest(sqlany_args.s, 1)), sqlany_args.n), greatest(sqlany_args.s, 1) FROM "
       "(SELECT CAST((?) AS text), CAST((?) AS text), CAST((?) AS integer)) AS sqlany_args(n, h, s)) AS sqlany_at(i, s))"},
      {"SELECT {fn insert(?, 2, ?, ?)}",
       "SELECT (SELECT overlay(sqlany_args.s PLACING sqlany_args.r FROM sqlany_args.f FOR sqlany_args.n) FROM (SELECT "
       "CAST((?) AS text), CAST((2) AS integer), CAST((?) AS integer), CAST((?) AS text)) AS sqlany_args(s, f, n, r))"},
      {"SELECT {fn now()}, {fn curdate()}, {fn database()}, {fn user()}",
       "SELECT LOCALTIMESTAMP, CURRENT_DATE, current_database(), CURRENT_USER"},
      {"SELECT {fn convert(?, SQL_INTEGER)}, {fn CONVERT('a', sql_varchar)}",
       "SELECT CAST((?) AS integer), CAST(('a') AS varchar)"},
      {"SELECT {fn timestampadd(SQL_TSI_DAY, ?, ?)}", "SELECT ((?) * INTERVAL '1 day' + (?))"},
      {"SELECT {fn my_own(1, (2, 3))}", "SELECT my_own(1, (2, 3))"},  // by name
      // What is no escape is text.
      {"SELECT '{fn ucase(a)}', \"{d\" -- {call x}", "SELECT '{fn ucase(a)}', \"{d\" -- {call x}"},
      {"SELECT $$ {call x} $$ /* {d 'x'} */", "SELECT $$ {call x} $$ /* {d 'x'} */"},
      {"SELECT " + Repeated("{fn ucase(", 32) + "'a'" + Repeated(")}", 32),
       "SELECT " + Repeated("upper((", 32) + "'a'" + Repeated("))", 32)},
  };
  for (const auto& c : cases) {
    std::string sql = c.sql;
    // TranslateEscapes rewrites sql where it stands and returns an error object that tests false
    // when the translation worked.
    auto error = sqlany::TranslateEscapes(&sql, OnlyVornP);
    EXPECT_FALSE(error) << c.sql << ": " << error->message;
    EXPECT_EQ(sql, c.engine) << c.sql;
  }
}

// Each broken escape must be refused with state 42000: -131 for the syntax, -154 for a function
// given the wrong number of arguments. The text must come back unchanged. A nesting of 33 escapes
// fails here, while 32 passes in the test above.
TEST(OdbcEscapes, BrokenEscapesAreTheEnginesSyntaxError) {
  struct Case {
    std::string sql;
    int native;
  } cases[] = {
      {"SELECT {fn ucase('a'", -131},     // never closed
      {"SELECT {fn}", -131},              // of nothing
      {"SELECT {}", -131},
      {"SELECT {nonsense 1}", -131},      // no keyword known
      {"SELECT {d 2001}", -131},          // a literal that is no string
      {"SELECT {d '2001-02-03' '04'}", -131},
      {"SELECT {d '" + std::string(200, '1') + "'", -131},
      {"SELECT {fn convert(, 'a'" + Repeated(", 'a'", 3000), -131},
      {"SELECT {fn convert(1, SQL_NOTHING)}", -131},
      {"SELECT {fn convert(1)}", -154},   // of the wrong number of arguments
      {"SELECT {fn ucase('a', 'b')}", -154},
      {"{call}", -131},
      {"{call vorn.p(}", -131},
      {"{call vorn.p(1) extra}", -131},
      {"{? call f}", -131},
      {"SELECT " + Repeated("{fn ucase(", 33) + "'a'" + Repeated(")}", 33), -131},  // nested too deep
      {"SELECT " + Repeated("{fn ucase(", 5000) + "'a'" + Repeated(")}", 5000), -131},
  };
  for (const auto& c : cases) {
    std::string sql = c.sql;
    auto error = sqlany::TranslateEscapes(&sql, OnlyVornP);
    // ASSERT stops at the first case that translates. Messages show only 60 characters because
    // some inputs run to thousands.
    ASSERT_TRUE(error) << c.sql.substr(0, 60) << " -> " << sql.substr(0, 60);
    EXPECT_EQ(error->native, c.native) << c.sql.substr(0, 60);
    EXPECT_EQ(error->sqlstate, "42000") << c.sql.substr(0, 60);
    // A refusal must not leave a half-translated statement behind.
    EXPECT_EQ(sql, c.sql) << "left as it was";
  }
}

// The lookup folds each part of the name to lower case, brackets included ("[My P]" gives 'my p').
// It doubles a single quote inside a literal ("o'x" gives 'o''x').
TEST(OdbcEscapes, AProcedureIsFoundByItsNameAsTheEngineReadsIt) {
  // The name's parts are literals of the query, folded as the engine folds names.
  EXPECT_NE(sqlany::ProcedureQuery("Vorn.[My P]").find("n.nspname = 'vorn'"), std::string::npos);
  EXPECT_NE(sqlany::ProcedureQuery("Vorn.[My P]").find("p.proname = 'my p'"), std::string::npos);
  EXPECT_NE(sqlany::ProcedureQuery("\"o'x\"").find("p.proname = 'o''x'"), std::string::npos);
  // A name without an owner is searched through current_schemas rather than one fixed schema.
  EXPECT_NE(sqlany::ProcedureQuery("p").find("current_schemas"), std::string::npos);
}

}  // namespace
