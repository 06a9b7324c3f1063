// UpgradeSchemaFrom031204: the schema step of ladder group 4 (03.12.04.00):
// the two Active Directory server types filter for entries with an
// objectGUID and key on it.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// clang-format off
constexpr StepRow kFrom031204Rows[] = {
    /* 1 */ IfPresent(Column(u"QMDirSyncServerType", u"DefaultTaskFilter")),
              Run(u"UPDATE vorn.QMDirSyncServerType SET DefaultTaskFilter = '(&(|(objectclass=User)"
                  u"(objectclass=inetOrgPerson))(telephoneNumber=*)(sn=*)(givenName=*)(objectGUID=*))' WHERE TypeID = 4",
                  "ERROR: Failed to Update vorn.QMDirSyncServerType to change DefaultTaskFilter to have objectGUID=* "
                  "TypeID = 4"),
              Run(u"UPDATE vorn.QMDirSyncServerType SET DefaultTaskFilter = '(&(objectclass=User)(telephoneNumber=*)"
                  u"(sn=*)(givenName=*)(objectGUID=*))' WHERE TypeID = 5",
                  "ERROR: Failed to Update vorn.QMDirSyncServerType to change DefaultTaskFilter to have objectGUID=*  "
                  "TypeID = 5 "),
    /* 2 */ IfPresent(Column(u"QMDirSyncServerType", u"DefaultUniqueKey")),
              Run(u"UPDATE vorn.QMDirSyncServerType SET DefaultUniqueKey = 'objectGUID'  where TypeID = 4",
                  "ERROR: Failed to UPDATE QMDirSyncServerType SET DefaultUniqueKey = 'objectGUID'  where TypeID = 4"),
              Run(u"UPDATE vorn.QMDirSyncServerType SET DefaultUniqueKey = 'objectGUID'  where TypeID = 5",
                  "ERROR: UPDATE QMDirSyncServerType SET DefaultUniqueKey = 'objectGUID'  where TypeID = 5"),
};
// clang-format on

}  // namespace

// Each guard row opens an item, and the Run rows after it execute only when that guard holds: item
// 1 needs the DefaultTaskFilter column and item 2 the DefaultUniqueKey column. Both filters get
// the same objectGUID=* term, but type 4 matches User or inetOrgPerson entries while type 5
// matches User only. Both types then key their entries on objectGUID.
constexpr StepTable kUpgradeSchemaFrom031204{"UpgradeSchemaFrom031204", kFrom031204Rows};
// Four statements sit under two guards, so the count is 2, not 4. Adding a guarded item without
// raising this number stops the build.
static_assert(kUpgradeSchemaFrom031204.ItemCount() == 2, "items 1 and 2, as documented");

}  // namespace schemora
