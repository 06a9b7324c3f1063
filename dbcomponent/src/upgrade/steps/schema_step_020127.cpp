// UpgradeSchemaFrom020127: the schema step of ladder group 1, which takes
// every release from 02.01.27.05 to 03.03.06.02 to the schema of 03.10. Its
// 78 items, one row a line of their documentation:
//   1 to 21   classes of service, e-mail servers and accounts, message rules,
//             the message-waiting numbers moved to QMMWI;
//   22 to 46  the ten directory-synchronisation tables with their keys,
//             indexes and reference rows;
//   47 to 78  the id counters of the new tables, the user insert trigger,
//             the directory-sync administrator (mailbox 13) and its manager
//             tool rows.
//
// Where the documented blocks would lose data or cost too much, the same end
// state is written more soundly:
//   - the copy-when-empty blocks (items 7, 9, 10) copy into the rows whose
//     target is empty, not into every row once one of them is;
//   - the account copy (item 14) is one update, not one update of every row
//     for each row;
//   - the message-waiting move (item 19) is one insert of every user's number
//     that QMMWI lacks.
// Two statements hold installation settings (step_settings.h): the local
// directory's base DN, quoted, and the administrator's initial password,
// which appears in no log line, buffer text or error.
#include <optional>
#include <string>

#include "schema_step.h"
#include "schema_steps.h"
#include "schemora/step_settings.h"
#include "upgrade_sql.h"
#include "win/secrets.h"

