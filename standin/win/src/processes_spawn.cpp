// Starting a program of the machine. Everything the child needs (argv,
// environment, paths) is prepared before fork, so that the child only makes
// async-signal-safe calls (the caller may have threads).
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "processes_internal.h"
#include "win/environment.h"
#include "win/fault.h"
#include "win/machine.h"
#include "win/processes.h"
#include "win/text.h"

extern char** environ;

namespace win::detail {
namespace {

struct Prepared {
  std::string program;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string hostFolder;
  std::string consoleLog;
  std::u16string image;
  bool hidden = false;
  bool detached = false;
};

std::vector<char*> Pointers(std::vector<std::string>& items) {
  std::vector<char*> pointers;
  for (auto& item : items) pointers.push_back(item.data());
  pointers.push_back(nullptr);
  return pointers;
}

bool SameName(const std::string& entry, const std::string& assignment) {
  auto eq = assignment.find('=');
  return entry.compare(0, eq + 1, assignment, 0, eq + 1) == 0;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& assignments) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    // A service's name is its own: its children are not the service.
    bool replaced = entry.rfind("SV_SERVICE_NAME=", 0) == 0;
    for (const auto& a : assignments) replaced = replaced || SameName(entry, a);
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), assignments.begin(), assignments.end());
  return env;
}

DWORD ErrnoToWin(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_FUNCTION;
  }
}

DWORD Prepare(const SpawnRequest& request, Prepared* out) {
  std::u16string folder = request.workingFolder.empty() ? CurrentDirectory() : request.workingFolder;
  auto args = request.applicationName.empty()
                  ? CommandLineProgramAndArgs(request.commandLine, folder)
                  : CommandLineToArgs(request.commandLine);
  std::u16string program = request.applicationName.empty()
                               ? (args.empty() ? std::u16string() : args.front())
                               : request.applicationName;
  HostProgram host;
  if (DWORD rc = ResolveProgram(program, folder, &host)) return rc;
  if (DWORD rc = MapPath(folder, out->hostFolder)) return rc;
  std::error_code ec;
  if (!std::filesystem::is_directory(out->hostFolder, ec)) return 267;  // ERROR_DIRECTORY
  out->program = host.path;
  out->image = host.windowsImage;
  out->argv.push_back(host.path);
  out->argv.insert(out->argv.end(), host.fixedArgs.begin(), host.fixedArgs.end());
  for (std::size_t i = 1; i < args.size(); ++i) out->argv.push_back(ToUtf8(args[i]));
  std::vector<std::string> assignments = MachineEnvironmentAssignments();
  assignments.push_back("SV_MACHINE=" + MachineRoot());
  assignments.push_back("SV_CWD=" + ToUtf8(folder));
  assignments.insert(assignments.end(), request.extraEnv.begin(), request.extraEnv.end());
  out->env = ChildEnvironment(assignments);
  std::filesystem::create_directories(MachinePath("run"), ec);
  out->consoleLog = MachinePath("run/console.log");
  out->hidden = request.hidden || request.detached;
  out->detached = request.detached;
  return ERROR_SUCCESS;
}

// In the child: only async-signal-safe calls from here on.
// The program starts only once the parent has entered it in the machine's
// process registry (a byte on `goPipe`, or its end): a program that hands its pid to others
// (the backup worker writes it in its run state) is never seen unregistered,
// which would read as a process that has ended.
[[noreturn]] void ExecChild(const Prepared& p, char* const* argv, char* const* envp, int errorPipe, int goPipe) {
  char go = 0;
  while (read(goPipe, &go, 1) < 0 && errno == EINTR) {
  }
  if (p.detached) setsid();
  if (p.hidden) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(p.consoleLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
  }
  int error = 0;
  if (chdir(p.hostFolder.c_str()) != 0) {
    error = errno;
  } else {
    execve(p.program.c_str(), argv, envp);
    error = errno;
  }
  ssize_t ignored = write(errorPipe, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

DWORD Spawn(const SpawnRequest& request, pid_t* pid) {
  Prepared p;
  try {
    if (DWORD rc = Prepare(request, &p)) return rc;
  } catch (const MachineError&) {
    return ERROR_PATH_NOT_FOUND;
  }
  auto argv = Pointers(p.argv);
  auto envp = Pointers(p.env);
  // errors: the exec error of the program; pids: the detached program's pid;
  // go: written by the parent once the program is registered (a byte, not
  // its end: a program another thread forks meanwhile holds a copy; a
  // socket, so a child already gone raises no SIGPIPE).
  int errors[2], pids[2], go[2];
  if (pipe2(errors, O_CLOEXEC) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  if (pipe2(pids, O_CLOEXEC) != 0) {
    close(errors[0]);
    close(errors[1]);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go) != 0) {
    for (int fd : {errors[0], errors[1], pids[0], pids[1]}) close(fd);
    return ERROR_NOT_ENOUGH_MEMORY;
  }

  pid_t child = fork();
  if (child == 0) {
    close(errors[0]);
    close(pids[0]);
    close(go[1]);
    if (!p.detached) ExecChild(p, argv.data(), envp.data(), errors[1], go[0]);
    // Detached: a grandchild runs the program, so it is nobody's child here
    // and is reaped by the system when it ends.
    pid_t grandchild = fork();
    if (grandchild == 0) ExecChild(p, argv.data(), envp.data(), errors[1], go[0]);
    int sent = static_cast<int>(grandchild);
    ssize_t ignored = write(pids[1], &sent, sizeof sent);
    (void)ignored;
    _exit(grandchild < 0 ? 1 : 0);
  }
  close(errors[1]);
  close(pids[1]);
  close(go[0]);
  if (child < 0) {
    close(errors[0]);
    close(pids[0]);
    close(go[1]);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  pid_t program = child;
  if (p.detached) {
    int received = 0;
    bool gotPid = read(pids[0], &received, sizeof received) == sizeof received;
    waitpid(child, nullptr, 0);
    if (!gotPid || received <= 0) {
      close(errors[0]);
      close(pids[0]);
      close(go[1]);
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    program = received;
  }
  close(pids[0]);
  // Registered before the program may run: the entry must exist before
  // anyone can see the program.
  // A parent slow to get here (a busy machine) is what the test fault makes.
  if (auto delayMs = fault::Check("SpawnRegistration"))
    std::this_thread::sleep_for(std::chrono::milliseconds(*delayMs));
  RegisterMachineProcess(program, p.image);
  const char released = 1;
  while (send(go[1], &released, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
  close(go[1]);
  int error = 0;
  ssize_t got = 0;
  do {
    got = read(errors[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(errors[0]);
  if (got == sizeof error) {
    if (!p.detached) waitpid(program, nullptr, 0);
    return ErrnoToWin(error);
  }
  *pid = program;
  return ERROR_SUCCESS;
}

}  // namespace win::detail
