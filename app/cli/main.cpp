// qvpics-cli: downloads every picture of Quorvel products from the command
// line, on the same download workflow as the window.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/cli/base_folder.h"
#include "app/cli/cli_options.h"
#include "app/cli/exit_status.h"
#include "app/cli/json_observer.h"
#include "app/cli/messages.h"
#include "app/cli/platform.h"
#include "app/cli/printable_text.h"
#include "app/cli/stop_signals.h"
#include "app/cli/tee_observer.h"
#include "app/cli/terminal_observer.h"
#include "app/workflow/download_workflow.h"
#include "core/fatal.h"
#include "regex/page_regex.h"
#include "web/connect_override.h"
#include "web/proxy_setting.h"
#include "web/request_log.h"

namespace {

using qv::kExitFailed;
using qv::kExitSaved;
using qv::kExitStopped;
using qv::kExitUsage;

// Standard error's descriptor, on every platform.
constexpr int kStandardError = 2;

// The whole text of the file name ("-": standard input) into *text; false
// with *error set when it cannot be read.
bool ReadWholeFile(const std::string& name, std::string* text, std::string* error) {
  std::FILE* file = name == "-" ? stdin : qv::OpenForReading(name);
  if (file == nullptr) {
    *error = qv::Format(qv::Tr("cannot read %s: %s"), qv::PrintableText(name).c_str(),
                        std::strerror(errno));
    return false;
  }
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  const int err = errno;
  if (file != stdin) std::fclose(file);
  if (failed) {
    *error = qv::Format(qv::Tr("cannot read %s: %s"), qv::PrintableText(name).c_str(),
                        std::strerror(err));
  }
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  qv::InitCore();
  qv::PrepareConsole();
  qv::InitMessages();
  const std::vector<std::string> args = qv::CommandLineArguments(argc, argv);
  qv::CliOptions options;
  std::string error;
  switch (qv::ParseCommandLine(args, &options, &error)) {
    case qv::CliAction::kHelp: std::fputs(qv::HelpText().c_str(), stdout); return kExitSaved;
    case qv::CliAction::kVersion: std::fputs(qv::VersionText().c_str(), stdout); return kExitSaved;
    case qv::CliAction::kUsageError:
      std::fprintf(stderr, "qvpics-cli: %s\n", error.c_str());
      return kExitUsage;
    case qv::CliAction::kDownload: break;
  }
  for (const std::string& file : options.inputFiles) {
    std::string text;
    if (!ReadWholeFile(file, &text, &error) ||
        !qv::ReadAddressList(text, file, &options.addresses, &error)) {
      std::fprintf(stderr, "qvpics-cli: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  if (options.addresses.empty()) {
    std::fprintf(stderr, "qvpics-cli: %s\n",
                 qv::Tr("no product page address given (see qvpics-cli --help)"));
    return kExitUsage;
  }
  if (!options.connectTo.empty()) qv::SetConnectOverrides(options.connectTo);
  if (!options.proxy.empty()) qv::SetSystemProxy(options.proxy);

  const std::string current = qv::CurrentFolder();
  if (current.empty()) {
    std::fprintf(
        stderr, "qvpics-cli: %s\n",
        qv::Format(qv::Tr("cannot read the current folder: %s"), std::strerror(errno)).c_str());
    return kExitFailed;
  }
  std::string base;
  if (!qv::OutputBaseFolder(options.outputFolder, current, &base, &error)) {
    std::fprintf(stderr, "qvpics-cli: %s\n", error.c_str());
    return kExitUsage;
  }

  const std::atomic<bool>& stop = qv::InstallStopSignals();
  qv::ConstructPageRegex();
  qv::TerminalObserver terminal(
      stdout, stderr,
      qv::ProgressDisplayFor(kStandardError, std::getenv("TERM"), std::getenv("NO_COLOR")),
      qv::StandardErrorColumns);
  terminal.SetQuiet(options.quiet);
  terminal.SetSummaries(!options.json);
  if (options.verbose) {
    qv::SetRequestLogger([&terminal](const qv::RequestRecord& r) { terminal.LogRequest(r); });
  }
  qv::JsonObserver json(stdout);
  qv::TeeObserver both(terminal, json);
  qv::DownloadObserver* observer =
      options.json ? &both : static_cast<qv::DownloadObserver*>(&terminal);
  qv::DownloadWorkflow workflow(observer, {.baseFolder = base,
                                           .abort = &stop,
                                           .timeoutSeconds = options.timeoutSeconds,
                                           .jobs = options.jobs,
                                           .retries = options.retries,
                                           .skipExisting = options.skipExisting,
                                           .dryRun = options.dryRun});
  int status = kExitSaved;
  bool stopped = false;
  std::vector<std::string> interrupted;
  const int count = static_cast<int>(options.addresses.size());
  for (int i = 0; i < count && !stopped; ++i) {
    if (stop.load()) {
      stopped = true;
      break;
    }
    terminal.StartProduct(i + 1, count, options.addresses[i]);
    const qv::DownloadSummary summary = workflow.OnDownloadClicked(options.addresses[i]);
    stopped = summary.cancelled;
    interrupted = summary.interruptedPictures;
    status = qv::MoreSevere(status, qv::ExitStatusOf(summary));
    terminal.ShowSummary(summary, options.addresses[i]);
    if (options.json) json.ProductLine(options.addresses[i], summary, qv::ExitStatusOf(summary));
  }
  qv::SetRequestLogger({});
  qv::DestroyPageRegex();
  if (stopped) {
    terminal.ClearProgress();
    if (interrupted.empty()) {
      std::fprintf(stderr, "qvpics-cli: %s\n",
                   qv::Format(qv::Tr("stopped by signal %d"), qv::StopSignalNumber()).c_str());
    } else {
      std::string names;
      for (const std::string& name : interrupted) {
        names += (names.empty() ? "" : ", ") + qv::PrintableText(name);
      }
      const long count = static_cast<long>(interrupted.size());
      std::fprintf(stderr, "qvpics-cli: %s\n",
                   qv::Format(qv::TrCount("stopped by signal %d; %s was not saved (the older "
                                          "file of that name is unchanged)",
                                          "stopped by signal %d; %s were not saved (older "
                                          "files of their names are unchanged)",
                                          count),
                              qv::StopSignalNumber(), names.c_str())
                       .c_str());
    }
    return kExitStopped;
  }
  return status;
}
