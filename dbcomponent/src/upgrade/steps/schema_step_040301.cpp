// UpgradeSchemaFrom040301: the schema step of ladder group 15 (04.03.01.00):
// attribute maps take a prefix and a suffix, and every class of service
// with the desktop client has the web client too.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// clang-format off
constexpr StepRow kFrom040301Rows[] = {
    /* 1 */ IfAbsent(Column(u"QMDirSyncSchemaMap", u"TransformPrefix")),
              Run(u"ALTER TABLE vorn.QMDirSyncSchemaMap ADD TransformPrefix varchar(60) DEFAULT ''",
                  "ERROR: Failed to ALTER TABLE vorn.QMDirSyncSchemaMap ADD TransformPrefix varchar(60) DEFAULT ''"),
    /* 2 */ IfAbsent(Column(u"QMDirSyncSchemaMap", u"TransformSuffix")),
              Run(u"ALTER TABLE vorn.QMDirSyncSchemaMap ADD TransformSuffix varchar(60) DEFAULT ''",
                  "ERROR: Failed to ALTER TABLE vorn.QMDirSyncSchemaMap ADD TransformSuffix varchar(60) DEFAULT ''"),
    /* 3 */ IfPresent(Column(u"QMCOS", u"WebPMACap")),
              Run(u"UPDATE vorn.QMCOS SET WebPMACap=1 WHERE DesktopCap=1",
                  "ERROR: Failed to UPDATE vorn.QMCOS SET WebPMACap=1 WHERE DesktopCap=1"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom040301{"UpgradeSchemaFrom040301", kFrom040301Rows};
static_assert(kUpgradeSchemaFrom040301.ItemCount() == 3, "items 1 to 3, as documented");

}  // namespace schemora
