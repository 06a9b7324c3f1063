// UpgradeSchemaFrom031100: the schema step of ladder group 3 (03.11.00.00 to
// 03.11.03.00): the directory-sync administrator logged off, every default
// mailbox-number map taking the last 4 digits of the source's number, and
// 60 run logs kept.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// clang-format off
constexpr StepRow kFrom031100Rows[] = {
    /* 1 */ IfPresent(Row(u"QMMBoxUser", u"UserID=0xa7f02a47a16711d5a86300b0d04359a4 AND mailboxnum='010101'")),
              Run(u"Update vorn.QMMBoxUser set logonstatus=0 WHERE mailboxnum='010101'",
                  "ERROR: Failed to Update vorn.QMMBoxUser set logonstatus=0 WHERE mailboxnum='010101'"),
    /* 2 */ IfPresent(Table(u"QMDirSyncDefSchemaMap")),
              InnerIfPresent(Row(u"QMDirSyncDefSchemaMap", u"DestAttrib='UserMailboxNum'")),
                Run(u"Update vorn.QMDirSyncDefSchemaMap set TransformEnum=3, TransformRegEx='4', "
                    u"TransformDesc='Last 4 digits' where DestAttrib='UserMailboxNum'",
                    "ERROR: Failed to Update vorn.QMDirSyncDefSchemaMap set TransformEnum=3, TransformRegEx='4', "
                    "TransformDesc='Last 4 digits' where DestAttrib='UserMailboxNum'"),
    /* 3 */ IfPresent(Column(u"QMDirSyncHistoryProf", u"MaxNumLogs")),
              Run(u"Update vorn.QMDirSyncHistoryProf set MaxNumLogs =60 WHERE ProfID = 0",
                  "ERROR: Failed to Update vorn.QMDirSyncHistoryProf set MaxNumLogs =60"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom031100{"UpgradeSchemaFrom031100", kFrom031100Rows};
static_assert(kUpgradeSchemaFrom031100.ItemCount() == 3, "items 1 to 3, as documented");

}  // namespace schemora
