/*
 * Runs each part in a forked child whose stdout and stderr go to one temporary file and whose
 * failed checks go, as records, to another; the parent polls its children, at most `width` at
 * once, and replays each ended child's output and records into the running test. The child's exit
 * code is 1 when it recorded any failure and 0 otherwise. The parent checks that code against the
 * records it read, so a crash or a sanitizer's exit after the last record still fails the test.
 * Both files are made before the fork, so child and parent share them.
 */
#include "side_by_side.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SV_LEAK_CHECK 1
#endif

namespace svtest {

namespace {

// A part's failed checks, as "file\0line\0message\0" records.
class FailureRecorder : public ::testing::EmptyTestEventListener {
 public:
  explicit FailureRecorder(int fd) : fd_(fd) {}
  // Called in the child for every check; passed checks are ignored, and a null file name is
  // written as an empty field, which the parent reports without a location.
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    ++failures_;
    std::string record = result.file_name() ? result.file_name() : "";
    record += '\0';
    record += std::to_string(result.line_number());
    record += '\0';
    record += result.message();
    record += '\0';
    WriteAll(record);
  }
  int Failures() const { return failures_; }
  // Writes to the raw descriptor, past any stdio buffer, and retries a write cut short by a
  // signal; on any other error, or a write of zero bytes, the rest of the record is dropped.
  void WriteAll(const std::string& bytes) const {
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
  int failures_ = 0;
};

// Ends in _exit, which skips static destructors inherited from the parent, such as the Stopper
// that would delete the shared test engine.
[[noreturn]] void RunInChild(const Part& part, int records, int output) {
  ::dup2(output, STDOUT_FILENO);
  ::dup2(output, STDERR_FILENO);
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  delete listeners.Release(listeners.default_result_printer());  // the parent reports
  // Appended before the part runs, so the failures added below for a throw or a leak are counted
  // and recorded too.
  auto* recorder = new FailureRecorder(records);
  listeners.Append(recorder);
  try {
    part.run();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the part threw: " << e.what();
  } catch (...) {
    ADD_FAILURE() << "the part threw";
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
#ifdef SV_LEAK_CHECK
  // _exit skips the end-of-process leak check; a part's leaks still count.
  if (__lsan_do_recoverable_leak_check() != 0) ADD_FAILURE() << "the part leaked memory (its report is above)";
#endif
  ::_exit(recorder->Failures() > 0 ? 1 : 0);
}

std::string ReadWhole(std::FILE* file) {
  std::string bytes;
  // The child's writes moved the offset it shares with the parent to the end, so the file is
  // rewound before reading.
  std::fflush(file);
  std::rewind(file);
  char buffer[8192];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  return bytes;
}

// One forked part: its pid and the two temporary files its child writes, both closed by Finish.
struct Running {
  pid_t pid = -1;
  const Part* part = nullptr;
  std::FILE* records = nullptr;
  std::FILE* output = nullptr;
};

bool Start(const Part& part, Running* running) {
  running->part = &part;
  running->records = std::tmpfile();
  running->output = std::tmpfile();
  auto fail = [&](const char* what) {
    ADD_FAILURE() << "[" << part.name << "] " << what << ": " << std::strerror(errno);
    if (running->records) std::fclose(running->records);
    if (running->output) std::fclose(running->output);
    return false;
  };
  // fail closes whichever file was made; no child is started and nothing is added to the running
  // list.
  if (!running->records || !running->output) return fail("no temporary file for the part");
  // Nothing buffered before the fork may be written twice.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  running->pid = ::fork();
  if (running->pid < 0) return fail("cannot fork");
  // The child gets the files' raw descriptors and never returns from RunInChild.
  if (running->pid == 0) RunInChild(part, ::fileno(running->records), ::fileno(running->output));
  return true;
}

void Finish(const Running& running, int status) {
  const std::string& name = running.part->name;
  std::string output = ReadWhole(running.output);
  if (!output.empty()) {
    std::cout << "[ part " << name << " ]\n" << output;
    if (output.back() != '\n') std::cout << '\n';
    std::cout.flush();
  }
  std::string records = ReadWhole(running.records);
  int reported = 0;
  // Each record is three NUL-ended fields; a last record that was cut off still yields its fields,
  // with the missing ones empty.
  for (std::size_t at = 0; at < records.size();) {
    std::string fields[3];
    for (std::string& field : fields) {
      std::size_t end = records.find('\0', at);
      if (end == std::string::npos) end = records.size();
      field = records.substr(at, end - at);
      at = end + 1;
    }
    ++reported;
    if (fields[0].empty())
      ADD_FAILURE() << "[" << name << "] " << fields[2];
    else
      ADD_FAILURE_AT(fields[0].c_str(), std::atoi(fields[1].c_str())) << "[" << name << "] " << fields[2];
  }
  std::fclose(running.records);
  std::fclose(running.output);
  // A clean end is exit code 1 with at least one record, or 0 with none. A child that recorded 2
  // failures and then died of signal 11 reports both failures and then the signal.
  if (WIFEXITED(status) && WEXITSTATUS(status) == (reported > 0 ? 1 : 0)) return;
  if (WIFSIGNALED(status))
    ADD_FAILURE() << "[" << name << "] the part died of signal " << WTERMSIG(status);
  else
    ADD_FAILURE() << "[" << name << "] the part ended with exit code " << WEXITSTATUS(status) << " after "
                  << reported << " failed checks";
}

}  // namespace

int SideBySideWidth() {
  // A value of SV_TEST_WIDTH that is not a positive number is ignored.
  if (const char* env = std::getenv("SV_TEST_WIDTH"); env && std::atoi(env) > 0) return std::atoi(env);
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return 1;
}

void RunSideBySide(const std::vector<Part>& parts, int width) {
  // A width of zero or less takes the default.
  if (width <= 0) width = SideBySideWidth();
  std::vector<Running> running;
  std::size_t next = 0;
  while (next < parts.size() || !running.empty()) {
    // Free slots are refilled before each poll, so up to `width` children run at once.
    while (next < parts.size() && static_cast<int>(running.size()) < width) {
      Running started;
      if (Start(parts[next++], &started)) running.push_back(started);
    }
    // Only our own parts are waited for: the engine's server is a child too.
    bool ended = false;
    for (std::size_t i = 0; i < running.size();) {
      int status = 0;
      pid_t pid = ::waitpid(running[i].pid, &status, WNOHANG);
      // A part that cannot be waited for is finished with status 0x7f00, which reads as exit code
      // 127 and so always fails it; an EINTR is retried on the next pass.
      if (pid == running[i].pid || (pid < 0 && errno != EINTR)) {
        Finish(running[i], pid < 0 ? 0x7f00 : status);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        ended = true;
      } else {
        ++i;
      }
    }
    // Sleeps 20 ms between polls only while no part has ended.
    if (!ended && !running.empty()) ::usleep(20 * 1000);
  }
}

}  // namespace svtest
