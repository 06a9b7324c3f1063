// The procedure and the two triggers that keep a mailbox user's four mail
// addresses (mailbox prefix, CDP, ESN, SMTP): made by the steps of the
// releases 04.02.01 to 04.02.03, whose rules they hold, and the insert
// trigger made again, the same, by the step of 04.02.04 to 04.02.06.
//
// The bodies are written in the engine's language; the parameters and
// variables, which the schema names with a leading @, are plain names
// here, and the new and old rows are NEW and OLD. The procedure's header
// takes the schema's types (the driver makes TINYINT the engine's).
//
// The insert trigger sets the addresses of the inserted row alone, found by
// its MailBoxID, where the body older servers carry updates every user that shares
// its mailbox number and location: the same wherever those pairs are
// unique, and no other user's addresses are overwritten.
#pragma once

namespace schemora {

// UpdateUserAddressFields(location, mailbox number, user type) → whether
// the addresses apply, and the SMTP, CDP, ESN and mailbox-prefix addresses.
// Remote users (2048) take the location of server 2 that shares their
// location's legacy id, network users (256) location '2'.
inline constexpr const char16_t* kCreateUpdateUserAddressFields =
    u"CREATE PROCEDURE vorn.UpdateUserAddressFields(IN UserLocNew VARCHAR(30), IN MbxNumNew VARCHAR(30),\n"
    u"    IN UserType INTEGER, OUT bUpdate TINYINT, OUT SMTPAddress VARCHAR(60), OUT CDPAddress VARCHAR(60),\n"
    u"    OUT ESNAddress VARCHAR(60), OUT MbxAddress VARCHAR(60))\n"
    u"LANGUAGE plpgsql AS $$\n"
    u"DECLARE\n"
    u"  UserLoc VARCHAR(30) := UserLocNew;\n"
    u"  ServerLoc VARCHAR(30);\n"
    u"  Plan INTEGER;\n"
    u"  MatchesDNs INTEGER;\n"
    u"BEGIN\n"
    u"  bUpdate := 0;\n"
    u"  SMTPAddress := '';\n"
    u"  CDPAddress := '';\n"
    u"  ESNAddress := '';\n"
    u"  MbxAddress := '';\n"
    u"  IF UserType = 2048 THEN\n"
    u"    SELECT s.Location::varchar INTO ServerLoc FROM QMMsgLocation s\n"
    u"     WHERE s.ServerID = 2 AND s.LegacyLocationID =\n"
    u"           (SELECT g.LegacyLocationID FROM QMMsgLocation g WHERE g.Location::varchar = UserLocNew\n"
    u"             ORDER BY g.Location LIMIT 1)\n"
    u"     ORDER BY s.Location LIMIT 1;\n"
    u"    IF FOUND THEN\n"
    u"      UserLoc := ServerLoc;\n"
    u"    END IF;\n"
    u"  END IF;\n"
    u"  IF UserType = 256 THEN\n"
    u"    UserLoc := '2';\n"
    u"  END IF;\n"
    u"  IF UserType IN (8, 256, 2048) THEN\n"
    u"    SMTPAddress := MakeAddress(UserLoc, 8, MbxNumNew);\n"
    u"    bUpdate := 1;\n"
    u"  END IF;\n"
    u"  IF UserType IN (16, 256, 8, 32, 2048) THEN\n"
    u"    SELECT l.DialPlan, l.MailboxesMatchDNS INTO Plan, MatchesDNs FROM QMMsgLocation l\n"
    u"     WHERE l.Location::varchar = UserLoc ORDER BY l.Location LIMIT 1;\n"
    u"    IF Plan = 0 OR MatchesDNs = 0 THEN\n"
    u"      MbxAddress := MakeAddress(UserLoc, 4, MbxNumNew);\n"
    u"    END IF;\n"
    u"    IF Plan IN (1, 3) AND MatchesDNs = 1 THEN\n"
    u"      ESNAddress := MakeAddress(UserLoc, 2, MbxNumNew);\n"
    u"    END IF;\n"
    u"    IF Plan IN (2, 3) AND MatchesDNs = 1 THEN\n"
    u"      CDPAddress := MakeAddress(UserLoc, 1, MbxNumNew);\n"
    u"    END IF;\n"
    u"    bUpdate := 1;\n"
    u"  END IF;\n"
    u"END $$";

// The start of both triggers' bodies: the procedure's answers for the new
// row, in the trigger's own variables.
#define SV_ADDRESSES_OF_THE_NEW_ROW                                                           \
  u"DECLARE\n"                                                                                 \
  u"  bUpdate SMALLINT;\n"                                                                     \
  u"  SMTPAddress VARCHAR(60);\n"                                                              \
  u"  CDPAddress VARCHAR(60);\n"                                                               \
  u"  ESNAddress VARCHAR(60);\n"                                                               \
  u"  MbxAddress VARCHAR(60);\n"                                                               \
  u"BEGIN\n"                                                                                   \
  u"  CALL UpdateUserAddressFields(NEW.UserLocation::varchar, NEW.MailboxNum, NEW.UserType,\n" \
  u"                               bUpdate, SMTPAddress, CDPAddress, ESNAddress, MbxAddress);\n"

// Before an update of a user's location, mailbox number or type: the new
// row takes the addresses the procedure gives.
inline constexpr const char16_t* kCreateSetAddressForMbxUpdate =
    u"CREATE OR REPLACE FUNCTION vorn.SetAddressForMbxUpdate() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    SV_ADDRESSES_OF_THE_NEW_ROW
    u"  IF bUpdate = 1 THEN\n"
    u"    NEW.MbxPfxMailAddress := MbxAddress;\n"
    u"    NEW.CDPMailAddress := CDPAddress;\n"
    u"    NEW.ESNMailAddress := ESNAddress;\n"
    u"    NEW.SMTPMailAddress := SMTPAddress;\n"
    u"  END IF;\n"
    u"  RETURN NEW;\n"
    u"END $$;\n"
    u"CREATE TRIGGER SetAddressForMbxUpdate BEFORE UPDATE OF UserLocation, MailboxNum, UserType ORDER 2\n"
    u"    ON vorn.QMMBoxUser FOR EACH ROW EXECUTE FUNCTION vorn.SetAddressForMbxUpdate()";

// After the insert of a user: the inserted row takes the addresses the
// procedure gives.
inline constexpr const char16_t* kCreateSetAddressForMbxInsert =
    u"CREATE OR REPLACE FUNCTION vorn.SetAddressForMbxInsert() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    SV_ADDRESSES_OF_THE_NEW_ROW
    u"  IF bUpdate = 1 THEN\n"
    u"    UPDATE QMMBoxUser SET MbxPfxMailAddress = MbxAddress, CDPMailAddress = CDPAddress,\n"
    u"                          ESNMailAddress = ESNAddress, SMTPMailAddress = SMTPAddress\n"
    u"     WHERE MailBoxID = NEW.MailBoxID;\n"
    u"  END IF;\n"
    u"  RETURN NULL;\n"
    u"END $$;\n"
    u"CREATE TRIGGER SetAddressForMbxInsert AFTER INSERT ORDER 2 ON vorn.QMMBoxUser\n"
    u"    FOR EACH ROW EXECUTE FUNCTION vorn.SetAddressForMbxInsert()";

#undef SV_ADDRESSES_OF_THE_NEW_ROW

}  // namespace schemora
