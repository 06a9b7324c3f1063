// UpgradeSchemaFrom040106: the schema step of ladder group 8 (04.01.06.00):
// the product's own directory type becomes release 4.00's, the given-name
// maps no longer check before linking, users carry their external link
// status and jobs their linking options, entry links are unique by their
// values, and a rule tells why it is disabled.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// clang-format off
constexpr StepRow kFrom040106Rows[] = {
    /* 1 */ IfPresent(Query(u"SELECT 1 FROM vorn.QMDirSyncServerType WHERE Description = 'Sonavault 3.10'")),
              Run(u"UPDATE vorn.QMDirSyncServerType SET SubType = '4.00' where Description = 'Sonavault 3.10'",
                  "ERROR: Failed to UPDATE vorn.QMDirSyncServerType SET SubType = '4.00' where Description = 'Sonavault 3.10'"),
              Run(u"UPDATE QMDirSyncServerType SET Description = 'Sonavault 4.00' where Description = 'Sonavault 3.10'",
                  "ERROR: Failed to UPDATE QMDirSyncServerType SET Description = 'Sonavault 4.00' where Description = "
                  "'Sonavault 3.10'"),
    /* 2 */ IfPresent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=2")),
              Run(u"UPDATE vorn.QMDirSyncDefSchemaMap SET CheckBeforeLink = 0 where DefSchemaMapID = 2",
                  "ERROR: Failed to UPDATE vorn.QMDirSyncDefSchemaMap SET CheckBeforeLink = 0 where DefSchemaMapID = 2"),
    /* 3 */ IfPresent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=10")),
              Run(u"UPDATE QMDirSyncDefSchemaMap SET CheckBeforeLink = 0 where DefSchemaMapID = 10",
                  "ERROR: Failed to UPDATE QMDirSyncDefSchemaMap SET CheckBeforeLink = 0 where DefSchemaMapID = 10"),
    /* 4 */ IfAbsent(NativeColumn(u"QMMBoxUser", u"ExternalLinkStatus")),
              Run(u"ALTER TABLE vorn.QMMBoxUser ADD ExternalLinkStatus Integer DEFAULT 0",
                  "ERROR: Failed to ALTER TABLE vorn.QMMBoxUser ADD ExternalLinkStatus Integer DEFAULT 0"),
    /* 5 */ IfAbsent(NativeColumn(u"QMDirSyncJob", u"LinkingOptions")),
              Run(u"ALTER TABLE vorn.QMDirSyncJob ADD LinkingOptions Integer DEFAULT 1",
                  "ERROR: Failed to ALTER TABLE vorn.QMDirSyncJob ADD LinkingOptions Integer DEFAULT 1"),
    // The probe of an index by its name alone finds the index on SchemaProfID
    // that the directory-sync tables were made with, and then makes nothing:
    // stored databases carry that name.
    /* 6 */ IfAbsent(Index(u"XAK1QMDirSyncEntryMap")),
              Run(u"CREATE UNIQUE INDEX XAK1QMDirSyncEntryMap ON vorn.QMDirSyncEntryMap (DestValues ASC)",
                  "ERROR: Failed to CREATE UNIQUE INDEX XAK1QMDirSyncEntryMap ON QMDirSyncEntryMap (DestValues ASC)"),
    /* 7 */ IfAbsent(Index(u"XAK2QMDirSyncEntryMap")),
              Run(u"CREATE UNIQUE INDEX XAK2QMDirSyncEntryMap ON vorn.QMDirSyncEntryMap (SourceValues ASC)",
                  "ERROR: Failed to CREATE UNIQUE INDEX XAK2QMDirSyncEntryMap ON QMDirSyncEntryMap (SourceValues ASC)"),
    /* 8 */ IfAbsent(NativeColumn(u"QMMsgRule", u"RuleNDisabledReason")),
              Run(u"ALTER TABLE vorn.QMMsgRule ADD RuleNDisabledReason Integer DEFAULT 0",
                  "ERROR: Failed to ALTER TABLE vorn.QMMsgRule ADD RuleNDisabledReason Integer DEFAULT 0"),
              Run(u"Update vorn.QMMsgRule SET RuleNDisabledReason = 0 WHERE RuleEnabled <> 0",
                  "ERROR: Failed to Update vorn.QMMsgRule SET RuleNDisabledReason = 0 WHERE RuleEnabled <> 0"),
              Run(u"UPDATE vorn.QMMsgRule SET RuleNDisabledReason = 1 WHERE RuleEnabled = 0",
                  "ERROR: Failed to UPDATE vorn.QMMsgRule SET RuleNDisabledReason = 1 WHERE RuleEnabled = 0"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom040106{"UpgradeSchemaFrom040106", kFrom040106Rows};
static_assert(kUpgradeSchemaFrom040106.ItemCount() == 8, "items 1 to 8, as documented");

}  // namespace schemora
