// LOAD TABLE without the engine: what the rewrite reads from the statement,
// the engine's string escapes, and the ascii data format as COPY's text.
// (rewrite_engine_test.cpp loads files on the engine.)
#include <gtest/gtest.h>

#include "load_table.h"
#include "statement_rewrite.h"

namespace {

using sqlany::AsciiToCopyText;
using sqlany::RewriteStatement;
using sqlany::TableLoad;

// The path literal's doubled backslashes and doubled quote each become one character, and the
// table name is lowercased. WITH CHECKPOINT ON sets the checkpoint both on the load and on the
// rewrite result.
TEST(LoadTable, TheStatementNamesTableFileAndOptions) {
  auto result = RewriteStatement(
      "LOAD TABLE vorn.QMBulk FROM 'D:\\\\data\\\\it''s.txt' FORMAT 'ascii' DELIMITED BY '\\x9' "
      "QUOTES OFF ESCAPES OFF STRIP OFF ESCAPE CHARACTER '!' ORDER ON PCTFREE 10 WITH CHECKPOINT ON");
  ASSERT_TRUE(result.load);
  EXPECT_EQ(result.load->table, "vorn.qmbulk");
  EXPECT_TRUE(result.load->columns.empty());
  EXPECT_EQ(result.load->file, "D:\\data\\it's.txt");
  EXPECT_EQ(result.load->delimiter, "\t") << "\\x with one digit, as the bulk load writes a tab";
  EXPECT_FALSE(result.load->quotes);
  EXPECT_FALSE(result.load->escapes);
  EXPECT_FALSE(result.load->strip);
  EXPECT_EQ(result.load->escapeCharacter, '!');
  EXPECT_TRUE(result.load->checkpoint);
  EXPECT_TRUE(result.checkpoint) << "the database file follows";

  // With no options, the delimiter is a comma, quotes, escapes and stripping are on, and there is
  // no checkpoint.
  auto plain = RewriteStatement("LOAD TABLE t FROM 'a.txt'");
  ASSERT_TRUE(plain.load);
  EXPECT_EQ(plain.load->delimiter, ",");
  EXPECT_TRUE(plain.load->quotes && plain.load->escapes && plain.load->strip);
  EXPECT_FALSE(plain.checkpoint);
}

// Each of these leaves load empty and the text as given, because of a binary format, an unknown
// option, an unquoted file name, an expression as a column, or a batch.
TEST(LoadTable, WhatTheDriverCannotRunStaysForTheEngineToRefuse) {
  for (const char* sql : {
           "LOAD TABLE t FROM 'a.txt' FORMAT 'binary'",
           "LOAD TABLE t FROM 'a.txt' DELIMITED BY ','  UNKNOWN OPTION",
           "LOAD TABLE t FROM a.txt",
           "LOAD TABLE t (a + 1) FROM 'a.txt'",
           "SELECT 1; LOAD TABLE t FROM 'a.txt'",  // not alone in its batch
       }) {
    auto result = RewriteStatement(sql);
    EXPECT_FALSE(result.load) << sql;
    EXPECT_EQ(result.text, sql);
  }
  // A single trailing semicolon still counts as one statement.
  EXPECT_TRUE(RewriteStatement("LOAD TABLE t FROM 'a.txt';").load) << "a closing semicolon is no batch";
}

// \x takes at most two hex digits, with x or X, so '\x4a2' gives "J2". An \x with no digit, like
// any other escape, stays as written.
TEST(LoadTable, StringLiteralsAsTheEngineReadsThem) {
  struct Case {
    const char* literal;
    std::string value;
  } cases[] = {
      {"'D:\\\\data\\\\in.txt'", "D:\\data\\in.txt"},
      {"'it''s'", "it's"},
      {"'\\x2c'", ","},
      {"'\\x9'", "\t"},
      {"'\\X41\\x4a2'", "AJ2"},
      {"'a\\nb'", "a\nb"},
      {"'\\q\\'", "\\q\\"},  // another escape stands as it is
      {"'\\x'", "\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(sqlany::EngineStringValue(c.literal), c.value) << c.literal;
}

// The file is fed in pieces of piece bytes, so values, quotes and escapes split across pieces are
// covered. binary marks each column by position, and Rows is read after Finish.
std::string Converted(const std::string& file, const TableLoad& load = TableLoad{},
                      long long* rows = nullptr, std::size_t piece = 1, std::vector<bool> binary = {}) {
  AsciiToCopyText converter(load, std::move(binary));
  std::string out;
  for (std::size_t i = 0; i < file.size(); i += piece) converter.Feed(file.substr(i, piece), &out);
  converter.Finish(&out);
  if (rows) *rows = converter.Rows();
  return out;
}

TEST(LoadTable, TheAsciiFormatAsCopyText) {
  struct Case {
    const char* name;
    std::string file;
    std::string copy;
    long long rows;
  } cases[] = {
      {"plain rows", "1,one\n2,two\n", "1\tone\n2\ttwo\n", 2},
      {"CR LF and no last line end", "1,one\r\n2,two", "1\tone\n2\ttwo\n", 2},
      {"empty lines are no rows", "\n1,a\n\r\n\n2,b\n\n", "1\ta\n2\tb\n", 2},
      {"an empty unquoted value is NULL", "1,,x,\n", "1\t\\N\tx\t\\N\n", 1},
      {"a quoted empty value is empty", "1,'',\"\"\n", "1\t\t\n", 1},
      {"quotes hold delimiters, line ends and doubled quotes", "'a,b','it''s',\"say \"\"hi\"\"\"\n'x\ny'\n",
       "a,b\tit's\tsay \"hi\"\nx\\ny\n", 2},
      {"blanks after the closing quote", "'a'  ,b\n", "a\tb\n", 1},
      {"trailing blanks of unquoted values go", "a  ,  b  ,' c '\n", "a\t  b\t c \n", 1},
      {"escapes", "a\\nb,\\x41\\x9,c\\\\d,\\q\n", "a\\nb\tA\\t\tc\\\\d\t\\\\q\n", 1},
      {"an escaped delimiter is two characters", "a\\,b\n", "a\\\\\tb\n", 1},
      {"COPY's own characters are data", "tab\there,back\\\\slash\n", "tab\\there\tback\\\\slash\n", 1},
  };
  for (const auto& c : cases) {
    // Every case must give the same output and row count whether fed a byte at a time, in 3-byte
    // pieces, or whole.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      long long rows = -1;
      EXPECT_EQ(Converted(c.file, TableLoad{}, &rows, piece), c.copy) << c.name << ", pieces of " << piece;
      EXPECT_EQ(rows, c.rows) << c.name;
    }
  }
}

// With '|' as the delimiter, a comma is data. With quotes, escapes and stripping off, quotes stay,
// a backslash is doubled for COPY, a trailing blank stays, and an empty value is still NULL. With
// '!' as the escape character, "!x41" is A and "\n" is plain data.
TEST(LoadTable, OptionsTurnQuotesEscapesAndStrippingOff) {
  TableLoad load;
  load.delimiter = "|";
  EXPECT_EQ(Converted("a,b|c\n", load), "a,b\tc\n");
  load.quotes = false;
  load.escapes = false;
  load.strip = false;
  EXPECT_EQ(Converted("'a'|\\x41 |\n", load), "'a'\t\\\\x41 \t\\N\n");
  load = TableLoad{};
  load.escapeCharacter = '!';
  EXPECT_EQ(Converted("!x41,\\n\n", load), "A\t\\\\n\n");
}

// The second column's bytes 0x0a, 0xff and 'A' give \\x0aff41, and the empty third column gives
// \N.
TEST(LoadTable, BinaryColumnsTakeTheBytesAsTheyStand) {
  // bytea's hex form, behind COPY's doubled backslash; NULL stays NULL.
  EXPECT_EQ(Converted("1,\\x0a\\xffA,\n", TableLoad{}, nullptr, 1, {false, true, true}),
            "1\t\\\\x0aff41\t\\N\n");
  // The quoted value's bytes 'a', ',' and 'b' become 612c62; the quotes are not part of the data.
  EXPECT_EQ(Converted("'a,b'\n", TableLoad{}, nullptr, 1, {true}), "\\\\x612c62\n");
}

}  // namespace
