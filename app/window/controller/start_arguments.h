// The command line of the window program: qvpics [OPTION]... [URL]...,
// with --help, --version, --cacert FILE, --connect-to HOST:PORT:ADDR:PORT
// and --http1.1 (as qvpics-cli takes them), and for documentation and smoke tests
// --screenshot FILE and --screenshots FOLDER. The Qt window and the Win32
// window both parse it here and apply it with ApplyStartArguments.
// Plain C++; nothing here fails but through StartArguments::error.
#ifndef QV_APP_WINDOW_CONTROLLER_START_ARGUMENTS_H_
#define QV_APP_WINDOW_CONTROLLER_START_ARGUMENTS_H_

#include <string>
#include <vector>

#include "web/session.h"

namespace qv {

struct StartArguments {
  bool help = false;           // -h, --help
  bool version = false;        // -V, --version
  std::string screenshot;      // --screenshot FILE or --screenshot=FILE
  std::string screenshots;     // --screenshots FOLDER or --screenshots=FOLDER
  std::string caCertificates;  // --cacert FILE or --cacert=FILE
  bool http11 = false;         // --http1.1: HTTPS requests do not offer HTTP/2
  // --connect-to ENTRY or --connect-to=ENTRY, in the order given: each
  // entry HOST:PORT:ADDR:PORT as qvpics-cli's --connect-to takes it
  // (IsConnectToEntry in web/connect_override.h); repeated for several.
  std::vector<std::string> connectTo;
  std::vector<std::string> addresses;  // every other argument, in order
  // The first usage error ("unknown option: -x", "--screenshot needs a
  // value", "--connect-to takes HOST:PORT:ADDR:PORT, not 'x'"); empty when
  // there is none. help and version are still set.
  std::string error;
};

// args: the arguments after the program's name. "--" ends the options:
// everything after it is an address.
StartArguments ParseStartArguments(const std::vector<std::string>& args);

// What --help prints, with this system's path separators and settings file.
std::string StartHelp();

// Makes trust take the certificate authorities in file (PEM, a file-system
// path in UTF-8) besides the system's. Returns why it cannot ("cannot read
// FILE", "FILE holds no certificate (PEM)"), leaving trust as it was, or ""
// when it does.
std::string TrustAuthoritiesIn(const std::string& file, TlsTrust* trust);

// Puts what start asks of every download into *session: the host names of
// its --connect-to entries lead to their addresses, the authorities of its
// --cacert file are trusted (TrustAuthoritiesIn), and with --http1.1 no
// request offers HTTP/2. Leaves each as it is when start names none.
// Returns why it cannot, or "" when it does. For arguments without an
// error only.
std::string ApplyStartArguments(const StartArguments& start, SessionSettings* session);

}  // namespace qv

#endif  // QV_APP_WINDOW_CONTROLLER_START_ARGUMENTS_H_
