// readystep: the upgrade wizard's program.
#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "demo_walk.h"
#include "dynamic_libraries.h"
#include "upgrade_inputs.h"
#include "win/com.h"
#include "win/machine.h"
#include "win/text.h"
#include "wizard.h"
#include "wizard_font.h"
#include "wizard_window.h"

namespace {

// The program's file name without folder and extension.
std::u16string ProgramName(const char* argv0) {
  // Keeps the text after the last '/' and drops the last extension unless the dot is its first
  // character. "/opt/bin/readystep.exe" gives "readystep", while ".hidden" stays as it is.
  std::string name = argv0 ? argv0 : "readystep";
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return win::FromUtf8(name);
}

// Reports whether win::MachineRoot succeeds; on MachineError the message goes to stderr.
bool MachineReady() {
  try {
    win::MachineRoot();
    return true;
  } catch (const win::MachineError& error) {
    std::cerr << "readystep: " << error.what() << std::endl;
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);  // takes Qt's own options off the command line
  std::vector<std::string> args;
  const QStringList arguments = QApplication::arguments();
  // Index 0 is the program path, so only the remaining arguments reach the parser.
  for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());

  readystep::CommandLine line;
  // Exit code 2 covers a bad command line, an unready machine and a font failure; help exits with
  // 0.
  if (const std::optional<std::string> error = readystep::ParseCommandLine(args, line)) {
    std::cerr << *error << std::endl;
    return 2;
  }
  if (line.help) {
    std::cout << readystep::CommandLineUsage();
    return 0;
  }
  if (!MachineReady()) return 2;
  if (const QString error = readystep::LoadWizardFonts(); !error.isEmpty()) {
    std::cerr << "readystep: " << error.toStdString() << std::endl;
    return 2;
  }

  // COM is initialised on this thread before the libraries, window and wizard are created.
  win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);  // the backup server is in-process COM
  readystep::DynamicLibraries libraries;
  readystep::WizardWindow window;
  readystep::WizardOptions options;
  options.programName = ProgramName(argv[0]);
  options.inputs = line.inputs;
  readystep::Wizard wizard(window, libraries, options);
  // The wizard needs the window at construction, and the window learns the wizard only afterwards.
  window.Attach(&wizard);

  std::optional<readystep::DemoWalk> walk;
  // Each frame stays 700 ms, and the walk gives up after 120000 ms (two minutes).
  if (line.demoWalk) walk.emplace(window, wizard, std::cout, 700, 120000, line.demoWalkFrom);

  wizard.Load();
  // A Load ended by a run-time error exits with 1 before the window is ever shown.
  if (wizard.Ended()) return 1;
  window.show();
  if (walk) walk->Start();
  const int status = app.exec();
  // An ended wizard makes the exit code 1, whatever the event loop returned.
  return wizard.Ended() ? 1 : status;
}
