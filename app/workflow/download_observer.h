// What a download tells a front end while it runs: events only. What it
// did in the end is the DownloadSummary it returns (download_workflow.h),
// which each front end words in its own language.
//
// The workflow calls these from the thread it runs on and from the threads
// pictures download and are put in place on, never two at once. None of
// them is the window's thread when a window drives the workflow: an
// implementation that touches widgets must hand the call over to its own
// thread. Texts are UTF-8.
#ifndef QV_APP_WORKFLOW_DOWNLOAD_OBSERVER_H_
#define QV_APP_WORKFLOW_DOWNLOAD_OBSERVER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "app/workflow/failure.h"

namespace qv {

enum class DownloadPhase { kMainPictures, kDescriptionPictures };

// The folder of a phase's pictures under the product folder, which is also
// how the phase is named to the user: "主图" or "详情".
inline const char* PhaseFolderName(DownloadPhase phase) {
  return phase == DownloadPhase::kMainPictures ? "主图" : "详情";
}

// One picture of a phase has started or finished. Pictures download several
// at a time, so updates of one phase may come from several threads (one
// call at a time) and in any order of their list numbers.
struct DownloadProgress {
  DownloadPhase phase = DownloadPhase::kMainPictures;
  int index = 0;                      // 1-based list number of the picture this is about
  int count = 0;                      // pictures in this phase
  std::string fileName;               // the name that picture is saved under, UTF-8
  bool finished = false;              // false: it starts now; true: it has just ended
  int done = 0;                       // pictures of this phase that have ended so far
  std::vector<std::string> inFlight;  // names being fetched now, oldest first
};

// A picture that was not saved, and why.
struct PictureFailure {
  DownloadPhase phase = DownloadPhase::kMainPictures;
  std::string fileName;  // the name it would have had (UTF-8), "" when it has none
  std::string address;   // UTF-8
  Failure reason;
};

// A picture that is on disk: saved now, or found there and left as it was.
struct PictureSaved {
  DownloadPhase phase = DownloadPhase::kMainPictures;
  std::string fileName;    // UTF-8
  std::string address;     // UTF-8
  bool existing = false;   // found and left as it was (skip-existing); bytes is then 0
  std::int64_t bytes = 0;  // the bytes saved
};

// Every picture of a phase has ended: the phase's counts.
struct PhaseEnd {
  DownloadPhase phase = DownloadPhase::kMainPictures;
  int saved = 0;
  int existing = 0;  // found and left as they were
  int failed = 0;
  int planned = 0;  // a dry run's
};

// A dry run's picture: it would be saved at path.
struct PicturePlanned {
  DownloadPhase phase = DownloadPhase::kMainPictures;
  int index = 0;         // 1-based list number in its phase
  std::string fileName;  // UTF-8
  std::string address;   // UTF-8
  std::string path;      // the file it would be, a file-system path (UTF-8, '/')
};

class DownloadObserver {
 public:
  virtual ~DownloadObserver() = default;

  // A picture starts or ends.
  virtual void OnProgress(const DownloadProgress& progress) { (void)progress; }
  // A dry run found a picture it would save (it also counts in the summary).
  virtual void OnPicturePlanned(const PicturePlanned& planned) { (void)planned; }
  // A picture is in place (it also counts in the summary).
  virtual void OnPictureSaved(const PictureSaved& saved) { (void)saved; }
  // A picture was not saved (it also appears in the summary).
  virtual void OnPictureFailed(const PictureFailure& failure) { (void)failure; }
  // Every picture of a phase has ended (not after a stop); the main
  // pictures' phase ends first.
  virtual void OnPhaseEnded(const PhaseEnd& end) { (void)end; }
};

}  // namespace qv

#endif  // QV_APP_WORKFLOW_DOWNLOAD_OBSERVER_H_
