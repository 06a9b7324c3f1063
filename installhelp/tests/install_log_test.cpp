#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <regex>
#include <string>

#include "kitwright/install_log.h"
#include "kitwright_test_util.h"
#include "test_machine.h"

namespace {

using kwtest::kStamp;

constexpr char kDefaultLog[] = "C:\\Sonavault\\Sonavault.log";

class InstallLogTest : public ::testing::Test {
 protected:
  void SetUp() override { machine.FixClock(2031, 3, 5, 17, 4, 59); }
  static void PointLogAt(const std::string& path) {
    kwtest::SetString("Software\\Orvane\\Setup", "Log", path);
  }
  svtest::TestMachine machine;
};

TEST_F(InstallLogTest, BothExportsAppendTheLineInAFolderMadeLevelByLevel) {
  PointLogAt("D:\\Orvane\\Data\\readystep.log");
  ASSERT_FALSE(machine.Exists("D:\\Orvane"));

  EXPECT_EQ(QMSI_WriteToInstallLogFile(u"readystep", u"Wizard started", 2, 2), 1);
  EXPECT_EQ(QMSI_WriteToInstallLogFileA("==> DatabaseUpgrade", "Step \xE9 done", 0, 1), 1);

  // CreateDirectory makes one level only, so both levels exist only when
  // they were made from the left.
  EXPECT_TRUE(machine.Exists("D:\\Orvane"));
  EXPECT_TRUE(machine.Exists("D:\\Orvane\\Data"));
  EXPECT_EQ(machine.ReadFile("D:\\Orvane\\Data\\readystep.log"),
            std::string(kStamp) + " | I || readystep | Wizard started || DESIGNER\r\n" + kStamp +
                " | E || ==> DatabaseUpgrade | Step \xE9 done || PRODUCT SUPPORT\r\n");
  EXPECT_FALSE(machine.Exists(kDefaultLog));
}

TEST_F(InstallLogTest, SeverityAndAudienceWords) {
  struct Case {
    int severity, audience;
    const char* letter;
    const char* word;
  };
  const Case cases[] = {
      {0, 0, "E", "DISTRIBUTOR"}, {1, 1, "W", "PRODUCT SUPPORT"}, {2, 2, "I", "DESIGNER"},
      {7, -1, "I", "DESIGNER"},   {-1, 7, "I", "DESIGNER"},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    QMSI_WriteToInstallLogFile(u"Database", u"wide", c.severity, c.audience);
    QMSI_WriteToInstallLogFileA("Database", "narrow", c.severity, c.audience);
    for (const char* text : {"wide", "narrow"})
      expected.push_back(std::string(kStamp) + " | " + c.letter + " || Database | " + text +
                         " || " + c.word);
  }
  EXPECT_EQ(machine.ReadLines(kDefaultLog), expected);
}

TEST_F(InstallLogTest, DateIsDayMonthYearHoursMinutesWithoutSeconds) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* stamp;
  };
  const Case cases[] = {
      {2031, 3, 5, 17, 4, 0, "05/03/31 17:04"},
      {2026, 12, 14, 9, 5, 30, "14/12/26 09:05"},
      {2000, 1, 1, 0, 0, 59, "01/01/00 00:00"},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    machine.FixClock(c.year, c.month, c.day, c.hour, c.minute, c.second);
    QMSI_WriteToInstallLogFileA("readystep", "tick", 2, 2);
    expected.push_back(std::string(c.stamp) + " | I || readystep | tick || DESIGNER");
  }
  EXPECT_EQ(machine.ReadLines(kDefaultLog), expected);
}

TEST_F(InstallLogTest, UnconvertibleWideTextBreaksTheLineWithTheFailureText) {
  // A character above 255 has no 8-bit form; the conversion's own error
  // (no mapping for the character) is the one reported.
  EXPECT_EQ(QMSI_WriteToInstallLogFile(u"kitwright", u"price 5 \u20ac", 0, 2), 1);
  EXPECT_EQ(machine.ReadFile(kDefaultLog),
            std::string(kStamp) +
                " | E || kitwright | Log failed, error in serializing 1113\r\n || DESIGNER\r\n");
}

// The file is written in text mode: every LF byte of a message, in either
// export, becomes CR LF (a CR already there stays and gains no partner).
TEST_F(InstallLogTest, TextModeWritesEveryLineFeedAsCrLf) {
  QMSI_WriteToInstallLogFile(u"readystep", u"first\nsecond", 2, 2);
  QMSI_WriteToInstallLogFileA("Database", "go\n\nnext\r\nend", 0, 2);
  EXPECT_EQ(machine.ReadFile(kDefaultLog),
            std::string(kStamp) + " | I || readystep | first\r\nsecond || DESIGNER\r\n" + kStamp +
                " | E || Database | go\r\n\r\nnext\r\r\nend || DESIGNER\r\n");
}

TEST_F(InstallLogTest, EmptyOrNullTextsDifferBetweenTheTwoExports) {
  QMSI_WriteToInstallLogFile(u"readystep", u"", 2, 2);
  QMSI_WriteToInstallLogFile(u"readystep", nullptr, 2, 2);
  QMSI_WriteToInstallLogFileA("readystep", "", 2, 2);
  QMSI_WriteToInstallLogFileA(nullptr, nullptr, 2, 2);

  std::vector<std::string> lines = machine.ReadLines(kDefaultLog);
  ASSERT_EQ(lines.size(), 6u);
  const std::regex failure(std::string(kStamp) +
                           R"( \| I \|\| readystep \| Log failed, error in serializing [0-9]+)");
  for (int i : {0, 2}) {
    EXPECT_TRUE(std::regex_match(lines[i], failure)) << lines[i];
    EXPECT_EQ(lines[i + 1], " || DESIGNER");
  }
  EXPECT_EQ(lines[4], std::string(kStamp) + " | I || readystep |  || DESIGNER");
  EXPECT_EQ(lines[5], std::string(kStamp) + " | I ||  |  || DESIGNER");
}

