/* Release 04.02.04.00: what it has beyond 04.02.01.00 (04.02.02.00 and
   04.02.03.00 are the same). A user's mail addresses follow the rules of
   release 4.2: remote users (type 2048) take the location of server 2 that
   shares their location's legacy id, network users (type 256) location 2,
   and both get the SMTP and the dial-plan addresses. The two address
   triggers are made again, of ORDER 2, with the procedure's answers in
   variables of its own names, and the insert trigger sets the addresses
   of the inserted user alone (found by its MailBoxID), not of every user
   that shares its mailbox number and location. */

DROP PROCEDURE vorn.UpdateUserAddressFields
go
CREATE PROCEDURE vorn.UpdateUserAddressFields(IN UserLocNew varchar(30), IN MbxNumNew varchar(30),
    IN UserType integer, OUT bUpdate smallint, OUT SMTPAddress varchar(60), OUT CDPAddress varchar(60),
    OUT ESNAddress varchar(60), OUT MbxAddress varchar(60))
LANGUAGE plpgsql AS $$
DECLARE
  UserLoc VARCHAR(30) := UserLocNew;
  ServerLoc VARCHAR(30);
  Plan INTEGER;
  MatchesDNs INTEGER;
BEGIN
  bUpdate := 0;
  SMTPAddress := '';
  CDPAddress := '';
  ESNAddress := '';
  MbxAddress := '';
  IF UserType = 2048 THEN
    SELECT s.Location::varchar INTO ServerLoc FROM QMMsgLocation s
     WHERE s.ServerID = 2 AND s.LegacyLocationID =
           (SELECT g.LegacyLocationID FROM QMMsgLocation g WHERE g.Location::varchar = UserLocNew
             ORDER BY g.Location LIMIT 1)
     ORDER BY s.Location LIMIT 1;
    IF FOUND THEN
      UserLoc := ServerLoc;
    END IF;
  END IF;
  IF UserType = 256 THEN
    UserLoc := '2';
  END IF;
  IF UserType IN (8, 256, 2048) THEN
    SMTPAddress := MakeAddress(UserLoc, 8, MbxNumNew);
    bUpdate := 1;
  END IF;
  IF UserType IN (16, 256, 8, 32, 2048) THEN
    SELECT l.DialPlan, l.MailboxesMatchDNS INTO Plan, MatchesDNs FROM QMMsgLocation l
     WHERE l.Location::varchar = UserLoc ORDER BY l.Location LIMIT 1;
    IF Plan = 0 OR MatchesDNs = 0 THEN
      MbxAddress := MakeAddress(UserLoc, 4, MbxNumNew);
    END IF;
    IF Plan IN (1, 3) AND MatchesDNs = 1 THEN
      ESNAddress := MakeAddress(UserLoc, 2, MbxNumNew);
    END IF;
    IF Plan IN (2, 3) AND MatchesDNs = 1 THEN
      CDPAddress := MakeAddress(UserLoc, 1, MbxNumNew);
    END IF;
    bUpdate := 1;
  END IF;
END $$
go

DROP TRIGGER vorn.QMMBoxUser.SetAddressForMbxUpdate
go
DROP TRIGGER vorn.QMMBoxUser.SetAddressForMbxInsert
go

CREATE OR REPLACE FUNCTION vorn.SetAddressForMbxUpdate() RETURNS trigger LANGUAGE plpgsql AS $$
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
END $$
go
CREATE TRIGGER SetAddressForMbxUpdate BEFORE UPDATE OF Userlocation, MailBoxNum, UserType ORDER 2 ON vorn.QMMBoxUser
    FOR EACH ROW EXECUTE FUNCTION vorn.SetAddressForMbxUpdate()
go

CREATE OR REPLACE FUNCTION vorn.SetAddressForMbxInsert() RETURNS trigger LANGUAGE plpgsql AS $$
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
END $$
go
CREATE TRIGGER SetAddressForMbxInsert AFTER INSERT ORDER 2 ON vorn.QMMBoxUser
    FOR EACH ROW EXECUTE FUNCTION vorn.SetAddressForMbxInsert()
go
