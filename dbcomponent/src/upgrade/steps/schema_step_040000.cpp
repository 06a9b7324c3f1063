// UpgradeSchemaFrom040000: the schema step of ladder group 5 (04.00.00.00 to
// 04.01.01.00): customer profiles take the broadcast of message-waiting
// indication.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// clang-format off
constexpr StepRow kFrom040000Rows[] = {
    /* 1 */ IfAbsent(Column(u"QMCustProf", u"MWIBdcstEnable")),
              Run(u"ALTER TABLE vorn.QMCustProf ADD MWIBdcstEnable Integer DEFAULT 1",
                  "ERROR: Failed to ALTER TABLE vorn.QMCustProf ADD MWIBdcstEnable Integer DEFAULT 1"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom040000{"UpgradeSchemaFrom040000", kFrom040000Rows};
static_assert(kUpgradeSchemaFrom040000.ItemCount() == 1, "one item, as documented");

}  // namespace schemora
