// The command line of the window program: qvpics [URL]..., --help,
// --version, and for documentation and smoke tests --screenshot FILE and
// --screenshots FOLDER.
// Plain C++; nothing here fails but through StartArguments::error.
#ifndef QV_APP_WINDOW_CONTROLLER_START_ARGUMENTS_H_
#define QV_APP_WINDOW_CONTROLLER_START_ARGUMENTS_H_

#include <string>
#include <vector>

namespace qv {

struct StartArguments {
  bool help = false;                   // -h, --help
  bool version = false;                // -V, --version
  std::string screenshot;              // --screenshot FILE or --screenshot=FILE
  std::string screenshots;             // --screenshots FOLDER or --screenshots=FOLDER
  std::vector<std::string> addresses;  // every other argument, in order
  // The first usage error ("unknown option: -x", "--screenshot needs a
  // value"); empty when there is none. help and version are still set.
  std::string error;
};

// args: the arguments after the program's name. "--" ends the options:
// everything after it is an address.
StartArguments ParseStartArguments(const std::vector<std::string>& args);

// What --help prints, with this system's path separators and settings file.
std::string StartHelp();

}  // namespace qv

#endif  // QV_APP_WINDOW_CONTROLLER_START_ARGUMENTS_H_
