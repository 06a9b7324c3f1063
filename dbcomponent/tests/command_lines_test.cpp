// The engine tools' command lines, pinned byte for byte, and the safe forms
// of the values that go into them.
#include <gtest/gtest.h>

#include "engine_tools.h"
#include "test_machine.h"
#include "win/secrets.h"
#include "win/text.h"

namespace {

using schemora::BuildEngineCommand;
using schemora::BuiltCommand;
using schemora::EngineCommand;
using schemora::EngineCommandValues;

EngineCommandValues Install() {
  EngineCommandValues v;
  v.dbPath = u"D:\\Orvane\\database";
  v.dbFile = u"vorndat1.db";
  v.pageSize = 4096;
  v.engineName = u"SVDEMO01_SQLANY";
  return v;
}

std::string Line(EngineCommand command, const EngineCommandValues& values = Install()) {
  BuiltCommand built;
  std::string refusal;
  EXPECT_TRUE(BuildEngineCommand(command, values, &built, &refusal)) << refusal;
  return win::ToUtf8(built.line);
}

class CommandLines : public ::testing::Test {
 protected:
  svtest::TestMachine machine;
};

TEST_F(CommandLines, AreTheToolsLinesByteForByte) {
  ASSERT_EQ(win::SetSecret("DatabaseLogin10Password", u"pw10"), 0u);
  struct Case {
    EngineCommand command;
    const char* line;
  };
  const Case cases[] = {
      {EngineCommand::Dbinit,
       "d:\\sqlany\\win32\\dbinit.exe -i -j  -q -p 4096 D:\\Orvane\\database\\vorndat1.db -t "
       "D:\\Orvane\\database\\vornlog1.log"},
      {EngineCommand::Dberase, "d:\\sqlany\\win32\\dberase.exe -q -y D:\\Orvane\\database\\vorndat1.db"},
      {EngineCommand::Dbupgrad, "dbupgrad.exe -i -j -q -c \"uid=dba;pwd=pw10;dbf=D:\\Orvane\\database\\vorndat1.db\" "},
      {EngineCommand::DbdsnWrite,
       "d:\\sqlany\\win32\\dbdsn.exe -ws \"UpgradeDSN\" -y \"ODBC;UID=dba;PWD=pw10;DBN=UpgradeDSN;"
       "DBF=D:\\Orvane\\backup\\vorndat1.db;START=D:\\SQLANY\\win32\\dbeng7.exe;ASTOP=YES;INT=NO;DBG=YES;DMRF=NO\" "},
      {EngineCommand::DbdsnDelete, "d:\\sqlany\\win32\\dbdsn.exe -ds \"UpgradeDSN\" -y "},
      {EngineCommand::DbisqlcCheckpoint,
       "d:\\sqlany\\win32\\dbisqlc.exe -q -c \"UID=dba;PWD=pw10\" checkpoint checkpoint "},
      {EngineCommand::Dbbackup,
       "d:\\sqlany\\win32\\dbbackup.exe -c \"UID=dba;PWD=pw10\" -d -t -w -y -o \"D:\\temp\\backup.txt\" "
       "\"D:\\Orvane\\backup\" "},
      {EngineCommand::Dblog,
       "d:\\sqlany\\win32\\dblog.exe -t \"D:\\Orvane\\backup\\vornlog1.log\" \"D:\\Orvane\\backup\\vorndat1.db\""},
      {EngineCommand::DbvalidEngine,
       "d:\\sqlany\\win32\\dbvalid.exe -c \"uid=dba;pwd=pw10;ENG=SVDEMO01_SQLANY\" -f -o "
       "\"D:\\orvane\\database\\dbvalidate.log\""},
      {EngineCommand::DbvalidFile,
       "d:\\sqlany\\win32\\dbvalid.exe -c \"uid=dba;pwd=pw10;dbf=d:\\orvane\\database\\vorndat1.db\" -f -o "
       "\"D:\\orvane\\database\\dbvalidate.log\" "},
  };
  ASSERT_EQ(std::size(cases), static_cast<std::size_t>(EngineCommand::Count));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Line(c.command), c.line);
  }
}

