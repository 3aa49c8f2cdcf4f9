/*
 * Turns a DownloadSummary into the text shown after a product. SummaryText starts with a headline,
 * or "Download failed" when the page was not read, and appends ProblemLines; it then adds
 * per-phase counts, up to ten picture failures and the folder. Every address, name and reason
 * passes through PrintableText or ShownPath before it is formatted in. DownloadTotals gathers
 * counts over several summaries, and TotalText prints them with the same CountLine wording.
 */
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
  // The "already there" count appears only when some picture was left as it was; with 0 the
  // shorter pattern is used.
  if (existing > 0) {
    return Format(dryRun ? Tr("%s: %d to save, %d already there, %d failed")
                         : Tr("%s: %d saved, %d already there, %d failed"),
                  label, saved, existing, failed);
  }
  return Format(dryRun ? Tr("%s: %d to save, %d failed") : Tr("%s: %d saved, %d failed"), label,
                saved, failed);
}

// pattern with the address and the reason.
std::string PageLine(const char* pattern, std::string_view address, const Failure& failure) {
  return Format(pattern, PrintableText(address).c_str(),
                PrintableText(LocalReason(failure)).c_str());
}

// The parts joined as a list: "a, b, c".
std::string Listed(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    // Parts are joined left to right through the translated separator: ["a","b","c"] gives "a, b"
    // and then "a, b, c". An empty list gives "".
    text = text.empty() ? part : Format(Tr("%s, %s"), text.c_str(), part.c_str());
  }
  return text;
}

// The first line of a product whose page was read.
std::string Headline(const DownloadSummary& s) {
  std::vector<std::string> failed;
  if (s.folderFailed) failed.emplace_back(Tr("cannot write the folder"));
  if (s.descriptionPageFailed) failed.emplace_back(Tr("cannot get the description page"));
  // Main and description failures are reported as one number, singular or plural by TrCount.
  const int pictures = s.mainFailed + s.descriptionFailed;
  if (pictures > 0) {
    failed.push_back(
        s.dryRun
            ? Format(TrCount("%d picture would not be saved", "%d pictures would not be saved",
                             pictures),
                     pictures)
            : Format(TrCount("%d picture not saved", "%d pictures not saved", pictures), pictures));
  }
  if (failed.empty()) {
    return s.dryRun ? Tr("Dry run done: no picture was downloaded or written")
                    : Tr("Download done!");
  }
  return Format(s.dryRun ? Tr("Dry run incomplete: %s; no picture was downloaded or written")
                         : Tr("Download incomplete: %s"),
                Listed(failed).c_str());
}

}  // namespace

std::vector<std::string> ProblemLines(const DownloadSummary& s) {
  // A cancelled run yields no problem lines, just as SummaryText yields no text for it.
  if (s.cancelled) return {};
  const std::string address = PrintableText(s.address);
  switch (s.page) {
    case PageOutcome::kNotTried: return {};
    case PageOutcome::kNoAddress: return {Tr("empty address")};
    case PageOutcome::kBadAddress:
      return {Format(Tr("%s: '%s'"), Tr("unusable address"), address.c_str())};
    case PageOutcome::kNotFetched:
      // The raw address is passed because PageLine escapes it itself.
      return {PageLine(Tr("cannot get the product page: %s (%s)"), s.address, s.pageFailure)};
    case PageOutcome::kNotProductPage:
      return {Format(Tr("not a product page: %s"), address.c_str())};
    case PageOutcome::kRead: break;
  }
  std::vector<std::string> lines;
  if (s.folderFailed) {
    lines.push_back(Format(Tr("cannot write the folder %s (%s)"),
                           ShownPath(s.productFolder).c_str(),
                           PrintableText(LocalReason(s.folderFailure)).c_str()));
  }
  if (s.descriptionPageFailed) {
    lines.push_back(PageLine(Tr("cannot get the description page: %s (%s)"), s.descriptionAddress,
                             s.descriptionFailure));
  }
  return lines;
}

std::string SummaryText(const DownloadSummary& s) {
  if (s.cancelled || s.page == PageOutcome::kNotTried) return {};
  const bool read = s.page == PageOutcome::kRead;
  std::string text = read ? Headline(s) : Tr("Download failed");
  for (const std::string& line : ProblemLines(s)) text += "\n" + line;
  // Without a read page there are no pictures, so only the headline and the page problem are
  // shown.
  if (!read) return text;

  // Saved and planned are added together, so one CountLine serves both a real run and a dry run.
  text += "\n" + CountLine(Tr("main pictures"), s.mainSaved + s.mainPlanned, s.mainExisting,
                           s.mainFailed, s.dryRun);
  text += "\n" + CountLine(Tr("description pictures"), s.descriptionSaved + s.descriptionPlanned,
                           s.descriptionExisting, s.descriptionFailed, s.dryRun);
  const int failures = static_cast<int>(s.failures.size());
  for (int i = 0; i < failures && i < kListedFailures; ++i) {
    const PictureFailure& f = s.failures[i];
    // A picture without a file name is shown by its address.
    const std::string name = f.fileName.empty() ? f.address : f.fileName;
    const std::string file = ShownPicture(PhaseFolderName(f.phase), name);
    text += "\n" + Format(Tr("not saved: %s: %s"), file.c_str(),
                          PrintableText(LocalReason(f.reason)).c_str());
  }
  // With 13 failures, 10 are listed above and this adds "...and 3 more". With 10 or fewer, more is
  // not positive and nothing is added.
  const int more = failures - kListedFailures;
  if (more > 0) {
    text += "\n" + Format(TrCount("...and %d more", "...and %d more", more), more);
  }
  // A folder that could not be made holds nothing: the line above names it.
  if (!s.folderFailed) {
    text +=
        "\n" + Format(s.dryRun ? Tr("would be saved in: %s, as listed above") : Tr("saved in: %s"),
                      ShownPath(s.productFolder).c_str());
  }
  return text;
}

// Sums both phases of one product into the running totals; calling it once per summary gives the
// totals of the whole run.
void DownloadTotals::Add(const DownloadSummary& s) {
  saved += s.mainSaved + s.descriptionSaved;
  existing += s.mainExisting + s.descriptionExisting;
  failed += s.mainFailed + s.descriptionFailed;
  planned += s.mainPlanned + s.descriptionPlanned;
  // A single dry-run summary is enough to word the total as a dry run.
  dryRun = dryRun || s.dryRun;
}

std::string TotalText(const DownloadTotals& t) {
  return CountLine(Tr("total"), t.saved + t.planned, t.existing, t.failed, t.dryRun);
}

}  // namespace qv
