#include "app/workflow/picture_phase.h"

#include <algorithm>
#include <map>
#include <utility>

#include "text/codepage.h"

namespace qv {
void SerialObserver::OnProgress(const DownloadProgress& progress) {
  std::lock_guard<std::mutex> lock(mu_);
  observer_.OnProgress(progress);
}

void SerialObserver::OnPictureFailed(const PictureFailure& failure) {
  std::lock_guard<std::mutex> lock(mu_);
  observer_.OnPictureFailed(failure);
}

PicturePhase::PicturePhase(DownloadPhase phase, std::vector<Text> addresses, PictureFolder& folder,
                           const SaveOptions& options, SerialObserver& observer)
    : phase_(phase),
      addresses_(std::move(addresses)),
      folder_(folder),
      options_(options),
      observer_(observer),
      ran_(addresses_.size(), false),
      results_(addresses_.size()) {
  fileNames_.reserve(addresses_.size());
  for (const Text& address : addresses_) fileNames_.push_back(GbkToUtf8(PictureFileName(address)));
}

void PicturePhase::Schedule(const Runner& run, bool grouped) {
  // Pictures under one name, in list order; a picture without a usable name
  // fails on its own.
  std::vector<std::vector<size_t>> groups;
  std::map<std::string, size_t> groupOfName;
  for (size_t i = 0; i < addresses_.size(); ++i) {
    const std::string name = NativePictureName(PictureFileName(addresses_[i]));
    if (name.empty() || !grouped) {
      groups.push_back({i});
      continue;
    }
    const auto [it, added] = groupOfName.emplace(name, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  for (std::vector<size_t>& group : groups) {
    run([this, group = std::move(group)] {
      for (size_t i : group) {
        if (options_.abort != nullptr && options_.abort->load()) return;
        SaveOne(i);
      }
    });
  }
}

void PicturePhase::SaveOne(size_t i) {
  const int count = static_cast<int>(addresses_.size());
  const auto progress = [&](bool finished) {
    DownloadProgress p{.phase = phase_,
                       .index = static_cast<int>(i) + 1,
                       .count = count,
                       .fileName = fileNames_[i],
                       .finished = finished,
                       .done = done_,
                       .inFlight = {}};
    for (size_t k : inFlight_) p.inFlight.push_back(fileNames_[k]);
    return p;
  };
  DownloadProgress started;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ran_[i] = true;
    inFlight_.push_back(i);
    started = progress(false);
  }
  observer_.OnProgress(started);

  const SaveResult result = SavePicture(addresses_[i], folder_, options_);

  DownloadProgress finished;
  {
    std::lock_guard<std::mutex> lock(mu_);
    results_[i] = result;
    if (result.outcome != SaveOutcome::kCancelled) ++done_;
    inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), i));
    finished = progress(true);
  }
  observer_.OnProgress(finished);
  if (result.outcome == SaveOutcome::kFailed) {
    observer_.OnPictureFailed({.phase = phase_,
                               .fileName = fileNames_[i],
                               .address = GbkToUtf8(addresses_[i]),
                               .reason = result.reason});
  }
}

void PicturePhase::AddTo(DownloadSummary& summary) const {
  const bool main = phase_ == DownloadPhase::kMainPictures;
  int& saved = main ? summary.mainSaved : summary.descriptionSaved;
  int& existing = main ? summary.mainExisting : summary.descriptionExisting;
  int& failed = main ? summary.mainFailed : summary.descriptionFailed;
  for (size_t i = 0; i < addresses_.size(); ++i) {
    if (!ran_[i]) continue;
    const SaveResult& r = results_[i];
    switch (r.outcome) {
      case SaveOutcome::kSaved: ++saved; break;
      case SaveOutcome::kExisting: ++existing; break;
      case SaveOutcome::kFailed:
        ++failed;
        summary.failures.push_back({.phase = phase_,
                                    .fileName = fileNames_[i],
                                    .address = GbkToUtf8(addresses_[i]),
                                    .reason = r.reason});
        break;
      case SaveOutcome::kCancelled:
        summary.interruptedPictures.push_back(std::string(PhaseFolderName(phase_)) + "/" +
                                              fileNames_[i]);
        break;
    }
  }
}

}  // namespace qv
