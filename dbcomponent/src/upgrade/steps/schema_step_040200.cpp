// UpgradeSchemaFrom040200: the schema step of ladder group 11 (04.02.00.00):
// outgoing mail is retried every hour, reset on every run.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// clang-format off
constexpr StepRow kFrom040200Rows[] = {
    /* 1 */ IfPresent(NativeColumn(u"QMSMTPDelivery", u"RetryInterval")),
              Run(u"UPDATE vorn.QMSMTPDelivery SET RetryInterval = 3600",
                  "ERROR: Failed to update QMSMTPDelivery/RetryInterval to 3600"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom040200{"UpgradeSchemaFrom040200", kFrom040200Rows};
static_assert(kUpgradeSchemaFrom040200.ItemCount() == 1, "one item, as documented");

}  // namespace schemora
