// A test-only hook: a host program that a launcher "#!sv @bin/<name>" may
// name although it is none of the build's programs, for the tests that need
// one (a shell, env). A machine's files are data, so nothing in them can
// make a host program runnable; the registration lives in this process's
// environment (SV_TEST_HOST_PROGRAMS, "name=path" pairs separated by ";"),
// which the processes it starts inherit.
#pragma once
#include <optional>
#include <string>

namespace win::testhook {

// False when the name or the path cannot be registered (an empty or
// relative path, a name with "/", ";" or "=").
bool RegisterHostProgram(const std::string& name, const std::string& hostPath);
void ClearHostPrograms();
// The host program registered under `name`, if any.
std::optional<std::string> RegisteredHostProgram(const std::string& name);

}  // namespace win::testhook
