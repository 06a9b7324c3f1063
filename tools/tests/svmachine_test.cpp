// The svmachine tool, run as a program against temporary machines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dmi/mifcall.h"
#include "test_machine.h"
#include "win/machine.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exit;
  std::string out;  // stdout and stderr
};

// Wraps s in single quotes for the shell, turning each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s' and no character inside is interpreted by /bin/sh.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}

// Runs svmachine with the given words and no terminal on stdin.
Outcome Svmachine(const std::vector<std::string>& args) {
  // The binary is taken from the build tree, and the path is quoted too because it may contain
  // spaces.
  std::string cmd = Quote(svtest::BuildDir() + "/bin/svmachine");
  for (const auto& a : args) cmd.append(" ").append(Quote(a));
  // With stdin on /dev/null, any prompt in svmachine reads end of file, which the tests rely on to
  // see confirmations refused. Merging stderr lets error texts be searched in out.
  cmd += " </dev/null 2>&1";
  // exit stays -1 if popen fails, so such a run fails every exit-code check.
  Outcome r{-1, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = ::pclose(p);
  // A child killed by a signal has no exit code and is reported as -1.
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Reads a string value of HKLM through the same registry calls the tools use, returning marker
// texts when the key or the value is absent so that EXPECT_EQ shows which one was missing.
std::u16string ReadSz(const char16_t* key, const char16_t* name) {
  win::HKEY k = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, win::KEY_READ, &k)) return u"<no key>";
  char16_t buf[256] = {};
  // 256 char16_t make 512 bytes; offering 510 keeps the last unit zero, so buf stays terminated
  // even when the value fills the space.
  win::DWORD size = sizeof buf - 2;
  win::LONG rc = win::RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<win::BYTE*>(buf), &size);
  win::RegCloseKey(k);
  return rc ? u"<no value>" : std::u16string(buf);
}

TEST(Svmachine, RegVerbsWorkOnTheMachineOfSvMachine) {
  svtest::TestMachine m;  // sets SV_MACHINE for the child
  Outcome add = Svmachine({"reg", "add", "HKLM\\Software\\Orvane\\Setup", "/v", "Log", "/d",
                       "D:\\Orvane\\Data\\readystep.log", "/f"});
  // ASSERT stops the test here, since every later check depends on this value existing.
  ASSERT_EQ(add.exit, 0) << add.out;
  EXPECT_EQ(ReadSz(u"Software\\Orvane\\Setup", u"Log"), u"D:\\Orvane\\Data\\readystep.log");

  // Without /f an existing value is not overwritten (no terminal to confirm).
  Outcome again = Svmachine({"reg", "add", "HKLM\\Software\\Orvane\\Setup", "/v", "Log", "/d", "x"});
  // Only the exit code and the unchanged value are checked, not a message.
  EXPECT_NE(again.exit, 0);
  EXPECT_EQ(ReadSz(u"Software\\Orvane\\Setup", u"Log"), u"D:\\Orvane\\Data\\readystep.log");

  Outcome dword = Svmachine({"reg", "add", "HKLM\\Software\\Orvane\\Base\\Configuration\\Platform", "/v",
                         "Series", "/t", "REG_DWORD", "/d", "7392", "/f"});
  ASSERT_EQ(dword.exit, 0) << dword.out;
  // 12ab is not a decimal number, so the DWORD add must fail with a message naming the data.
  Outcome bad = Svmachine({"reg", "add", "HKLM\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "12ab", "/f"});
  EXPECT_NE(bad.exit, 0);
  EXPECT_NE(bad.out.find("Invalid data"), std::string::npos) << bad.out;

  Outcome query = Svmachine({"reg", "query", "hklm\\software\\orvane", "/s"});
  ASSERT_EQ(query.exit, 0) << query.out;
  // The key is looked up in any case, but the output keeps the case typed for the path given and
  // the stored case for subkeys below it, hence software\orvane followed by Setup.
  EXPECT_NE(query.out.find("HKEY_LOCAL_MACHINE\\software\\orvane\\Setup\n    Log    REG_SZ    "
                           "D:\\Orvane\\Data\\readystep.log"),
            std::string::npos)
      << query.out;
  // 7392 is printed in hex: 7392 = 1·4096 + 12·256 + 14·16 + 0, giving 0x1ce0.
  EXPECT_NE(query.out.find("Series    REG_DWORD    0x1ce0"), std::string::npos) << query.out;

  Outcome missing = Svmachine({"reg", "query", "HKLM\\Software\\Orvane\\Setup", "/v", "Complete"});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.out.find("unable to find"), std::string::npos) << missing.out;

  std::string file = m.Root() + "/export.reg";
  // The export file goes under the test machine's root, so it is removed along with it.
  Outcome exp = Svmachine({"reg", "export", "HKLM\\Software\\Orvane", file});
  ASSERT_EQ(exp.exit, 0) << exp.out;
  Outcome del = Svmachine({"reg", "delete", "HKLM\\Software\\Orvane", "/f"});
  ASSERT_EQ(del.exit, 0) << del.out;
  EXPECT_EQ(ReadSz(u"Software\\Orvane\\Setup", u"Log"), u"<no key>");
  // Importing after the delete proves the export held the value, not that it survived.
  Outcome imp = Svmachine({"reg", "import", file});
  ASSERT_EQ(imp.exit, 0) << imp.out;
  EXPECT_EQ(ReadSz(u"Software\\Orvane\\Setup", u"Log"), u"D:\\Orvane\\Data\\readystep.log");

  Outcome delValue = Svmachine({"reg", "delete", "HKLM\\Software\\Orvane\\Setup", "/v", "Log"});
  EXPECT_NE(delValue.exit, 0);  // no terminal to confirm: nothing deleted
  EXPECT_EQ(ReadSz(u"Software\\Orvane\\Setup", u"Log"), u"D:\\Orvane\\Data\\readystep.log");
}

TEST(Svmachine, ImportRefusesABadFileWithItsLine) {
  svtest::TestMachine m;
  std::string file = m.Root() + "/bad.reg";
  std::ofstream(file) << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\A]\n"
                         "\"ok\"=\"1\"\n\"bad\"=dword:xyz\n";
  Outcome r = Svmachine({"reg", "import", file});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.out.find(file + ":5:"), std::string::npos) << r.out;
  // Even the valid line before the error must not be applied, so the import checks the whole file
  // before writing anything.
  EXPECT_EQ(ReadSz(u"Software\\A", u"ok"), u"<no key>");
}

