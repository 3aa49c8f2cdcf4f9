// qvpics-cli: downloads every picture of Quorvel products from the command
// line, on the same download workflow as the window.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/cli/base_folder.h"
#include "app/cli/cli_options.h"
#include "app/cli/printable_text.h"
#include "app/cli/stop_signals.h"
#include "app/cli/terminal_observer.h"
#include "app/workflow/download_workflow.h"
#include "core/fatal.h"
#include "regex/page_regex.h"

namespace {

constexpr int kExitSaved = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 130;  // as a shell reports a Ctrl-C

// The current folder, empty when it cannot be had.
std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

int main(int argc, char** argv) {
  qv::InitCore();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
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

  const std::string current = CurrentFolder();
  if (current.empty()) {
    std::fprintf(stderr, "qvpics-cli: cannot read the current folder: %s\n", std::strerror(errno));
    return kExitFailed;
  }
  std::string base;
  if (!qv::OutputBaseFolder(options.outputFolder, current, &base, &error)) {
    std::fprintf(stderr, "qvpics-cli: %s\n", error.c_str());
    return kExitUsage;
  }

  const std::atomic<bool>& stop = qv::InstallStopSignals();
  qv::ConstructPageRegex();
  qv::TerminalObserver observer(stdout, stderr, ::isatty(STDOUT_FILENO) == 1,
                                qv::StandardOutputColumns);
  qv::DownloadWorkflow workflow(&observer, {.baseFolder = base,
                                            .abort = &stop,
                                            .jobs = options.jobs,
                                            .retries = options.retries,
                                            .skipExisting = options.skipExisting});
  bool allSaved = true;
  bool stopped = false;
  std::vector<std::string> interrupted;
  const int count = static_cast<int>(options.addresses.size());
  for (int i = 0; i < count && !stopped; ++i) {
    if (stop.load()) {
      stopped = true;
      break;
    }
    observer.StartProduct(i + 1, count, options.addresses[i]);
    const qv::DownloadSummary summary = workflow.OnDownloadClicked(options.addresses[i]);
    stopped = summary.cancelled;
    interrupted = summary.interruptedPictures;
    if (!summary.Succeeded()) allSaved = false;
  }
  qv::DestroyPageRegex();
  if (stopped) {
    observer.ClearProgress();
    if (interrupted.empty()) {
      std::fprintf(stderr, "qvpics-cli: stopped by signal %d\n", qv::StopSignalNumber());
    } else {
      std::string names;
      for (const std::string& name : interrupted) {
        names += (names.empty() ? "" : ", ") + qv::PrintableText(name);
      }
      std::fprintf(stderr,
                   "qvpics-cli: stopped by signal %d; %s %s not saved (older files of %s "
                   "names are unchanged)\n",
                   qv::StopSignalNumber(), names.c_str(), interrupted.size() == 1 ? "was" : "were",
                   interrupted.size() == 1 ? "that" : "their");
    }
    return kExitStopped;
  }
  return allSaved ? kExitSaved : kExitFailed;
}
