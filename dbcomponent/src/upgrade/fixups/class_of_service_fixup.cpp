// UpdateClassOfService: the default classes of service and user templates
// that a server of the two oldest releases (02.01.27.05, 02.50.06.14) lacks,
// inserted again as the install made them, their names marked
// "_Upgrade_<date>" so the technician can tell and rename them.
#include <string>

#include "data_fixups.h"
#include "fixup_support.h"
#include "win/clock.h"
#include "win/format.h"
#include "win/text.h"

namespace schemora {

namespace {

// A default class of service: the leading values of its row, then the
// install's values of the other 58 columns of QMCOS at those releases.
struct DefaultCos {
  int cosId;
  const char* name;  // "" for -1; in the row as '<name>_Upgrade_<date>'
  int storageLimit;  // the number after the description
  const char* rest;
};

// clang-format off
constexpr DefaultCos kDefaultClasses[] = {
    {-1, "", 433695,
     "0, 30, 0, 30, 0, 0, 0, 60, 0, 0, 0, 0, 60, 0, 3, 5, 3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0, "
     "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0"},
    {1, "Regular User", 1445648,
     "0, 30, 0, 30, 0, 0, 0, 120, 1, 0, 0, 0, 120, 1, 3, 5, 3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0, "
     "1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0"},
    {2, "Basic User", 433695,
     "1, 30, 1, 30, 0, 0, 0, 120, 0, 0, 0, 0, 120, 0, 3, 5, 3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0, "
     "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0"},
    {3, "Executive User", 2891295,
     "0, 30, 0, 30, 1, 0, 0, 300, 1, 1, 1, 1, 300, 1, 5, 5, 5, 10, 5, 15, 0, 0, 0, 0, 0, 0, 0, "
     "1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 0, '#', 0, 120, 0, '', 1, 0, 5, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0"},
    {4, "Assistant", 2168471,
     "0, 30, 0, 30, 0, 0, 0, 180, 1, 1, 0, 0, 180, 1, 3, 5, 3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0, "
     "1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0"},
    {5, "Administrator", 2168471,
     "0, 30, 0, 30, 1, 1, 0, 180, 1, 1, 1, 1, 180, 1, 3, 5, 3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0, "
     "1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0"},
};

// A template's row of QMMBoxUser (108 columns): its user id, 1, 1, 0, '',
// its name, '', then the install's values, with its class of service, user
// type 2 (a template) and its reserved mailbox id in their places.
constexpr const char* kTemplateColumns8To13 = "'', '', '', '', '', ''";
constexpr const char* kTemplateColumns16To26 = "0, '', 0, 0, 1, 1, 0, 0, 0, 1, 0";
constexpr const char* kTemplateColumns28To108 =
    "'', '', '', 0, '', 1, '', 0, 0, 0, 0, 0, 0, 0, 0, 0, '', '', '', '', '', 1, '', 0, 1, 0, 0, 0, 1, 0, 0, '', "
    "0, 0, 0, 0, '', '', 0, 1, 1, 1, 1, 1, 0, 0, 0, 32400, 61200, 0, 61200, 32400, 0, 0, '', 1, 16, 0, 1, 1, 0, "
    "1, 0, '', 1, 1, '', 0, 0, 0, 0, '', '', '', 0, '', '', '', '', '', ''";
// clang-format on

constexpr int kTemplateUserType = 2;

constexpr int CountValues(const char* list) {
  if (!*list) return 0;
  int n = 1;
  for (const char* p = list; *p; ++p) n += *p == ',';
  return n;
}
constexpr bool ClassesHaveTheirColumns() {
  for (const DefaultCos& c : kDefaultClasses)
    if (6 + CountValues(c.rest) != 64) return false;
  return true;
}
static_assert(ClassesHaveTheirColumns(), "a default class of service fills the 64 columns of QMCOS");
static_assert(7 + CountValues(kTemplateColumns8To13) + 2 + CountValues(kTemplateColumns16To26) + 1 +
                      CountValues(kTemplateColumns28To108) ==
                  108,
              "a template fills the 108 columns of QMMBoxUser");

// Today as the system's short date, mm/dd/yy.
std::string ShortDate() {
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  return win::FormatA("%02u/%02u/%02u", unsigned{now.wMonth}, unsigned{now.wDay}, unsigned{now.wYear % 100u});
}

std::string Quoted(const std::string& text) { return win::ToUtf8(SqlString(win::ToWide(text))); }

std::string CosValues(const DefaultCos& c, const std::string& date) {
  std::string name = c.name[0] ? std::string(c.name) + "_Upgrade_" + date : "";
  std::string description = c.name[0] ? std::string(c.name) + "_Upgrade" : "";
  return std::to_string(c.cosId) + ", 1, 1, " + Quoted(name) + ", " + Quoted(description) + ", " +
         std::to_string(c.storageLimit) + ", " + c.rest;
}

std::string TemplateValues(const UserTemplate& t, const std::string& date) {
  return win::ToUtf8(t.userId) + ", 1, 1, 0, '', " + Quoted(std::string(t.name) + "_Upgrade_" + date) + ", '', " +
         kTemplateColumns8To13 + ", " + std::to_string(t.cosId) + ", " + std::to_string(kTemplateUserType) + ", " +
         kTemplateColumns16To26 + ", " + std::to_string(t.mailboxId) + ", " + kTemplateColumns28To108;
}

}  // namespace

int UpdateClassOfService(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError) {
  FixUpRun run(connection, message, continueOnError);
  run.Describe(" UpdateClassOfService is called to re-install any missing default Class Of Service or default "
               "templates");
  const std::string date = ShortDate();

  for (const DefaultCos& c : kDefaultClasses) {
    const std::string id = std::to_string(c.cosId);
    if (run.Found(win::ToWide("SELECT CosID FROM vorn.QMCOS WHERE CosID=" + id))) continue;
    if (!run.Exec(win::ToWide("insert vorn.QMCOS values(" + CosValues(c, date) + ")"),
                  "ERROR: Failed to insert into QMCOS values for COSID = " + id))
      return run.LastFailure();
    if (run.LastStatement() != 0) continue;
    if (!c.name[0]) {
      run.Log(" UpdateClassOfService: COS with COSID= -1 was missing in QMCOS table and has been re-installed");
      continue;
    }
    run.Log(" UpdateClassOfService: COS with COSID = " + id + " and COSName = " + c.name +
            " was missing in QMCOS table and has been re-installed");
    run.Log(std::string(" UpdateClassOfService: The name used to insert missing record is COSName = ") + c.name +
            "_Upgrade. User may rename it through Sonavault Manager");
  }

  for (const UserTemplate& t : kUserTemplates) {
    bool heldIt = false;
    if (!run.Take(ResolveReservedMailboxID(connection, message, continueOnError, t.userId, t.mailboxId, &heldIt)))
      return run.LastFailure();
    // A template found under another id has just moved to its own: only
    // one that is missing altogether is inserted again.
    if (heldIt || run.Found(std::u16string(u"SELECT 1 FROM vorn.QMMBoxUser WHERE UserID=") + t.userId)) continue;
    if (!run.Exec(win::ToWide("insert vorn.QMMBoxUser values(" + TemplateValues(t, date) + ")"),
                  std::string("ERROR: Failed to insert into QMMBoxUser values for ") + t.name))
      return run.LastFailure();
    if (run.LastStatement() != 0) continue;
    run.Log(std::string(" UpdateClassOfService: ") + t.name + " was missing in QMMBoxUser table and has been re-installed");
    run.Log(std::string(" UpdateClassOfService: The name used to insert missing record is ") + t.name +
            "_Upgrade. User may rename it through Sonavault Manager");
  }
  return run.LastFailure();
}

}  // namespace schemora