namespace schemora {

namespace {

using namespace step;

// Item 28: the built-in local directory, row 0 of QMDirSyncServer, with the
// configured base DN in BaseDN and at the end of UserAuthDN.
std::optional<std::u16string> InsertLocalDirectory() {
  std::optional<std::u16string> baseDn = win::GetSecret(kLocalDirectoryBaseDN.name, kLocalDirectoryBaseDN.shipped);
  if (!baseDn || baseDn->empty()) return std::nullopt;
  return u"insert vorn.QMDirSyncServer values (0, 'Local Sonavault', 'localhost', 0, " + SqlString(*baseDn) +
         u", 389, 636, 0, '', 0, '010101', " + SqlString(u"QLId=010101+2," + *baseDn) + u", '', '310', '')";
}

// Item 55: the directory-sync administrator, all 108 values of QMMBoxUser in
// its column order; the 28th is the initial stored password (8 bytes).
std::optional<std::u16string> InsertSyncAdministrator() {
  std::optional<std::u16string> password =
      SecretAsBinaryLiteral(kSyncAdminInitialPassword.name, kSyncAdminInitialPassword.shipped);
  if (!password || password->size() != 2 + 2 * 8) return std::nullopt;
  return u"insert vorn.QMMBoxUser values (0xa7f02a47a16711d5a86300b0d04359a4, 1, 1, 0, '', 'DirSync Admin user', "
         u"'DirSync Admin user', 'DirSyncadmin', 'DirSyncadmin', '', '', '', '', -1, 8, 0, '', 0, 0, 1, 1, 0, 0, 0, 1, "
         u"315526461, 13, " +
         *password +
         u", '', '', '2', '010101', 1, '', 0, 0, 315526461, 0, 0, 315550800, 0, 0, 315550800, '', '', '', '', '', 1, "
         u"'', 0, 1, 0, 0, 315526461, 1, 0, 0, '', 0, 0, 0, 0, '', '', 0, 1, 1, 1, 1, 1, 0, 0, 0, 32400, 61200, 0, "
         u"61200, 32400, 0, 0, '', 1, 16, 0, 1, 1, 0, 1, 0, '', 1, 1, '', 0, 0, 0, 0, '', '', '', 0, '', '', '', '', "
         u"'', 0)";
}

// A new user of type 8 counts in its class of service and, above the
// built-in mailboxes (ids up to 20), in the licensed resources, after the
// address trigger of ORDER 2 has set the user's addresses. The engine's
// language names the new row NEW.
constexpr const char16_t* kCreateUserInsertTrigger =
    u"CREATE OR REPLACE FUNCTION vorn.ValSysLimitAfterUserInsert() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    u"BEGIN\n"
    u"  IF NEW.UserType = 8 THEN\n"
    u"    UPDATE QMCOS SET Counter = Counter + 1 WHERE COSId = NEW.COSID;\n"
    u"    IF NEW.MailBoxID > 20 THEN\n"
    u"      CALL UpdateResourceCounters(NEW.COSID, 1);\n"
    u"      CALL UpdateResourceCounter(401, 1);\n"
    u"    END IF;\n"
    u"  END IF;\n"
    u"  RETURN NULL;\n"
    u"END $$;\n"
    u"CREATE TRIGGER ValSysLimitAfterUserInsert AFTER INSERT ORDER 3 ON vorn.QMMBoxUser\n"
    u"    FOR EACH ROW EXECUTE FUNCTION vorn.ValSysLimitAfterUserInsert()";

// clang-format off
constexpr StepRow kFrom020127Rows[] = {
    // ------------------------------------------------------------ classes of service
    /* 1 */ IfAbsent(Column(u"QMCOS", u"LotusNotesAgent")),
              Run(u"ALTER TABLE vorn.QMCOS ADD LotusNotesAgent tBoolean DEFAULT 0",
                  "ERROR: Failed to ADD LotusNotesAgent to TABLE vorn.QMCOS "),
              Run(u"ALTER TABLE vorn.QMCOS ADD RememberPswd tBoolean DEFAULT 0",
                  "ERROR: Failed to ADD RememberPswd to TABLE vorn.QMCOS "),
              Run(u"ALTER TABLE vorn.QMCOS ADD CustCoverSheet varchar(510) DEFAULT ''",
                  "ERROR: Failed to ADD CustCoverSheet to TABLE vorn.QMCOS"),
              Run(u"ALTER TABLE vorn.QMCOS ADD BlockVoiceForward tBoolean DEFAULT 0",
                  "ERROR: Failed to ADD BlockVoiceForward to TABLE vorn.QMCOS"),
              Run(u"ALTER TABLE vorn.QMCOS ADD MsgForwardCap tBoolean DEFAULT 0",
                  "ERROR: Failed to ADD MsgForwardCap to TABLE vorn.QMCOS"),
              Run(u"ALTER TABLE vorn.QMCOS ADD ConvertToWav integer DEFAULT 0",
                  "ERROR: Failed to ADD ConvertToWav to TABLE vorn.QMCOS"),
              Run(u"ALTER TABLE vorn.QMCOS ADD IncludeMsgHeader integer DEFAULT 0",
                  "ERROR: Failed to ADD IncludeMsgHeader to TABLE vorn.QMCOS"),
              Run(u"ALTER TABLE vorn.QMCOS ADD IncludeCoverPage integer DEFAULT 0",
                  "ERROR: Failed to ADD IncludeCoverPage to TABLE vorn.QMCOS"),
              Run(u"ALTER TABLE vorn.QMCOS ADD UseAddressBook integer DEFAULT 0",
                  "ERROR: Failed to ADD UseAddressBook to TABLE vorn.QMCOS"),
              Run(u"ALTER TABLE vorn.QMCOS ADD AddressBookPath varchar(256) DEFAULT ''",
                  "ERROR: Failed to ADD AddressBookPath to TABLE vorn.QMCOS"),
              Run(u"ALTER TABLE vorn.QMCOS ADD GWSentFolder tBoolean DEFAULT 1",
                  "ERROR: Failed to ADD GWSentFolder to TABLE vorn.QMCOS"),
    /* 2 */ IfPresent(Column(u"QMCOS", u"LotusNotesAgent")),
              Run(u"UPDATE vorn.QMCOS SET LotusNotesAgent = 0",
                  "ERROR: Failed to UPDATE vorn.QMCOS SET LotusNotesAgent = 0"),
              Run(u"UPDATE vorn.QMCOS SET RememberPswd = 0", "ERROR: Failed to UPDATE vorn.QMCOS SET RememberPswd = 0"),
              Run(u"UPDATE vorn.QMCOS SET CustCoverSheet = ''",
                  "ERROR: Failed to UPDATE vorn.QMCOS SET CustCoverSheet = ''"),
              Run(u"UPDATE vorn.QMCOS SET BlockVoiceForward = 0",
                  "ERROR: Failed to UPDATE vorn.QMCOS SET BlockVoiceForward = 0"),
              Run(u"UPDATE QMCOS SET MsgForwardCap = 0", "ERROR: Failed to UPDATE QMCOS SET MsgForwardCap = 0"),
              Run(u"ALTER TABLE vorn.QMCOS MODIFY LotusNotesAgent NOT NULL",
                  "ERROR: Failed to ALTER TABLE vorn.QMCOS MODIFY LotusNotesAgent NOT NULL"),
              Run(u"ALTER TABLE vorn.QMCOS MODIFY RememberPswd NOT NULL",
                  "ERROR: ALTER TABLE vorn.QMCOS MODIFY RememberPswd NOT NULL"),
              Run(u"ALTER TABLE vorn.QMCOS MODIFY CustCoverSheet NOT NULL",
                  "ERROR: Failed to ALTER TABLE vorn.QMCOS MODIFY CustCoverSheet NOT NULL"),
              Run(u"ALTER TABLE vorn.QMCOS MODIFY BlockVoiceForward NOT NULL",
                  "ERROR: Failed to ALTER TABLE vorn.QMCOS MODIFY BlockVoiceForward NOT NULL"),
              Run(u"ALTER TABLE vorn.QMCOS MODIFY MsgForwardCap NOT NULL",
                  "ERROR: Failed to ALTER TABLE vorn.QMCOS MODIFY MsgForwardCap NOT NULL"),
    // ------------------------------------------------------------ e-mail servers and delivery
    /* 3 */ IfAbsent(Column(u"QMEmailServer", u"SMTPSSLPort")),
              Run(u"ALTER TABLE vorn.QMEmailServer ADD SMTPSSLPort \tinteger DEFAULT 25",
                  "ERROR: Failed to ALTER TABLE vorn.QMEmailServer ADD SMTPSSLPort \tinteger DEFAULT 25"),
    /* 4 */ IfPresent(Column(u"QMEmailServer", u"SMTPSSLPort")),
              Run(u"UPDATE vorn.QMEmailServer SET SMTPSSLPort = 25",
                  "ERROR: Failed to UPDATE vorn.QMEmailServer SET SMTPSSLPort = 25"),
    /* 5 */ IfAbsent(Column(u"QMSMTPDelivery", u"SSLRequired")),
              Run(u"ALTER TABLE vorn.QMSMTPDelivery ADD SSLRequired tBoolean DEFAULT 0",
                  "ERROR: Failed to ALTER TABLE vorn.QMSMTPDelivery ADD SSLRequired tBoolean DEFAULT 0"),
    /* 6 */ IfAbsent(Column(u"QMEmailServer", u"LdapFQDN")),
              Run(u"ALTER TABLE vorn.QMEmailServer ADD LdapFQDN  varchar(510)",
                  "ERROR: Failed to ALTER TABLE vorn.QMEmailServer ADD LdapFQDN  varchar(510)"),
              Run(u"ALTER TABLE vorn.QMEmailServer ADD LdapIP varchar(46)",
                  "ERROR: Failed to ALTER TABLE vorn.QMEmailServer ADD LdapIP varchar(46)"),
              Run(u"ALTER TABLE vorn.QMEmailServer ADD LdapSearchBase varchar(510)",
                  "ERROR: Failed to ALTER TABLE vorn.QMEmailServer ADD LdapSearchBase varchar(510)"),
              Run(u"ALTER TABLE vorn.QMEmailServer ADD LdapPort integer DEFAULT 389",
                  "ERROR: Failed to ALTER TABLE vorn.QMEmailServer ADD LdapPort integer DEFAULT 389"),
              Run(u"ALTER TABLE vorn.QMEmailServer ADD LdapSSLPort integer DEFAULT 636",
                  "ERROR: Failed to ALTER TABLE vorn.QMEmailServer ADD LdapSSLPort integer DEFAULT 636"),
              Run(u"ALTER TABLE vorn.QMEmailServer ADD LdapSSL tBoolean DEFAULT 0",
                  "ERROR: Failed to ALTER TABLE vorn.QMEmailServer ADD LdapSSL tBoolean DEFAULT 0"),
    /* 7 */ IfPresent(Column(u"QMEmailServer", u"LdapFQDN")),
              Run(u"UPDATE vorn.QMEmailServer SET LdapFQDN = FQDN WHERE LdapFQDN = ''",
                  "ERROR: Failed to UPDATE vorn.QMEmailServer SET LdapFQDN = FQDN"),
              Run(u"UPDATE vorn.QMEmailServer SET LdapIP = IPAddress WHERE LdapIP = ''",
                  "ERROR: Failed to UPDATE vorn.QMEmailServer SET LdapIP = IPAddress "),
              Run(u"UPDATE vorn.QMEmailServer SET LdapSearchBase = ''",
                  "ERROR: Failed to UPDATE vorn.QMEmailServer SET LdapSearchBase = ''"),
              Run(u"UPDATE vorn.QMEmailServer SET LdapPort = 389",
                  "ERROR: Failed to UPDATE vorn.QMEmailServer SET LdapPort = 389"),
              Run(u"UPDATE vorn.QMEmailServer SET LdapSSLPort = 636",
                  "ERROR: Failed to UPDATE vorn.QMEmailServer SET LdapSSLPort = 636"),
              Run(u"UPDATE vorn.QMEmailServer SET LdapSSL = 0",
                  "ERROR: Failed to UPDATE vorn.QMEmailServer SET LdapSSL = 0"),
    /* 8 */ IfPresent(Column(u"QMEmailServer", u"Description")),
              Run(u"ALTER TABLE vorn.QMEmailServer MODIFY Description varchar(510)",
                  "ERROR: Failed to ALTER TABLE vorn.QMEmailServer MODIFY Description varchar(510)"),
    /* 9 */ IfPresent(Column(u"QMEmailServer", u"SMTPFQDN")),
              Run(u"ALTER TABLE vorn.QMEmailServer MODIFY SMTPFQDN varchar(510)",
                  "ERROR: Failed to ALTER TABLE vorn.QMEmailServer MODIFY SMTPFQDN varchar(510)"),
              Run(u"ALTER TABLE vorn.QMEmailServer MODIFY FQDN varchar(510)",
                  "ERROR: Failed to ALTER TABLE vorn.QMEmailServer MODIFY FQDN varchar(510)"),
              Run(u"UPDATE vorn.QMEmailServer SET SMTPFQDN = FQDN WHERE SMTPFQDN = ''",
                  "ERROR: Failed to UPDATE vorn.QMEmailServer SET SMTPFQDN = FQDN"),
    /* 10 */ IfPresent(Column(u"QMEmailServer", u"SMTPIPAddress")),
              Run(u"UPDATE vorn.QMEmailServer SET SMTPIPAddress = IPAddress WHERE SMTPIPAddress = ''",
                  "ERROR: Failed to UPDATE vorn.QMEmailServer SET SMTPIPAddress = IPAddress "),
    // ------------------------------------------------------------ e-mail accounts
    /* 11 */ IfAbsent(Column(u"QMEmailAccount", u"LDAPSrvLogon")),
              Run(u"ALTER TABLE vorn.QMEmailAccount ADD LDAPSrvLogon tBoolean DEFAULT 1",
                  "ERROR: Failed to ADD LDAPSrvLogon to TABLE QMEmailAccount"),
              Run(u"ALTER TABLE vorn.QMEmailAccount ADD LDAPSrvAccName binary(162) DEFAULT ''",
                  "ERROR: Failed to  ADD LDAPSrvAccName to TABLE QMEmailAccount"),
              Run(u"ALTER TABLE vorn.QMEmailAccount ADD LDAPSrvPassword binary(162) DEFAULT ''",
                  "ERROR: Failed to  ADD LDAPSrvPassword to TABLE QMEmailAccount"),
              Run(u"ALTER TABLE vorn.QMEmailAccount ADD LDAPSrvSSL tBoolean DEFAULT 0",
                  "ERROR: Failed to  ADD LDAPSrvSSL to TABLE QMEmailAccount"),
    /* 12 */ IfAbsent(Column(u"QMEmailAccount", u"SMTPLogon")),
              Run(u"ALTER TABLE vorn.QMEmailAccount ADD SMTPLogon tBoolean DEFAULT 0",
                  "ERROR: Failed to ADD SMTPLogon to TABLE QMEmailAccount"),
              Run(u"ALTER TABLE vorn.QMEmailAccount ADD SMTPAccName binary(162) DEFAULT ''",
                  "ERROR: Failed to  ADD SMTPAccName to TABLE QMEmailAccount"),
              Run(u"ALTER TABLE vorn.QMEmailAccount ADD SMTPPsswd binary(162) DEFAULT ''",
                  "ERROR: Failed to  ADD SMTPPsswd to TABLE QMEmailAccount"),
              Run(u"ALTER TABLE vorn.QMEmailAccount ADD SMTPSSL tBoolean DEFAULT 0",
                  "ERROR: Failed to  ADD SMTPSSL to TABLE QMEmailAccount"),
    /* 13 */ IfPresent(Column(u"QMEmailAccount", u"LDAPSrvLogon")),
              Run(u"UPDATE vorn.QMEmailAccount SET LDAPSrvLogon = 0",
                  "ERROR: Failed to UPDATE vorn.QMEmailAccount SET LDAPSrvLogon = 0"),
              Run(u"UPDATE vorn.QMEmailAccount SET LDAPSrvAccName = ''",
                  "ERROR: Failed to UPDATE vorn.QMEmailAccount SET LDAPSrvAccName = ''"),
              Run(u"UPDATE QMEmailAccount SET LDAPSrvPassword = ''",
                  "ERROR: Failed to  UPDATE QMEmailAccount SET LDAPSrvPassword = ''"),
              Run(u"UPDATE vorn.QMEmailAccount SET LDAPSrvSSL = 0",
                  "ERROR: Failed to  UPDATE vorn.QMEmailAccount SET LDAPSrvSSL = 0"),
    /* 14 */ IfPresent(Column(u"QMEmailAccount", u"SMTPLogon")),
              Run(u"UPDATE vorn.QMEmailAccount SET SMTPLogon = 0",
                  "ERROR: Failed to UPDATE vorn.QMEmailAccount SET SMTPLogon = 0"),
              Run(u"UPDATE vorn.QMEmailAccount SET SMTPSSL = 0",
                  "ERROR: Failed to UPDATE vorn.QMEmailAccount SET SMTPSSL = 0"),
              // Each account's own stored name and password, byte for byte.
              Run(u"UPDATE vorn.QMEmailAccount SET SMTPAccName = AccountName, SMTPPsswd = Password",
                  "ERROR: Failed to UPDATE vorn.QMEmailAccount SET SMTPAccName = AccountName, SMTPPsswd = Password"),
    /* 15 */ IfPresent(Column(u"QMEmailAccount", u"EmailAddress")),
              Run(u"ALTER TABLE vorn.QMEmailAccount MODIFY EmailAddress varchar(510)",
                  "ERROR: Failed to ALTER TABLE vorn.QMEmailAccount MODIFY EmailAddress varchar(510)"),
    // ------------------------------------------------------------ message rules, message waiting
    /* 16 */ IfAbsent(Table(u"QMMsgRule")),
              Run(u"CREATE TABLE vorn.QMMsgRule (MailboxID INTEGER NOT NULL DEFAULT 0, RuleID INTEGER DEFAULT 0, "
                  u"RuleFilter VARCHAR(510) DEFAULT '', RuleEnabled tBoolean DEFAULT 0, "
                  u"RecipientType INTEGER DEFAULT 0, RecipientAddress VARCHAR(510) DEFAULT '', "
                  u"VbkToWav tBoolean DEFAULT 0, MarkAsRead INTEGER DEFAULT 0, PRIMARY KEY (MailboxID ASC), "
                  u"FOREIGN KEY (MailboxID) REFERENCES vorn.QMMBoxUser (MailboxID) "
                  u"ON DELETE RESTRICT ON UPDATE RESTRICT)",
                  "ERROR: Failed to CREATE TABLE vorn.QMMsgRule"),
    /* 17 */ IfAbsent(Row(u"QMMsgRule", u"MailboxID=11")),
              Run(u"insert vorn.QMMsgRule values (11, 0, '', 0, 0, '', 0, 0)",
                  "ERROR: Failed to insert values for MailboxID=11 into vorn.QMMsgRule"),
    /* 18 */ IfAbsent(Table(u"QMMWI")),
              Run(u"CREATE TABLE vorn.QMMWI (MWIDN tWDN DEFAULT '', MWIDNEnabled tBoolean DEFAULT 0, "
                  u"UserID tUserID DEFAULT '', PRIMARY KEY (MWIDN ASC, UserID ASC))",
                  "ERROR: Failed to CREATE TABLE QMMWI"),
    /* 19 */ IfPresent(Table(u"QMMWI")),
              InnerIfPresent(Column(u"QMMBoxUser", u"MWIDN")),
                // Every user's number that QMMWI lacks; item 20 then empties the old column.
                Run(u"INSERT INTO vorn.QMMWI (MWIDN, MWIDNEnabled, UserID) "
                    u"SELECT u.MWIDN, 1, u.UserID FROM vorn.QMMBoxUser u WHERE u.MWIDN <> '' AND NOT EXISTS "
                    u"(SELECT 1 FROM vorn.QMMWI m WHERE m.UserID = u.UserID AND m.MWIDN = u.MWIDN)",
                    "ERROR: Failed to insert values into vorn.QMMWI"),
    /* 20 */ IfPresent(Column(u"QMMBoxUser", u"MWIDN")),
              Run(u"UPDATE vorn.QMMBoxUser SET MWIDN = ''",
                  "ERROR: Failed to UPDATE TABLE vorn.QMMBoxUser set MWIDN=''"),
              Run(u"ALTER TABLE vorn.QMMBoxUser RENAME MWIDN TO TemplateID",
                  "ERROR: Failed to ALTER TABLE vorn.QMMBoxUser RENAME MWIDN TO TemplateID"),
    /* 21 */ IfPresent(Column(u"QMMBoxUser", u"TemplateID")),
              Run(u"ALTER table vorn.QMMBoxUser modify TemplateID INTEGER",
                  "ERROR: Failed to ALTER table vorn.QMMBoxUser modify TemplateID INTEGER"),
              Run(u"UPDATE vorn.QMMBoxUser SET TemplateID = 0",
                  "ERROR: Failed to Data Fill TemplateID with NULL to Table vorn.QMMBoxUser"),

    // ------------------------------------------------------------ directory synchronisation
    /* 22 */ IfAbsent(Table(u"QMDirSyncHistory")),
              Run(u"CREATE TABLE vorn.QMDirSyncHistory (HistoryID varchar(72) DEFAULT '', "
                  u"JobName varchar(120) DEFAULT '', LogFilePath varchar(510) DEFAULT '', "
                  u"NumErrors integer DEFAULT 0, NumRecordsSyncd integer DEFAULT 0, Status integer DEFAULT 0, "
                  u"TimeFinish integer DEFAULT 0, TimeStart integer DEFAULT 0, NumRecordsUnlinked integer DEFAULT 0, "
                  u"PRIMARY KEY (HistoryID ASC))",
                  "ERROR: Failed to create Table QMDirSyncHistory"),
    /* 23 */ IfAbsent(Table(u"QMDirSyncHistoryProf")),
              Run(u"CREATE TABLE vorn.QMDirSyncHistoryProf (ProfID INTEGER NOT NULL, DiskRatioLimit INTEGER DEFAULT 0, "
                  u"MaxNumLogs INTEGER DEFAULT 10, PRIMARY KEY (ProfID ASC))",
                  "ERROR: Failed to create Table vorn.QMDirSyncHistoryProf"),
    /* 24 */ IfAbsent(Row(u"QMDirSyncHistoryProf", u"ProfID=0")),
              Run(u"insert into vorn.QMDirSyncHistoryProf values(0,90,10)",
                  "ERROR: Failed to insert into vorn.QMDirSyncHistoryProf values(0,90,10)"),
    /* 25 */ IfAbsent(Table(u"QMDirSyncServer")),
              Run(u"CREATE TABLE vorn.QMDirSyncServer (ServerID integer DEFAULT 0, "
                  u"DescriptiveName varchar(120) DEFAULT '', FQDN varchar(510) DEFAULT '', Type integer DEFAULT 0, "
                  u"BaseDN varchar(510) DEFAULT '', Port integer DEFAULT 0, SSLPort integer DEFAULT 0, "
                  u"EnableSSL tBoolean DEFAULT 0, SSLCertPath varchar(510) DEFAULT '', AnonBind tBoolean DEFAULT 0, "
                  u"UserAccount varchar(120) DEFAULT '', UserAuthDN varchar(510) DEFAULT '', "
                  u"UserPassword BINARY(162) DEFAULT '', KeyID integer NULL, SSLCert BINARY(2), "
                  u"PRIMARY KEY (ServerID ASC))",
                  "ERROR: Failed to create Table vorn.QMDirSyncServer"),
              Run(u"commit", "ERROR: Failed to commit the change(s) on Table vorn.QMDirSyncServer"),
    /* 26 */ IfAbsent(Index(u"XAK1QMDirSyncServer")),
              Run(u"CREATE UNIQUE INDEX XAK1QMDirSyncServer ON vorn.QMDirSyncServer (DescriptiveName ASC)",
                  "ERROR: Failed to CREATE UNIQUE INDEX XAK1QMDirSyncServer ON vorn.QMDirSyncServer "
                  "(DescriptiveName ASC)"),
    /* 27 */ IfPresent(Column(u"QMDirSyncServer", u"KeyID")),
              Run(u"ALTER TABLE vorn.QMDirSyncServer MODIFY KeyID NULL",
                  "ERROR: Failed to ALTER TABLE vorn.QMDirSyncServer MODIFY KeyID NULL"),
    /* 28 */ IfAbsent(Row(u"QMDirSyncServer", u"ServerID=0")),
              RunComposed(InsertLocalDirectory,
                          "ERROR: Failed to insert new values into Table vorn.QMDirSyncServer where ServerID=0"),
    /* 29 */ IfAbsent(Table(u"QMDirSyncServerType")),
              Run(u"CREATE TABLE vorn.QMDirSyncServerType (TypeID integer NOT NULL, Type integer, LDAPVersion integer, "
                  u"Subtype varchar(60) DEFAULT '', Description varchar(120), Display tBoolean DEFAULT 0, "
                  u"DefaultTaskFilter varchar(510) DEFAULT '', DefaultObjectClass varchar(210) DEFAULT '', "
                  u"DefaultUniqueKey varchar(510) DEFAULT '', DefaultQuickSearch varchar(510) DEFAULT '', "
                  u"DefaultDN varchar(120) DEFAULT '', PRIMARY KEY (TypeID ASC))",
                  "ERROR: Failed to create Table vorn.QMDirSyncServerType"),
    /* 30 */ IfPresent(Column(u"QMDirSyncServerType", u"Type")),
              Run(u"ALTER TABLE vorn.QMDirSyncServerType MODIFY Type NOT NULL",
                  "ERROR: Failed to ALTER TABLE vorn.QMDirSyncServerType MODIFY Type NOT NULL"),
              Run(u"ALTER TABLE vorn.QMDirSyncServerType MODIFY LDAPVersion NOT NULL",
                  "ERROR: Failed to ALTER TABLE vorn.QMDirSyncServerType MODIFY LDAPVersion NOT NULL"),
    /* 31 */ IfAbsent(Row(u"QMDirSyncServerType", u"TypeID=0")),
              Run(u"insert vorn.QMDirSyncServerType values (0, 0, 2, '3.10', 'Sonavault 3.10', 0, "
                  u"'objectclass=sonavaultuser', 'SonavaultUser', 'UserID', "
                  u"'(|(usermailboxnum=~v~)(givenName=~v~)(Surname=~v~))', 'QLId=~u~+2,~s~')",
                  "ERROR: Failed to insert values for TypeID=0 into Table QMDirSyncServerType"),
    /* 32 */ IfAbsent(Row(u"QMDirSyncServerType", u"TypeID=2")),
              Run(u"insert vorn.QMDirSyncServerType values (2, 2, 3, '3', 'Generic LDAPv3', 0, "
                  u"'objectclass=inetOrgPerson', 'inetOrgPerson', 'cn', 'cn=~v~', '')",
                  "ERROR: Failed to insert values for TypeID=2 into Table QMDirSyncServerType"),
    /* 33 */ IfAbsent(Row(u"QMDirSyncServerType", u"TypeID=3")),
              Run(u"insert vorn.QMDirSyncServerType values (3, 3, 3, '1', 'Tessor 1.x', 0, "
                  u"'objectclass=orvaneSubscriber', 'orvaneSubscriber', 'cn', 'cn=~v~', '')",
                  "ERROR: Failed to insert values for TypeID=3 into Table QMDirSyncServerType"),
    /* 34 */ IfAbsent(Row(u"QMDirSyncServerType", u"TypeID=4")),
              Run(u"insert vorn.QMDirSyncServerType values (4, 4, 3, '2003', 'Active Directory 2003', 1, "
                  u"'(&(|(objectclass=User)(objectclass=inetOrgPerson))(telephoneNumber=*)(sn=*)(givenName=*)(cn=*))', "
                  u"'inetOrgPerson', 'cn', "
                  u"'(&(|(objectclass=User)(objectclass=inetOrgPerson))(|(telephoneNumber=~v~)(cn=~v~)))', "
                  u"'cn=~u~,cn=Users,~s~')",
                  "ERROR: Failed to insert values for TypeID=4 into Table QMDirSyncServerType"),
    /* 35 */ IfAbsent(Row(u"QMDirSyncServerType", u"TypeID=5")),
              Run(u"insert vorn.QMDirSyncServerType values (5, 4, 3, '2000', 'Active Directory 2000', 1, "
                  u"'(&(objectclass=User)(telephoneNumber=*)(sn=*)(givenName=*)(cn=*))', 'User', 'cn', "
                  u"'(&(objectclass=User)(|(telephoneNumber=~v~)(cn=~v~)))', 'cn=~u~,cn=Users,~s~')",
                  "ERROR: Failed to insert values for TypeID=5 into Table QMDirSyncServerType"),
    // The tables are made without their keys, committed, and keyed after.
    /* 36 */ IfAbsent(Table(u"QMDirSyncSchemaProf")),
              Run(u"CREATE TABLE vorn.QMDirSyncSchemaProf (SchemaProfID integer DEFAULT 0, "
                  u"SourceSrvID integer DEFAULT 0, DestSrvID integer DEFAULT 0, "
                  u"DescriptiveName varchar(120) DEFAULT '', SrcUniqueKey varchar(510) DEFAULT '', "
                  u"SrcSearchBase varchar(510) DEFAULT '', DestUniqueKey varchar(510) DEFAULT '', "
                  u"DestSearchBase varchar(510) DEFAULT '', SourceObjectClass varchar(120) DEFAULT '', "
                  u"DestObjectClass varchar(120) DEFAULT '', DestGeneratedKey tBoolean DEFAULT 0, "
                  u"PRIMARY KEY (SchemaProfID ASC))",
                  "ERROR: Failed to create Table vorn.QMDirSyncSchemaProf"),
              Run(u"commit", "ERROR: Failed to commit the change(s) on Table QMDirSyncSchemaProf"),
              Run(u"ALTER TABLE vorn.QMDirSyncSchemaProf ADD FOREIGN KEY (SourceSrvID) REFERENCES vorn.QMDirSyncServer "
                  u"(ServerID) ON DELETE RESTRICT ON UPDATE RESTRICT",
                  "ERROR: Failed to add FOREIGN KEY (SourceSrvID)  REFERENCES vorn.QMDirSyncServer(ServerID)"),
              Run(u"ALTER TABLE vorn.QMDirSyncSchemaProf ADD FOREIGN KEY (DestSrvID) REFERENCES vorn.QMDirSyncServer "
                  u"(ServerID) ON DELETE RESTRICT ON UPDATE RESTRICT",
                  "ERROR: Failed to add FOREIGN KEY (DestSrvID) REFERENCES vorn.QMDirSyncServer(ServerID)"),
    /* 37 */ IfAbsent(Index(u"XAK1QMDirSyncSchemaProf")),
              Run(u"CREATE UNIQUE INDEX XAK1QMDirSyncSchemaProf ON vorn.QMDirSyncSchemaProf (DescriptiveName ASC)",
                  "ERROR: Failed to CREATE UNIQUE INDEX XAK1QMDirSyncSchemaProf ON vorn.QMDirSyncSchemaProf "
                  "(DescriptiveName ASC)"),
    /* 38 */ IfAbsent(Table(u"QMDirSyncSchemaMap")),
              Run(u"CREATE TABLE vorn.QMDirSyncSchemaMap (SchemaMapID integer DEFAULT 0, "
                  u"SchemaProfID integer DEFAULT 0, SourceAttrib varchar(120) DEFAULT '', "
                  u"DestAttrib varchar(120) DEFAULT '', TransformDesc varchar(120) DEFAULT '', "
                  u"TransformEnum integer DEFAULT 0, TransformRegEx varchar(60) DEFAULT '', "
                  u"CheckBeforeLink tBoolean DEFAULT 0, TransformReplace varchar(60) DEFAULT '', "
                  u"TransformFlags integer DEFAULT 0, DestRDN tBoolean DEFAULT 0, SourceRDN tBoolean DEFAULT 0, "
                  u"PRIMARY KEY (SchemaMapID ASC))",
                  "ERROR: Failed to create Table vorn.QMDirSyncSchemaMap"),
              Run(u"commit", "ERROR: Failed to commit the change(s) on Table vorn.QMDirSyncSchemaMap"),
              Run(u"ALTER TABLE vorn.QMDirSyncSchemaMap ADD FOREIGN KEY (SchemaProfID) "
                  u"REFERENCES vorn.QMDirSyncSchemaProf (SchemaProfID) ON DELETE CASCADE ON UPDATE RESTRICT",
                  "ERROR: Failed to add FOREIGN KEY (SchemaProfID)  REFERENCES vorn.QMDirSyncSchemaProf "
                  "(SchemaProfID)"),
    /* 39 */ IfAbsent(Index(u"XAK1QMDirSyncSchemaMap")),
              Run(u"CREATE INDEX XAK1QMDirSyncSchemaMap ON QMDirSyncSchemaMap (SchemaProfID ASC)",
                  "ERROR: Failed to CREATE INDEX XAK1QMDirSyncSchemaMap ON QMDirSyncSchemaMap (SchemaProfID ASC)"),
    /* 40 */ IfAbsent(Table(u"QMDirSyncEntryMap")),
              Run(u"CREATE TABLE vorn.QMDirSyncEntryMap (EntryMapID varchar(72) DEFAULT '', SchemaProfID integer, "
                  u"SourceValues varchar(510) DEFAULT '', DestValues varchar(510) DEFAULT '', "
                  u"PRIMARY KEY (EntryMapID ASC))",
                  "ERROR: Failed to create Table QMDirSyncEntryMap"),
              Run(u"commit", "ERROR: Failed to commit the change(s) on Table QMDirSyncEntryMap"),
              Run(u"ALTER TABLE vorn.QMDirSyncEntryMap ADD FOREIGN KEY (SchemaProfID) "
                  u"REFERENCES vorn.QMDirSyncSchemaProf (SchemaProfID) ON DELETE CASCADE ON UPDATE RESTRICT",
                  "ERROR: Failed to add FOREIGN KEY(SchemaProfID) REFERENCES vorn.QMDirSyncSchemaProf(SchemaProfID)"),
    /* 41 */ IfAbsent(Index(u"XAK1QMDirSyncEntryMap")),
              Run(u"CREATE INDEX XAK1QMDirSyncEntryMap ON QMDirSyncEntryMap (SchemaProfID ASC)",
                  "ERROR: Failed to CREATE INDEX XAK1QMDirSyncEntryMap ON QMDirSyncEntryMap (SchemaProfID ASC)"),
    /* 42 */ IfAbsent(Table(u"QMDirSyncJob")),
              Run(u"CREATE TABLE vorn.QMDirSyncJob (JobID integer DEFAULT 0, DescriptiveName varchar(120) DEFAULT '', "
                  u"SchemaProfID integer DEFAULT 0, TaskFilter varchar(510) DEFAULT '', Flags integer DEFAULT 0, "
                  u"FailAtError integer DEFAULT 0, DefaultTemplateID integer DEFAULT 1, PRIMARY KEY (JobID ASC))",
                  "ERROR: Failed to create Table QMDirSyncJob"),
              Run(u"commit", "ERROR: Failed to commit the change(s) on Table QMDirSyncJob"),
              Run(u"ALTER TABLE vorn.QMDirSyncJob ADD FOREIGN KEY (SchemaProfID) REFERENCES vorn.QMDirSyncSchemaProf "
                  u"(SchemaProfID) ON DELETE RESTRICT ON UPDATE RESTRICT",
                  "ERROR: Failed to add FOREIGN KEY (SchemaProfID)  REFERENCES vorn.QMDirSyncSchemaProf "
                  "(SchemaProfID)"),
    /* 43 */ IfAbsent(Index(u"XAK1QMDirSyncJob")),
              Run(u"CREATE UNIQUE INDEX XAK1QMDirSyncJob ON vorn.QMDirSyncJob (DescriptiveName ASC)",
                  "ERROR: Failed to CREATE UNIQUE INDEX XAK1QMDirSyncJob ON vorn.QMDirSyncJob (DescriptiveName ASC)"),
    /* 44 */ IfAbsent(Table(u"QMDirSyncJobFilter")),
              Run(u"CREATE TABLE vorn.QMDirSyncJobFilter (FilterID integer, JobID integer, TemplateID integer, "
                  u"Filter varchar(510) DEFAULT '', DescriptiveName varchar(120) DEFAULT '', "
                  u"PRIMARY KEY (FilterID ASC))",
                  "ERROR: Failed to create Table vorn.QMDirSyncJobFilter"),
              Run(u"commit", "ERROR: Failed to commit the change(s) on Table QMDirSyncJobFilter"),
              Run(u"ALTER TABLE vorn.QMDirSyncJobFilter ADD FOREIGN KEY (JobID) REFERENCES vorn.QMDirSyncJob (JobID) "
                  u"ON DELETE CASCADE ON UPDATE RESTRICT",
                  "ERROR: Failed to ADD FOREIGN KEY for QMDirSyncJobFilter:JobID referencing Table QMDirSyncJob:JobID"),
    /* 45 */ IfAbsent(Table(u"QMDirSyncDefSchemaMap")),
              Run(u"CREATE TABLE vorn.QMDirSyncDefSchemaMap (DefSchemaMapID integer, SrcServerTypeID integer, "
                  u"DestServerTypeID integer, CheckBeforeLink tBoolean DEFAULT 0, DestAttrib varchar(120) DEFAULT '', "
                  u"SrcAttrib varchar(120) DEFAULT '', TransformDesc varchar(120) DEFAULT '', "
                  u"TransformEnum integer DEFAULT 0, TransformRegEx varchar(60) DEFAULT '', "
                  u"TransformFlags integer DEFAULT 0, TransformReplace varchar(60) DEFAULT '', "
                  u"SrcRDN tBoolean DEFAULT 0, DestRDN tBoolean DEFAULT 0, PRIMARY KEY (DefSchemaMapID ASC))",
                  "ERROR: Failed to create Table QMDirSyncDefSchemaMap"),
    // The default maps of the two Active Directory types (4: 2003, 5: 2000) into the product's own.
    /* 46 */ IfPresent(Table(u"QMDirSyncDefSchemaMap")),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=1")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(1, 4, 0, 1, 'UserMailboxNum', 'telephoneNumber', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=1 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=2")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(2, 4, 0, 1, 'GivenName', 'givenName', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=2 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=3")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(3, 4, 0, 1, 'Surname', 'sn', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=3 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=4")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(4, 4, 0, 0, 'MiddleName', 'middleName', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=4 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=5")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(5, 4, 0, 0, 'Initials', 'initials', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=5 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=6")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(6, 4, 0, 0, 'Title', 'title', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=6 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=7")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(7, 4, 0, 0, 'Department', 'department', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=7 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=8")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(8, 4, 0, 0, 'EntryComment', 'description', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=8 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=9")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(9, 5, 0, 1, 'UserMailboxNum', 'telephoneNumber', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=9 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=10")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(10, 5, 0, 1, 'GivenName', 'givenName', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=10 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=11")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(11, 5, 0, 1, 'Surname', 'sn', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=11 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=12")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(12, 5, 0, 0, 'MiddleName', 'middleName', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=12 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=13")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(13, 5, 0, 0, 'Initials', 'initials', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=13 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=14")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(14, 5, 0, 0, 'Title', 'title', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=14 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=15")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(15, 5, 0, 0, 'Department', 'department', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=15 into Table QMDirSyncDefSchemaMap"),
              InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=16")),
                Run(u"insert vorn.QMDirSyncDefSchemaMap values "
                    u"(16, 5, 0, 0, 'EntryComment', 'description', '', 0, '', 0, '', 0, 0)",
                    "ERROR: Failed to insert values for DefSchemaMapID=16 into Table QMDirSyncDefSchemaMap"),

