// dbvalid -c "<login>" [-f] [-o <report>]: checks the integrity of the
// database the login names (by engine, or by its database file) and writes
// the report, whose line "No errors reported" means nothing was found. The
// report is rewritten before anything else, so that it only ever tells of
// this run: a run that cannot check leaves its failure there, never an
// earlier run's verdict. Exit codes: 0 nothing found, 2 errors reported,
// 1 the check could not run.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "integrity_check.h"
#include "tool_common.h"

using namespace sqlany;
using namespace sqlany::tools;

namespace {

constexpr const char* kTool = "dbvalid";

// The -o file, written whole each time.
struct Report {
  std::string host;
  bool Write(const std::string& text) const {
    if (host.empty()) return true;
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
  }
};

int Failed(const Report& report, const std::string& message) {
  report.Write(std::string(kTool) + ": " + message + "\n");
  return Fail(kTool, message);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, "c o", "f q i s t", &o, &error)) return Fail(kTool, error);
  Report report;
  if (o.Has("o") && !HostPathOf(o.Value("o"), &report.host, &error)) return Fail(kTool, error);
  if (!report.Write("")) return Fail(kTool, "cannot write the report " + o.Value("o"));
  if (!o.Has("c") || !o.positional.empty())
    return Failed(report, "usage: dbvalid -c \"<connection>\" [-f] [-o <report>]");
  Login login;
  if (!Authenticate(o.Value("c"), &login, &error)) return Failed(report, error);
  std::vector<std::string> findings;
  IntegrityOptions options;
  options.connections = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  auto connect = [&](std::string* e) { return AdminOn(login, login.database, e); };
  if (!CheckIntegrity(connect, options, &findings, &error)) return Failed(report, error);

  std::string text = "Validating database " + login.database + "\n";
  for (const auto& f : findings) text += f + "\n";
  text += findings.empty() ? "No errors reported\n" : std::to_string(findings.size()) + " error(s) reported\n";
  std::fputs(text.c_str(), stdout);
  if (!report.Write(text)) return Fail(kTool, "cannot write the report " + o.Value("o"));
  return findings.empty() ? 0 : 2;
}
