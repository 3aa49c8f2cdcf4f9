// The pictures of one phase (main or description) of a download: each saved
// into the phase's folder, several at once when the caller runs the tasks on
// a pool, with results exactly those of saving them one after another.
//
// Pictures that land under the same file name form one task and are saved
// in list order, so the later one's successful download wins as it does in
// a sequential run; each waits until the one before it is settled, so it
// finds the disk as a sequential run would. Downloaded files go to a
// CommitQueue, and a picture counts as done once its file is in place.
// Progress and failures go to the observer as they happen (one observer
// call at a time, from whichever thread); the counts and the failures enter
// the summary in list order once the phase has run and the queue is
// drained.
#ifndef QV_APP_WORKFLOW_PICTURE_PHASE_H_
#define QV_APP_WORKFLOW_PICTURE_PHASE_H_

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/workflow/download_observer.h"
#include "app/workflow/download_workflow.h"
#include "app/workflow/save_picture.h"
#include "core/types.h"
#include "fileio/commit_queue.h"

namespace qv {

// Calls an observer from any thread, one call at a time.
class SerialObserver {
 public:
  explicit SerialObserver(DownloadObserver& observer) : observer_(observer) {}
  void OnProgress(const DownloadProgress& progress);
  void OnPicturePlanned(const PicturePlanned& planned);
  void OnPictureSaved(const PictureSaved& saved);
  void OnPictureFailed(const PictureFailure& failure);

 private:
  std::mutex mu_;
  DownloadObserver& observer_;
};

class PicturePhase {
 public:
  // Runs a task now or later, on this thread or another.
  using Runner = std::function<void(std::function<void()>)>;

  PicturePhase(DownloadPhase phase, std::vector<Text> addresses, PictureFolder& folder,
               const SaveOptions& options, CommitQueue& commits, SerialObserver& observer);

  // Hands every task to run. Grouped: one task per file name, in the order
  // of each name's first picture (for tasks that may run at once); else one
  // task per picture, in list order, each settled before the next begins.
  // The phase must outlive the tasks.
  void Schedule(const Runner& run, bool grouped);

  // Adds the outcome of every picture that ran to summary, in list order:
  // the counts, the failures, and the pictures a stop cut short.
  // REQUIRES: the tasks have run and the commit queue is drained.
  void AddTo(DownloadSummary& summary) const;

  // The counts of the pictures that ran. REQUIRES: as AddTo.
  PhaseEnd End() const;

 private:
  void SaveOne(size_t i);
  // A dry run's picture: planned, or failed for want of a usable name.
  void PlanOne(size_t i);
  void Settle(size_t i, const SaveResult& result);
  DownloadProgress Progress(size_t i, bool finished) const;  // REQUIRES: mu_ held

  const DownloadPhase phase_;
  const std::vector<Text> addresses_;
  std::vector<std::string> fileNames_;  // UTF-8, as the progress shows them
  PictureFolder& folder_;
  const SaveOptions options_;
  CommitQueue& commits_;
  SerialObserver& observer_;
  // The list position of the previous picture of the same name, or npos.
  std::vector<size_t> previousOfName_;
  bool sequential_ = false;

  std::mutex mu_;
  std::condition_variable settledOne_;
  std::vector<bool> ran_;
  std::vector<bool> settled_;
  std::vector<SaveResult> results_;
  int done_ = 0;
  std::vector<size_t> inFlight_;  // list positions, oldest first
};

}  // namespace qv

#endif  // QV_APP_WORKFLOW_PICTURE_PHASE_H_
