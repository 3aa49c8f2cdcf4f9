/*
 * Saves one phase's pictures. The constructor links each picture to the previous one whose native
 * file name maps to the same key. Schedule packs pictures into tasks. SaveOne waits for the linked
 * picture to settle, fetches, and hands the file to the CommitQueue, and Settle records the
 * result, reports it and wakes waiters. The shared state (ran_, settled_, results_, done_,
 * inFlight_) is guarded by mu_, and observer calls are made after the lock is released.
 */
#include "app/workflow/picture_phase.h"

#include <algorithm>
#include <map>
#include <utility>

#include "fileio/path.h"
#include "text/codepage.h"

namespace qv {
namespace {

// Marks "no earlier picture of this name" in previousOfName_.
constexpr size_t kNone = static_cast<size_t>(-1);

}  // namespace

// Holding mu_ across each forwarded call keeps calls from different pool threads from overlapping.
void SerialObserver::OnProgress(const DownloadProgress& progress) {
  std::lock_guard<std::mutex> lock(mu_);
  observer_.OnProgress(progress);
}

void SerialObserver::OnPicturePlanned(const PicturePlanned& planned) {
  std::lock_guard<std::mutex> lock(mu_);
  observer_.OnPicturePlanned(planned);
}

void SerialObserver::OnPictureSaved(const PictureSaved& saved) {
  std::lock_guard<std::mutex> lock(mu_);
  observer_.OnPictureSaved(saved);
}

void SerialObserver::OnPictureFailed(const PictureFailure& failure) {
  std::lock_guard<std::mutex> lock(mu_);
  observer_.OnPictureFailed(failure);
}

PicturePhase::PicturePhase(DownloadPhase phase, std::vector<Text> addresses, PictureFolder& folder,
                           const SaveOptions& options, CommitQueue& commits,
                           SerialObserver& observer)
    : phase_(phase),
      addresses_(std::move(addresses)),
      folder_(folder),
      options_(options),
      commits_(commits),
      observer_(observer),
      previousOfName_(addresses_.size(), kNone),
      ran_(addresses_.size(), false),
      settled_(addresses_.size(), false),
      results_(addresses_.size()) {
  // fileNames_ gets an entry for every picture, including unnamed ones, so Progress can index it
  // by list position.
  fileNames_.reserve(addresses_.size());
  std::map<std::string, size_t> lastOfName;
  for (size_t i = 0; i < addresses_.size(); ++i) {
    const Text name = PictureFileName(addresses_[i]);
    fileNames_.push_back(GbkToUtf8(name));
    const std::string native = NativePictureName(name);
    // A picture without a usable native name gets no link; it stays kNone and fails on its own.
    if (native.empty()) continue;
    // One file on a file system that ignores case, under two names.
    const auto [it, added] = lastOfName.emplace(SameFileKey(native), i);
    // Each picture links to the nearest earlier one, and the map moves on to the latest. If names
    // at positions 0, 1 and 2 have keys A, B and A, previousOfName_ becomes {kNone, kNone, 0}.
    if (!added) previousOfName_[i] = std::exchange(it->second, i);
  }
}

void PicturePhase::Schedule(const Runner& run, bool grouped) {
  // Set before any task is handed to run; SaveOne reads it to decide whether to wait for the
  // commit.
  sequential_ = !grouped;
  // Pictures under one name, in list order; a picture without a usable name
  // fails on its own.
  std::vector<std::vector<size_t>> groups;
  std::vector<size_t> groupOf(addresses_.size());
  for (size_t i = 0; i < addresses_.size(); ++i) {
    const size_t previous = previousOfName_[i];
    // previous is always less than i, so groupOf[previous] is already set. Without grouping, every
    // picture starts its own group and gets its own task.
    if (grouped && previous != kNone) {
      groupOf[i] = groupOf[previous];
    } else {
      groupOf[i] = groups.size();
      groups.emplace_back();
    }
    groups[groupOf[i]].push_back(i);
  }
  for (std::vector<size_t>& group : groups) {
    run([this, group = std::move(group)] {
      for (size_t i : group) {
        // A stop leaves the rest of the group unrun; their ran_ stays false, so End and AddTo
        // leave them out.
        if (options_.abort != nullptr && options_.abort->load()) return;
        SaveOne(i);
      }
    });
  }
}

DownloadProgress PicturePhase::Progress(size_t i, bool finished) const {
  // index is 1-based for display. done_ counts the settled pictures that were not cancelled.
  DownloadProgress p{.phase = phase_,
                     .index = static_cast<int>(i) + 1,
                     .count = static_cast<int>(addresses_.size()),
                     .fileName = fileNames_[i],
                     .finished = finished,
                     .done = done_,
                     .inFlight = {}};
  for (size_t k : inFlight_) p.inFlight.push_back(fileNames_[k]);
  return p;
}

void PicturePhase::SaveOne(size_t i) {
  DownloadProgress started;
  {
    std::unique_lock<std::mutex> lock(mu_);
    // The picture before it of the same name is in place (or failed)
    // first, as in a sequential run.
    const size_t previous = previousOfName_[i];
    // When grouped, the previous picture ran earlier in this same task, but its commit may still
    // be pending on the queue; the wait covers that. The predicate form rechecks after spurious
    // wakeups.
    if (previous != kNone) settledOne_.wait(lock, [&] { return settled_[previous]; });
    // The wait can be long, so the stop is checked again afterwards; returning here leaves ran_
    // false.
    if (options_.abort != nullptr && options_.abort->load()) return;
    ran_[i] = true;
    inFlight_.push_back(i);
    started = Progress(i, false);
  }
  // The observer is called with mu_ released, so a slow observer does not hold up other tasks'
  // bookkeeping.
  observer_.OnProgress(started);
  if (options_.dryRun) {
    PlanOne(i);
    return;
  }

  // The fetch runs without mu_, which is what lets tasks overlap.
  FetchedPicture fetched = FetchPicture(addresses_[i], folder_, options_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), i));
  }
  // Every outcome other than kSaved is settled at once; only a downloaded file goes through the
  // commit queue.
  if (fetched.result.outcome != SaveOutcome::kSaved) {
    Settle(i, fetched.result);
    return;
  }
  // bytes is read before fetched.file is moved out, for the callback to report.
  const std::int64_t bytes = fetched.result.bytes;
  commits_.Submit(std::move(fetched.file),
                  [this, i, bytes](CommitOutcome outcome, SaveStatus status) {
                    switch (outcome) {
                      case CommitOutcome::kCommitted:
                        Settle(i, {SaveOutcome::kSaved, {}, bytes});
                        break;
                      case CommitOutcome::kFailed:
                        Settle(i, {SaveOutcome::kFailed, SaveFailure(status)});
                        break;
                      case CommitOutcome::kStopped: Settle(i, {SaveOutcome::kCancelled, {}}); break;
                    }
                  });
  // In a sequential run the task waits for the commit, so the next picture begins only after this
  // one has settled.
  if (sequential_) {
    std::unique_lock<std::mutex> lock(mu_);
    settledOne_.wait(lock, [&] { return settled_[i]; });
  }
}

