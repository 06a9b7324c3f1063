// Names compared as Windows compares registry and data source names: without
// regard to case (ASCII and Latin-1 letters).
#pragma once

namespace tabulor {

bool SameTextIgnoringCase(const char16_t* a, const char16_t* b);

}  // namespace tabulor