TEST(Svmachine, ClearErrorWithoutAMachine) {
  svtest::TestMachine m;
  ::unsetenv("SV_MACHINE");
  Outcome r = Svmachine({"reg", "query", "HKLM\\Software"});
  ::setenv("SV_MACHINE", m.Root().c_str(), 1);
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.out.find("SV_MACHINE is not set"), std::string::npos) << r.out;
}

TEST(Svmachine, CreateMakesTheDemoServer) {
  svtest::TestMachine m;
  std::string dir = m.Root() + "/demo";
  Outcome r = Svmachine({"create", dir, svtest::SourceDir() + "/machines/demo"});
  ASSERT_EQ(r.exit, 0) << r.out;
  EXPECT_TRUE(fs::exists(dir + "/machine.ini"));
  EXPECT_TRUE(fs::is_directory(dir + "/drives/C"));
  EXPECT_TRUE(fs::is_directory(dir + "/drives/D"));
  // Placeholder files that only keep empty directories in the source tree must not be copied.
  EXPECT_FALSE(fs::exists(dir + "/drives/C/.keep"));

  ::setenv("SV_MACHINE", dir.c_str(), 1);
  Outcome q = Svmachine({"reg", "query", "HKLM\\Software\\Orvane\\ZELK", "/v", "Version"});
  ::setenv("SV_MACHINE", m.Root().c_str(), 1);
  EXPECT_NE(q.out.find("Version    REG_SZ    03.03.06.02"), std::string::npos) << q.out;

  Outcome twice = Svmachine({"create", dir, svtest::SourceDir() + "/machines/demo"});
  EXPECT_EQ(twice.exit, 1);
  EXPECT_NE(twice.out.find("not empty"), std::string::npos) << twice.out;
}

// The names of the components in the inventory of the machine at dir.
std::vector<std::string> InventoryNames(const std::string& dir, const std::string& back) {
  // Unlike the svmachine runs, the DMI calls here run inside the test process, so the machine root
  // is switched in-process and restored to back afterwards.
  win::SetMachineRootForTest(dir);
  std::vector<std::string> names;
  DmiHandle_t handle = 0;
  if (DmiRegister(&handle) == DMI_OK) {
    DmiComponentList_t* list = nullptr;
    if (DmiListComponents(handle, DMI_FIRST, 0, 0, 0, 0, &list) == DMI_OK && list != nullptr) {
      for (DmiUnsigned_t i = 0; i < list->size; ++i)
        names.emplace_back(list->list[i].name->body, ::strnlen(list->list[i].name->body, list->list[i].name->size));
      DmiFreeComponentList(list, nullptr);
    }
    DmiUnregister(handle);
  }
  win::SetMachineRootForTest(back);
  return names;
}

TEST(Svmachine, CreateInstallsTheFixturesInventory) {
  svtest::TestMachine m;
  std::string dir = m.Root() + "/demo";
  Outcome r = Svmachine({"create", dir, svtest::SourceDir() + "/machines/demo"});
  ASSERT_EQ(r.exit, 0) << r.out;
  // Both components come from the demo fixture's MIF files, listed in this order.
  EXPECT_EQ(InventoryNames(dir, m.Root()),
            (std::vector<std::string>{"Sonavault Server", "Sonavault Service Update SV30306SU02S"}));
  EXPECT_TRUE(fs::exists(dir + "/drives/C/Sonavault/mifs/10-server.mif"));

  // A MIF the provider refuses stops the creation and leaves no machine.
  const std::string fixture = m.Root() + "/broken";
  fs::create_directories(fixture + "/mifs");
  // The MIF holds only a component header, which the provider refuses.
  std::ofstream(fixture + "/mifs/10-half.mif") << "[Component]\nName=Half a MIF\n";
  const std::string broken = m.Root() + "/broken-machine";
  Outcome refused = Svmachine({"create", broken, fixture});
  EXPECT_EQ(refused.exit, 1);
  EXPECT_NE(refused.out.find(fixture + "/mifs/10-half.mif: the DMI service provider refused it (status "),
            std::string::npos)
      << refused.out;
  // A refused MIF must leave no directory behind, not even a partly created one.
  EXPECT_FALSE(fs::exists(broken));
}

}  // namespace
