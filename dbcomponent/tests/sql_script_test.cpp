// The install's script splitter: "go" lines, comments across statements,
// text after the last "go", and the line counter a failure names.
#include "sql_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the statements the splitter hands on, in order, and the splitter's own answer.
struct Split {
  std::vector<std::u16string> statements;
  int answer = 0;
};

// Splits `lines`; the statement at `failAt` (1-based) answers -1.
Split SplitLines(const std::vector<std::u16string>& lines, std::size_t failAt = 0) {
  Split split;
  std::size_t next = 0;
  // The first lambda feeds one line per call and answers nullopt after the last; the second
  // records each statement and answers -1 only for the failAt-th one, so the default failAt of 0
  // never fails.
  split.answer = schemora::SplitSqlScript(
      [&]() -> std::optional<std::u16string> {
        if (next == lines.size()) return std::nullopt;
        return lines[next++];
      },
      [&](const std::u16string& statement) {
        split.statements.push_back(statement);
        return split.statements.size() == failAt ? -1 : 0;
      });
  return split;
}

TEST(SqlScript, AnOpenCommentCarriesTheStatementOnAndSwallowsTheSecondCreate) {
  Split split = SplitLines({u"CREATE TABLE A (x integer)", u"go", u"/* an open comment", u"go",
                            u"CREATE TABLE B (y integer) */", u"go"});
  ASSERT_EQ(split.statements, (std::vector<std::u16string>{u"CREATE TABLE A (x integer)"}));
  EXPECT_EQ(split.answer, 0);
  EXPECT_EQ(schemora::ScriptLineCounter(), 6u);
}

// Leading blanks are trimmed from "  SELECT 1", and "go" in any case, with tabs or blanks around
// it, ends a statement; "GOTO here" and the blank lines after it add nothing to SELECT 4, and
// SELECT 5 after the last go is never handed on.
TEST(SqlScript, GoLinesInAnyCaseWithBlanksAndTextAfterTheLastGoNeverRuns) {
  Split split = SplitLines({u"  SELECT 1", u"Go", u"SELECT 2", u"   GO ", u"SELECT 3", u"\tgo", u"SELECT 4",
                            u"GOTO here", u"", u"   ", u"go", u"SELECT 5"});
  EXPECT_EQ(split.statements, (std::vector<std::u16string>{u"SELECT 1", u"SELECT 2", u"SELECT 3", u"SELECT 4"}));
  EXPECT_EQ(schemora::ScriptLineCounter(), 12u);
}

TEST(SqlScript, CommentsGoAndTheCharacterAfterAClosePassesUnexamined) {
  Split split = SplitLines({u"/* heading */", u"go", u"SELECT /* inline */ 1", u"go", u"SELECT 2 *//* not a comment",
                            u"go", u"a */ SELECT 3", u"go"});
  EXPECT_EQ(split.statements,
            (std::vector<std::u16string>{u"SELECT  1", u"SELECT 2 /* not a comment", u"a  SELECT 3"}));
}

TEST(SqlScript, TheFirstFailureEndsTheScriptWithTheCounterOnItsGoLine) {
  Split split = SplitLines({u"SELECT 1", u"go", u"", u"SELECT 2", u"", u"go", u"SELECT 3", u"go"}, 2);
  EXPECT_EQ(split.answer, -1);
  EXPECT_EQ(split.statements.size(), 2u);
  EXPECT_EQ(schemora::ScriptLineCounter(), 6u);
}

// CRLF and LF endings are both stripped, an empty line comes back as an empty string, and the last
// line without an ending is still returned.
TEST(SqlScript, LinesAreReadWithoutTheirEndsAndTheLastOneWithoutAnEnd) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs("first\r\nsecond\n\nlast", file);
  std::rewind(file);
  std::vector<std::u16string> lines;
  while (std::optional<std::u16string> line = schemora::ReadScriptLine(file)) lines.push_back(*line);
  std::fclose(file);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"first", u"second", u"", u"last"}));
}

}  // namespace
