#include "app/cli/summary_text.h"

#include "app/cli/messages.h"
#include "app/cli/printable_text.h"
#include "app/cli/reason_text.h"

namespace qv {
namespace {

// Failures listed by name; the rest are counted.
constexpr int kListedFailures = 10;

// "main pictures: 3 saved, 0 failed", with the pictures found and left as
// they were when there are any; a dry run counts what it would save.
std::string CountLine(const char* label, int saved, int existing, int failed, bool dryRun) {
  if (existing > 0) {
    return Format(dryRun ? Tr("%s: %d to save, %d already there, %d failed")
                         : Tr("%s: %d saved, %d already there, %d failed"),
                  label, saved, existing, failed);
  }
  return Format(dryRun ? Tr("%s: %d to save, %d failed") : Tr("%s: %d saved, %d failed"), label,
                saved, failed);
}

// pattern with the address, and the reason when there is one.
std::string PageLine(const char* withReason, const char* withoutReason, std::string_view address,
                     const std::string& reason) {
  const std::string shown = PrintableText(address);
  if (reason.empty()) return Format(withoutReason, shown.c_str());
  return Format(withReason, shown.c_str(), PrintableText(LocalReason(reason)).c_str());
}

}  // namespace

std::string SummaryText(const DownloadSummary& s, std::string_view address) {
  if (s.cancelled) return {};
  switch (s.page) {
    case PageOutcome::kNotTried: return {};
    case PageOutcome::kNotFetched:
      return std::string(Tr("Download failed")) + "\n" +
             PageLine(Tr("cannot get the product page: %s (%s)"),
                      Tr("cannot get the product page: %s"), address, s.pageReason);
    case PageOutcome::kNotProductPage:
      return std::string(Tr("Download failed")) + "\n" +
             Format(Tr("not a product page: %s"), PrintableText(address).c_str());
    case PageOutcome::kRead: break;
  }
  std::string text =
      s.dryRun ? Tr("Dry run done: no picture was downloaded or written") : Tr("Download done!");
  if (s.descriptionPageFailed) {
    text += "\n" + PageLine(Tr("cannot get the description page: %s (%s)"),
                            Tr("cannot get the description page: %s"), s.descriptionAddress,
                            s.descriptionReason);
  }
  text += "\n" + CountLine(Tr("main pictures"), s.mainSaved + s.mainPlanned, s.mainExisting,
                           s.mainFailed, s.dryRun);
  text += "\n" + CountLine(Tr("description pictures"), s.descriptionSaved + s.descriptionPlanned,
                           s.descriptionExisting, s.descriptionFailed, s.dryRun);
  const int failures = static_cast<int>(s.failures.size());
  for (int i = 0; i < failures && i < kListedFailures; ++i) {
    const PictureFailure& f = s.failures[i];
    const std::string name = f.fileName.empty() ? f.address : f.fileName;
    const std::string file = std::string(PhaseFolderName(f.phase)) + "/" + PrintableText(name);
    text += "\n" + Format(Tr("not saved: %s: %s"), file.c_str(),
                          PrintableText(LocalReason(f.reason)).c_str());
  }
  const int more = failures - kListedFailures;
  if (more > 0) {
    text += "\n" + Format(TrCount("...and %d more", "...and %d more", more), more);
  }
  text += "\n" + Format(Tr("saved in: %s"), PrintableText(s.productFolder).c_str());
  return text;
}

}  // namespace qv
