// The schema steps of the upgrade ladder (upgrade_ladder.cpp) that are
// built: one step table a ladder group, each in its own file
// (schema_step_<release>.cpp), run by RunStep (step_runner.h).
#pragma once
#include "schema_step.h"

namespace schemora {

// Group 1: every release from 02.01.27.05 to 03.03.06.02 to the schema of
// 03.10 (class of service, e-mail, rules and message waiting; directory
// synchronisation; id counters, the user insert trigger and the
// directory-sync administrator). 78 items.
extern const StepTable kUpgradeSchemaFrom020127;

// Groups 2 to 7: the releases 03.10.12.00 to 04.01.05.00.
extern const StepTable kUpgradeSchemaFrom031012;  // holiday counter, access numbers, rules, entry links
extern const StepTable kUpgradeSchemaFrom031100;  // the directory-sync administrator logged off, default maps
extern const StepTable kUpgradeSchemaFrom031204;  // Active Directory types find users by objectGUID
extern const StepTable kUpgradeSchemaFrom040000;  // MWI broadcast of customer profiles
extern const StepTable kUpgradeSchemaFrom040102;  // SSL required of the delivery settings, not the e-mail server
extern const StepTable kUpgradeSchemaFrom040105;  // the dial-plan trigger and the codes it leaves

// Groups 8 to 12: the releases 04.01.06.00 to 04.02.03.00.
extern const StepTable kUpgradeSchemaFrom040106;  // directory types and maps, link columns, entry indexes
extern const StepTable kUpgradeSchemaFrom040107;  // manager-tool object class 121 of the sync administrator
extern const StepTable kUpgradeSchemaFrom040109;  // the event log emptied
extern const StepTable kUpgradeSchemaFrom040200;  // SMTP retry every hour
extern const StepTable kUpgradeSchemaFrom040201;  // the users' mail addresses (user_address_sql.h)

// Groups 13 to 18: the releases 04.02.04.00 to 04.04.04.01.
extern const StepTable kUpgradeSchemaFrom040204;  // insert trigger, directory types and maps, COSProperty
extern const StepTable kUpgradeSchemaFrom040300;  // wider texts, codes keyed by location, code and type
extern const StepTable kUpgradeSchemaFrom040301;  // map prefix and suffix, web client with the desktop one
extern const StepTable kUpgradeSchemaFrom040302;  // telephone UI options of classes of service
extern const StepTable kUpgradeSchemaFrom040308;  // password expiry and its trigger
extern const StepTable kUpgradeSchemaFrom040400;  // client applications, profile flags, mailbox counter

}  // namespace schemora
