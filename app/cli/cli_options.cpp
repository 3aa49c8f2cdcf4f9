/*
 * Turns the argument list into CliOptions with getopt_long. Each option's value is checked as it
 * is read: numbers by NumberIn, --proxy by ProxyProblem, --connect-to by IsConnectToEntry, all
 * through TakeValue. Bare arguments are only collected during the scan and checked by AddAddress
 * after it. Any failure resets the options and gives kUsageError with one line. AddressListReader
 * splits an -i list into lines across the pieces it is fed, holds only the current unfinished line
 * (bounded by kLineKept), and passes each line through Line and AddAddress into found_, which
 * Finish hands over; once a line fails, the reader takes nothing more.
 */
#include "app/cli/cli_options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

#include "app/cli/messages.h"
#include "app/cli/printable_text.h"
#include "app/version.h"
#include "app/workflow/page_address.h"
#include "web/connect_override.h"

namespace qv {
namespace {

// The codes of the options that have no short spelling.
enum LongOnly : int {
  // Codes start at 256, above every char value, so they never clash with a short option letter or
  // with getopt_long's own returns ('?', ':', 1).
  kRetries = 256,
  kSkipExisting,
  kConnectTo,
  kJson,
  kProxy,
  kCaCert,
  kHttp11,
};

// The leading '-' makes getopt_long return each non-option argument as code 1 with optarg, so
// addresses can come between options. The ':' after it makes a missing value return ':' rather
// than '?'. o, j, i and T take a value.
constexpr char kShortOptions[] = "-:ho:j:Vi:qvnT:k";
// Each long name maps to its short letter or to a LongOnly code. The all-null entry ends the
// table, as getopt_long requires.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"retries", required_argument, nullptr, kRetries},
    {"skip-existing", no_argument, nullptr, kSkipExisting},
    {"input-file", required_argument, nullptr, 'i'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"json", no_argument, nullptr, kJson},
    {"dry-run", no_argument, nullptr, 'n'},
    {"timeout", required_argument, nullptr, 'T'},
    {"connect-to", required_argument, nullptr, kConnectTo},
    {"proxy", required_argument, nullptr, kProxy},
    {"insecure", no_argument, nullptr, 'k'},
    {"cacert", required_argument, nullptr, kCaCert},
    {"http1.1", no_argument, nullptr, kHttp11},
    {nullptr, 0, nullptr, 0},
};

CliAction UsageError(std::string* error, const std::string& why) {
  *error = Format(Tr("%s (see qvpics-cli --help)"), why.c_str());
  return CliAction::kUsageError;
}

// What is wrong with an address, e.g. "no host after the scheme".
const char* DescribeAddressProblem(AddressProblem problem) {
  // kNone, and any value outside the listed cases, falls through to the generic text.
  switch (problem) {
    case AddressProblem::kNone: break;
    case AddressProblem::kEmpty: return Tr("empty address");
    case AddressProblem::kNoScheme:
      return Tr("the address does not start with http:// or https://");
    case AddressProblem::kNoHost: return Tr("no host after the scheme");
    case AddressProblem::kBadHost: return Tr("the host is not a host name or IPv6 address");
    case AddressProblem::kBadPort: return Tr("the port is not a number from 1 to 65535");
    case AddressProblem::kBadCharacter:
      return Tr("the address holds a blank, a control character or invalid UTF-8");
  }
  return Tr("unusable address");
}

// value as a whole number in [low, high], or -1.
int NumberIn(std::string_view value, int low, int high) {
  // More than five digits is refused before the loop, so n stays at most 99999 and cannot
  // overflow. "0004" gives 4, but "000004" is refused. A sign is refused as a non-digit.
  if (value.empty() || value.size() > 5) return -1;
  int n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  // For example, NumberIn("65", 1, 64) gives -1. -1 can mark failure because every low passed in
  // is at least 0.
  return n >= low && n <= high ? n : -1;
}

// The option as the user wrote it: "--name" (without "=value") when the
// argument that held it is a long one, else "-c".
std::string OptionAsWritten(const char* arg, int letter) {
  // arg is null when ParseCommandLine found optind out of range.
  const std::string_view text = arg != nullptr ? arg : "";
  // "--jobs=x" gives "--jobs", and a shortened name stays as typed ("--out"). For "-j" or a group
  // such as "-qj", the letter is rebuilt from the code.
  if (text.starts_with("--")) return std::string(text.substr(0, text.find('=')));
  return std::string("-") + static_cast<char>(letter);
}

// "option %s needs <what the option with code `code` takes>".
const char* NeedsValue(int code) {
  // The default case covers 'j', kRetries and 'T'.
  switch (code) {
    case 'o': return Tr("option %s needs a folder");
    case 'i':
    case kCaCert: return Tr("option %s needs a file");
    case kConnectTo: return Tr("option %s needs HOST:PORT:ADDR:PORT");
    case kProxy: return Tr("option %s needs an address");
    default: return Tr("option %s needs a number");
  }
}

// Why proxy is no [SCHEME://][USER[:PASSWORD]@]HOST[:PORT][/] with one of
// the schemes libcurl takes for a proxy, a host name or IPv6 literal in
// brackets and a port from 1 to 65535; "" when it is one.
std::string ProxyProblem(std::string_view proxy) {
  const std::string shown = PrintableText(proxy);
  if (proxy.empty()) return Tr("the proxy address is empty");
  for (unsigned char c : proxy) {
    // c <= ' ' catches the space, tabs, NUL and the other control bytes; 0x7F is DEL.
    if (c <= ' ' || c == 0x7F) {
      return Format(Tr("the proxy address holds a blank or a control character: '%s'"),
                    shown.c_str());
    }
  }
  std::string_view rest = proxy;
  if (const std::size_t colon = rest.find("://"); colon != std::string_view::npos) {
    std::string scheme(rest.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    constexpr std::string_view kSchemes[] = {"http",    "https",  "socks4",
                                             "socks4a", "socks5", "socks5h"};
    if (std::find(std::begin(kSchemes), std::end(kSchemes), scheme) == std::end(kSchemes)) {
      return Format(Tr("the proxy's scheme is not http, https, socks4, socks4a, socks5 or "
                       "socks5h: '%s'"),
                    shown.c_str());
    }
    rest.remove_prefix(colon + 3);
  }
  // Only one trailing slash is dropped. "h//" keeps a '/', which the find_first_of below then
  // treats as a bad host.
  if (rest.ends_with('/')) rest.remove_suffix(1);
  // User information goes to the proxy, not into its host.
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest.remove_prefix(at + 1);
  }
  // The host and port as an address's, without anything after them.
  switch (rest.find_first_of("/?#") == std::string_view::npos
              ? CheckPageAddress("http://" + std::string(rest))
              : AddressProblem::kBadHost) {
    case AddressProblem::kNone: return {};
    case AddressProblem::kEmpty:
    case AddressProblem::kNoScheme:
    case AddressProblem::kNoHost:
      return Format(Tr("the proxy address names no host: '%s'"), shown.c_str());
    case AddressProblem::kBadPort:
      return Format(Tr("the proxy's port is not a number from 1 to 65535: '%s'"), shown.c_str());
    case AddressProblem::kBadHost:
    // These two break out of the switch to the host message below it.
    case AddressProblem::kBadCharacter: break;
  }
  return Format(Tr("the proxy's host is not a host name or IPv6 address: '%s'"), shown.c_str());
}

// Stores the value of the option with code `code`; returns why the value
// is not one it takes, or "" when it is.
std::string TakeValue(int code, std::string_view value, bool* haveOutput, CliOptions* options) {
  // The field is set to -1 on failure. ParseCommandLine's fail then resets all options, so that
  // value is never returned.
  const auto number = [&](int* field, const char* name, int low, int high) -> std::string {
    *field = NumberIn(value, low, high);
    if (*field >= 0) return {};
    return Format(Tr("%s takes a number from %d to %d, not '%s'"), name, low, high,
                  PrintableText(value).c_str());
  };
  // -o may be given once only. -i and --connect-to add up in order. A later --proxy or --cacert
  // replaces an earlier one.
  switch (code) {
    case 'o':
      if (*haveOutput) return Tr("the output folder is given twice");
      if (value.empty()) return Tr("the output folder is empty");
      options->outputFolder = value;
      *haveOutput = true;
      return {};
    case 'j': return number(&options->jobs, "--jobs", 1, kMaxJobs);
    case kRetries: return number(&options->retries, "--retries", 0, kMaxRetries);
    case 'T': return number(&options->timeoutSeconds, "--timeout", 1, kMaxTimeoutSeconds);
    case 'i':
      if (value.empty()) return Tr("the input file name is empty");
      options->inputFiles.emplace_back(value);
      return {};
    case kConnectTo:
      if (!IsConnectToEntry(value)) {
        return Format(Tr("--connect-to takes HOST:PORT:ADDR:PORT, not '%s'"),
                      PrintableText(value).c_str());
      }
      options->connectTo.emplace_back(value);
      return {};
    case kProxy: {
      const std::string why = ProxyProblem(value);
      if (!why.empty()) return why;
      options->proxy = value;
      return {};
    }
    case kCaCert:
      if (value.empty()) return Tr("the certificate file name is empty");
      options->caCertificates = value;
      return {};
    default: return {};
  }
}

// Checks address and adds it trimmed; false with why it is not usable.
bool AddAddress(std::string_view address, std::vector<std::string>* addresses, std::string* why) {
  // The address is stored as TrimAddress gives it, so the list holds trimmed forms.
  const AddressProblem problem = CheckPageAddress(address);
  if (problem != AddressProblem::kNone) {
    *why = Format(Tr("%s: '%s'"), DescribeAddressProblem(problem), PrintableText(address).c_str());
    return false;
  }
  addresses->emplace_back(TrimAddress(address));
  return true;
}

}  // namespace

