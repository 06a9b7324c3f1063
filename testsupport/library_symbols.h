// The dynamic symbols a built shared library leaves undefined, for tests that
// hold a library's imports to the exports it binds by name.
#pragma once
#include <set>
#include <string>
#include <string_view>

namespace svtest {

// The undefined dynamic symbols of the library (nm -D) whose names begin
// with prefix, without their version suffix; the test fails when nm fails.
std::set<std::string> UndefinedSymbols(const std::string& library, std::string_view prefix);

}  // namespace svtest
