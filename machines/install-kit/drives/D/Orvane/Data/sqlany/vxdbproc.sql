/* vxdbproc.sql: the routines the schema, its triggers and the upgrade use.

   A script of the database install: statements separated by lines that
   hold only "go", each run through the install's idempotent executor, so
   that the script runs again over a database that holds part of it: names
   are bare (the login running the script owns what it makes), every row is
   an INSERT INTO with a column list whose first column tells the row apart,
   and what no catalog probe covers (trigger functions, rows of a composite
   key) checks for itself. Settings are named in double braces and filled
   from the machine's secrets store when the script runs. */

/* ------------------------------------------------------------ procedures

   An address of a mailbox number at a location: the location's code of the
   type before the number (1 CDP, 2 ESN, 4 mailbox prefix), or for type 8
   the number at the location's SMTP domain; empty without a code. */
CREATE FUNCTION MakeAddress (LocationIn varchar(30), CodeTypeIn integer, MailboxNumIn varchar(30))
RETURNS varchar(60) LANGUAGE plpgsql STABLE AS $$
DECLARE
  found_code varchar(40);
BEGIN
  SELECT c.Code INTO found_code FROM QMCodes c
   WHERE c.Location::varchar = LocationIn AND c.Type = CodeTypeIn
   ORDER BY c.Code LIMIT 1;
  IF NOT FOUND OR MailboxNumIn IS NULL OR MailboxNumIn = '' THEN
    RETURN '';
  END IF;
  IF CodeTypeIn = 8 THEN
    RETURN left(MailboxNumIn || '@' || found_code, 60);
  END IF;
  RETURN left(found_code || MailboxNumIn, 60);
END $$
go

/* Adds CountIn to the use of every licensed feature that the class of
   service gives its users. */
CREATE PROCEDURE UpdateResourceCounters (IN COSIdIn integer, IN CountIn integer)
LANGUAGE plpgsql AS $$
DECLARE
  c record;
BEGIN
  SELECT FaxCap, DesktopCap, SpeechRcgAllowed, TTSCapability, WebPMACap INTO c
    FROM QMCOS WHERE COSId = COSIdIn;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  IF c.FaxCap = 1 THEN CALL UpdateResourceCounter(402, CountIn); END IF;
  IF c.DesktopCap = 1 THEN CALL UpdateResourceCounter(403, CountIn); END IF;
  IF c.SpeechRcgAllowed = 1 THEN CALL UpdateResourceCounter(404, CountIn); END IF;
  IF c.TTSCapability > 0 THEN CALL UpdateResourceCounter(405, CountIn); END IF;
  IF c.WebPMACap = 1 THEN CALL UpdateResourceCounter(406, CountIn); END IF;
END $$
go

CREATE PROCEDURE UpdateResourceCounter (IN LimitIDIn integer, IN CountIn integer)
LANGUAGE plpgsql AS $$
BEGIN
  UPDATE VXSystemLimit SET LimitUsed = LimitUsed + CountIn WHERE LimitID = LimitIDIn;
END $$
go

/* The four mail addresses of a user: remote users (type 2048) take the
   location of server 2 that shares their location's legacy id, network
   users (type 256) location 2; types 8, 256 and 2048 get the SMTP address,
   types 8, 16, 32, 256 and 2048 the addresses of their location's dial
   plan. */
CREATE PROCEDURE UpdateUserAddressFields (IN UserLocNew varchar(30), IN MbxNumNew varchar(30),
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
