/*
 * A report is scanned one character at a time. Characters collect into a line until '\n', and each
 * finished line is tested against "No errors reported". The last line is tested even without a
 * final newline. A '\r' left by CRLF endings is trimmed along with other blanks.
 */
#include "validation_report.h"

#include <cctype>
#include <string>

namespace schemora {

namespace {

constexpr const char* kNoErrorsLine = "No errors reported";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool IsNoErrorsLine(const std::string& line) {
  std::size_t b = 0, e = line.size();
  while (b < e && IsBlank(line[b])) ++b;
  while (e > b && IsBlank(line[e - 1])) --e;
  std::string expected(kNoErrorsLine);
  // The length compares before the characters do, so "No errors reported." or "No errors
  // reportedX" fail here.
  if (e - b != expected.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[b + i])) != std::tolower(static_cast<unsigned char>(expected[i])))
      return false;
  return true;
}

}  // namespace

bool ReportSaysNoErrors(std::FILE* report) {
  std::string line;
  for (int c; (c = std::fgetc(report)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (IsNoErrorsLine(line)) return true;
    line.clear();
  }
  return IsNoErrorsLine(line);
}

}  // namespace schemora
