// UpgradeSchemaFrom040400: the schema step of ladder group 18 (04.04.00.00 to
// 04.04.04.01), the last of every upgrade: the client applications and their
// restricted versions, dual-language prompting and dial-through permission
// of customer profiles, the mailbox id counter set to the highest id in use
// (on every run), and the delivery settings without a peer timeout.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// clang-format off
constexpr StepRow kFrom040400Rows[] = {
    /* 1 */ IfAbsent(Table(u"QMClientApps")),
              Run(u"CREATE TABLE vorn.QMClientApps (ClientAppID INTEGER NOT NULL, ClientAppName VARCHAR(60) NOT NULL, "
                  u"PRIMARY KEY (ClientAppID ASC))",
                  "ERROR: Failed to CREATE TABLE vorn.QMClientApps"),
    /* 2 */ IfAbsent(Table(u"QMRestrictClientApps")),
              Run(u"CREATE TABLE vorn.QMRestrictClientApps (ClientAppID INTEGER NOT NULL, MinVersion VARCHAR(40), "
                  u"MaxVersion VARCHAR(40), PRIMARY KEY (ClientAppID ASC, MinVersion ASC, MaxVersion ASC), "
                  u"FOREIGN KEY QMClientApps (ClientAppID) REFERENCES vorn.QMClientApps (ClientAppID) "
                  u"ON DELETE RESTRICT ON UPDATE RESTRICT)",
                  "ERROR: Failed to CREATE TABLE vorn.QMRestrictClientApps"),
    /* 3 */ IfAbsent(Row(u"QMClientApps", u"ClientAppID=1")),
              Run(u"INSERT INTO QMClientApps (ClientAppID, ClientAppName) VALUES (1, 'Appcraft')",
                  "ERROR: Failed to INSERT INTO QMClientApps (ClientAppID, ClientAppName) VALUES (1, 'Appcraft')"),
    /* 4 */ IfAbsent(Row(u"QMClientApps", u"ClientAppID=2")),
              Run(u"INSERT INTO QMClientApps (ClientAppID, ClientAppName) VALUES (2, 'Sonavault Manager')",
                  "ERROR: Failed to INSERT INTO QMClientApps (ClientAppID, ClientAppName) VALUES (2, 'Sonavault Manager')"),
    /* 5 */ IfAbsent(NativeColumn(u"QMCustProf", u"DualLang")),
              Run(u"ALTER TABLE vorn.QMCustProf ADD DualLang tBoolean DEFAULT 0",
                  "ERROR: Failed to ALTER TABLE vorn.QMCustProf ADD DualLang tBoolean DEFAULT 0"),
    // "QMMBoxUser has a row", asked of its key's largest value: one row or
    // none, however many users there are.
    /* 6 */ IfPresent(Query(u"SELECT MAX(MailBoxID) FROM vorn.QMMBoxUser HAVING MAX(MailBoxID) IS NOT NULL")),
              Run(u"UPDATE vorn.QMCounter SET Counter=(SELECT MAX(MailBoxID) FROM vorn.QMMBoxUser) WHERE CounterID = 3",
                  "ERROR: Failed to UPDATE vorn.QMCounter SET Counter=(SELECT MAX(MailBoxID) FROM vorn.QMMBoxUser) "
                  "WHERE CounterID = 3"),
    /* 7 */ IfAbsent(NativeColumn(u"QMCustProf", u"ThruDialPermit")),
              Run(u"ALTER TABLE vorn.QMCustProf ADD ThruDialPermit tBoolean DEFAULT 1",
                  "ERROR: Failed to ALTER TABLE vorn.QMCustProf ADD ThruDialPermit tBoolean DEFAULT 1"),
    /* 8 */ IfPresent(NativeColumn(u"QMSMTPDelivery", u"PeerTimeout")),
              Run(u"ALTER TABLE vorn.QMSMTPDelivery DELETE PeerTimeout",
                  "ERROR: Failed to ALTER TABLE vorn.QMSMTPDelivery DELETE PeerTimeout"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom040400{"UpgradeSchemaFrom040400", kFrom040400Rows};
static_assert(kUpgradeSchemaFrom040400.ItemCount() == 8, "items 1 to 8, as documented");

}  // namespace schemora
