// The rewrite table's forms, a case or more a form: what PostgreSQL is given
// for each SQL Anywhere form. The rewrite's tests check them
// (statement_rewrite_test.cpp); the driver's fuzz starts from them.
#pragma once

namespace sqlany_test {

// One row of the form table, made only of string literals. The rewrite test passes input to
// RewriteStatement, requires the reported forms to contain form, and compares the returned text to
// expected character for character. Spacing is part of a case: "GRANT GROUP TO \"vorn\" " must
// come back with its trailing space.
struct FormCase {
  // The name of the table's form this case exercises. Several cases may share one name, for
  // example the four alter-table-modify cases. Every name that sqlany::StatementFormNames lists
  // must appear in at least one row, or the rewrite test reports that form as having no case.
  const char* form;
  // The SQL Anywhere text exactly as a client sends it. Mixed case, brackets, odd spacing and
  // Transact-SQL habits are kept on purpose, because each of them is what the form has to find.
  const char* input;
  // The whole text PostgreSQL is given. A form that becomes procedure calls may emit several
  // statements joined by "; ". For example, GRANT DBA, RESOURCE TO a, b gives four
  // sa_grant_authority calls, looping over users on the outside and authorities on the inside.
  // Character lengths are gathered into one sa_char_types ARRAY ahead of the statement, sorted and
  // without duplicates. For example, char(10), VARCHAR (64), a bare char and character varying(10)
  // give ARRAY[1, 10, 64], while long varchar and text become public.citext.
  const char* expected;
};

// Inline, so every file that includes the header shares one array. The cases fix the edge rules. A
// hex literal is lowercased and an odd digit count gains a leading zero, so 0xABC gives
// '\x0abc'::bytea and a bare 0x gives '\x'::bytea. An ordered trigger is passed as a quoted format
// string, so '5%' becomes ''5%%'' and the name becomes %I. A "_" dollar tag becomes $q$, or $q1$
// when the body holds $q$. An index with 33 columns becomes sa_create_wide_index: ASC is dropped,
// DESC is kept in lower case, and true marks UNIQUE.
inline const FormCase kStatementForms[] = {
    {"bracketed-name", "SELECT 1 FROM [vorn].[QMCustProf] WHERE CustID = 5",
     "SELECT 1 FROM \"vorn\".\"qmcustprof\" WHERE CustID = 5"},
    {"quoted-name-case", "REVOKE select ON vorn.QMCOS FROM \"ZephDesign\"",
     "REVOKE select ON vorn.QMCOS FROM \"zephdesign\""},
    {"binary-literal", "UPDATE vorn.QMMboxUser set UserID=0x20E2b463f919cf11abfd0020af3dfd34 where MailBoxID=11",
     "UPDATE vorn.QMMboxUser set UserID='\\x20e2b463f919cf11abfd0020af3dfd34'::bytea where MailBoxID=11"},
    {"binary-literal", "INSERT INTO t VALUES (0X02000000802500000008, 0x, 0xABC)",
     "INSERT INTO t VALUES ('\\x02000000802500000008'::bytea, '\\x'::bytea, '\\x0abc'::bytea)"},
    {"alter-table-modify", "ALTER TABLE vorn.QMCOS MODIFY LotusNotesAgent NOT NULL",
     "ALTER TABLE vorn.qmcos ALTER COLUMN lotusnotesagent SET NOT NULL"},
    {"alter-table-modify", "ALTER TABLE vorn.QMDirSyncServer MODIFY KeyID NULL",
     "ALTER TABLE vorn.qmdirsyncserver ALTER COLUMN keyid DROP NOT NULL"},
    {"alter-table-modify", "ALTER table vorn.QMMBoxUser modify TemplateID INTEGER",
     "CALL svcompat.sa_modify_column('vorn.qmmboxuser', 'templateid', 'INTEGER')"},
    {"alter-table-modify", "ALTER TABLE vorn.QMMsgServer MODIFY FQDN VARCHAR(510) NOT NULL DEFAULT ''",
     "CALL svcompat.sa_char_types(ARRAY[510]); CALL svcompat.sa_modify_column('vorn.qmmsgserver', 'fqdn', "
     "'svcompat.sa_varchar_510'); "
     "ALTER TABLE vorn.qmmsgserver ALTER COLUMN fqdn SET NOT NULL, ALTER COLUMN fqdn SET DEFAULT ''"},
    {"alter-table-modify", "ALTER TABLE t MODIFY c DEFAULT NULL",
     "ALTER TABLE t ALTER COLUMN c DROP DEFAULT"},
    {"alter-table-delete", "ALTER TABLE vorn.QMSMTPDelivery DELETE PeerTimeout",
     "ALTER TABLE vorn.qmsmtpdelivery DROP COLUMN PeerTimeout"},
    {"alter-table-delete", "ALTER TABLE vorn.QMMsgRule DELETE FOREIGN KEY QMMBoxUser",
     "ALTER TABLE vorn.qmmsgrule DROP CONSTRAINT qmmboxuser"},
    {"alter-table-drop-primary-key", "ALTER TABLE vorn.QMCodes DROP PRIMARY KEY",
     "CALL svcompat.sa_drop_primary_key('vorn.qmcodes')"},
    {"alter-table-rename", "ALTER TABLE vorn.QMMBoxUser RENAME MWIDN TO TemplateID",
     "ALTER TABLE vorn.qmmboxuser RENAME COLUMN MWIDN TO TemplateID"},
    {"alter-table-rename", "ALTER TABLE vorn.QMOld RENAME QMNew", "ALTER TABLE vorn.qmold RENAME TO QMNew"},
    {"foreign-key-role",
     "ALTER TABLE vorn.QMMsgRule ADD FOREIGN KEY QMMBoxUser (MailBoxID) REFERENCES vorn.QMMBoxUser (MailBoxID) ON DELETE CASCADE",
     "ALTER TABLE vorn.qmmsgrule ADD CONSTRAINT qmmboxuser FOREIGN KEY (MailBoxID) REFERENCES vorn.QMMBoxUser (MailBoxID) ON DELETE CASCADE"},
    {"data-type", "ALTER TABLE vorn.QMEmailAccount ADD LDAPSrvAccName binary(162) DEFAULT ''",
     "ALTER TABLE vorn.qmemailaccount ADD LDAPSrvAccName bytea DEFAULT ''"},
    {"alter-table", "ALTER TABLE vorn.QMCodes ADD PRIMARY KEY (Location ASC, Code, Type DESC)",
     "ALTER TABLE vorn.qmcodes ADD PRIMARY KEY (Location, Code, Type)"},
    {"insert-without-into", "insert vorn.QMClientApps values(1, 'Appcraft')",
     "insert INTO vorn.QMClientApps values(1, 'Appcraft')"},
    {"delete-without-from", "DELETE vorn.QMCodes WHERE Type = 1", "DELETE FROM vorn.QMCodes WHERE Type = 1"},
    {"create-datatype", "CREATE DATATYPE tBoolean integer NOT NULL DEFAULT 0 CHECK (@value IN (0,1))",
     "CREATE DOMAIN tboolean AS integer NOT NULL DEFAULT 0 CHECK (VALUE IN (0,1))"},
    {"create-datatype", "CREATE DOMAIN tUserID binary(16)", "CREATE DOMAIN tuserid AS bytea"},
    {"character-type", "CREATE DATATYPE tWDN varchar(64)",
     "CALL svcompat.sa_char_types(ARRAY[64]); CREATE DOMAIN twdn AS svcompat.sa_varchar_64"},
    {"character-type",
     "CREATE TABLE vorn.QMKey (Type char(10) NOT NULL, Name VARCHAR (64), Notes long varchar, Flag char, "
     "Body text, Other character varying(10))",
     "CALL svcompat.sa_char_types(ARRAY[1, 10, 64]); CREATE TABLE vorn.qmkey (Type svcompat.sa_varchar_10 NOT NULL, "
     "Name svcompat.sa_varchar_64, Notes public.citext, Flag svcompat.sa_varchar_1, Body public.citext, "
     "Other svcompat.sa_varchar_10)"},
    {"character-type", "ALTER TABLE vorn.QMKey ADD Label varchar(40000)",
     "CALL svcompat.sa_char_types(ARRAY[40000]); ALTER TABLE vorn.qmkey ADD Label svcompat.sa_varchar_40000"},
    {"create-table",
     "CREATE TABLE vorn.QMMsgRule (MailboxID INTEGER NOT NULL DEFAULT 0, Stamp datetime DEFAULT CURRENT TIMESTAMP, "
     "Flag tinyint, PRIMARY KEY (MailboxID ASC), FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES vorn.QMMBoxUser (MailboxID)) IN SYSTEM",
     "CREATE TABLE vorn.qmmsgrule (MailboxID INTEGER NOT NULL DEFAULT 0, Stamp timestamp DEFAULT CURRENT_TIMESTAMP, "
     "Flag smallint, PRIMARY KEY (MailboxID), CONSTRAINT qmmboxuser FOREIGN KEY (MailboxID) REFERENCES vorn.QMMBoxUser (MailboxID))"},
    {"grant-authority", "GRANT CONNECT TO \"Vorn\" IDENTIFIED BY \"_tqx41\"",
     "CALL svcompat.sa_grant_connect('vorn', '_tqx41')"},
    {"grant-authority", "GRANT CONNECT TO u IDENTIFIED BY 'it''s'", "CALL svcompat.sa_grant_connect('u', 'it''s')"},
    {"grant-authority", "GRANT RESOURCE TO \"vorn\" IDENTIFIED BY \"p\" ",
     "CALL svcompat.sa_grant_connect('vorn', 'p'); CALL svcompat.sa_grant_authority('RESOURCE', 'vorn') "},
    {"grant-authority", "GRANT DBA, RESOURCE TO a, b",
     "CALL svcompat.sa_grant_authority('DBA', 'a'); CALL svcompat.sa_grant_authority('RESOURCE', 'a'); "
     "CALL svcompat.sa_grant_authority('DBA', 'b'); CALL svcompat.sa_grant_authority('RESOURCE', 'b')"},
    {"revoke-authority", "REVOKE CONNECT FROM \"install\"", "CALL svcompat.sa_revoke_connect('install')"},
    {"grant-group", "GRANT GROUP TO \"vorn\" ", "CALL svcompat.sa_grant_group('vorn') "},
    {"grant-membership", "GRANT MEMBERSHIP IN GROUP VORN TO \"operator\" ",
     "CALL svcompat.sa_grant_membership('vorn', 'operator') "},
    {"grant-table", "GRANT select ON QMEncType TO \"operator\", reporter ",
     "CALL svcompat.sa_grant_table('SELECT', svcompat.sa_table('qmenctype'), 'operator'); "
     "CALL svcompat.sa_grant_table('SELECT', svcompat.sa_table('qmenctype'), 'reporter') "},
    {"revoke-group", "REVOKE GROUP FROM \"Vorn\", ops", "CALL svcompat.sa_revoke_group('vorn'); "
     "CALL svcompat.sa_revoke_group('ops')"},
    {"revoke-membership", "REVOKE MEMBERSHIP IN GROUP VORN FROM \"operator\", Night",
     "CALL svcompat.sa_revoke_membership('vorn', 'operator'); CALL svcompat.sa_revoke_membership('vorn', 'night')"},
    {"tsql-procedure-call", "SP_PASSWORD 'kvt', '_jub24', 'dba'", "CALL dbo.sp_password('kvt', '_jub24', 'dba')"},
    {"tsql-procedure-call", "SP_ADDLOGIN \"install\", _vej52, NULL, NULL, \"Installer\" ",
     "CALL dbo.sp_addlogin('install', '_vej52', NULL, NULL, 'Installer') "},
    {"tsql-procedure-call", "SP_DROPLOGIN \"install\" ", "CALL dbo.sp_droplogin('install') "},
    {"tsql-procedure-call", "EXEC sp_password @caller_pwd = 'a', @new_pwd = \"it's\"",
     "CALL dbo.sp_password(caller_pwd => 'a', new_pwd => 'it''s')"},
    {"alter-dbspace", "ALTER DBSPACE SYSTEM ADD 11674", "CALL svcompat.sa_alter_dbspace('SYSTEM', 11674, 'PAGES')"},
    {"alter-dbspace", "ALTER DBSPACE translog ADD 2 MB", "CALL svcompat.sa_alter_dbspace('TRANSLOG', 2, 'MB')"},
    {"drop-trigger", "DROP TRIGGER vorn.QMMBoxUser.ValSysLimitAfterUserInsert",
     "CALL svcompat.sa_drop_trigger(ARRAY['vorn', 'qmmboxuser', 'valsyslimitafteruserinsert'])"},
    {"drop-trigger", "DROP TRIGGER BeforeUpdateNetworkLocation",
     "CALL svcompat.sa_drop_trigger(ARRAY['beforeupdatenetworklocation'])"},
    {"drop-index", "DROP INDEX vorn.QMCOS.COSProperty", "CALL svcompat.sa_drop_index(ARRAY['vorn', 'qmcos', 'cosproperty'])"},
    {"checkpoint", "checkpoint", "CHECKPOINT"},
    {"create-wide-index", "CREATE UNIQUE INDEX COSProperty ON vorn.QMCOS (C1 ASC, C2 ASC, C3 ASC, C4 ASC, C5 ASC, C6 ASC, C7 ASC, C8 ASC, C9 ASC, C10 ASC, C11 ASC, C12 ASC, C13 ASC, C14 ASC, C15 ASC, C16 ASC, C17 ASC, C18 ASC, C19 ASC, C20 ASC, C21 ASC, C22 ASC, C23 ASC, C24 ASC, C25 ASC, C26 ASC, C27 ASC, C28 ASC, C29 ASC, C30 ASC, C31 ASC, C32 ASC, C33 ASC)",
     "CALL svcompat.sa_create_wide_index('cosproperty', 'vorn.qmcos', true, ARRAY['c1', 'c2', 'c3', 'c4', 'c5', 'c6', 'c7', 'c8', 'c9', 'c10', 'c11', 'c12', 'c13', 'c14', 'c15', 'c16', 'c17', 'c18', 'c19', 'c20', 'c21', 'c22', 'c23', 'c24', 'c25', 'c26', 'c27', 'c28', 'c29', 'c30', 'c31', 'c32', 'c33'])"},
    {"create-wide-index", "CREATE INDEX Wide ON t (C1, C2, C3, C4, C5, C6, C7, C8, C9, C10, C11, C12, C13, C14, C15, C16, C17, C18, C19, C20, C21, C22, C23, C24, C25, C26, C27, C28, C29, C30, C31, C32, C33 DESC)",
     "CALL svcompat.sa_create_wide_index('wide', 't', false, ARRAY['c1', 'c2', 'c3', 'c4', 'c5', 'c6', 'c7', 'c8', 'c9', 'c10', 'c11', 'c12', 'c13', 'c14', 'c15', 'c16', 'c17', 'c18', 'c19', 'c20', 'c21', 'c22', 'c23', 'c24', 'c25', 'c26', 'c27', 'c28', 'c29', 'c30', 'c31', 'c32', 'c33 desc'])"},
    {"create-trigger-order",
     "CREATE TRIGGER SetAddressForMbxInsert AFTER INSERT ORDER 2 ON vorn.QMMBoxUser FOR EACH ROW "
     "EXECUTE FUNCTION vorn.SetAddressForMbxInsert()",
     "CALL svcompat.sa_create_ordered_trigger('vorn.qmmboxuser', 'setaddressformbxinsert', 2, 'CREATE TRIGGER %I "
     "AFTER INSERT ON vorn.QMMBoxUser FOR EACH ROW EXECUTE FUNCTION vorn.SetAddressForMbxInsert()')"},
    {"create-trigger-order",
     "create trigger \"Check\" before update of A, B order 1 on [T] for each row when (NEW.a LIKE '5%') "
     "execute function f()",
     "CALL svcompat.sa_create_ordered_trigger('t', 'check', 1, 'CREATE TRIGGER %I before update of A, B on \"t\" "
     "for each row when (NEW.a LIKE ''5%%'') execute function f()')"},
    {"routine-header-types",
     "CREATE PROCEDURE vorn.UpdateUserAddressFields(IN UserLocNew VARCHAR(30), OUT bUpdate TINYINT, "
     "OUT Stamp datetime) LANGUAGE plpgsql AS $$ DECLARE x tinyint; BEGIN bUpdate := 1; END $$",
     "CREATE PROCEDURE vorn.UpdateUserAddressFields(IN UserLocNew VARCHAR(30), OUT bUpdate smallint, "
     "OUT Stamp timestamp) LANGUAGE plpgsql AS $$ DECLARE x tinyint; BEGIN bUpdate := 1; END $$"},
    {"routine-header-types",
     "CREATE OR REPLACE FUNCTION vorn.f(tinyint, n long varchar DEFAULT '', INOUT m bit = 0) RETURNS unsigned int "
     "LANGUAGE sql AS 'SELECT 1'",
     "CREATE OR REPLACE FUNCTION vorn.f(smallint, n text DEFAULT '', INOUT m smallint = 0) RETURNS bigint "
     "LANGUAGE sql AS 'SELECT 1'"},
    {"global-variable", "SELECT @@IDENTITY, @@identityx, @@RowCount FROM dummy",
     "SELECT svcompat.sa_identity(), \"@@identityx\", \"@@rowcount\" FROM dummy"},
    // Right after a word too: psqlODBC reads @@identity wherever it stands.
    {"global-variable", "SELECT@@identity, x@@rowcount, 0xAB@@identity", "SELECT svcompat.sa_identity(), x\"@@rowcount\", 0xAB svcompat.sa_identity()"},
    {"line-comment", "SELECT 1 // the engine's comment\nFROM t", "SELECT 1 -- the engine's comment\nFROM t"},
    // A tag psqlODBC cannot read ("_"), for one it can that the body does not hold.
    {"dollar-quote-tag", "DO $_b$ BEGIN PERFORM 1; END $_b$", "DO $q$ BEGIN PERFORM 1; END $q$"},
    {"dollar-quote-tag", "SELECT $_x$ a $q$ b $_x$", "SELECT $q1$ a $q$ b $q1$"},
    {"column-default", "CREATE TABLE t (id integer DEFAULT AUTOINCREMENT, n integer IDENTITY)",
     "CREATE TABLE t (id integer GENERATED BY DEFAULT AS IDENTITY, n integer GENERATED BY DEFAULT AS IDENTITY)"},
    // A string of \xHH pairs and nothing else is the engine's other binary literal.
    {"binary-string-literal", "INSERT INTO t VALUES ('\\x0A\\xFF', '\\X7f', 'a\\x0A', '\\x0', '\\x0A ')",
     "INSERT INTO t VALUES ('\\x0aff'::bytea, '\\x7f'::bytea, 'a\\x0A', '\\x0', '\\x0A ')"},
    {"load-table",
     "LOAD TABLE vorn.QMBulk FROM 'D:\\\\data\\\\in.txt' FORMAT 'ascii' DELIMITED BY '\\x2c' WITH CHECKPOINT ON",
     "COPY vorn.qmbulk FROM STDIN"},
    {"load-table", "load table [Bulk] (A, \"B\") from 'x.txt'", "COPY bulk (a, b) FROM STDIN"},
};

}  // namespace sqlany_test