TEST_F(CommandLines, OnlyDbupgradIsStartedByItsFullPath) {
  for (int i = 0; i < static_cast<int>(EngineCommand::Count); ++i) {
    BuiltCommand built;
    std::string refusal;
    auto command = static_cast<EngineCommand>(i);
    ASSERT_TRUE(BuildEngineCommand(command, Install(), &built, &refusal)) << refusal;
    EXPECT_EQ(win::ToUtf8(built.program), command == EngineCommand::Dbupgrad ? "d:\\sqlany\\win32\\dbupgrad.exe" : "");
  }
}

TEST_F(CommandLines, TheShippedPasswordAndTheJapaneseCollation) {
  EngineCommandValues japanese = Install();
  japanese.collation = u"-z SJIS";
  EXPECT_EQ(Line(EngineCommand::Dbinit, japanese),
            "d:\\sqlany\\win32\\dbinit.exe -i -j -z SJIS -q -p 4096 D:\\Orvane\\database\\vorndat1.db -t "
            "D:\\Orvane\\database\\vornlog1.log");
  EXPECT_EQ(Line(EngineCommand::DbisqlcCheckpoint),
            "d:\\sqlany\\win32\\dbisqlc.exe -q -c \"UID=dba;PWD=_jub24\" checkpoint checkpoint ");
}

TEST_F(CommandLines, APasswordThatWouldBreakTheConnectionStringIsBraced) {
  struct Case {
    const char16_t* password;
    const char* inLine;
  };
  const Case cases[] = {
      {u"a;b", "PWD={a;b}\""},           {u"x}y;", "PWD={x}}y;}\""},    {u"{open", "PWD={{open}\""},
      {u" padded ", "PWD={ padded }\""}, {u"ends\\", "PWD={ends\\}\""}, {u"percent%s%d", "PWD=percent%s%d\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inLine);
    ASSERT_EQ(win::SetSecret("DatabaseLogin10Password", c.password), 0u);
    EXPECT_NE(Line(EngineCommand::Dbbackup).find(c.inLine), std::string::npos) << Line(EngineCommand::Dbbackup);
  }
}

TEST_F(CommandLines, AValueThatCannotBeQuotedIsRefusedByItsSettingNeverItsValue) {
  ASSERT_EQ(win::SetSecret("DatabaseLogin10Password", u"se\"cret"), 0u);
  BuiltCommand built;
  std::string refusal;
  EXPECT_FALSE(BuildEngineCommand(EngineCommand::DbdsnWrite, Install(), &built, &refusal));
  EXPECT_NE(refusal.find("DatabaseLogin10Password"), std::string::npos) << refusal;
  EXPECT_EQ(refusal.find("se\"cret"), std::string::npos) << refusal;
  EXPECT_TRUE(built.line.empty());
  ASSERT_EQ(win::SetSecret("DatabaseLogin10Password", u"line\nbreak"), 0u);
  EXPECT_FALSE(BuildEngineCommand(EngineCommand::Dbbackup, Install(), &built, &refusal));

  // Lines that need no password are built all the same.
  EXPECT_TRUE(BuildEngineCommand(EngineCommand::DbdsnDelete, Install(), &built, &refusal)) << refusal;

  // The registry's folder and file stand unquoted: nothing may add an argument.
  for (const char16_t* path : {u"D:\\Orvane\\my data", u"D:\\x\" -y", u"-q", u"D:\\a;b", u"D:\\trailing\\", u""}) {
    EngineCommandValues values = Install();
    values.dbPath = path;
    EXPECT_FALSE(BuildEngineCommand(EngineCommand::Dbinit, values, &built, &refusal)) << win::ToUtf8(path);
    EXPECT_NE(refusal.find("DBPath"), std::string::npos) << refusal;
  }
  EngineCommandValues engine = Install();
  engine.engineName = u"ENG\";x";
  EXPECT_FALSE(BuildEngineCommand(EngineCommand::DbvalidEngine, engine, &built, &refusal));
}

}  // namespace
