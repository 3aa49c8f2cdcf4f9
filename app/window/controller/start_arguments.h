// The command line of the window program: qvpics [URL]..., --help,
// --version, --cacert FILE, and for documentation and smoke tests
// --screenshot FILE and --screenshots FOLDER.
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
  std::string caCertificates;          // --cacert FILE or --cacert=FILE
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

// Trusts the certificate authorities in file (PEM, a file-system path in
// UTF-8) besides the system's, for every download from now on. Returns why
// it cannot ("cannot read FILE", "FILE holds no certificate (PEM)"), or ""
// when it does.
std::string TrustAuthoritiesIn(const std::string& file);

}  // namespace qv

#endif  // QV_APP_WINDOW_CONTROLLER_START_ARGUMENTS_H_
