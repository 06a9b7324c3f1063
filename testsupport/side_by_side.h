// Independent parts of one test, run side by side: each part in a child
// process of its own, forked from the test, so the parts share the test
// program's engine and its release images while every part makes its own
// machine and its own databases. A part's failures come back into the test,
// named after the part and at the line of their check; a part that dies (a
// signal, a sanitizer's report) fails the test with how it ended. What a
// part prints is shown once it has ended, part by part.
//
//   std::vector<svtest::Part> parts;
//   for (const std::string& release : releases)
//     parts.push_back({release, [release] {
//       svtest::TestMachine machine;
//       svtest::ReleaseDatabase db(machine, release);
//       EXPECT_EQ(...);
//     }});
//   svtest::RunSideBySide(parts);
//
// A part must not rely on what another part does, nor change what the test
// made before (the parent's machine, the engine's images): its changes to
// the process are lost when it ends.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace svtest {

struct Part {
  std::string name;
  std::function<void()> run;
};

// How many parts run at once: SV_TEST_WIDTH when set, otherwise the
// processors this process may run on.
int SideBySideWidth();

// Runs every part, at most `width` at once (0: SideBySideWidth()), and
// returns when all have ended.
void RunSideBySide(const std::vector<Part>& parts, int width = 0);

}  // namespace svtest
