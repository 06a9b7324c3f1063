// The hidden process runner, and the programs it is told to start by their
// full path: no program of the same name elsewhere on the search path runs
// in their place.
#include "run_program.h"

#include <gtest/gtest.h>

#include "engine_tools.h"
#include "schemora.h"
#include "test_machine.h"

namespace {

using schemora::RunProgramAndWait;

class RunProgram : public ::testing::Test {
 protected:
  // A program that, if it ever runs, deletes the marker file.
  void PlantDecoy(const std::string& windowsPath) const {
    machine.WriteFile(windowsPath, "#!sv @bin/cmd /c del D:\\marker.txt\n");
  }
  svtest::TestMachine machine;
};

TEST_F(RunProgram, AnswersWhetherTheProgramRan) {
  EXPECT_EQ(RunProgramAndWait(u"D:\\nowhere\\tool.exe -x", nullptr), 0);
  EXPECT_EQ(RunProgramAndWait(u"nosuchtool.exe", u"D:\\"), 0);
  machine.WriteFile("D:\\gone.txt", "x");
  EXPECT_EQ(RunProgramAndWait(u"cmd.exe /c \"del D:\\gone.txt\" ", nullptr), 1);
  EXPECT_FALSE(machine.Exists("D:\\gone.txt"));
}

TEST_F(RunProgram, DbupgradIsStartedFromTheEngineFolderOnly) {
  machine.WriteFile("D:\\marker.txt", "x");
  PlantDecoy("C:\\WINNT\\system32\\dbupgrad.exe");
  machine.WriteFile("D:\\SQLANY\\win32\\dbinit.exe", "#!sv @bin/dbinit\n");  // the tool folder, without dbupgrad
  schemora::EngineCommandValues values;
  values.dbPath = u"D:\\Orvane\\database";
  values.dbFile = u"vorndat1.db";
  EXPECT_EQ(schemora::RunEngineCommand(schemora::EngineCommand::Dbupgrad, values, "test"), 0);
  EXPECT_TRUE(machine.Exists("D:\\marker.txt")) << "the decoy ran";
}

TEST_F(RunProgram, TheShellIsTheSystemsOwn) {
  machine.WriteFile("D:\\marker.txt", "x");
  machine.WriteFile("D:\\Orvane\\database\\vornlog1.log", "x");
  PlantDecoy("C:\\cmd.exe");  // the caller's current folder
  EXPECT_EQ(DeleteDBLogFile(), 0);
  EXPECT_FALSE(machine.Exists("D:\\Orvane\\database\\vornlog1.log"));
  EXPECT_TRUE(machine.Exists("D:\\marker.txt")) << "the decoy ran";
}

}  // namespace