    // ------------------------------------------------------------ id counters of the new tables (the next id)
    /* 47 */ IfAbsent(Query(u"SELECT CounterID FROM vorn.QMCounter WHERE CounterID=54")),
              Run(u"insert vorn.QMCounter values (54, 1, 'ServerID', 'QMDirSyncServer')",
                  "ERROR: Failed to insert ServerID into Table vorn.QMCounter"),
    /* 48 */ IfAbsent(Query(u"SELECT CounterID FROM vorn.QMCounter WHERE CounterID=55")),
              Run(u"insert vorn.QMCounter values (55, 1, 'SchemaProfID', 'QMDirSyncSchemaProf')",
                  "ERROR: Failed to insert SchemaProfID into Table vorn.QMCounter"),
    /* 49 */ IfAbsent(Query(u"SELECT CounterID FROM vorn.QMCounter WHERE CounterID=56")),
              Run(u"insert vorn.QMCounter values (56, 1, 'SchemaMapID', 'QMDirSyncSchemaMap')",
                  "ERROR: Failed to insert SchemaMapID into Table QMCounter"),
    /* 50 */ IfAbsent(Query(u"SELECT CounterID FROM vorn.QMCounter WHERE CounterID=57")),
              Run(u"insert vorn.QMCounter values (57, 1, 'JobID', 'QMDirSyncJob')",
                  "ERROR: Failed to insert JobID into Table QMCounter"),
    /* 51 */ IfAbsent(Query(u"SELECT CounterID FROM vorn.QMCounter WHERE CounterID=58")),
              Run(u"insert vorn.QMCounter values (58, 9, 'RuleID', 'QMMsgRule')",
                  "ERROR: Failed to insert RuleID into Table QMCounter"),
    /* 52 */ IfAbsent(Query(u"SELECT CounterID FROM vorn.QMCounter WHERE CounterID=59")),
              Run(u"insert vorn.QMCounter values (59, 1, 'FilterID', 'QMDirSyncJobFilter')",
                  "ERROR: Failed to insert FilterID into Table QMCounter"),

