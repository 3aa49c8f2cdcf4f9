#include "app/workflow/save_picture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "app/workflow/failure.h"
#include "app/workflow/request_tries.h"
#include "core/text_ops.h"
#include "fileio/atomic_file.h"
#include "fileio/path.h"
#include "text/codepage.h"
#include "web/web_request_com.h"

namespace qv {
namespace {

bool Aborted(const std::atomic<bool>* abort) { return abort != nullptr && abort->load(); }

// Streams a response body into a temporary file, gathering pieces into
// 256 KB writes; a status outside 200-299 is refused before any byte is
// written. Flush writes what is gathered.
class FileSink : public BodySink {
 public:
  explicit FileSink(AtomicFile& file) : file_(file) {}

  bool Begin(int status) override { return status >= 200 && status <= 299; }
  bool Write(ByteView piece) override {
    if (pending_.size() + piece.size() > kGather && !Flush()) return false;
    if (piece.size() >= kGather) {
      status_ = file_.Write(piece);
    } else {
      pending_.insert(pending_.end(), piece.begin(), piece.end());
    }
    return status_.ok();
  }
  bool Flush() {
    if (!pending_.empty() && status_.ok()) status_ = file_.Write(pending_);
    pending_.clear();
    return status_.ok();
  }
  // Bytes taken so far, written or gathered.
  std::int64_t bytes() const {
    return file_.bytes_written() + static_cast<std::int64_t>(pending_.size());
  }
  const SaveStatus& status() const { return status_; }

 private:
  static constexpr std::size_t kGather = 256 * 1024;
  AtomicFile& file_;
  Bytes pending_;
  SaveStatus status_;
};

}  // namespace

Text PictureFileName(std::string_view address) {
  // '?' and '#' are never the second byte of a GBK character.
  const std::size_t cut = address.find_first_of("?#");
  const TextArray fields = SplitText(address.substr(0, cut), "/");
  if (fields.Empty()) return {};
  return fields[fields.Count()];
}

std::string ShortenName(std::string_view name, std::size_t maxBytes, bool keepExtension) {
  if (name.size() <= maxBytes) return std::string(name);
  std::string_view extension;
  if (keepExtension) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= 16 &&
        name.size() - dot < maxBytes) {
      extension = name.substr(dot);
    }
  }
  std::size_t cut = maxBytes - extension.size();
  // Back to the first byte of a UTF-8 character.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut)) + std::string(extension);
}

std::string NativePictureName(std::string_view name) {
  const std::string native = GbkToUtf8(name);
  // Refused as Windows refuses them, so a picture lands under the same name
  // on every platform; a backslash is a separator there.
  for (unsigned char c : native) {
    if (c == '\\' || IsRefusedNameCharacter(c)) return {};
  }
  std::string shortened = ShortenName(native, kMaxNameBytes, /*keepExtension=*/true);
  // Empty, ".", "..", '/' and the temporary files' names.
  if (!CheckEntryName(shortened).ok()) return {};
  return shortened;
}

bool IsUsableFileName(std::string_view name) { return !NativePictureName(name).empty(); }

PictureFolder::PictureFolder(std::string base, std::vector<std::string> names,
                             const SaveCalls& calls)
    : base_(std::move(base)), names_(std::move(names)), calls_(calls) {}

void PictureFolder::Sync() {
  std::lock_guard<std::mutex> lock(mu_);
  folder_.Sync();
}

const SafeFolder* PictureFolder::Get(Failure* failure) {
  std::lock_guard<std::mutex> lock(mu_);
  if (folder_.is_open()) return &folder_;
  if (!failure_) {
    // The base folder is the user's choice and trusted: it is made as given,
    // and only the names below it are walked without following links.
    std::error_code ignored;
    std::filesystem::create_directories(FileSystemPath(base_), ignored);
    const SaveStatus status = SafeFolder::Open(base_, names_, /*create=*/true, &folder_, calls_);
    if (status.ok()) {
      RemoveStaleTemporaries(folder_);
      return &folder_;
    }
    failure_ = SaveFailure(status);
  }
  *failure = *failure_;
  return nullptr;
}

FetchedPicture FetchPicture(std::string_view address, PictureFolder& folder,
                            const SaveOptions& options) {
  const auto finished = [](SaveOutcome outcome, Failure reason = {}) {
    return FetchedPicture{{outcome, std::move(reason)}, AtomicFile()};
  };
  const std::string name = NativePictureName(PictureFileName(address));
  if (name.empty()) return finished(SaveOutcome::kFailed, Failure(FailureCode::kNameNotAllowed));
  Failure reason;
  const SafeFolder* target = folder.Get(&reason);
  if (target == nullptr) return finished(SaveOutcome::kFailed, reason);
  // This program never saves an empty answer: an empty file is left over
  // from something else, and the picture is downloaded again.
  if (options.skipExisting && target->HasNonEmptyFile(name)) {
    return finished(SaveOutcome::kExisting);
  }

  RequestTries tries({.abort = options.abort,
                      .retries = options.retries,
                      .retryBaseMs = options.retryBaseMs,
                      .throttle = options.throttle});
  for (;;) {
    if (Aborted(options.abort)) return finished(SaveOutcome::kCancelled);
    // The file comes first, so a folder that cannot take it costs no download.
    AtomicFile file;
    const SaveStatus status = file.Begin(*target, name);
    if (!status.ok()) return finished(SaveOutcome::kFailed, SaveFailure(status));

    FileSink sink(file);
    TransferOutcome outcome;
    if (!tries.Begin()) return finished(SaveOutcome::kCancelled);
    WebRequestCom(address, {.method = RequestMethod::kGet,
                            .timeoutSeconds = options.timeoutSeconds,
                            .session = options.session,
                            .bodySink = &sink,
                            .outcome = &outcome});
    tries.End(outcome);
    // Nothing goes into place once the download has been stopped.
    if (outcome.error == TransferError::kAborted || Aborted(options.abort)) {
      return finished(SaveOutcome::kCancelled);
    }
    if (IsSuccess(outcome)) sink.Flush();
    if (!sink.status().ok()) {
      return finished(SaveOutcome::kFailed, SaveFailure(sink.status()));
    }
    if (IsSuccess(outcome) && sink.bytes() > 0) {
      return FetchedPicture{{SaveOutcome::kSaved, {}, sink.bytes()}, std::move(file)};
    }
    file.Abandon();
    if (!tries.Again(outcome)) {
      if (tries.stopped()) return finished(SaveOutcome::kCancelled);
      return finished(SaveOutcome::kFailed, TransferFailure(outcome));
    }
  }
}

SaveResult SavePicture(std::string_view address, PictureFolder& folder,
                       const SaveOptions& options) {
  FetchedPicture fetched = FetchPicture(address, folder, options);
  if (fetched.result.outcome != SaveOutcome::kSaved) return fetched.result;
  if (Aborted(options.abort)) return {SaveOutcome::kCancelled, {}};
  const SaveStatus status = fetched.file.Commit();
  if (!status.ok()) return {SaveOutcome::kFailed, SaveFailure(status)};
  return fetched.result;
}

}  // namespace qv
