// UpgradeSchemaFrom040102: the schema step of ladder group 6 (04.01.02.00 to
// 04.01.04.00): the SSL requirement moves from the e-mail servers to the
// delivery settings.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// clang-format off
constexpr StepRow kFrom040102Rows[] = {
    /* 1 */ IfPresent(Column(u"QMEmailServer", u"SSLRequired")),
              Run(u"ALTER TABLE vorn.QMEmailServer DELETE SSLRequired",
                  "ERROR: Failed to UPDATE vorn.QMEmailServer Delete SSLRequired"),
    /* 2 */ IfAbsent(Column(u"QMSMTPDelivery", u"SSLRequired")),
              Run(u"ALTER TABLE vorn.QMSMTPDelivery ADD SSLRequired tBoolean DEFAULT 0",
                  "ERROR: Failed to ALTER TABLE vorn.QMSMTPDelivery ADD SSLRequired tBoolean DEFAULT 0"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom040102{"UpgradeSchemaFrom040102", kFrom040102Rows};
static_assert(kUpgradeSchemaFrom040102.ItemCount() == 2, "items 1 and 2, as documented");

}  // namespace schemora
