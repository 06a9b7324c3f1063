// The scan of dbvalid's report for "No errors reported".
#include "validation_report.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

bool Scan(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  bool found = schemora::ReportSaysNoErrors(f);
  std::fclose(f);
  return found;
}

TEST(ValidationReport, FindsTheLineTrimmedAndWithoutRegardToCase) {
  EXPECT_TRUE(Scan("Validating database vorndat1\r\nNo errors reported\r\n"));
  EXPECT_TRUE(Scan("Validating\n   no errors reported \t\r\n"));
  EXPECT_TRUE(Scan("NO ERRORS REPORTED"));  // the last line needs no line end
  EXPECT_FALSE(Scan(""));
  EXPECT_FALSE(Scan("Validating\r\n1 error(s) reported\r\n"));
  EXPECT_FALSE(Scan("Table t: No errors reported so far\r\n"));
  EXPECT_FALSE(Scan("No errors\r\nreported\r\n"));
}

}  // namespace