TEST_F(InstallLogTest, MissingSettingMeansTheDefaultFileAndFolder) {
  ASSERT_FALSE(machine.Exists("C:\\Sonavault"));
  EXPECT_EQ(QMSI_WriteToInstallLogFile(u"readystep", u"first", 2, 2), 1);
  EXPECT_EQ(machine.ReadLines(kDefaultLog),
            std::vector<std::string>{std::string(kStamp) + " | I || readystep | first || DESIGNER"});
}

TEST_F(InstallLogTest, SettingOf260CharactersCountsAsMissing) {
  // "D:\" + folder + "\x.log": 259 characters fit the setting, 260 do not.
  for (std::size_t folderLength : {250u, 251u}) {
    std::string folder = "D:\\" + std::string(folderLength, 'f');
    std::string path = folder + "\\x.log";
    PointLogAt(path);
    QMSI_WriteToInstallLogFileA("readystep", path.size() == 259 ? "fits" : "too long", 2, 2);
    EXPECT_EQ(machine.Exists(path), path.size() == 259) << path.size();
  }
  // Stored without its terminator, 260 characters fill the 520 bytes exactly.
  std::string unterminated = "D:\\" + std::string(251, 'u') + "\\x.log";
  std::vector<win::BYTE> bytes = kwtest::SzBytes(unterminated);
  bytes.resize(bytes.size() - 2);
  kwtest::SetValue(HKEY_LOCAL_MACHINE, "Software\\Orvane\\Setup", "Log", win::REG_SZ, bytes);
  QMSI_WriteToInstallLogFileA("readystep", "unterminated", 2, 2);
  EXPECT_FALSE(machine.Exists(unterminated));

  const std::string prefix = std::string(kStamp) + " | I || readystep | ";
  EXPECT_EQ(machine.ReadLines(kDefaultLog),
            (std::vector<std::string>{prefix + "too long || DESIGNER",
                                      prefix + "unterminated || DESIGNER"}));
}

TEST_F(InstallLogTest, PathWithoutBackslashIsWrittenOnlyWhenTheFileExists) {
  PointLogAt("Sonavault.log");  // relative to the current folder C:\ .
  EXPECT_EQ(QMSI_WriteToInstallLogFile(u"readystep", u"lost", 2, 2), 0);
  EXPECT_EQ(QMSI_WriteToInstallLogFileA("readystep", "lost", 2, 2), 0);
  EXPECT_FALSE(machine.Exists("C:\\Sonavault.log"));
  EXPECT_FALSE(machine.Exists(kDefaultLog));

  machine.WriteFile("C:\\Sonavault.log", "earlier\r\n");
  EXPECT_EQ(QMSI_WriteToInstallLogFileA("readystep", "kept", 2, 2), 1);
  EXPECT_EQ(machine.ReadFile("C:\\Sonavault.log"),
            "earlier\r\n" + std::string(kStamp) + " | I || readystep | kept || DESIGNER\r\n");
}

TEST_F(InstallLogTest, FolderThatCannotBeMadeWritesNothing) {
  // A file where the first folder level should be: that level "already
  // exists", the next one cannot be made.
  machine.WriteFile("D:\\Orvane", "not a folder");
  PointLogAt("D:\\Orvane\\Data\\readystep.log");
  EXPECT_EQ(QMSI_WriteToInstallLogFile(u"readystep", u"lost", 2, 2), 0);
  EXPECT_EQ(QMSI_WriteToInstallLogFileA("readystep", "lost", 2, 2), 0);
  EXPECT_EQ(machine.ReadFile("D:\\Orvane"), "not a folder");
  EXPECT_FALSE(machine.Exists(kDefaultLog));
}

// The process may write no file past `bytes` while it lives; a write that
// would goes short, or fails, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Ok() const { return ok_; }

 private:
  rlimit saved_{};
  sighandler_t oldHandler_ = SIG_DFL;
  bool ok_ = false;
};

// A disk that takes only part of a line: the line does not reach the log,
// and once there is room again the next line starts on a line of its own.
// The same for a log a writer left in the middle of a line.
TEST_F(InstallLogTest, ALineReachesTheLogWholeOrNotAtAll) {
  const std::string line = std::string(kStamp) + " | I || ==> DatabaseDelete | ";
  struct Case {
    const char* what;
    std::string before;  // the log's bytes before the write that finds the disk full
    std::string kept;    // what it holds before the next line once there is room
  } cases[] = {
      {"a whole log", line + "first || DESIGNER\r\n", line + "first || DESIGNER\r\n"},
      {"a log left mid-line", line + "first || DESIGNER\r\n05/03/31 17:", line + "first || DESIGNER\r\n05/03/31 17:\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    machine.WriteFile(kDefaultLog, c.before);
    {
      // Room for 20 more bytes: a fifth of the line.
      FileSizeLimit full(std::filesystem::file_size(machine.HostPath(kDefaultLog)) + 20);
      ASSERT_TRUE(full.Ok());
      EXPECT_EQ(QMSI_WriteToInstallLogFileA("==> DatabaseDelete", "cut by the full disk", 2, 2), 1)
          << "the export's answer stays that of a line written";
    }
    EXPECT_EQ(machine.ReadFile(kDefaultLog), c.before) << "a part of the line reached the log";
    EXPECT_EQ(QMSI_WriteToInstallLogFileA("==> DatabaseDelete", "room again", 2, 2), 1);
    EXPECT_EQ(machine.ReadFile(kDefaultLog), c.kept + line + "room again || DESIGNER\r\n");
  }
}

}  // namespace