    // ------------------------------------------------------------ the user insert trigger, always made anew
    /* 53 */ IfPresent(Trigger(u"ValSysLimitAfterUserInsert")),
              Run(u"DROP TRIGGER vorn.QMMBoxUser.ValSysLimitAfterUserInsert",
                  "ERROR: Failed to  DROP TRIGGER vorn.QMMBoxUser.ValSysLimitAfterUserInsert"),
    /* 54 */ IfAbsent(Trigger(u"ValSysLimitAfterUserInsert")),
              Run(kCreateUserInsertTrigger, "ERROR: Failed to  CREATE TRIGGER ValSysLimitAfterUserInsert"),

    // ------------------------------------------------------------ the directory-sync administrator
    // The conflict's probe comes first: the insert gives mailbox number
    // 010101 to the administrator, which the conflict's probe would then find.
    /* 55 */ IfAbsent(Row(u"QMMBoxUser", u"UserID=0xa7f02a47a16711d5a86300b0d04359a4")),
              InnerIfPresent(Row(u"QMMBoxUser", u"MailBoxNum='010101'")),
                Conflict("ERROR: mailnum '010101' already exists. This is a special admin, "
                         "please delete this mailbox and try again"),
              InnerIfAbsent(Row(u"QMMBoxUser", u"MailBoxNum='010101'")),
                RunComposed(InsertSyncAdministrator,
                            "ERROR: Failed to insert DirSync Admin user into Table vorn.QMMBoxUser"),
    /* 56 */ IfAbsent(Row(u"QMSVMApplication", u"SVMAppId=39")),
              Run(u"insert vorn.QMSVMApplication values (39, 'SyncAgentAdmin')",
                  "ERROR: Failed to insert SyncAgentAdmin into Table QMSVMApplication"),
    /* 57 */ IfAbsent(Row(u"QMSVMSpecialUser", u"MailBoxID=13")),
              Run(u"insert vorn.QMSVMSpecialUser values (13, 39)",
                  "ERROR: Failed to insert values (13,39) into Table QMSVMSpecialUser"),
    // The object classes the administrator's application 39 reaches, and two more for the system administrator's 3.
    /* 58 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=23")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 23)",
                  "ERROR: Failed to insert values (39, 23) into Table QMSVMAppObjectMap"),
    /* 59 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=25")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 25)",
                  "ERROR: Failed to insert values (39, 25)into Table QMSVMAppObjectMap"),
    /* 60 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=26")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 26)",
                  "ERROR: Failed to insert values(39, 26)into Table QMSVMAppObjectMap"),
    /* 61 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=30")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 30)",
                  "ERROR: Failed to insert values(39, 30) into Table QMSVMAppObjectMap"),
    /* 62 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=73")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 73)",
                  "ERROR: Failed to insert values (39, 73)into Table QMSVMAppObjectMap"),
    /* 63 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=74")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 74)",
                  "ERROR: Failed to insert values(39, 74) into Table QMSVMAppObjectMap"),
    /* 64 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=87")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 87)",
                  "ERROR: Failed to insert values(39, 87) into Table QMSVMAppObjectMap"),
    /* 65 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=100")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 100)",
                  "ERROR: Failed to insert values(39, 100) into Table QMSVMAppObjectMap"),
    /* 66 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=108")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 108)",
                  "ERROR: Failed to insert values (39, 108)into Table QMSVMAppObjectMap"),
    /* 67 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=110")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 110)",
                  "ERROR: Failed to insert values(39, 110) into Table QMSVMAppObjectMap"),
    /* 68 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=111")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 111)",
                  "ERROR: Failed to insert values(39, 111) into Table QMSVMAppObjectMap"),
    /* 69 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=112")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 112)",
                  "ERROR: Failed to insert values(39, 112) into Table QMSVMAppObjectMap"),
    /* 70 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=113")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 113)",
                  "ERROR: Failed to insert values(39, 113) into Table QMSVMAppObjectMap"),
    /* 71 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=114")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 114)",
                  "ERROR: Failed to insert values(39, 114) into Table QMSVMAppObjectMap"),
    /* 72 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=115")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 115)",
                  "ERROR: Failed to insert values(39, 115) into Table QMSVMAppObjectMap"),
    /* 73 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=117")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 117)",
                  "ERROR: Failed to insert values(39, 117) into Table QMSVMAppObjectMap"),
    /* 74 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=118")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 118)",
                  "ERROR: Failed to insert values (39, 118)into Table QMSVMAppObjectMap"),
    /* 75 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=119")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 119)",
                  "ERROR: Failed to insert values (39, 119)into Table QMSVMAppObjectMap"),
    /* 76 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=120")),
              Run(u"insert vorn.QMSVMAppObjectMap values (39, 120)",
                  "ERROR: Failed to insert values (39, 120)into Table QMSVMAppObjectMap"),
    /* 77 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=3 AND ObjectClassId=74")),
              Run(u"insert vorn.QMSVMAppObjectMap values (3, 74)",
                  "ERROR: Failed to insert values (3, 74)into Table QMSVMAppObjectMap"),
    /* 78 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=3 AND ObjectClassId=108")),
              Run(u"insert vorn.QMSVMAppObjectMap values (3, 108)",
                  "ERROR: Failed to insert values (3, 108)into Table QMSVMAppObjectMap"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom020127{"UpgradeSchemaFrom020127", kFrom020127Rows};
static_assert(kUpgradeSchemaFrom020127.ItemCount() == 78, "items 1 to 78, as documented");

}  // namespace schemora
