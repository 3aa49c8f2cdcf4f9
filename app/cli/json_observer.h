// qvpics-cli --json: what a script reads, as JSON Lines on standard output.
//
// One object per picture as it ends:
//   {"type":"picture","phase":"main"|"description","address":...,
//    "file":"主图/a.jpg","bytes":N,
//    "outcome":"saved"|"existing"|"failed"|"planned" (a dry run),
//    "reason":null|"HTTP 404"}
// where file is the picture's path below the product folder (null when it
// has no usable name) and bytes is null unless saved; and one per product
// once it is done (ProductLine): its address, name, folder, page outcome,
// counts and exit status. Texts are UTF-8 as the workflow gives them; the
// JSON library escapes what must be escaped, and bytes that are no UTF-8
// are replaced, so every line parses. Every line is flushed.
#ifndef QV_APP_CLI_JSON_OBSERVER_H_
#define QV_APP_CLI_JSON_OBSERVER_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "app/workflow/download_observer.h"
#include "app/workflow/download_workflow.h"

namespace qv {

class JsonObserver : public DownloadObserver {
 public:
  explicit JsonObserver(std::FILE* out) : out_(out) {}

  // Writes the product's line.
  void ProductLine(std::string_view address, const DownloadSummary& summary, int exitStatus);

  void DisableControls() override {}
  void OnProgress(const DownloadProgress&) override {}
  void OnPicturePlanned(const PicturePlanned& planned) override;
  void OnPictureSaved(const PictureSaved& saved) override;
  void OnPictureFailed(const PictureFailure& failure) override;
  void ShowMessage(const std::string&, const std::string&) override {}
  void EnableControls() override {}

 private:
  void WriteLine(const std::string& json);

  std::FILE* out_;
};

}  // namespace qv

#endif  // QV_APP_CLI_JSON_OBSERVER_H_
