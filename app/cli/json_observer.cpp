/*
 * Turns download events into JSON Lines: each planned, saved or failed picture becomes one
 * "picture" object tagged with the product address set beforehand, and ProductLine writes one
 * "product" object for the whole product. Every object is built through shared helpers that render
 * a missing failure, an empty text or an empty file name as null. Each object is then serialized
 * on a single line and passed to WriteLine, which keeps the first write error. SetProduct must be
 * called before a product's picture events, because every picture line copies product_.
 */
#include "app/cli/json_observer.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "app/cli/output_stream.h"
#include "app/cli/reason_text.h"

namespace qv {
namespace {

using Json = nlohmann::json;

// Anything other than the main phase is reported as "description".
const char* PhaseName(DownloadPhase phase) {
  return phase == DownloadPhase::kMainPictures ? "main" : "description";
}

const char* PageName(const DownloadSummary& summary) {
  // A run stopped before its page was tried reports "stopped" rather than "not_tried"; a cancelled
  // run whose page was already read keeps its page outcome.
  if (summary.cancelled && summary.page == PageOutcome::kNotTried) return "stopped";
  switch (summary.page) {
    case PageOutcome::kNotTried: return "not_tried";
    case PageOutcome::kNoAddress: return "no_address";
    case PageOutcome::kBadAddress: return "bad_address";
    case PageOutcome::kRead: return "read";
    case PageOutcome::kNotFetched: return "not_fetched";
    case PageOutcome::kNotProductPage: return "not_product_page";
  }
  // Reached only by a value outside the enum's named cases.
  return "not_tried";
}

// Why the product page gave no product; none when it did, or was not tried.
std::optional<Failure> PageFailureOf(const DownloadSummary& summary) {
  switch (summary.page) {
    case PageOutcome::kNotFetched: return summary.pageFailure;
    // Page outcomes without a stored failure get a made-up code: a missing address and a malformed
    // one both report kBadAddress.
    case PageOutcome::kNotProductPage: return Failure(FailureCode::kNotProductPage);
    case PageOutcome::kNoAddress:
    case PageOutcome::kBadAddress: return Failure(FailureCode::kBadAddress);
    case PageOutcome::kNotTried:
    case PageOutcome::kRead: break;
  }
  return std::nullopt;
}

Json FileOf(DownloadPhase phase, const std::string& fileName) {
  // No usable file name gives null; otherwise the result is the phase folder name, a slash and the
  // file name.
  if (fileName.empty()) return nullptr;
  return std::string(PhaseFolderName(phase)) + "/" + fileName;
}

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// The code, status and reason of a failure; null for none.
Json CodeOf(const std::optional<Failure>& f) {
  return f ? Json(FailureCodeName(f->code)) : Json(nullptr);
}
Json StatusOf(const std::optional<Failure>& f) {
  // Status is written only for kHttpStatus failures; any other code gives null even if status
  // holds a value.
  return f && f->code == FailureCode::kHttpStatus ? Json(f->status) : Json(nullptr);
}
Json ReasonOf(const std::optional<Failure>& f) { return f ? Json(LocalReason(*f)) : Json(nullptr); }

// {"code":..., "status":..., "reason":...} of a failure.
Json FailureObject(const Failure& f) {
  return {{"code", CodeOf(f)}, {"status", StatusOf(f)}, {"reason", ReasonOf(f)}};
}

Json PictureLine(const std::string& product, DownloadPhase phase, const std::string& address,
                 const std::string& fileName, Json bytes, const char* outcome,
                 const std::optional<Failure>& failure) {
  return {{"type", "picture"},
          {"product", product},
          {"phase", PhaseName(phase)},
          {"address", address},
          {"file", FileOf(phase, fileName)},
          {"bytes", std::move(bytes)},
          {"outcome", outcome},
          {"code", CodeOf(failure)},
          {"status", StatusOf(failure)},
          {"reason", ReasonOf(failure)}};
}

}  // namespace

void JsonObserver::WriteLine(const std::string& json) {
  const int error = WriteOutput(out_, json + "\n");
  // Only the first nonzero error is kept, so no later write, successful or not, overwrites it.
  if (outputError_ == 0) outputError_ = error;
}

void JsonObserver::OnPicturePlanned(const PicturePlanned& planned) {
  // dump(-1, ' ', false, replace) writes a compact single line, leaves non-ASCII UTF-8 unescaped,
  // and replaces invalid UTF-8 bytes instead of throwing.
  WriteLine(PictureLine(product_, planned.phase, planned.address, planned.fileName, nullptr,
                        "planned", std::nullopt)
                .dump(-1, ' ', false, Json::error_handler_t::replace));
}

void JsonObserver::OnPictureSaved(const PictureSaved& saved) {
  // A file that already existed is reported with null bytes and the outcome "existing".
  WriteLine(PictureLine(product_, saved.phase, saved.address, saved.fileName,
                        saved.existing ? Json(nullptr) : Json(saved.bytes),
                        saved.existing ? "existing" : "saved", std::nullopt)
                .dump(-1, ' ', false, Json::error_handler_t::replace));
}

void JsonObserver::OnPictureFailed(const PictureFailure& failure) {
  WriteLine(PictureLine(product_, failure.phase, failure.address, failure.fileName, nullptr,
                        "failed", failure.reason)
                .dump(-1, ' ', false, Json::error_handler_t::replace));
}

void JsonObserver::ProductLine(std::string_view address, const DownloadSummary& summary,
                               int exitStatus) {
  const std::optional<Failure> page = PageFailureOf(summary);
  Json description = nullptr;
  // description_page stays null when the product has no description address.
  if (!summary.descriptionAddress.empty()) {
    // A fetched description page carries null code, status and reason.
    const std::optional<Failure> failure = summary.descriptionPageFailed
                                               ? std::optional<Failure>(summary.descriptionFailure)
                                               : std::nullopt;
    description = {{"address", summary.descriptionAddress},
                   {"fetched", !summary.descriptionPageFailed},
                   {"code", CodeOf(failure)},
                   {"status", StatusOf(failure)},
                   {"reason", ReasonOf(failure)}};
  }
  const Json line = {{"type", "product"},
                     {"address", std::string(address)},
                     {"name", TextOrNull(summary.productName)},
                     {"folder", TextOrNull(summary.productFolder)},
                     {"page", PageName(summary)},
                     {"page_code", CodeOf(page)},
                     {"page_status", StatusOf(page)},
                     {"page_reason", ReasonOf(page)},
                     {"description_page", description},
                     {"folder_failure",
                      summary.folderFailed ? FailureObject(summary.folderFailure) : Json(nullptr)},
                     {"main",
                      {{"saved", summary.mainSaved},
                       {"existing", summary.mainExisting},
                       {"failed", summary.mainFailed},
                       {"planned", summary.mainPlanned}}},
                     {"description",
                      {{"saved", summary.descriptionSaved},
                       {"existing", summary.descriptionExisting},
                       {"failed", summary.descriptionFailed},
                       {"planned", summary.descriptionPlanned}}},
                     {"dry_run", summary.dryRun},
                     {"stopped", summary.cancelled},
                     {"exit_status", exitStatus}};
  // Uses the same compact, replacing serialization as the picture lines.
  WriteLine(line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace qv
