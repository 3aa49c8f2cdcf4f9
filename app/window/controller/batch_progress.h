// The progress bar of the window over all the products of a click.
//
// One product: the bar counts its pictures, main and description together,
// done out of those known so far ("3/12"); until a count is known it only
// shows that it is busy. Several products: each takes an equal share of the
// bar, the products that have ended fill theirs, and the current one fills
// its share as its known pictures end; the bar's text is the percentage of
// the whole ("40%").
#ifndef QV_APP_WINDOW_CONTROLLER_BATCH_PROGRESS_H_
#define QV_APP_WINDOW_CONTROLLER_BATCH_PROGRESS_H_

#include <string>

#include "app/workflow/download_observer.h"

namespace qv {

// What the progress bar shows.
struct ProgressBar {
  int value = 0;
  int maximum = 0;   // 0: nothing counted yet: the bar shows that it is busy
  std::string text;  // the text on the bar, UTF-8

  friend bool operator==(const ProgressBar&, const ProgressBar&) = default;
};

class BatchProgress {
 public:
  // The share of one product of several, in bar steps.
  static constexpr int kShare = 1000;

  explicit BatchProgress(int products = 1);

  // Product `product` (0-based) begins; the ones before it have ended.
  void StartProduct(int product);
  // A picture of the current product started or ended.
  void Update(const DownloadProgress& progress);
  // The current product has ended: its share is full.
  void EndProduct();

  // The bar now.
  ProgressBar Bar() const;
  // The bar once every product has ended (stopped: as far as it got).
  ProgressBar FinalBar(bool stopped) const;

 private:
  int products_;
  int ended_ = 0;  // products that have ended
  int mainDone_ = 0, mainCount_ = 0, descriptionDone_ = 0, descriptionCount_ = 0;
};

}  // namespace qv

#endif  // QV_APP_WINDOW_CONTROLLER_BATCH_PROGRESS_H_
