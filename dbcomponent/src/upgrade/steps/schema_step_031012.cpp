// UpgradeSchemaFrom031012: the schema step of ladder group 2 (03.10.12.00):
// the holiday counter, the access-number check made anew, classes of service
// that remember passwords, a mailbox's message rule that goes with the
// mailbox, and the entry links dropped with a profile's source key.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// The holiday counter holds the last holiday id, read and set in one
// compound statement.
constexpr const char16_t* kSetHolidayCounter =
    u"DO $$\n"
    u"DECLARE\n"
    u"  LastHolidayID INTEGER;\n"
    u"BEGIN\n"
    u"  SELECT MAX(HolidayID) INTO LastHolidayID FROM vorn.QMHolidays;\n"
    u"  UPDATE vorn.QMCounter SET Counter = LastHolidayID WHERE CounterID = 48;\n"
    u"END $$";

// An update of an access number that a station has fails with SQLSTATE
// 99000, unless it sets TriggerByPass (cleared again) or the number is a
// custom one.
constexpr const char16_t* kCreateAccessNumberCheck =
    u"CREATE OR REPLACE FUNCTION vorn.ASDNandExtDNUniqueBeforeASDNUpdate() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    u"DECLARE\n"
    u"  Stations INTEGER;\n"
    u"BEGIN\n"
    u"  IF NEW.TriggerByPass = 1 THEN\n"
    u"    NEW.TriggerByPass := 0;\n"
    u"    RETURN NEW;\n"
    u"  END IF;\n"
    u"  IF NEW.custom = 1 THEN\n"
    u"    RETURN NEW;\n"
    u"  END IF;\n"
    u"  SELECT COUNT(*) INTO Stations FROM VXStation WHERE PhoneNumber = NEW.AccessDN;\n"
    u"  IF Stations > 0 THEN\n"
    u"    RAISE EXCEPTION 'dn_not_unique' USING ERRCODE = '99000';\n"
    u"  END IF;\n"
    u"  RETURN NEW;\n"
    u"END $$;\n"
    u"CREATE TRIGGER ASDNandExtDNUniqueBeforeASDNUpdate BEFORE UPDATE OF AccessDN, TriggerByPass, AppID\n"
    u"    ON vorn.VXASDN FOR EACH ROW EXECUTE FUNCTION vorn.ASDNandExtDNUniqueBeforeASDNUpdate()";

// A profile whose source key changes loses all its entry links.
constexpr const char16_t* kCreateDeleteEntryMap =
    u"CREATE OR REPLACE FUNCTION vorn.DeleteEntryMap() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    u"BEGIN\n"
    u"  DELETE FROM QMDirSyncEntryMap WHERE SchemaProfID = OLD.SchemaProfID;\n"
    u"  RETURN NULL;\n"
    u"END $$;\n"
    u"CREATE TRIGGER DeleteEntryMap AFTER UPDATE OF SrcUniqueKey ON vorn.QMDirSyncSchemaProf\n"
    u"    FOR EACH ROW EXECUTE FUNCTION vorn.DeleteEntryMap()";

// clang-format off
constexpr StepRow kFrom031012Rows[] = {
    /* 1 */ IfPresent(Query(u"select *  from vorn.QMHolidays")),
              Run(kSetHolidayCounter, "ERROR: Failed to update qmcounter table with max(HolidayID) from QMHolidays"),
    /* 2 */ IfPresent(Trigger(u"ASDNandExtDNUniqueBeforeASDNUpdate")),
              Run(u"DROP TRIGGER vorn.VXASDN.ASDNandExtDNUniqueBeforeASDNUpdate",
                  "ERROR: Failed to  DROP TRIGGER ASDNandExtDNUniqueBeforeASDNUpdate"),
    /* 3 */ IfAbsent(Trigger(u"ASDNandExtDNUniqueBeforeASDNUpdate")),
              Run(kCreateAccessNumberCheck, "ERROR: Failed to  CREATE TRIGGER ASDNandExtDNUniqueBeforeASDNUpdate"),
    /* 4 */ IfPresent(Column(u"QMCOS", u"RememberPSWD")),
              Run(u"ALTER TABLE vorn.QMCOS alter RememberPSWD SET DEFAULT 1",
                  "ERROR: Failed to ALTER TABLE vorn.QMCOS alter RememberPSWD SET DEFAULT 1"),
              Run(u"UPDATE vorn.QMCOS SET RememberPswd = 1", "ERROR: Failed to UPDATE vorn.QMCOS SET RememberPswd = 1"),
    /* 5 */ IfPresent(Column(u"QMMsgRule", u"MailBoxID")),
              Run(u"ALTER TABLE vorn.QMMsgRule DELETE FOREIGN KEY QMMBoxUser",
                  "ERROR: Failed to ALTER TABLE vorn.QMMsgRule DELETE FOREIGN KEY QMMBoxUser"),
              Run(u"ALTER TABLE vorn.QMMsgRule ADD FOREIGN KEY QMMBoxUser (MailBoxID) REFERENCES vorn.QMMBoxUser "
                  u"(MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT",
                  "ERROR: Failed to ALTER TABLE vorn.QMMsgRule and ADD FOREIGN KEY QMMBoxUser"),
    /* 6 */ IfAbsent(Trigger(u"DeleteEntryMap")),
              Run(kCreateDeleteEntryMap, "ERROR: Failed to create trigger DeleteEntryMap on vorn.QMDirSyncSchemaProf"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom031012{"UpgradeSchemaFrom031012", kFrom031012Rows};
static_assert(kUpgradeSchemaFrom031012.ItemCount() == 6, "items 1 to 6, as documented");

}  // namespace schemora
