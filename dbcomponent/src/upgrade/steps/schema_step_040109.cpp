// UpgradeSchemaFrom040109: the schema step of ladder group 10 (04.01.09.00,
// 04.01.10.00): the event log is emptied, on every run.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// clang-format off
constexpr StepRow kFrom040109Rows[] = {
    /* 1 */ IfPresent(NativeTable(u"VXEventLog")),
              Run(u"TRUNCATE TABLE vorn.VXEventLog", "ERROR: Failed to clear VXEventLog"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom040109{"UpgradeSchemaFrom040109", kFrom040109Rows};
static_assert(kUpgradeSchemaFrom040109.ItemCount() == 1, "one item, as documented");

}  // namespace schemora
