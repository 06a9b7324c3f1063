// Making a machine from a fixture folder of machines/.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "win/machine.h"
#include "win/registry.h"

namespace win {

namespace fs = std::filesystem;

namespace {

std::string Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return out ? "" : "cannot write " + path.string();
}

// Copies a fixture's drives/ (or unc/) into the machine; the .keep files
// that hold empty folders in the source tree are not copied.
std::string CopyDrives(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::path rel = fs::relative(it->path(), from, ec);
    fs::path target = to / rel;
    if (it->is_symlink()) return "links are not allowed in a fixture: " + it->path().string();
    if (it->is_directory()) {
      fs::create_directories(target, ec);
    } else if (it->path().filename() != ".keep") {
      fs::create_directories(target.parent_path(), ec);
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) return "cannot copy " + it->path().string() + ": " + ec.message();
  }
  return ec ? "cannot read " + from.string() + ": " + ec.message() : "";
}

// The machine's own programs, where Windows keeps them: launchers of the
// build's stand-ins (processes.h). A fixture's drives may replace them.
struct SystemProgram {
  const char* path;  // below the machine root
  const char* launcher;
};
constexpr SystemProgram kSystemPrograms[] = {
    {"drives/C/WINNT/system32/cmd.exe", "#!sv @bin/cmd\n"},
    {"drives/C/WINNT/system32/ipconfig.exe", "#!sv @bin/ipconfig\n"},
};

std::string WriteSystemPrograms(const fs::path& root) {
  std::error_code ec;
  for (const auto& p : kSystemPrograms) {
    fs::path path = root / p.path;
    if (fs::exists(path, ec)) continue;
    fs::create_directories(path.parent_path(), ec);
    if (auto err = Write(path, p.launcher); !err.empty()) return err;
  }
  return "";
}

}  // namespace

std::string InitMachine(const std::string& dir, const std::string& fixtureName) {
  std::error_code ec;
  fs::path root(dir);
  for (const char* sub : {"drives/C", "drives/D", "unc", "run"}) {
    fs::create_directories(root / sub, ec);
    if (ec) return "cannot create " + (root / sub).string() + ": " + ec.message();
  }
  // odbc.ini is there from the start, so the driver manager finds a (maybe
  // empty) system data-source file before the first data source is written.
  if (!fs::exists(root / "odbc.ini", ec))
    if (auto err = Write(root / "odbc.ini", ""); !err.empty()) return err;
  if (auto err = WriteSystemPrograms(root); !err.empty()) return err;
  std::string ini = "[Machine]\nFixture=" + fixtureName + "\n";
  return Write(root / "machine.ini", ini);
}

std::string CreateMachine(const std::string& dir, const std::string& fixtureDir) {
  std::error_code ec;
  fs::path fixture(fixtureDir);
  if (!fs::is_directory(fixture, ec)) return "no fixture folder " + fixtureDir;
  if (fs::exists(dir, ec) && !fs::is_empty(dir, ec))
    return "the machine folder " + dir + " exists and is not empty";
  std::string name = fs::absolute(fixture).lexically_normal().filename().string();
  if (name.empty()) name = fs::absolute(fixture).lexically_normal().parent_path().filename().string();
  if (auto err = InitMachine(dir, name); !err.empty()) return err;

  if (fs::is_directory(fixture / "drives", ec))
    if (auto err = CopyDrives(fixture / "drives", fs::path(dir) / "drives"); !err.empty())
      return err;
  if (fs::is_directory(fixture / "unc", ec))
    if (auto err = CopyDrives(fixture / "unc", fs::path(dir) / "unc"); !err.empty()) return err;
  if (fs::exists(fixture / "hardware.json", ec)) {
    fs::copy_file(fixture / "hardware.json", fs::path(dir) / "hardware.json",
                  fs::copy_options::overwrite_existing, ec);
    if (ec) return "cannot copy hardware.json: " + ec.message();
  }

  SetMachineRootForTest(fs::absolute(dir).string());
  std::vector<fs::path> regs;
  if (fs::is_directory(fixture / "registry", ec))
    for (const auto& e : fs::directory_iterator(fixture / "registry", ec))
      if (e.path().extension() == ".reg") regs.push_back(e.path());
  std::sort(regs.begin(), regs.end());
  for (const auto& reg : regs) {
    RegImportError error;
    if (!RegImportFile(reg.string(), &error))
      return reg.string() + ":" + std::to_string(error.line) + ": " + error.message;
  }
  return "";
}

}  // namespace win
