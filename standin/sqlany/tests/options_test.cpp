// The engine's command line and connection parameters.
#include <gtest/gtest.h>

#include "connect_attributes.h"
#include "engine_options.h"

namespace {

// A -n before any database file names the engine. A value option takes its value either joined
// ("-c8M") or as the next argument.
TEST(EngineOptions, TheEngineNameIsTheNameBeforeAnyFile) {
  auto o = sqlany::ParseEngineOptions({"-c", "8M", "-x", "tcpip", "-ti", "0", "-n", "SVDEMO01_SQLANY"});
  EXPECT_EQ(o.engineName, "SVDEMO01_SQLANY");
  EXPECT_TRUE(o.databases.empty());

  // "-nENG1" comes before the first file, so it names the engine. "-n first" follows a.db, so it
  // names that database. b.db has no -n, so its name stays empty.
  o = sqlany::ParseEngineOptions({"-hvASANYs_X_SQLANY", "-c8M", "-nENG1", "D:\\db\\a.db", "-n", "first", "D:\\db\\b.db"});
  EXPECT_EQ(o.serviceKey, "ASANYs_X_SQLANY");
  EXPECT_EQ(o.engineName, "ENG1");
  ASSERT_EQ(o.databases.size(), 2u);
  EXPECT_EQ(o.databases[0].file, "D:\\db\\a.db");
  EXPECT_EQ(o.databases[0].name, "first");
  EXPECT_EQ(o.databases[1].name, "");

  // A value option at the end has no value.
  EXPECT_FALSE(sqlany::ParseEngineOptions({"-c"}).error.empty());
}

// The leading "ODBC;" is skipped and long names map to their short forms (UserID to UID). Inside
// braces ";" is text and "}}" is one brace, so "{a;b}}c}" gives a;b}c. Blanks around a key and its
// value are trimmed.
TEST(ConnectParameters, LongAndShortNamesBracesAndTheOdbcPrefix) {
  auto p = sqlany::ParseConnectString("ODBC;UserID=dba;Password={a;b}}c};dbn=UpgradeDSN;DBF=D:\\x.db;"
                                      "START=D:\\SQLANY\\win32\\dbeng7.exe;ASTOP=YES;eng = E1 ;x");
  EXPECT_EQ(p["UID"], "dba");
  EXPECT_EQ(p["PWD"], "a;b}c");
  EXPECT_EQ(p["DBN"], "UpgradeDSN");
  EXPECT_EQ(p["DBF"], "D:\\x.db");
  EXPECT_EQ(p["ASTOP"], "YES");
  EXPECT_EQ(p["ENG"], "E1");
  EXPECT_EQ(sqlany::CanonicalParameter("DatabaseFile"), "DBF");
  EXPECT_EQ(sqlany::CanonicalParameter("EngineName"), "ENG");
}

}  // namespace
