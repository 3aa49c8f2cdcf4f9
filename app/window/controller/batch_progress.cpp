#include "app/window/controller/batch_progress.h"

#include <algorithm>
#include <cstdint>

namespace qv {
namespace {

ProgressBar Counted(int done, int known) {
  return {done, known, std::to_string(done) + "/" + std::to_string(known)};
}

ProgressBar Percent(std::int64_t value, std::int64_t maximum) {
  return {static_cast<int>(value), static_cast<int>(maximum),
          std::to_string(value * 100 / maximum) + "%"};
}

}  // namespace

BatchProgress::BatchProgress(int products) : products_(std::max(products, 1)) {}

void BatchProgress::StartProduct(int product) {
  ended_ = std::clamp(product, 0, products_);
  mainDone_ = mainCount_ = descriptionDone_ = descriptionCount_ = 0;
}

void BatchProgress::Update(const DownloadProgress& progress) {
  const bool main = progress.phase == DownloadPhase::kMainPictures;
  int& done = main ? mainDone_ : descriptionDone_;
  (main ? mainCount_ : descriptionCount_) = progress.count;
  // Pictures end in any order, and each update says how many have.
  done = std::max(done, progress.done);
}

void BatchProgress::EndProduct() {
  if (products_ > 1) {
    ended_ = std::min(ended_ + 1, products_);
    mainDone_ = mainCount_ = descriptionDone_ = descriptionCount_ = 0;
  }
}

ProgressBar BatchProgress::Bar() const {
  const int done = mainDone_ + descriptionDone_;
  const int known = mainCount_ + descriptionCount_;
  if (products_ == 1) return known > 0 ? Counted(done, known) : ProgressBar{};
  const std::int64_t share = known > 0 ? std::int64_t{kShare} * std::min(done, known) / known : 0;
  return Percent(std::int64_t{kShare} * ended_ + share, std::int64_t{kShare} * products_);
}

ProgressBar BatchProgress::FinalBar(bool stopped) const {
  const ProgressBar now = Bar();
  if (stopped) {
    // A bar that counted nothing stops being busy, empty.
    return now.maximum > 0 ? now : ProgressBar{0, 1, ""};
  }
  if (products_ > 1)
    return Percent(std::int64_t{kShare} * products_, std::int64_t{kShare} * products_);
  const int known = mainCount_ + descriptionCount_;
  // Nothing to count (no product page, no pictures): the bar is full all
  // the same, its text says there was nothing.
  return known > 0 ? Counted(known, known) : ProgressBar{1, 1, "0/0"};
}

}  // namespace qv