CliAction ParseCommandLine(const std::vector<std::string>& args, CliOptions* options,
                           std::string* error) {
  *options = CliOptions();
  // Both outputs start cleared, so a reused CliOptions begins from its defaults.
  error->clear();
  // getopt_long wants writable strings and a program name in front.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back("qvpics-cli");
  storage.insert(storage.end(), args.begin(), args.end());
  // argv points into storage's strings. storage is not changed after this, so the pointers stay
  // valid for the whole scan.
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  std::vector<std::string> raw;
  bool haveOutput = false;
  // A usage error never leaves options half filled in.
  const auto fail = [&](const std::string& why) {
    *options = CliOptions();
    return UsageError(error, why);
  };
  // Restarts the scan (glibc: optind 0 also resets getopt's inner state);
  // getopt prints nothing, the messages are made here.
  optind = 0;
  // With opterr 0, getopt_long prints nothing; every message is made below.
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (code == -1) break;
    // The argument that held the option just read.
    const char* arg = optind >= 1 && optind <= argc ? argv[optind - 1] : nullptr;
    switch (code) {
      // In '-' mode optarg holds the bare argument itself.
      case 1: raw.emplace_back(optarg); break;  // an address, in its place
      // This returns at once, so arguments after -h or -V are not checked at all.
      case 'h': return CliAction::kHelp;
      case 'V': return CliAction::kVersion;
      case kSkipExisting: options->skipExisting = true; break;
      // The last of -q and -v wins, because each one clears the other.
      case 'q':
        options->quiet = true;
        options->verbose = false;
        break;
      case 'v':
        options->verbose = true;
        options->quiet = false;
        break;
      case kJson: options->json = true; break;
      case 'k': options->insecure = true; break;
      case kHttp11: options->http11 = true; break;
      case 'n': options->dryRun = true; break;
      // optopt is the code missing its value: "-j" as the last argument gives "option -j needs a
      // number".
      case ':': return fail(Format(NeedsValue(optopt), OptionAsWritten(arg, optopt).c_str()));
      case '?':
        // An unknown short letter sets optopt. For an unknown long option it is 0, so the name is
        // taken from the argument, cut at '='.
        if (optopt != 0) {
          return fail(Format(Tr("unknown option '%s'"),
                             PrintableText(std::string("-") + char(optopt)).c_str()));
        }
        return fail(
            Format(Tr("unknown option '%s'"), PrintableText(OptionAsWritten(arg, 0)).c_str()));
      default: {
        const std::string why =
            TakeValue(code, optarg != nullptr ? optarg : "", &haveOutput, options);
        if (!why.empty()) return fail(why);
        break;
      }
    }
  }
  // After "--", the rest are addresses.
  for (int i = optind; i < argc; ++i) raw.emplace_back(argv[i]);
  // An -i file alone is enough; its addresses are read later, not here.
  if (raw.empty() && options->inputFiles.empty()) return fail(Tr("no product page address given"));
  // Addresses are checked only after all options, so a bad option later on the line is reported
  // before a bad address earlier on it.
  for (const std::string& address : raw) {
    std::string why;
    if (!AddAddress(address, &options->addresses, &why)) return fail(why);
  }
  return CliAction::kDownload;
}