void PicturePhase::PlanOne(size_t i) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // SaveOne added i to inFlight_ before the dry-run branch, so it is removed here just as the
    // save path does.
    inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), i));
  }
  const std::string name = NativePictureName(PictureFileName(addresses_[i]));
  if (name.empty()) {
    Settle(i, {SaveOutcome::kFailed, Failure(FailureCode::kNameNotAllowed)});
    return;
  }
  // Base and folder names are joined with one '/': base "/" and names {"a","b"} give "/a/b".
  std::string path = folder_.base();
  for (const std::string& part : folder_.names()) {
    path += (path.ends_with('/') ? "" : "/") + part;
  }
  observer_.OnPicturePlanned({.phase = phase_,
                              .index = static_cast<int>(i) + 1,
                              .fileName = fileNames_[i],
                              .address = GbkToUtf8(addresses_[i]),
                              .path = path + "/" + name});
  Settle(i, {SaveOutcome::kPlanned, {}});
}

void PicturePhase::Settle(size_t i, const SaveResult& result) {
  DownloadProgress finished;
  {
    std::lock_guard<std::mutex> lock(mu_);
    results_[i] = result;
    // Cancelled pictures do not advance done_.
    if (result.outcome != SaveOutcome::kCancelled) ++done_;
    finished = Progress(i, true);
  }
  observer_.OnProgress(finished);
  // kSaved and kExisting are both reported as saved, with existing set only for the second.
  if (result.outcome == SaveOutcome::kSaved || result.outcome == SaveOutcome::kExisting) {
    observer_.OnPictureSaved({.phase = phase_,
                              .fileName = fileNames_[i],
                              .address = GbkToUtf8(addresses_[i]),
                              .existing = result.outcome == SaveOutcome::kExisting,
                              .bytes = result.bytes});
  }
  if (result.outcome == SaveOutcome::kFailed) {
    observer_.OnPictureFailed({.phase = phase_,
                               .fileName = fileNames_[i],
                               .address = GbkToUtf8(addresses_[i]),
                               .reason = result.reason});
  }
  // Only now may the pictures waiting for this one go on, so that the
  // observer hears of its end before the next one starts.
  {
    std::lock_guard<std::mutex> lock(mu_);
    // settled_ is set under mu_ before notifying, so a waiter checking its predicate cannot miss
    // the change.
    settled_[i] = true;
  }
  settledOne_.notify_all();
}

