/*
 * Implements FixUpRun's reporting, probing and statement bookkeeping, plus the helpers that put
 * numbers into statements. Every modifying statement goes through Exec, which hands RunStatement's
 * code to Take, so a fix-up can answer either its last statement or its last failure.
 */
#include "fixup_support.h"

#include <cstdlib>

#include "install_log.h"
#include "win/text.h"

namespace schemora {

void FixUpRun::Describe(const std::string& text, const char* source) { Tell(text, false, source); }

void FixUpRun::Tell(const std::string& text, bool error, const char* source) {
  message_.Write(text);
  if (error)
    LogError(source ? source : kUpgradeSource, text);
  else
    LogInfo(source ? source : kUpgradeSource, text);
}

void FixUpRun::Log(const std::string& text) { LogInfo(kUpgradeSource, text); }

std::optional<int> FixUpRun::Number(const std::u16string& query) {
  std::vector<TextRow> rows = Rows(query);
  if (rows.empty() || rows[0].empty() || rows[0][0].empty()) return std::nullopt;
  // atoi gives 0 for text that is no number, so such a value reads as 0, not nullopt.
  return std::atoi(win::ToUtf8(rows[0][0]).c_str());
}

bool FixUpRun::Exec(const std::u16string& statement, std::string_view errorText) {
  return Take(RunStatement(connection_, message_, statement, errorText));
}

// Any nonzero code is also kept as the last failure, which a later success does not clear; a true
// return means the caller may go on.
bool FixUpRun::Take(int answer) {
  lastStatement_ = answer;
  if (answer == 0) return true;
  lastFailure_ = answer;
  return continueOnError_ != 0;
}

std::u16string Decimal(int value) { return win::ToWide(std::to_string(value)); }

bool SetMailboxCounter(FixUpRun& run, int lastUsedId) {
  std::string statement = "Update vorn.QMCounter set Counter=" + std::to_string(lastUsedId) +
                          " where lower(CounterName)='mailboxid' and TableName='QMMBoxUser'";
  return run.Exec(win::ToWide(statement), "ERROR: " + statement);
}

}  // namespace schemora