namespace {

// The bytes of a line, a CR before its line feed not counted.
std::size_t LineBytes(std::string_view line) {
  // "abc\r" counts 3, so a CRLF file is measured the same as an LF one.
  return line.size() - (line.ends_with('\r') ? 1 : 0);
}

// Enough of a line to tell that it is too long.
constexpr std::size_t kLineKept = kMaxAddressLineBytes + 2;

}  // namespace

bool AddressListReader::Line(std::string_view line, std::string* error) {
  // Blank and '#' lines count too, so error line numbers match the file.
  ++number_;
  const auto fail = [&](const std::string& why) {
    *error = PrintableText(source_) + ":" + std::to_string(number_) + ": " + why;
    failed_ = true;
    return false;
  };
  // Length is checked before the byte order mark is removed, so the mark counts toward the first
  // line.
  if (LineBytes(line) > kMaxAddressLineBytes) {
    return fail(Format(Tr("line longer than %d bytes"), static_cast<int>(kMaxAddressLineBytes)));
  }
  // The byte order mark some editors (Notepad) put first.
  if (number_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  const std::string_view trimmed = TrimAddress(line);
  // Trimming comes first, so "  # note" is skipped as a comment.
  if (trimmed.empty() || trimmed.starts_with('#')) return true;
  std::string why;
  // fail runs only when AddAddress refuses, giving "source:number: why".
  return AddAddress(trimmed, &found_, &why) || fail(why);
}

bool AddressListReader::Add(std::string_view piece, std::string* error) {
  // After a failure *error keeps its first message and nothing more is read.
  if (failed_) return false;
  for (;;) {
    const std::size_t end = piece.find('\n');
    if (end == std::string_view::npos) break;
    bool good;
    // With nothing carried over, the line is checked in place without copying.
    if (partial_.empty()) {
      good = Line(piece.substr(0, end), error);
    } else {
      // The end of a line split across pieces is joined to the carried part. The cap bounds the
      // copy, and a too-long line still measures over the limit.
      partial_.append(piece.substr(0, std::min(end, kLineKept)));
      good = Line(partial_, error);
      partial_.clear();
    }
    if (!good) return false;
    // The '\n' is skipped as well as the line.
    piece.remove_prefix(end + 1);
  }
  // A line that has grown past the bound fails now, before more is read.
  partial_.append(piece.substr(0, std::min(piece.size(), kLineKept)));
  // A long line fails as soon as it passes the limit. 100 KiB without line ends, fed in 4 KiB
  // pieces, fails on the 17th piece instead of being held whole.
  if (LineBytes(partial_) > kMaxAddressLineBytes) return Line(partial_, error);
  return true;
}

bool AddressListReader::Finish(std::vector<std::string>* addresses, std::string* error) {
  if (failed_) return false;
  // A last line without a line end is checked here. A text ending in '\n' leaves partial_ empty,
  // so no extra line is counted.
  if (!partial_.empty() && !Line(partial_, error)) return false;
  partial_.clear();
  // Addresses are handed over only when the whole list succeeded. Clearing found_ means a second
  // Finish adds nothing again.
  addresses->insert(addresses->end(), found_.begin(), found_.end());
  found_.clear();
  return true;
}

bool ReadAddressList(std::string_view text, std::string_view source,
                     std::vector<std::string>* addresses, std::string* error) {
  AddressListReader reader(source);
  // When Add fails, Finish is not called and *error keeps Add's message.
  return reader.Add(text, error) && reader.Finish(addresses, error);
}

std::string HelpText() {
  // Defaults and ranges here repeat those in the code (retries 2, timeout 15 to 3600 seconds) and
  // the options in kLongOptions; change them together.
  return Tr(
      "Usage: qvpics-cli [OPTION]... URL...\n"
      "       qvpics-cli [OPTION]... -i FILE\n"
      "Downloads every picture of each Quorvel product page URL, one product after\n"
      "another, into DIR/imgs/<product name>/主图/ (main pictures) and 详情/\n"
      "(description pictures).\n"
      "\n"
      "  -o, --output DIR      the folder to save under (default: the current folder)\n"
      "  -i, --input-file FILE read more URLs from FILE, one per line (- is standard\n"
      "                        input); blank lines and lines starting with # are skipped\n"
      "  -j, --jobs N          download at most N pictures at once, 1 to 64 (default:\n"
      "                        as many as the shop takes, 6 over HTTP/1.1, 64 over\n"
      "                        HTTP/2); 1 fetches everything one after another in\n"
      "                        list order\n"
      "      --retries N       try a picture or page up to N more times after a\n"
      "                        dropped or timed-out connection, a 5xx or a 429\n"
      "                        answer (default 2)\n"
      "      --skip-existing   do not download a picture whose file already exists\n"
      "  -T, --timeout SECONDS the limit of each phase of a request: connecting (name\n"
      "                        lookup included), then any time without progress,\n"
      "                        1 to 3600 (default 15)\n"
      "      --connect-to HOST:PORT:ADDR:PORT\n"
      "                        connect to ADDR:PORT for requests to HOST:PORT, as curl\n"
      "                        does; may be given several times\n"
      "      --proxy [SCHEME://]HOST[:PORT]\n"
      "                        send every request through this proxy instead of the\n"
      "                        one the proxy variables (http_proxy, https_proxy,\n"
      "                        all_proxy) name; no_proxy still applies; SCHEME is\n"
      "                        http, https, socks4, socks4a, socks5 or socks5h\n"
      "  -k, --insecure        do not check the shops' certificates: anyone between\n"
      "                        you and the shop could then send pictures of their own\n"
      "      --cacert FILE     trust the certificate authorities in FILE (PEM) as well\n"
      "                        as the system's\n"
      "      --http1.1         use HTTP/1.1 only; HTTPS requests otherwise offer HTTP/2\n"
      "                        as well, and the shop chooses\n"
      "  -q, --quiet           print only errors: every picture not saved, and every\n"
      "                        product page, description page or folder that failed\n"
      "  -v, --verbose         also print every request with its address, status,\n"
      "                        bytes and time\n"
      "  -n, --dry-run         fetch the pages and list, in list order, the file each\n"
      "                        picture would be saved as and its address (a\n"
      "                        tab between them); download and write nothing\n"
      "      --json            write JSON Lines to standard output instead of the\n"
      "                        summaries: one object per picture, one per product;\n"
      "                        each failure with a stable code (see the man page)\n"
      "  -h, --help            show this help and exit\n"
      "  -V, --version         show the version and exit\n"
      "\n"
      "Every URL must start with http:// or https:// and name a host; all are\n"
      "checked before the first download starts.\n"
      "\n"
      "Exit status (the most severe over all products):\n"
      "  0    every product page was read and every picture saved\n"
      "  1    some picture, description page or product folder failed, the output\n"
      "       folder cannot be written, or standard output could not be written\n"
      "  2    usage error: nothing was downloaded\n"
      "  3    a product page could not be fetched or was no product page\n"
      "  130  interrupted by Ctrl-C (SIGINT)\n"
      "  143  terminated by SIGTERM\n");
}

// kProgramVersion comes from app/version.h.
std::string VersionText() { return std::string("qvpics-cli ") + kProgramVersion + "\n"; }

}  // namespace qv
