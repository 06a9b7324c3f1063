// UpgradeSchemaFrom040201: the schema step of ladder group 12 (04.02.01.00 to
// 04.02.03.00): a user's four mail addresses follow the rules of release
// 4.2 (user_address_sql.h). The procedure and both triggers are dropped
// first, so that they are always made with the current bodies.
#include "schema_step.h"
#include "schema_steps.h"
#include "user_address_sql.h"

namespace schemora {

namespace {

using namespace step;

// clang-format off
constexpr StepRow kFrom040201Rows[] = {
    /* 1 */ IfPresent(Procedure(u"UpdateUserAddressFields")),
              Run(u"DROP PROCEDURE vorn.UpdateUserAddressFields", "ERROR: Failed to DROP PROCEDURE vorn.UpdateUserAddressFields"),
    /* 2 */ IfPresent(Trigger(u"SetAddressForMbxUpdate")),
              Run(u"DROP TRIGGER vorn.QMMBoxUser.SetAddressForMbxUpdate", "ERROR: Failed to DROP TRIGGER SetAddressForMbxUpdate"),
    /* 3 */ IfPresent(Trigger(u"SetAddressForMbxInsert")),
              Run(u"DROP TRIGGER vorn.QMMBoxUser.SetAddressForMbxInsert", "ERROR: Failed to DROP TRIGGER SetAddressForMbxInsert"),
    /* 4 */ IfAbsent(Procedure(u"UpdateUserAddressFields")),
              Run(kCreateUpdateUserAddressFields, "ERROR: Failed to CREATE PROCEDURE vorn.UpdateUserAddressFields"),
    /* 5 */ IfAbsent(Trigger(u"SetAddressForMbxUpdate")),
              Run(kCreateSetAddressForMbxUpdate, "ERROR: Failed to CREATE TRIGGER vorn.QMMBoxUser.SetAddressForMbxUpdate"),
    /* 6 */ IfAbsent(Trigger(u"SetAddressForMbxInsert")),
              Run(kCreateSetAddressForMbxInsert, "ERROR: Failed to CREATE TRIGGER vorn.QMMBoxUser.SetAddressForMbxInsert"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom040201{"UpgradeSchemaFrom040201", kFrom040201Rows};
static_assert(kUpgradeSchemaFrom040201.ItemCount() == 6, "items 1 to 6, as documented");

}  // namespace schemora
