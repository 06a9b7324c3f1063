/* Release 04.02.04.00: what it has beyond 04.02.01.00 (04.02.02.00 and
   04.02.03.00 are the same). A user's mail addresses follow the rules of
   release 4.2: remote users (type 2048) take the location of server 2 that
   shares their location's legacy id, network users (type 256) location 2,
   and both get the SMTP and the dial-plan addresses. The two address
   triggers keep their bodies. */

DROP PROCEDURE vorn.UpdateUserAddressFields
go
CREATE PROCEDURE vorn.UpdateUserAddressFields(IN UserLocNew varchar(30), IN MbxNumNew varchar(30),
    IN UserType integer, OUT bUpdate smallint, OUT SMTPAddress varchar(60), OUT CDPAddress varchar(60),
    OUT ESNAddress varchar(60), OUT MbxAddress varchar(60))
LANGUAGE plpgsql AS $$
DECLARE
  user_location varchar(30) := UserLocNew;
  remote varchar(30);
  plan integer;
  matches integer;
BEGIN
  bUpdate := 0;
  SMTPAddress := '';
  CDPAddress := '';
  ESNAddress := '';
  MbxAddress := '';
  IF UserType = 2048 THEN
    SELECT s.Location::varchar INTO remote FROM QMMsgLocation s
     WHERE s.ServerID = 2 AND s.LegacyLocationID =
           (SELECT g.LegacyLocationID FROM QMMsgLocation g WHERE g.Location::varchar = UserLocNew
             ORDER BY g.Location LIMIT 1)
     ORDER BY s.Location LIMIT 1;
    IF FOUND THEN
      user_location := remote;
    END IF;
  END IF;
  IF UserType = 256 THEN
    user_location := '2';
  END IF;
  IF UserType IN (8, 256, 2048) THEN
    SMTPAddress := MakeAddress(user_location, 8, MbxNumNew);
    bUpdate := 1;
  END IF;
  IF UserType IN (16, 256, 8, 32, 2048) THEN
    SELECT l.DialPlan, l.MailboxesMatchDNS INTO plan, matches FROM QMMsgLocation l
     WHERE l.Location::varchar = user_location ORDER BY l.Location LIMIT 1;
    IF plan = 0 OR matches = 0 THEN
      MbxAddress := MakeAddress(user_location, 4, MbxNumNew);
    END IF;
    IF plan IN (1, 3) AND matches = 1 THEN
      ESNAddress := MakeAddress(user_location, 2, MbxNumNew);
    END IF;
    IF plan IN (2, 3) AND matches = 1 THEN
      CDPAddress := MakeAddress(user_location, 1, MbxNumNew);
    END IF;
    bUpdate := 1;
  END IF;
END $$
go
