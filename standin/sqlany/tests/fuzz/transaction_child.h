// The transaction fuzz's child: runs scenarios (transaction_model.h) on two
// connections through the driver manager, and after each call checks them
// against the model, reading the rows through each connection and the
// committed rows through a third connection in autocommit. It answers each
// scenario (a frame of fuzz_child.h) with nothing when all agreed, else the
// first difference: a line that names its kind, then the step and what
// was expected and seen. A crash or a hang ends the child, as in the
// driver's fuzz.
#pragma once
#include <string>

namespace sqlany_fuzz {

// Connects with `connect` and runs every scenario until `in` ends; exit
// code 0, or 2 when it cannot start.
int RunTransactionChild(const std::string& connect, int in, int out);

}  // namespace sqlany_fuzz