PhaseEnd PicturePhase::End() const {
  PhaseEnd end{.phase = phase_};
  for (size_t i = 0; i < addresses_.size(); ++i) {
    // Pictures a stop kept from starting are skipped; ones that ran but were cancelled are not
    // counted either.
    if (!ran_[i]) continue;
    switch (results_[i].outcome) {
      case SaveOutcome::kSaved: ++end.saved; break;
      case SaveOutcome::kExisting: ++end.existing; break;
      case SaveOutcome::kPlanned: ++end.planned; break;
      case SaveOutcome::kFailed: ++end.failed; break;
      case SaveOutcome::kCancelled: break;
    }
  }
  return end;
}

void PicturePhase::AddTo(DownloadSummary& summary) const {
  // The references pick the main or description counters once, so the loop adds to whichever phase
  // this is.
  const bool main = phase_ == DownloadPhase::kMainPictures;
  int& saved = main ? summary.mainSaved : summary.descriptionSaved;
  int& existing = main ? summary.mainExisting : summary.descriptionExisting;
  int& failed = main ? summary.mainFailed : summary.descriptionFailed;
  int& planned = main ? summary.mainPlanned : summary.descriptionPlanned;
  for (size_t i = 0; i < addresses_.size(); ++i) {
    if (!ran_[i]) continue;
    const SaveResult& r = results_[i];
    switch (r.outcome) {
      case SaveOutcome::kSaved: ++saved; break;
      case SaveOutcome::kExisting: ++existing; break;
      case SaveOutcome::kPlanned: ++planned; break;
      case SaveOutcome::kFailed:
        ++failed;
        summary.failures.push_back({.phase = phase_,
                                    .fileName = fileNames_[i],
                                    .address = GbkToUtf8(addresses_[i]),
                                    .reason = r.reason});
        break;
      // Interrupted pictures are listed as the phase folder name, a '/', then the file name.
      case SaveOutcome::kCancelled:
        summary.interruptedPictures.push_back(std::string(PhaseFolderName(phase_)) + "/" +
                                              fileNames_[i]);
        break;
    }
  }
}

}  // namespace qv
