// UpgradeSchemaFrom040105: the schema step of ladder group 7 (04.01.05.00):
// a location's dial plan change keeps the codes the new plan still uses,
// and the codes and ESN access codes that no location's plan uses go.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// Dial plans: 0 none, 1 ESN, 2 CDP, 3 both; code types 1 CDP, 2 ESN.
// Nothing to do for an unchanged plan, a move to both, or a location that
// had none; otherwise the ESN codes go unless the ESN plan stays (3 to 1),
// the ESN access codes unless the new plan is ESN, and the CDP codes
// unless the CDP plan stays (3 to 2).
constexpr const char16_t* kCreateDialPlanTrigger =
    u"CREATE OR REPLACE FUNCTION vorn.BeforeUpdateNetworkLocation() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    u"BEGIN\n"
    u"  IF OLD.DialPlan = NEW.DialPlan OR NEW.DialPlan = 3 OR OLD.DialPlan = 0 THEN\n"
    u"    RETURN NEW;\n"
    u"  END IF;\n"
    u"  IF NOT (OLD.DialPlan = 3 AND NEW.DialPlan = 1) THEN\n"
    u"    DELETE FROM QMCodes WHERE Location = NEW.Location AND Type = 2;\n"
    u"  END IF;\n"
    u"  IF NEW.DialPlan <> 1 THEN\n"
    u"    NEW.ESN_AccessCode1 := '';\n"
    u"    NEW.ESN_AccessCode2 := '';\n"
    u"  END IF;\n"
    u"  IF NOT (OLD.DialPlan = 3 AND NEW.DialPlan = 2) THEN\n"
    u"    DELETE FROM QMCodes WHERE Location = NEW.Location AND Type = 1;\n"
    u"  END IF;\n"
    u"  RETURN NEW;\n"
    u"END $$;\n"
    u"CREATE TRIGGER BeforeUpdateNetworkLocation BEFORE UPDATE ORDER 1 ON vorn.QMMsgLocation\n"
    u"    FOR EACH ROW EXECUTE FUNCTION vorn.BeforeUpdateNetworkLocation()";

// clang-format off
constexpr StepRow kFrom040105Rows[] = {
    /* 1 */ IfPresent(Trigger(u"BeforeUpdateNetworkLocation")),
              Run(u"DROP TRIGGER BeforeUpdateNetworkLocation", "ERROR: Failed to  DROP TRIGGER BeforeUpdateNetworkLocation"),
    /* 2 */ IfAbsent(Trigger(u"BeforeUpdateNetworkLocation")),
              Run(kCreateDialPlanTrigger, "ERROR: Failed to  CREATE TRIGGER BeforeUpdateNetworkLocation"),
    /* 3 */ Always(),
              Run(u"DELETE FROM vorn.QMCodes WHERE (Type = 1 AND Location IN (SELECT Location FROM vorn.QMMsgLocation "
                  u"WHERE DialPlan = 1)) OR (Type = 2 AND Location IN (SELECT Location FROM vorn.QMMsgLocation "
                  u"WHERE DialPlan = 2))",
                  "ERROR: Failed to Remove all unused codes from QMCodes"),
    /* 4 */ IfPresent(Query(u"SELECT 1 FROM vorn.QMMsgLocation WHERE dialplan=0 OR dialplan=2")),
              Run(u"UPDATE vorn.QMMsgLocation SET ESN_AccessCode1='',ESN_AccessCode2='' WHERE dialplan=0 OR dialplan=2",
                  "ERROR: Failed to UPDATE vorn.QMMsgLocation SET ESN_AccessCode1='',ESN_AccessCode2='' "
                  "WHERE dialplan=0 OR dialplan=2"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom040105{"UpgradeSchemaFrom040105", kFrom040105Rows};
static_assert(kUpgradeSchemaFrom040105.ItemCount() == 4, "items 1 to 4, as documented");

}  // namespace schemora
