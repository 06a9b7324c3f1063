// The fix-ups of the tenant's ids in VXACL, the default language of access
// numbers, the media type of applications, and the keys to QMMBoxUser that
// a table must have.
#include <string>

#include "data_fixups.h"
#include "fixup_support.h"
#include "install_log.h"
#include "win/text.h"

namespace schemora {

namespace {

std::u16string W(const std::string& text) { return win::ToWide(text); }

bool HasColumn(FixUpRun& run, const char* table, const char* column) {
  return run.Found(W(std::string("select 1 FROM dbo.syscolumns where id in (select id from sysobjects where name='") +
                     table + "') and name='" + column + "'"));
}

// The keys of CheckMissedForeignKeys, each to QMMBoxUser (MailboxID) and
// named by the install as the table's key to it (QMSDL's second one
// "QMMBoxUser001").
struct RequiredKey {
  const char* table;
  const char* column;
};

constexpr RequiredKey kRequiredKeys[] = {
    {"VXStation", "MailboxID"}, {"QMSVMSpecialUser", "MailboxID"}, {"QMEmailAccount", "MailboxID"},
    {"QMSDL", "SDLEntry"},      {"QMSDL", "SDLid"},                {"QMWebUserPref", "MailboxID"},
    {"QMMsgRule", "MailboxID"},
};

// Whether the table has the key. It is known by its column: a move of a
// mailbox re-makes the keys and the database names them anew, so QMSDL's
// two names may have changed places.
bool HasKey(FixUpRun& run, const RequiredKey& key) {
  return run.Found(W(std::string("SELECT 1 FROM sys.sysforeignkeys WHERE primary_tname='QMMBoxUser' AND "
                                 "foreign_tname='") +
                     key.table + "' AND lower(columns)=lower('" + key.column + " IS MailboxID')"));
}

}  // namespace

int UpdateVXACLData(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError) {
  FixUpRun run(connection, message, continueOnError);
  run.Describe(" UpdateVXACLData is called to update the data within VXACL Table based on VXTenant Table");
  std::vector<TextRow> tenants = run.Rows(u"SELECT CustID,TenantID FROM vorn.VXTenant");
  if (tenants.size() != 1) return 0;
  const std::string custId = std::to_string(std::atoi(win::ToUtf8(tenants[0][0]).c_str()));
  const std::string tenantId = std::to_string(std::atoi(win::ToUtf8(tenants[0][1]).c_str()));
  if (run.Found(u"select 1 from sys.syscolumns where tname='VXACL' and cname='CustID'") &&
      !run.Exec(W("UPDATE vorn.VXACL SET CustID =" + custId), "ERROR: Failed to UPDATE VXACL set CustID=" + custId))
    return run.LastStatement();
  if (run.Found(u"select 1 from sys.syscolumns where tname='VXACL' and cname='TenantID'") &&
      !run.Exec(W("UPDATE vorn.VXACL SET TenantID = " + tenantId),
                "ERROR: Failed to UPDATE VXACL SET TenantID = " + tenantId))
    return run.LastStatement();
  return run.LastStatement();
}

int UpdateDefaultLang(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError) {
  FixUpRun run(connection, message, continueOnError);
  run.Describe(" UpdateDefaultLang is called to set the default Lang to 1 if it is NULL or 0 in VXASDN table");
  int language = 1;
  if (HasColumn(run, "QMCustProf", "PrimaryVoiceLang")) {
    std::vector<TextRow> rows = run.Rows(u"SELECT PrimaryVoiceLang from vorn.QMCustProf");
    // A customer's language of 0 (or none) is no language: the access
    // numbers would stay without one.
    if (!rows.empty() && std::atoi(win::ToUtf8(rows[0][0]).c_str()) >= 1) {
      language = std::atoi(win::ToUtf8(rows[0][0]).c_str());
      run.Tell("Information: The Primary Voice Lang ID as read from QMCustProf = " + std::to_string(language) + " ",
               false, kDatabaseSource);
    }
  }
  if (HasColumn(run, "VXASDN", "DefaultLang") &&
      !run.Exec(W("UPDATE vorn.VXASDN SET DefaultLang=" + std::to_string(language) + " where AccessDNID NOT IN" +
                  std::string(30, ' ') + "(SELECT AccessDNID FROM vorn.VXASDN where DefaultLang >=1)"),
                "ERROR: Failed to Update VXASD table to set defaultLang=1 where Default Lang = NULL or 0"))
    return run.LastStatement();
  return run.LastStatement();
}

int UpdateAppMediaType(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError) {
  FixUpRun run(connection, message, continueOnError);
  run.Describe(" UpdateAppMediaType is called to update VXMMApp Table to set MediaType=1 if it is 0");
  if (HasColumn(run, "VXMMApp", "MediaType"))
    run.Exec(u"UPDATE vorn.VXMMApp SET MediaType=1 where MediaType=0 ",
             "ERROR: Failed to UPDATE vorn.VXMMApp SET MediaType=1 where MediaType=0");
  return run.LastStatement();
}

int CheckMissedForeignKeys(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError) {
  FixUpRun run(connection, message, continueOnError);
  run.Describe("Checking for missed foreign keys");
  for (const RequiredKey& key : kRequiredKeys) {
    std::string table = key.table, column = key.column;
    if (!run.Found(W("SELECT 1 FROM sys.systable WHERE table_name='" + table + "'")) || HasKey(run, key)) continue;
    std::string orphans =
        "DELETE FROM vorn." + table + " WHERE " + column + " NOT IN (SELECT MailboxID from vorn.QMMboxUser)";
    std::string add = "ALTER TABLE vorn." + table + " ADD FOREIGN KEY (" + column +
                      ") REFERENCES vorn.QMMBoxUser (MailboxID) ON DELETE CASCADE ON UPDATE RESTRICT";
    if (!run.Exec(W(orphans), "ERROR: Failed to " + orphans) || !run.Exec(W(add), "ERROR: Failed to " + add))
      return run.LastFailure();
  }
  return run.LastFailure();
}

}  // namespace schemora
