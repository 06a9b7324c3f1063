// UpgradeSchemaFrom040302: the schema step of ladder group 16 (04.03.02.00 to
// 04.03.07.00): classes of service take the telephone user interface's
// options.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// clang-format off
constexpr StepRow kFrom040302Rows[] = {
    /* 1 */ IfAbsent(Column(u"QMCOS", u"TelsetUIOptions")),
              Run(u"ALTER TABLE vorn.QMCOS ADD TelsetUIOptions INTEGER DEFAULT 0",
                  "ERROR: Failed to ADD TelsetUIOptions to TABLE vorn.QMCOS "),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom040302{"UpgradeSchemaFrom040302", kFrom040302Rows};
static_assert(kUpgradeSchemaFrom040302.ItemCount() == 1, "one item, as documented");

}  // namespace schemora
