// Windows command lines: splitting into arguments, and finding the host
// program a Windows executable path stands for (launcher files).
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "win/host_programs.h"
#include "win/loader.h"
#include "win/machine.h"
#include "win/processes.h"
#include "win/text.h"

namespace win {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The program word: quotes group, backslashes are plain.
std::u16string ProgramWord(std::u16string_view line, std::size_t& i) {
  // Unlike ArgumentWord, a backslash before a quote is kept and the quote still toggles grouping.
  // On return, i is at the blank that ended the word.
  std::u16string word;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    char16_t c = line[i];
    if (c == u'"') {
      quoted = !quoted;
    } else if (IsBlank(c) && !quoted) {
      break;
    } else {
      word += c;
    }
  }
  return word;
}

// 2n backslashes before a quote give n backslashes and the quote toggles grouping. 2n+1 give n
// backslashes and a literal quote. For example, a\\\"b gives a\"b. Backslashes that are not before
// a quote stay as written.
std::u16string ArgumentWord(std::u16string_view line, std::size_t& i) {
  std::u16string word;
  bool quoted = false;
  while (i < line.size()) {
    std::size_t slashes = 0;
    while (i < line.size() && line[i] == u'\\') {
      ++slashes;
      ++i;
    }
    if (i < line.size() && line[i] == u'"') {
      word.append(slashes / 2, u'\\');
      if (slashes % 2 == 1) {
        word += u'"';
        ++i;
      } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
        word += u'"';  // "" inside quotes is one quote
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
      continue;
    }
    word.append(slashes, u'\\');
    if (i >= line.size()) break;
    if (IsBlank(line[i]) && !quoted) break;
    word += line[i++];
  }
  return word;
}

// A colon counts as a folder, so "C:app" is used as written and not searched for in the program
// folders.
bool HasFolder(const std::u16string& name) {
  return name.find_first_of(u"\\/:") != std::u16string::npos;
}

// Only the last path component is checked for a dot: "dir.d\\app" becomes "dir.d\\app.exe", while
// "app.cmd" stays unchanged.
std::u16string WithExtension(const std::u16string& name) {
  auto slash = name.find_last_of(u"\\/");
  auto file = slash == std::u16string::npos ? name : name.substr(slash + 1);
  return file.find(u'.') == std::u16string::npos ? name + u".exe" : name;
}

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
  if (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) return folder + name;
  return folder + u"\\" + name;
}

// Splits the launcher's fixed arguments: blanks separate, "..." groups.
std::vector<std::string> SplitLauncherWords(const std::string& text) {
  // The any flag keeps empty quoted words: "" yields one empty argument, whereas plain blanks
  // yield none.
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// A machine's files are data: only a launcher of one of the build's programs
// runs, never a file of the machine itself nor a host path a launcher names.
DWORD ReadLauncher(const std::string& hostFile, HostProgram* out) {
  // The first line must be "#!sv" followed by a blank or the end of the line. For example, "#!sv
  // @bin/tool -x" gives the program tool with fixed arguments {"-x"}.
  std::ifstream in(hostFile, std::ios::binary);
  std::string first;
  std::getline(in, first);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  if (first.rfind("#!sv", 0) != 0 || (first.size() > 4 && first[4] != ' ' && first[4] != '\t'))
    return ERROR_BAD_EXE_FORMAT;
  auto words = SplitLauncherWords(first.substr(4));
  if (words.empty() || words.front().rfind("@bin/", 0) != 0) return ERROR_BAD_EXE_FORMAT;
  const std::string name = words.front().substr(5);
  // The name must be a single component, so it cannot leave the build's program folder.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return ERROR_BAD_EXE_FORMAT;
  // A test hook can register another path for the name. Otherwise the program is looked up in the
  // build's program folder, and it must be executable.
  const std::string program = testhook::RegisteredHostProgram(name).value_or(BuildProgramFolder() + "/" + name);
  if (access(program.c_str(), X_OK) != 0) return ERROR_FILE_NOT_FOUND;
  out->path = program;
  out->fixedArgs.assign(words.begin() + 1, words.end());
  return ERROR_SUCCESS;
}

bool IsRegularFile(const std::string& hostPath) {
  struct stat info {};
  return stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The Windows paths a program name is looked for at, in order.
std::vector<std::u16string> ProgramCandidates(const std::u16string& program,
                                              const std::u16string& workingFolder) {
  // A name with a folder is used as given. Otherwise the working folder (or the current directory)
  // is tried, then system32, then the Windows folder, in that order.
  std::u16string name = WithExtension(program);
  if (HasFolder(name)) return {name};
  return {Join(workingFolder.empty() ? CurrentDirectory() : workingFolder, name),
          Join(u"C:\\WINNT\\system32", name), Join(u"C:\\WINNT", name)};
}

bool ProgramFileExists(const std::u16string& program, const std::u16string& workingFolder) {
  for (const auto& candidate : ProgramCandidates(program, workingFolder)) {
    std::string hostPath;
    if (MapPath(candidate, hostPath) == ERROR_SUCCESS && IsRegularFile(hostPath)) return true;
  }
  return false;
}

void AppendArguments(std::u16string_view line, std::size_t i, std::vector<std::u16string>& args) {
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    args.push_back(ArgumentWord(line, i));
  }
}

}  // namespace

