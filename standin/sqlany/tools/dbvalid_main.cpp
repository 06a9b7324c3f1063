// dbvalid -c "<login>" [-f] [-o <report>]: checks the integrity of the
// database the login names (by engine, or by its database file) and writes
// the report, whose line "No errors reported" means nothing was found.
#include <cstdio>
#include <fstream>

#include "integrity_check.h"
#include "tool_common.h"

using namespace sqlany;
using namespace sqlany::tools;

int main(int argc, char** argv) {
  const char* tool = "dbvalid";
  Options o;
  std::string error, reportHost;
  if (!ParseOptions(argc, argv, "c o", "f q i s t", &o, &error)) return Fail(tool, error);
  if (!o.Has("c") || !o.positional.empty())
    return Fail(tool, "usage: dbvalid -c \"<connection>\" [-f] [-o <report>]");
  if (o.Has("o") && !HostPathOf(o.Value("o"), &reportHost, &error)) return Fail(tool, error);
  Login login;
  if (!Authenticate(o.Value("c"), &login, &error)) return Fail(tool, error);
  auto session = AdminOn(login, login.database, &error);
  std::vector<std::string> findings;
  if (!session || !CheckIntegrity(*session, &findings, &error)) return Fail(tool, error);

  std::string report = "Validating database " + login.database + "\n";
  for (const auto& f : findings) report += f + "\n";
  report += findings.empty() ? "No errors reported\n"
                             : std::to_string(findings.size()) + " error(s) reported\n";
  std::fputs(report.c_str(), stdout);
  if (!reportHost.empty()) {
    std::ofstream out(reportHost, std::ios::binary | std::ios::trunc);
    out << report;
    if (!out.flush()) return Fail(tool, "cannot write the report " + o.Value("o"));
  }
  return findings.empty() ? 0 : 2;
}
