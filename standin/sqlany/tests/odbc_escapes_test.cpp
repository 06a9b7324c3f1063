// The ODBC escapes the driver refuses because psqlODBC cannot read them
// without crashing the process, and those it leaves to psqlODBC.
#include <gtest/gtest.h>

#include <string>

#include "odbc_escapes.h"

namespace {

std::string Repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(OdbcEscapes, OnlyThoseThatOverrunPsqlodbcAreRefused) {
  struct Case {
    std::string sql;
    const char* near;  // null: left to psqlODBC
  } cases[] = {
      {"SELECT {fn ucase('a')}, {d '2001-02-03'}, {ts '2001-02-03 04:05:06'}", nullptr},
      {"{call dbo.sp_password(?, ?)}", nullptr},
      {"SELECT {fn f(a" + Repeated(", a", 15) + ")}", nullptr},      // 16 arguments
      {"SELECT {fn f(a" + Repeated(", a", 16) + ")}", "{fn"},        // 17
      {"SELECT {fn f(g(a" + Repeated(", a", 20) + "))}", nullptr},   // a nested call's arguments are its own
      {"SELECT {fn convert(, 'a'" + Repeated(", 'a'", 3000), "{fn"}, // never closed
      {"SELECT {d '" + std::string(120, '1') + "'}", nullptr},
      {"SELECT {d '" + std::string(200, '1') + "'}", "{d"},
      {"SELECT {escape '" + std::string(200, 'x') + "'}", "{escape"},
      {"SELECT " + Repeated("{fn ucase(", 32) + "'a'" + Repeated(")}", 32), nullptr},
      {"SELECT " + Repeated("{fn ucase(", 33) + "'a'" + Repeated(")}", 33), "{"},
      // What is no escape to psqlODBC is none here.
      {"SELECT '{fn f(" + Repeated("a,", 40) + ")}', \"{d\" -- {d '" + std::string(200, '1'), nullptr},
  };
  for (const auto& c : cases) {
    auto near = sqlany::UnreadableEscape(c.sql);
    EXPECT_EQ(near.has_value(), c.near != nullptr) << c.sql.substr(0, 60);
    if (near && c.near) {
      EXPECT_EQ(*near, c.near) << c.sql.substr(0, 60);
    }
  }
}

}  // namespace
