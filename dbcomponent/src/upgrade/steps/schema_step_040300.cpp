// UpgradeSchemaFrom040300: the schema step of ladder group 14 (04.03.00.00):
// wider texts (the web signature, the location and server descriptions,
// the server's name) and codes of 40 characters, a code unique for its
// location and type.
#include "schema_step.h"
#include "schema_steps.h"

namespace schemora {

namespace {

using namespace step;

// clang-format off
constexpr StepRow kFrom040300Rows[] = {
    /* 1 */ IfPresent(Column(u"QMWebUserPref", u"WmSignature")),
              Run(u"ALTER TABLE vorn.QMWebUserPref MODIFY WmSignature VARCHAR(510)",
                  "ERROR: Failed to MODIFY QMWebUserPref.WmSignature"),
    /* 2 */ IfPresent(Column(u"QMCodes", u"Code")),
              InnerIfPresent(PrimaryKey(u"QMCodes")),
                Run(u"ALTER TABLE vorn.QMCodes DROP PRIMARY KEY", "ERROR: Failed to DROP PRIMARY KEY in QMCodes"),
              EndInner(),
              Run(u"ALTER TABLE vorn.QMCodes MODIFY Code VARCHAR(40) NOT NULL", "ERROR: Failed to MODIFY QMCodes.Code"),
              Run(u"ALTER TABLE vorn.QMCodes ADD PRIMARY KEY (Location, Code, Type)",
                  "ERROR: Failed to ADD PRIMARY KEY to QMCodes"),
    /* 3 */ IfPresent(Column(u"QMMsgLocation", u"LocationDescription")),
              Run(u"ALTER TABLE vorn.QMMsgLocation MODIFY LocationDescription VARCHAR(510) NOT NULL DEFAULT ''",
                  "ERROR: Failed to MODIFY QMMsgLocation.LocationDescription"),
    /* 4 */ IfPresent(Column(u"QMMsgServer", u"ServerDescription")),
              Run(u"ALTER TABLE vorn.QMMsgServer MODIFY ServerDescription VARCHAR(510) NOT NULL DEFAULT ''",
                  "ERROR: Failed to MODIFY QMMsgServer.ServerDescription"),
    /* 5 */ IfPresent(Column(u"QMMsgServer", u"FQDN")),
              Run(u"ALTER TABLE vorn.QMMsgServer MODIFY FQDN VARCHAR(510) NOT NULL DEFAULT ''",
                  "ERROR: Failed to MODIFY QMMsgServer.FQDN"),
};
// clang-format on

}  // namespace

constexpr StepTable kUpgradeSchemaFrom040300{"UpgradeSchemaFrom040300", kFrom040300Rows};
static_assert(kUpgradeSchemaFrom040300.ItemCount() == 5, "items 1 to 5, as documented");

}  // namespace schemora
