/* Release 03.11.00.00: what it has beyond 03.10.12.00. An access number
   update may now bypass the check once or belong to a custom application;
   classes of service remember passwords; a mailbox's message rule goes with
   the mailbox; and a profile whose source key changes loses its entry links.
   (The holiday counter holds the last holiday id, 0 while there is none.) */

DROP TRIGGER vorn.VXASDN.ASDNandExtDNUniqueBeforeASDNUpdate
go
/* An update that sets TriggerByPass skips the check once (and clears the
   flag); a custom number is never checked; any other number that a
   station has is refused with SQLSTATE 99000. */
CREATE OR REPLACE FUNCTION vorn.ASDNandExtDNUniqueBeforeASDNUpdate() RETURNS trigger LANGUAGE plpgsql AS $$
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
END $$
go
CREATE TRIGGER ASDNandExtDNUniqueBeforeASDNUpdate BEFORE UPDATE OF AccessDN, TriggerByPass, AppID ON vorn.VXASDN
    FOR EACH ROW EXECUTE FUNCTION vorn.ASDNandExtDNUniqueBeforeASDNUpdate()
go

ALTER TABLE vorn.QMCOS MODIFY RememberPswd DEFAULT 1
go
UPDATE vorn.QMCOS SET RememberPswd = 1
go

ALTER TABLE vorn.QMMsgRule DELETE FOREIGN KEY QMMBoxUser
go
ALTER TABLE vorn.QMMsgRule ADD FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES vorn.QMMBoxUser (MailBoxID)
    ON DELETE CASCADE ON UPDATE RESTRICT
go

CREATE FUNCTION vorn.DeleteEntryMap() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM QMDirSyncEntryMap WHERE SchemaProfID = OLD.SchemaProfID;
  RETURN NULL;
END $$
go
CREATE TRIGGER DeleteEntryMap AFTER UPDATE OF SrcUniqueKey ON vorn.QMDirSyncSchemaProf
    FOR EACH ROW EXECUTE FUNCTION vorn.DeleteEntryMap()
go
