// Compiled by the build's tests, not linked: a step table with a well-formed
// row compiles, and each kind of fault named by STEP_FAULT does not.
#include "schema_step.h"

using namespace schemora;
using namespace schemora::step;

#define TEXT_10 "0123456789"
#define TEXT_100 TEXT_10 TEXT_10 TEXT_10 TEXT_10 TEXT_10 TEXT_10 TEXT_10 TEXT_10 TEXT_10 TEXT_10

constexpr StepRow kRows[] = {
    IfAbsent(Column(u"QMCOS", u"LotusNotesAgent")),
#if STEP_FAULT == 1  // an error text of 400 characters: no room for its terminator
    Run(u"ALTER TABLE vorn.QMCOS ADD LotusNotesAgent tBoolean DEFAULT 0", TEXT_100 TEXT_100 TEXT_100 TEXT_100),
#elif STEP_FAULT == 2  // a probed name that would need quoting
    Run(u"UPDATE vorn.QMCOS SET x = 1", "ERROR: x"), IfPresent(Table(u"QMCOS' OR '1'='1")),
    Run(u"UPDATE vorn.QMCOS SET x = 1", "ERROR: x"),
#elif STEP_FAULT == 3  // an item that runs nothing
    IfPresent(Table(u"QMCOS")),
#elif STEP_FAULT == 4  // a statement after the conflict action
    Conflict("ERROR: conflict"), Run(u"UPDATE vorn.QMCOS SET x = 1", "ERROR: x"),
#else  // 399 characters and the terminator fit
    Run(u"ALTER TABLE vorn.QMCOS ADD LotusNotesAgent tBoolean DEFAULT 0",
        TEXT_100 TEXT_100 TEXT_100 "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678"),
#endif
};
constexpr StepTable kStep{"CheckedStep", kRows};
static_assert(kStep.ItemCount() >= 1);
