// schemora_guard_questions: the catalog questions of the schema steps'
// guards (their probes of the catalog views, not of rows), one a line, in
// the order of the ladder's step tables. For scripts/bench-data-validity.sh,
// which times them against the catalog views as they are and as they were;
// not a test.
//   schemora_guard_questions
#include <cstdio>

#include "schema_steps.h"
#include "win/text.h"

namespace {

using namespace schemora;

constexpr const StepTable* kTables[] = {
    &kUpgradeSchemaFrom020127, &kUpgradeSchemaFrom031012, &kUpgradeSchemaFrom031100, &kUpgradeSchemaFrom031204,
    &kUpgradeSchemaFrom040000, &kUpgradeSchemaFrom040102, &kUpgradeSchemaFrom040105, &kUpgradeSchemaFrom040106,
    &kUpgradeSchemaFrom040107, &kUpgradeSchemaFrom040109, &kUpgradeSchemaFrom040200, &kUpgradeSchemaFrom040201,
    &kUpgradeSchemaFrom040204, &kUpgradeSchemaFrom040300, &kUpgradeSchemaFrom040301, &kUpgradeSchemaFrom040302,
    &kUpgradeSchemaFrom040308, &kUpgradeSchemaFrom040400,
};

// A probe of the catalog views: every kind but a table's rows and a whole query.
bool AsksTheCatalog(ProbeKind kind) {
  return kind != ProbeKind::None && kind != ProbeKind::Row && kind != ProbeKind::Query;
}

}  // namespace

int main() {
  for (const StepTable* table : kTables)
    for (const StepRow& row : table->Rows())
      if (AsksTheCatalog(row.probe.kind)) std::printf("%s\n", win::ToUtf8(ProbeQuery(row.probe)).c_str());
  return 0;
}
