// The command line of qvpics-cli:
//
//   qvpics-cli [OPTION]... URL...
//   qvpics-cli [OPTION]... -i FILE
//   qvpics-cli --help | --version
//
// Parsed with getopt_long, so options follow the GNU conventions: short
// ones may be grouped and take their value attached (-j4, -oDIR) or as the
// next argument; long ones take it after '=' or as the next argument and
// may be shortened to any unambiguous start; options go before or after
// the addresses, and "--" ends them. ParseCommandLine neither prints nor
// exits, nor reads files: it says what to do, and for a usage error why, in
// one line. Every address is checked (page_address.h) before the caller
// starts any download; ReadAddressList checks those of an -i file. Each
// --connect-to entry is checked as web/connect_override.h's IsConnectToEntry
// checks it, which the window's --connect-to shares.
#ifndef QV_APP_CLI_CLI_OPTIONS_H_
#define QV_APP_CLI_CLI_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

#include "app/workflow/download_workflow.h"

namespace qv {

struct CliOptions {
  std::string outputFolder;             // as given; empty: the current folder
  int jobs = 0;                         // pictures at once, 1..kMaxJobs; 0: as the shop takes
  int retries = 2;                      // more tries after a transient failure, 0..kMaxRetries
  bool skipExisting = false;            // leave pictures whose files exist
  int timeoutSeconds = 15;              // per phase of a request, 1..kMaxTimeoutSeconds
  bool quiet = false;                   // -q: no progress, product lines or summaries
  bool verbose = false;                 // -v: also a line per request (the last of -q, -v wins)
  bool json = false;                    // JSON Lines on standard output (json_observer.h)
  bool dryRun = false;                  // list the pictures, request and write none
  std::vector<std::string> connectTo;   // HOST:PORT:ADDR:PORT, in the order given
  std::string proxy;                    // empty: the proxy variables decide
  bool insecure = false;                // -k: HTTPS certificates are not checked
  std::string caCertificates;           // --cacert: a PEM file trusted besides the system's
  bool http11 = false;                  // --http1.1: HTTPS requests do not offer HTTP/2
  std::vector<std::string> inputFiles;  // -i, in the order given; "-" is standard input
  std::vector<std::string> addresses;   // trimmed, in the order given
};

inline constexpr int kMaxRetries = 10;
inline constexpr int kMaxTimeoutSeconds = 3600;

enum class CliAction {
  kDownload,    // options filled in
  kHelp,        // --help or -h was given (the first of the two wins)
  kVersion,     // --version or -V was given
  kUsageError,  // *error says what is wrong
};

// args excludes the program name. On kDownload, *options holds at least one
// usable address or one input file; on kUsageError, *error is one line
// without a newline.
CliAction ParseCommandLine(const std::vector<std::string>& args, CliOptions* options,
                           std::string* error);

// The longest line an address list may have, its line end not counted: no
// address is that long, and a file of anything else (one without line ends
// at all, say) is refused once this much of one line has been read.
inline constexpr std::size_t kMaxAddressLineBytes = 64 * 1024;

// Reads an address list (an -i file named source) piece by piece as it
// arrives, holding one line at a time: one address per line, blanks around
// it ignored, blank lines and lines starting with '#' skipped, a UTF-8 byte
// order mark at the very start skipped. The first line that is no usable
// address, or is longer than kMaxAddressLineBytes, fails the list; *error
// then names source and the line, and the reader takes nothing more.
class AddressListReader {
 public:
  explicit AddressListReader(std::string_view source) : source_(source) {}

  // Takes the next piece of the list; false once the list has failed.
  bool Add(std::string_view piece, std::string* error);
  // Takes the last line, which has no line end; then appends the list's
  // addresses to *addresses. False, adding nothing, when the list failed.
  bool Finish(std::vector<std::string>* addresses, std::string* error);

 private:
  std::string source_;
  std::vector<std::string> found_;
  std::string partial_;  // the line read so far
  int number_ = 0;       // of the last whole line
  bool failed_ = false;

  bool Line(std::string_view line, std::string* error);
};

// The whole text of an address list at once, through AddressListReader.
bool ReadAddressList(std::string_view text, std::string_view source,
                     std::vector<std::string>* addresses, std::string* error);

// The --help text, ending in a newline.
std::string HelpText();
// The --version line: "qvpics-cli <project version>\n".
std::string VersionText();

}  // namespace qv

#endif  // QV_APP_CLI_CLI_OPTIONS_H_
