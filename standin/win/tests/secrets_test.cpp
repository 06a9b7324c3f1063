// The secrets store: defaults, round trips, the owner-only file and refusals.
#include "win/secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "test_machine.h"
#include "win/last_error.h"

namespace {

using namespace win;

// Each test gets its own TestMachine. StorePath names the secrets.ini file under its root, so
// tests can stat, chmod, symlink or rewrite the store directly, outside the API.
class SecretsTest : public ::testing::Test {
 protected:
  std::string StorePath() const { return machine_.Root() + "/secrets.ini"; }
  svtest::TestMachine machine_;
};

// Before any SetSecret, the default comes back unchanged. The tricky value holds '=', a backslash,
// newline, carriage return, a euro sign and a quote, and must read back identically.
TEST_F(SecretsTest, DefaultUntilSetThenTheStoredValue) {
  EXPECT_EQ(GetSecret("LoginPassPhrase", u"pearl-gearshop"), u"pearl-gearshop");
  // Values with the characters the file format escapes, and beyond Latin-1.
  const std::u16string tricky = u"a=b\\c\nd\re \u20ac'";
  ASSERT_EQ(SetSecret("LoginPassPhrase", tricky), ERROR_SUCCESS);
  ASSERT_EQ(SetSecret("Other.Setting_2", u"two"), ERROR_SUCCESS);
  // Setting "LoginPassPhrase" and reading "loginpassphrase" must give the same entry. The later
  // SetSecret through "LOGINPASSPHRASE" replaces that entry rather than adding a second one.
  EXPECT_EQ(GetSecret("loginpassphrase", u"x"), tricky) << "names ignore case";
  EXPECT_EQ(GetSecret("Other.Setting_2", u"x"), u"two");
  EXPECT_EQ(GetSecret("Missing", u"fallback"), u"fallback");

  ASSERT_EQ(SetSecret("LOGINPASSPHRASE", u"changed"), ERROR_SUCCESS);
  EXPECT_EQ(GetSecret("LoginPassPhrase", u"x"), u"changed");
  EXPECT_EQ(GetSecret("Other.Setting_2", u"x"), u"two") << "other settings are kept";

  struct stat st {};
  ASSERT_EQ(::stat(StorePath().c_str(), &st), 0);
  // Only the permission bits are compared, and they must be exactly owner read and write with
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// At mode 0644, GetSecret returns nullopt instead of the default and SetSecret is refused.
// Restoring 0600 shows the refused write left "kept" in place.
TEST_F(SecretsTest, StoreReadableByOthersIsRefusedNotRead) {
  ASSERT_EQ(SetSecret("LoginPassPhrase", u"kept"), ERROR_SUCCESS);
  ASSERT_EQ(::chmod(StorePath().c_str(), 0644), 0);
  // The last error is cleared first, so ERROR_ACCESS_DENIED can only come from this GetSecret
  // call.
  SetLastError(0);
  EXPECT_EQ(GetSecret("LoginPassPhrase", u"default"), std::nullopt)
      << "neither the value nor the default is handed out";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetSecret("LoginPassPhrase", u"new"), ERROR_ACCESS_DENIED);

  ASSERT_EQ(::chmod(StorePath().c_str(), 0600), 0);
  EXPECT_EQ(GetSecret("LoginPassPhrase", u"default"), u"kept");
}

TEST_F(SecretsTest, LinkedStoreAndBadNamesAreRefused) {
  std::string elsewhere = machine_.Root() + "/elsewhere.ini";
  { std::ofstream(elsewhere) << "LoginPassPhrase=stolen\n"; }
  ::chmod(elsewhere.c_str(), 0600);
  // The link target is itself owner-only and holds a value, so the refusal must come from the
  // store path being a link, not from its mode.
  ASSERT_EQ(::symlink(elsewhere.c_str(), StorePath().c_str()), 0);
  EXPECT_EQ(GetSecret("LoginPassPhrase", u"default"), std::nullopt);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // Names that are empty, contain '=' or contain a space are rejected with
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(SetSecret("", u"x"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetSecret("a=b", u"x"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetSecret("two words", u"x"), ERROR_INVALID_PARAMETER);
}

TEST_F(SecretsTest, AStoreOfManyReadsKeepsEveryLineAndValue) {
  // More than one read's worth, with comments and Windows line ends kept as written.
  {
    std::ofstream out(StorePath());
    out << "# the machine's secrets\r\n; another comment\n";
    // Each line reads "SettingN =value…" with a space before '='. "setting0" still finds the first
    // one, so lookup tolerates that space and ignores case.
    for (int i = 0; i < 400; ++i) out << "Setting" << i << " =value of setting number " << i << "\r\n";
  }
  ASSERT_EQ(::chmod(StorePath().c_str(), 0600), 0);
  EXPECT_EQ(GetSecret("setting0", u"x"), u"value of setting number 0");
  EXPECT_EQ(GetSecret("Setting399", u"x"), u"value of setting number 399");
  // Rewriting the one entry in the middle must leave its neighbours, such as Setting201, and the
  // leading comment lines as they were.
  ASSERT_EQ(SetSecret("Setting200", u"new"), ERROR_SUCCESS);
  EXPECT_EQ(GetSecret("Setting200", u"x"), u"new");
  EXPECT_EQ(GetSecret("Setting201", u"x"), u"value of setting number 201");
  std::ifstream in(StorePath());
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "# the machine's secrets");
  EXPECT_EQ(second, "; another comment");
}

}  // namespace
