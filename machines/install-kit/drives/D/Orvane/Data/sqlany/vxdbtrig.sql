/* vxdbtrig.sql: the triggers of the schema and their functions.

   A script of the database install: statements separated by lines that
   hold only "go", each run through the install's idempotent executor, so
   that the script runs again over a database that holds part of it: names
   are bare (the login running the script owns what it makes), every row is
   an INSERT INTO with a column list whose first column tells the row apart,
   and what no catalog probe covers (trigger functions, rows of a composite
   key) checks for itself. Settings are named in double braces and filled
   from the machine's secrets store when the script runs. */

/* ------------------------------------------------------------ triggers */

/* A new user of type 8 counts in its class of service and, above the
   built-in mailboxes (ids up to 20), in the licensed resources. Of ORDER 3,
   after the address trigger of ORDER 2. */
DO $install$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc
                 WHERE proname = 'valsyslimitafteruserinsert' AND pronamespace = (SELECT oid FROM pg_catalog.pg_namespace
                                     WHERE nspname = current_schema())) THEN
CREATE FUNCTION ValSysLimitAfterUserInsert () RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.UserType = 8 THEN
    UPDATE QMCOS SET Counter = Counter + 1 WHERE COSId = NEW.COSID;
    IF NEW.MailBoxID > 20 THEN
      CALL UpdateResourceCounters(NEW.COSID, 1);
      CALL UpdateResourceCounter(401, 1);
    END IF;
  END IF;
  RETURN NULL;
END $$;
  END IF;
END $install$
go

CREATE TRIGGER ValSysLimitAfterUserInsert AFTER INSERT ORDER 3 ON QMMBoxUser
    FOR EACH ROW EXECUTE FUNCTION ValSysLimitAfterUserInsert()
go

DO $install$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc
                 WHERE proname = 'setaddressformbxupdate' AND pronamespace = (SELECT oid FROM pg_catalog.pg_namespace
                                     WHERE nspname = current_schema())) THEN
CREATE FUNCTION SetAddressForMbxUpdate () RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  bUpdate SMALLINT;
  SMTPAddress VARCHAR(60);
  CDPAddress VARCHAR(60);
  ESNAddress VARCHAR(60);
  MbxAddress VARCHAR(60);
BEGIN
  CALL UpdateUserAddressFields(NEW.UserLocation::varchar, NEW.MailboxNum, NEW.UserType,
                               bUpdate, SMTPAddress, CDPAddress, ESNAddress, MbxAddress);
  IF bUpdate = 1 THEN
    NEW.MbxPfxMailAddress := MbxAddress;
    NEW.CDPMailAddress := CDPAddress;
    NEW.ESNMailAddress := ESNAddress;
    NEW.SMTPMailAddress := SMTPAddress;
  END IF;
  RETURN NEW;
END $$;
  END IF;
END $install$
go

CREATE TRIGGER SetAddressForMbxUpdate BEFORE UPDATE OF Userlocation, MailBoxNum, UserType ORDER 2 ON QMMBoxUser
    FOR EACH ROW EXECUTE FUNCTION SetAddressForMbxUpdate()
go

DO $install$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc
                 WHERE proname = 'setaddressformbxinsert' AND pronamespace = (SELECT oid FROM pg_catalog.pg_namespace
                                     WHERE nspname = current_schema())) THEN
CREATE FUNCTION SetAddressForMbxInsert () RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  bUpdate SMALLINT;
  SMTPAddress VARCHAR(60);
  CDPAddress VARCHAR(60);
  ESNAddress VARCHAR(60);
  MbxAddress VARCHAR(60);
BEGIN
  CALL UpdateUserAddressFields(NEW.UserLocation::varchar, NEW.MailboxNum, NEW.UserType,
                               bUpdate, SMTPAddress, CDPAddress, ESNAddress, MbxAddress);
  IF bUpdate = 1 THEN
    UPDATE QMMBoxUser SET MbxPfxMailAddress = MbxAddress, CDPMailAddress = CDPAddress,
                          ESNMailAddress = ESNAddress, SMTPMailAddress = SMTPAddress
     WHERE MailBoxID = NEW.MailBoxID;
  END IF;
  RETURN NULL;
END $$;
  END IF;
END $install$
go

CREATE TRIGGER SetAddressForMbxInsert AFTER INSERT ORDER 2 ON QMMBoxUser
    FOR EACH ROW EXECUTE FUNCTION SetAddressForMbxInsert()
go

