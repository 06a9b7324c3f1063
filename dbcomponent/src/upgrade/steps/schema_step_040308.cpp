// UpgradeSchemaFrom040308: the schema step of ladder group 17 (04.03.08.00 to
// 04.03.13.00): passwords expire for every customer profile (set on every
// run), and a profile whose password expiry count is set expires them.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

constexpr const char16_t* kCreatePasswordExpiryTrigger =
    u"CREATE OR REPLACE FUNCTION vorn.PsswdExpiryBeforePsswdExpiryCountUpdate() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    u"BEGIN\n"
    u"  IF NEW.PsswdExpiryCount > 0 THEN\n"
    u"    NEW.PsswdExpiry := 1;\n"
    u"  END IF;\n"
    u"  RETURN NEW;\n"
    u"END $$;\n"
    u"CREATE TRIGGER PsswdExpiryBeforePsswdExpiryCountUpdate BEFORE UPDATE OF PsswdExpiryCount ORDER 1\n"
    u"    ON vorn.QMCustProf FOR EACH ROW EXECUTE FUNCTION vorn.PsswdExpiryBeforePsswdExpiryCountUpdate()";

// clang-format off
constexpr StepRow kFrom040308Rows[] = {
    /* 1 */ IfPresent(Table(u"QMCustProf")),
              Run(u"UPDATE vorn.QMCustProf SET PsswdExpiry = 1", "ERROR: Failed to UPDATE vorn.QMCustProf SET PsswdExpiry = 1"),
    /* 2 */ IfPresent(Trigger(u"PsswdExpiryBeforePsswdExpiryCountUpdate")),
              Run(u"DROP TRIGGER vorn.QMCustProf.PsswdExpiryBeforePsswdExpiryCountUpdate",
                  "ERROR: Failed to DROP TRIGGER vorn.QMCustProf.PsswdExpiryBeforePsswdExpiryCountUpdate"),
    /* 3 */ IfAbsent(Trigger(u"PsswdExpiryBeforePsswdExpiryCountUpdate")),
              Run(kCreatePasswordExpiryTrigger,
                  "ERROR: Failed to CREATE TRIGGER vorn.QMCustProf.PsswdExpiryBeforePsswdExpiryCountUpdate"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom040308{"UpgradeSchemaFrom040308", kFrom040308Rows};
static_assert(kUpgradeSchemaFrom040308.ItemCount() == 3, "items 1 to 3, as documented");

}  // namespace schemora