// A line that is empty or all blanks gives no arguments at all.
std::vector<std::u16string> CommandLineToArgs(std::u16string_view line) {
  std::vector<std::u16string> args;
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= line.size()) return args;
  args.push_back(ProgramWord(line, i));
  AppendArguments(line, i, args);
  return args;
}

// An unquoted program path containing spaces is resolved by trying longer prefixes. For
// "C:\\Program Files\\app.exe -x", the prefix "C:\\Program" is tried first; if no such file
// exists, "C:\\Program Files\\app.exe" is tried, followed by the argument "-x".
std::vector<std::u16string> CommandLineProgramAndArgs(std::u16string_view line,
                                                      const std::u16string& workingFolder) {
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  if (start >= line.size() || line[start] == u'"') return CommandLineToArgs(line);
  // Each cut at a blank (and at the end), left to right, while the text holds no quote.
  for (std::size_t end = start + 1; end <= line.size(); ++end) {
    if (end < line.size()) {
      if (line[end] == u'"') break;
      // A cut is made only at the first blank of a run, and at the end of the line. The first
      // quote stops the search and falls back to plain splitting.
      if (!IsBlank(line[end]) || IsBlank(line[end - 1])) continue;
    }
    std::u16string program(line.substr(start, end - start));
    if (!ProgramFileExists(program, workingFolder)) continue;
    std::vector<std::u16string> args{program};
    AppendArguments(line, end, args);
    return args;
  }
  return CommandLineToArgs(line);
}

// The first candidate that maps to a regular file decides the result. A bad launcher in it returns
// that launcher's error and does not go on to later candidates.
DWORD ResolveProgram(const std::u16string& program, const std::u16string& workingFolder,
                     HostProgram* out) {
  if (program.empty()) return ERROR_FILE_NOT_FOUND;
  DWORD result = ERROR_FILE_NOT_FOUND;
  for (const auto& candidate : ProgramCandidates(program, workingFolder)) {
    std::string hostPath;
    DWORD mapped = MapPath(candidate, hostPath);
    if (mapped != ERROR_SUCCESS) {
      result = mapped;
      continue;
    }
    if (!IsRegularFile(hostPath)) continue;
    HostProgram found;
    found.windowsImage = candidate;
    DWORD read = ReadLauncher(hostPath, &found);
    if (read != ERROR_SUCCESS) return read;
    *out = std::move(found);
    return ERROR_SUCCESS;
  }
  // Of all mapping errors, only ERROR_ACCESS_DENIED is reported. Every other failure becomes
  // ERROR_FILE_NOT_FOUND.
  return result == ERROR_ACCESS_DENIED ? result : ERROR_FILE_NOT_FOUND;
}

}  // namespace win
