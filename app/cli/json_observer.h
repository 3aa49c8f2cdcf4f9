// qvpics-cli --json: what a script reads, as JSON Lines on standard output.
//
// One object per picture as it ends:
//   {"type":"picture","product":<product page address>,
//    "phase":"main"|"description","address":...,"file":"主图/a.jpg",
//    "bytes":N,"outcome":"saved"|"existing"|"failed"|"planned" (a dry run),
//    "code":null|"http_status"|"timeout"|...,"status":null|404,
//    "reason":null|"HTTP 404"|"timed out"|...}
// where file is the picture's path below the product folder (null when it
// has no usable name), bytes is null unless saved, code is the failure's
// stable name (FailureCodeName), status the answer's status for
// http_status, and reason the failure in the user's language
// (reason_text.h). And one per product once it is done (ProductLine): its
// address, name, folder, what became of its page (page, page_code,
// page_status, page_reason), its description page and folder, the counts
// per phase and its exit status. Texts are UTF-8 as the workflow gives
// them; the JSON library escapes what must be escaped, and bytes that are
// no UTF-8 are replaced, so every line parses. Every line is flushed; the
// first that cannot be written is remembered (OutputError).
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

  // The product page whose pictures the next lines are about.
  void SetProduct(std::string_view address) { product_ = address; }
  // Writes the product's line.
  void ProductLine(std::string_view address, const DownloadSummary& summary, int exitStatus);
  // The errno of the first line that could not be written; 0 when none.
  int OutputError() const { return outputError_; }

  void OnPicturePlanned(const PicturePlanned& planned) override;
  void OnPictureSaved(const PictureSaved& saved) override;
  void OnPictureFailed(const PictureFailure& failure) override;

 private:
  void WriteLine(const std::string& json);

  std::FILE* out_;
  std::string product_;
  int outputError_ = 0;
};

}  // namespace qv

#endif  // QV_APP_CLI_JSON_OBSERVER_H_
