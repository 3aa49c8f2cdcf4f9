#include "app/cli/cli_options.h"

#include <string_view>

#include "app/cli/printable_text.h"
#include "app/version.h"
#include "app/workflow/page_address.h"

namespace qv {
namespace {

CliAction UsageError(std::string* error, const std::string& why) {
  *error = why + " (see qvpics-cli --help)";
  return CliAction::kUsageError;
}

// value as a whole number in [low, high], or -1.
int NumberIn(const std::string& value, int low, int high) {
  if (value.empty() || value.size() > 4) return -1;
  int n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n >= low && n <= high ? n : -1;
}

// Whether arg is the option with the short spelling `letter` (may be 0) or
// the long spelling `name`, with its value attached or to follow.
bool IsValueOption(const std::string& arg, char letter, std::string_view name) {
  if (letter != 0 && arg.size() >= 2 && arg[0] == '-' && arg[1] == letter) return true;
  return arg == name || arg.starts_with(std::string(name) + "=");
}

}  // namespace

CliAction ParseCommandLine(const std::vector<std::string>& args, CliOptions* options,
                           std::string* error) {
  *options = CliOptions();
  error->clear();
  bool haveOutput = false;
  bool optionsEnded = false;
  std::vector<std::string> raw;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      raw.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      return CliAction::kHelp;
    } else if (arg == "--version" || arg == "-V") {
      return CliAction::kVersion;
    } else if (arg == "--skip-existing") {
      options->skipExisting = true;
    } else if (IsValueOption(arg, 'o', "--output") || IsValueOption(arg, 'j', "--jobs") ||
               IsValueOption(arg, 0, "--retries")) {
      // The value follows the option, is attached to its short form, or
      // follows '=' after its long form.
      const bool detached =
          arg == "-o" || arg == "-j" || arg == "--output" || arg == "--jobs" || arg == "--retries";
      std::string value;
      if (detached) {
        if (i + 1 == args.size()) {
          const bool folder = arg == "-o" || arg == "--output";
          return UsageError(error,
                            "option " + arg + (folder ? " needs a folder" : " needs a number"));
        }
        value = args[++i];
      } else {
        value = arg.substr(arg[1] == '-' ? arg.find('=') + 1 : 2);
      }
      if (arg.starts_with("-o") || arg.starts_with("--output")) {
        if (haveOutput) return UsageError(error, "the output folder is given twice");
        if (value.empty()) return UsageError(error, "the output folder is empty");
        options->outputFolder = value;
        haveOutput = true;
      } else if (arg.starts_with("-j") || arg.starts_with("--jobs")) {
        options->jobs = NumberIn(value, 1, kMaxJobs);
        if (options->jobs < 0) {
          return UsageError(error, "--jobs takes a number from 1 to " + std::to_string(kMaxJobs) +
                                       ", not '" + PrintableText(value) + "'");
        }
      } else {
        options->retries = NumberIn(value, 0, kMaxRetries);
        if (options->retries < 0) {
          return UsageError(error, "--retries takes a number from 0 to " +
                                       std::to_string(kMaxRetries) + ", not '" +
                                       PrintableText(value) + "'");
        }
      }
    } else {
      return UsageError(error, "unknown option '" + PrintableText(arg) + "'");
    }
  }
  if (raw.empty()) return UsageError(error, "no product page address given");
  for (const std::string& address : raw) {
    const AddressProblem problem = CheckPageAddress(address);
    if (problem != AddressProblem::kNone) {
      *options = CliOptions();
      return UsageError(error, std::string(DescribeAddressProblem(problem)) + ": '" +
                                   PrintableText(address) + "'");
    }
    options->addresses.emplace_back(TrimAddress(address));
  }
  return CliAction::kDownload;
}

std::string HelpText() {
  return "Usage: qvpics-cli [-o DIR] [-j N] [--retries N] [--skip-existing] URL...\n"
         "Downloads every picture of each Quorvel product page URL, one product after\n"
         "another, into DIR/imgs/<product name>/主图/ (main pictures) and 详情/\n"
         "(description pictures).\n"
         "\n"
         "  -o, --output DIR  the folder to save under (default: the current folder)\n"
         "  -j, --jobs N      download N pictures at once, 1 to 32 (default 6);\n"
         "                    1 fetches everything one after another in list order\n"
         "      --retries N   try a picture up to N more times after a dropped or\n"
         "                    timed-out connection, a 5xx or a 429 answer (default 2)\n"
         "      --skip-existing\n"
         "                    do not download a picture whose file already exists\n"
         "  -h, --help        show this help and exit\n"
         "  -V, --version     show the version and exit\n"
         "\n"
         "Every URL must start with http:// or https:// and name a host; all are\n"
         "checked before the first download starts.\n"
         "\n"
         "Exit status: 0 when every product page was fetched and every picture saved,\n"
         "1 when something could not be fetched or saved, 2 for a usage error,\n"
         "130 when stopped by Ctrl-C (SIGINT) or SIGTERM.\n";
}

std::string VersionText() { return std::string("qvpics-cli ") + kProgramVersion + "\n"; }

}  // namespace qv
