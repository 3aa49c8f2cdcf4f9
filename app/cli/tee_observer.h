// Hands every call of the workflow to two observers, first to first: how
// qvpics-cli --json shows progress on the error stream and writes JSON on
// the output stream at once.
#ifndef QV_APP_CLI_TEE_OBSERVER_H_
#define QV_APP_CLI_TEE_OBSERVER_H_

#include "app/workflow/download_observer.h"

namespace qv {

class TeeObserver : public DownloadObserver {
 public:
  // Both must outlive the tee.
  TeeObserver(DownloadObserver& first, DownloadObserver& second) : first_(first), second_(second) {}

  void OnProgress(const DownloadProgress& progress) override {
    first_.OnProgress(progress);
    second_.OnProgress(progress);
  }
  void OnPicturePlanned(const PicturePlanned& planned) override {
    first_.OnPicturePlanned(planned);
    second_.OnPicturePlanned(planned);
  }
  void OnPictureSaved(const PictureSaved& saved) override {
    first_.OnPictureSaved(saved);
    second_.OnPictureSaved(saved);
  }
  void OnPictureFailed(const PictureFailure& failure) override {
    first_.OnPictureFailed(failure);
    second_.OnPictureFailed(failure);
  }
  void OnPhaseEnded(const PhaseEnd& end) override {
    first_.OnPhaseEnded(end);
    second_.OnPhaseEnded(end);
  }

 private:
  DownloadObserver& first_;
  DownloadObserver& second_;
};

}  // namespace qv

#endif  // QV_APP_CLI_TEE_OBSERVER_H_
