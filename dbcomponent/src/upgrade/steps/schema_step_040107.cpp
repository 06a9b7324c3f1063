// UpgradeSchemaFrom040107: the schema step of ladder group 9 (04.01.07.00,
// 04.01.08.00): the directory-sync administrator's application reaches
// object class 121 in the manager tool.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// clang-format off
constexpr StepRow kFrom040107Rows[] = {
    /* 1 */ IfAbsent(Row(u"QMSVMAppObjectMap", u"SVMAppId=39 AND ObjectClassId=121")),
              Run(u"INSERT INTO vorn.QMSVMAppObjectMap (SVMAppId, ObjectClassId) VALUES (39, 121)",
                  "ERROR: Failed to insert values (39, 121)into Table QMSVMAppObjectMap"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom040107{"UpgradeSchemaFrom040107", kFrom040107Rows};
static_assert(kUpgradeSchemaFrom040107.ItemCount() == 1, "one item, as documented");

}  // namespace schemora
