// qvpics-cli: downloads every picture of Quorvel products from the command
// line, on the same download workflow as the window.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli/base_folder.h"
#include "app/cli/cli_options.h"
#include "app/cli/exit_status.h"
#include "app/cli/json_observer.h"
#include "app/cli/messages.h"
#include "app/cli/output_stream.h"
#include "app/cli/platform.h"
#include "app/cli/printable_text.h"
#include "app/cli/stop_signals.h"
#include "app/cli/summary_text.h"
#include "app/cli/tee_observer.h"
#include "app/cli/terminal_observer.h"
#include "app/workflow/download_workflow.h"
#include "core/fatal.h"
#include "regex/page_regex.h"
#include "web/request_log.h"
#include "web/session.h"

namespace {

using qv::kExitFailed;
using qv::kExitSaved;
using qv::kExitUsage;

// Standard error's descriptor, on every platform.
constexpr int kStandardError = 2;

// Hands each piece of the file name ("-": standard input) to take as it is
// read, until take returns false; false with *error set when the file
// cannot be read (a refusal of take leaves *error to take).
template <typename Take>
bool ReadPieces(const std::string& name, Take take, std::string* error) {
  std::FILE* file = name == "-" ? stdin : qv::OpenForReading(name);
  if (file == nullptr) {
    *error = qv::Format(qv::Tr("cannot read %s: %s"), qv::PrintableText(name).c_str(),
                        std::strerror(errno));
    return false;
  }
  char buffer[65536];
  std::size_t got;
  bool taken = true;
  while (taken && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    taken = take(std::string_view(buffer, got));
  }
  const bool failed = taken && std::ferror(file) != 0;
  const int err = errno;
  if (file != stdin) std::fclose(file);
  if (failed) {
    *error = qv::Format(qv::Tr("cannot read %s: %s"), qv::PrintableText(name).c_str(),
                        std::strerror(err));
  }
  return taken && !failed;
}

// The whole text of the file name into *text (see ReadPieces).
bool ReadWholeFile(const std::string& name, std::string* text, std::string* error) {
  return ReadPieces(
      name,
      [text](std::string_view piece) {
        text->append(piece);
        return true;
      },
      error);
}

// The addresses of the address list in the file name, read as a stream so
// that a file of any size is held a line at a time.
bool ReadAddressFile(const std::string& name, std::vector<std::string>* addresses,
                     std::string* error) {
  qv::AddressListReader reader(name);
  return ReadPieces(
             name, [&](std::string_view piece) { return reader.Add(piece, error); }, error) &&
         reader.Finish(addresses, error);
}

// One message on standard error, written whole.
void PrintError(const std::string& text) { qv::WriteOutput(stderr, "qvpics-cli: " + text + "\n"); }

// The run's status once standard output has been flushed: a line that
// could not be written (error, or a failure of the last flush) is a
// failure of the run, said on standard error.
int Finish(int status, int error) {
  if (std::fflush(stdout) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0 && std::ferror(stdout) != 0) error = EIO;
  if (error == 0) return status;
  PrintError(qv::Format(qv::Tr("cannot write the output: %s"), std::strerror(error)));
  return qv::MoreSevere(status, kExitFailed);
}

// What a stop said on standard error: what stopped the run and the
// pictures cut short.
std::string StopMessage(qv::StopCause cause, const std::vector<std::string>& interrupted) {
  const char* what =
      cause == qv::StopCause::kTerminate ? qv::Tr("terminated") : qv::Tr("interrupted");
  if (interrupted.empty()) return what;
  std::string names;
  for (const std::string& name : interrupted) {
    names += (names.empty() ? "" : ", ") + qv::ShownPath(name);
  }
  const long count = static_cast<long>(interrupted.size());
  return qv::Format(
      qv::TrCount("%s; %s was not saved (the older file of that name is unchanged)",
                  "%s; %s were not saved (older files of their names are unchanged)", count),
      what, names.c_str());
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
    case qv::CliAction::kHelp: return Finish(kExitSaved, qv::WriteOutput(stdout, qv::HelpText()));
    case qv::CliAction::kVersion:
      return Finish(kExitSaved, qv::WriteOutput(stdout, qv::VersionText()));
    case qv::CliAction::kUsageError: PrintError(error); return kExitUsage;
    case qv::CliAction::kDownload: break;
  }
  for (const std::string& file : options.inputFiles) {
    if (!ReadAddressFile(file, &options.addresses, &error)) {
      PrintError(error);
      return kExitUsage;
    }
  }
  if (options.addresses.empty()) {
    PrintError(qv::Tr("no product page address given (see qvpics-cli --help)"));
    return kExitUsage;
  }
  if (!options.caCertificates.empty()) {
    std::string pem;
    if (!ReadWholeFile(options.caCertificates, &pem, &error)) {
      PrintError(error);
      return kExitUsage;
    }
    if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      PrintError(qv::Format(qv::Tr("%s holds no certificate (PEM)"),
                            qv::PrintableText(options.caCertificates).c_str()));
      return kExitUsage;
    }
  }

  const std::string current = qv::CurrentFolder();
  if (current.empty()) {
    PrintError(qv::Format(qv::Tr("cannot read the current folder: %s"), std::strerror(errno)));
    return kExitFailed;
  }
  std::string base;
  if (!qv::OutputBaseFolder(options.outputFolder, current, &base, &error)) {
    PrintError(error);
    return kExitUsage;
  }
  // Said once, before anything is requested, rather than once per picture;
  // a dry run makes nothing, but lists no paths the system refuses either.
  if (options.dryRun ? !qv::CheckOutputFolderNames(base, &error)
                     : !qv::PrepareOutputFolder(base, &error)) {
    PrintError(error);
    return kExitFailed;
  }

  const std::atomic<bool>& stop = qv::InstallStopSignals();
  qv::ConstructPageRegex();
  qv::TerminalObserver terminal(
      stdout, stderr,
      qv::ProgressDisplayFor(kStandardError, std::getenv("TERM"), std::getenv("NO_COLOR")),
      qv::StandardErrorColumns);
  terminal.SetQuiet(options.quiet);
  terminal.SetSummaries(!options.json);
  // One session for the whole run: its products share the settings, the
  // name lookups and the TLS sessions.
  qv::SessionSettings sessionSettings{
      .trust = {.checkCertificates = !options.insecure, .extraAuthorities = options.caCertificates},
      .connectOverrides = options.connectTo,
      .offerHttp2 = !options.http11,
      .proxy = options.proxy};
  if (options.verbose) {
    sessionSettings.logger = [&terminal](const qv::RequestRecord& r) { terminal.LogRequest(r); };
  }
  qv::Session session(std::move(sessionSettings));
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
                                           .dryRun = options.dryRun,
                                           .session = &session});
  int status = kExitSaved;
  bool stopped = false;
  std::vector<std::string> interrupted;
  qv::DownloadTotals totals;
  const int count = static_cast<int>(options.addresses.size());
  for (int i = 0; i < count && !stopped; ++i) {
    if (stop.load()) {
      stopped = true;
      break;
    }
    const std::string& address = options.addresses[i];
    terminal.StartProduct(i + 1, count, address);
    json.SetProduct(address);
    const qv::DownloadSummary summary = workflow.OnDownloadClicked(address);
    stopped = summary.cancelled;
    interrupted = summary.interruptedPictures;
    const int productStatus = qv::ExitStatusOf(summary, qv::RequestedStop());
    status = qv::MoreSevere(status, productStatus);
    totals.Add(summary);
    terminal.ShowSummary(summary);
    if (options.json) json.ProductLine(address, summary, productStatus);
  }
  if (!stopped && count > 1) terminal.ShowTotals(totals);
  qv::DestroyPageRegex();
  const int outputError = terminal.OutputError() != 0 ? terminal.OutputError() : json.OutputError();
  if (stopped) {
    terminal.ClearProgress();
    const qv::StopCause cause = qv::RequestedStop();
    PrintError(StopMessage(cause, interrupted));
    return Finish(qv::StoppedExitStatus(cause), outputError);
  }
  return Finish(status, outputError);
}
