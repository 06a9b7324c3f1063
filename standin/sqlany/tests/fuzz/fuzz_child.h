// The fuzz's child: a process of its own that runs inputs through the
// driver as a client does (through the driver manager), so that a crash or a
// hang ends only it. It reads frames from `in` (an input and the number of
// its row) and answers each with a frame on `out`: empty when the driver
// behaved, else what it did wrong, a line a fault:
//   - an error the driver handed out without the engine's native code;
//   - the row the input's transaction inserted first is gone (earlier work
//     lost), or the connection cannot run SELECT 1 afterwards.
// A crash is seen by the parent as the child's end, a hang as no answer.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace sqlany_fuzz {

// A frame: a 32-bit length and its bytes.
bool WriteFrame(int fd, const std::string& bytes);
std::optional<std::string> ReadFrame(int fd);

// The child's whole life: connects with `connect` (autocommit off) and runs
// every input until `in` ends. Its exit code: 0, or 2 when it cannot start.
int RunChild(const std::string& connect, int in, int out);

}  // namespace sqlany_fuzz
