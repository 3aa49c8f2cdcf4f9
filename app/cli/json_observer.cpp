#include "app/cli/json_observer.h"

#include <nlohmann/json.hpp>

namespace qv {
namespace {

using Json = nlohmann::json;

const char* PhaseName(DownloadPhase phase) {
  return phase == DownloadPhase::kMainPictures ? "main" : "description";
}

const char* PageName(const DownloadSummary& summary) {
  if (summary.cancelled && summary.page == PageOutcome::kNotTried) return "stopped";
  switch (summary.page) {
    case PageOutcome::kNotTried: return "not_tried";
    case PageOutcome::kRead: return "read";
    case PageOutcome::kNotFetched: return "not_fetched";
    case PageOutcome::kNotProductPage: return "not_product_page";
  }
  return "not_tried";
}

Json FileOf(DownloadPhase phase, const std::string& fileName) {
  if (fileName.empty()) return nullptr;
  return std::string(PhaseFolderName(phase)) + "/" + fileName;
}

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

}  // namespace

void JsonObserver::WriteLine(const std::string& json) {
  std::fputs(json.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void JsonObserver::OnPicturePlanned(const PicturePlanned& planned) {
  const Json line = {
      {"type", "picture"},          {"phase", PhaseName(planned.phase)},
      {"address", planned.address}, {"file", FileOf(planned.phase, planned.fileName)},
      {"bytes", nullptr},           {"outcome", "planned"},
      {"reason", nullptr}};
  WriteLine(line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void JsonObserver::OnPictureSaved(const PictureSaved& saved) {
  const Json line = {{"type", "picture"},
                     {"phase", PhaseName(saved.phase)},
                     {"address", saved.address},
                     {"file", FileOf(saved.phase, saved.fileName)},
                     {"bytes", saved.existing ? Json(nullptr) : Json(saved.bytes)},
                     {"outcome", saved.existing ? "existing" : "saved"},
                     {"reason", nullptr}};
  WriteLine(line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void JsonObserver::OnPictureFailed(const PictureFailure& failure) {
  const Json line = {
      {"type", "picture"},          {"phase", PhaseName(failure.phase)},
      {"address", failure.address}, {"file", FileOf(failure.phase, failure.fileName)},
      {"bytes", nullptr},           {"outcome", "failed"},
      {"reason", failure.reason}};
  WriteLine(line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void JsonObserver::ProductLine(std::string_view address, const DownloadSummary& summary,
                               int exitStatus) {
  const Json line = {
      {"type", "product"},
      {"address", std::string(address)},
      {"name", TextOrNull(summary.productName)},
      {"folder", TextOrNull(summary.productFolder)},
      {"page", PageName(summary)},
      {"page_reason", TextOrNull(summary.pageReason)},
      {"description_page", summary.descriptionAddress.empty()
                               ? Json(nullptr)
                               : Json{{"address", summary.descriptionAddress},
                                      {"fetched", !summary.descriptionPageFailed},
                                      {"reason", TextOrNull(summary.descriptionReason)}}},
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
  WriteLine(line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace qv