/* An update that sets TriggerByPass skips the check once (and clears the
   flag); a custom number is never checked; any other number that a
   station has is refused with SQLSTATE 99000. */
DO $install$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc
                 WHERE proname = 'asdnandextdnuniquebeforeasdnupdate' AND pronamespace = (SELECT oid FROM pg_catalog.pg_namespace
                                     WHERE nspname = current_schema())) THEN
CREATE FUNCTION ASDNandExtDNUniqueBeforeASDNUpdate () RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  stations integer;
BEGIN
  IF NEW.TriggerByPass = 1 THEN
    NEW.TriggerByPass := 0;
    RETURN NEW;
  END IF;
  IF NEW.custom = 1 THEN
    RETURN NEW;
  END IF;
  SELECT count(*) INTO stations FROM VXStation WHERE PhoneNumber = NEW.AccessDN;
  IF stations > 0 THEN
    RAISE EXCEPTION 'dn_not_unique' USING ERRCODE = '99000';
  END IF;
  RETURN NEW;
END $$;
  END IF;
END $install$
go

CREATE TRIGGER ASDNandExtDNUniqueBeforeASDNUpdate BEFORE UPDATE OF AccessDN, TriggerByPass, AppID ON VXASDN
    FOR EACH ROW EXECUTE FUNCTION ASDNandExtDNUniqueBeforeASDNUpdate()
go

/* Nothing to do for an unchanged plan, a move to both plans, or a location
   that had none; otherwise the ESN codes go unless the ESN plan stays (3 to
   1), the ESN access codes go unless the new plan is ESN, and the CDP codes go unless the CDP plan stays (3 to 2). */
DO $install$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc
                 WHERE proname = 'beforeupdatenetworklocation' AND pronamespace = (SELECT oid FROM pg_catalog.pg_namespace
                                     WHERE nspname = current_schema())) THEN
CREATE FUNCTION BeforeUpdateNetworkLocation () RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF OLD.DialPlan = NEW.DialPlan OR NEW.DialPlan = 3 OR OLD.DialPlan = 0 THEN
    RETURN NEW;
  END IF;
  IF NOT (OLD.DialPlan = 3 AND NEW.DialPlan = 1) THEN
    DELETE FROM QMCodes WHERE Location = NEW.Location AND Type = 2;
  END IF;
  IF NEW.DialPlan <> 1 THEN
    NEW.ESN_AccessCode1 := '';
    NEW.ESN_AccessCode2 := '';
  END IF;
  IF NOT (OLD.DialPlan = 3 AND NEW.DialPlan = 2) THEN
    DELETE FROM QMCodes WHERE Location = NEW.Location AND Type = 1;
  END IF;
  RETURN NEW;
END $$;
  END IF;
END $install$
go

CREATE TRIGGER BeforeUpdateNetworkLocation BEFORE UPDATE ON QMMsgLocation
    FOR EACH ROW EXECUTE FUNCTION BeforeUpdateNetworkLocation()
go

/* A profile whose source key changes loses its entry links. */
DO $install$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc
                 WHERE proname = 'deleteentrymap' AND pronamespace = (SELECT oid FROM pg_catalog.pg_namespace
                                     WHERE nspname = current_schema())) THEN
CREATE FUNCTION DeleteEntryMap () RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM QMDirSyncEntryMap WHERE SchemaProfID = OLD.SchemaProfID;
  RETURN NULL;
END $$;
  END IF;
END $install$
go

CREATE TRIGGER DeleteEntryMap AFTER UPDATE OF SrcUniqueKey ON QMDirSyncSchemaProf
    FOR EACH ROW EXECUTE FUNCTION DeleteEntryMap()
go

/* A customer profile whose password expiry count is set expires passwords. */
DO $install$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc
                 WHERE proname = 'psswdexpirybeforepsswdexpirycountupdate' AND pronamespace = (SELECT oid FROM pg_catalog.pg_namespace
                                     WHERE nspname = current_schema())) THEN
CREATE FUNCTION PsswdExpiryBeforePsswdExpiryCountUpdate () RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.PsswdExpiryCount > 0 THEN
    NEW.PsswdExpiry := 1;
  END IF;
  RETURN NEW;
END $$;
  END IF;
END $install$
go

CREATE TRIGGER PsswdExpiryBeforePsswdExpiryCountUpdate BEFORE UPDATE OF PsswdExpiryCount ON QMCustProf
    FOR EACH ROW EXECUTE FUNCTION PsswdExpiryBeforePsswdExpiryCountUpdate()
go
