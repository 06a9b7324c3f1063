/*
 * Builds each case's random source from its seed and number, joins a run's statements into one
 * batch text, and writes a case out so that a person can rerun it alone.
 */
#include "fold_case.h"

namespace sqlany_folds {

std::mt19937_64 CaseRandom(std::uint64_t seed, std::uint64_t number) {
  // Each 64-bit value goes in as its low and high 32 bits, so values that differ only in their
  // high bits still seed differently, and the same seed and number give the same sequence each
  // time.
  std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                         static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(number >> 32)};
  return std::mt19937_64(sequence);
}

std::string BatchText(const std::vector<std::string>& statements) {
  std::string text;
  for (const auto& s : statements) text += (text.empty() ? "" : ";\n") + s;
  return text;
}

std::string Describe(const FoldCase& c) {
  std::string out = "case #" + std::to_string(c.number) + " of seed " + std::to_string(c.seed) +
                    " (alone: SV_FOLD_SEED=" + std::to_string(c.seed) + " SV_FOLD_ONLY=" + std::to_string(c.number) +
                    " bin/sqlany_fold_differential)\n-- catalog, made past the driver\n";
  for (const auto& object : c.catalog)
    out += "-- " + object.kind + (object.superuser ? " (as a superuser)" : " (as dba)") +
           (object.refused.empty() ? "" : ", refused: " + object.refused.substr(0, object.refused.find('\n'))) +
           "\n" + object.sql + "\n";
  out += "-- statements, through the driver\n";
  for (std::size_t i = 0; i < c.statements.size(); ++i)
    out += std::to_string(i + 1) + ": " + c.statements[i] + "\n";
  return out;
}

}  // namespace sqlany_folds
