#include "app/workflow/save_picture.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/workflow/failure.h"
#include "core/text_ops.h"
#include "fileio/atomic_file.h"
#include "fileio/path.h"
#include "text/codepage.h"
#include "web/transfer_abort.h"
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

// How long to wait before retry `attempt` (0-based): the answer's
// Retry-After up to its cap, else base * 2^attempt and up to half as much
// again, so that many clients do not come back at the same moment.
std::chrono::milliseconds RetryDelay(const TransferOutcome& outcome, int attempt, int baseMs) {
  if (outcome.retryAfterSeconds >= 0) {
    return std::chrono::seconds(std::min(outcome.retryAfterSeconds, kMaxRetryAfterSeconds));
  }
  const std::int64_t base = static_cast<std::int64_t>(std::max(baseMs, 0)) << std::min(attempt, 16);
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::int64_t jitter =
      base > 0 ? std::uniform_int_distribution<std::int64_t>(0, base / 2)(random) : 0;
  return std::chrono::milliseconds(base + jitter);
}

// Sleeps for delay unless the download is stopped first; false when it was.
bool WaitBeforeRetry(std::chrono::milliseconds delay, const std::atomic<bool>* abort) {
  const auto until = std::chrono::steady_clock::now() + delay;
  while (std::chrono::steady_clock::now() < until) {
    if (Aborted(abort) || ThreadAbortRequested()) return false;
    const auto left = until - std::chrono::steady_clock::now();
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
  }
  return !Aborted(abort) && !ThreadAbortRequested();
}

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

PictureFolder::PictureFolder(std::string base, std::vector<std::string> names)
    : base_(std::move(base)), names_(std::move(names)) {}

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
    const SaveStatus status = SafeFolder::Open(base_, names_, /*create=*/true, &folder_);
    if (status.ok()) {
      RemoveStaleTemporaries(folder_);
      return &folder_;
    }
    failure_ = SaveFailure(status);
  }
  *failure = *failure_;
  return nullptr;
}

bool IsTransient(const TransferOutcome& outcome) {
  if (outcome.status >= 500 && outcome.status <= 599) return true;
  if (outcome.status == 429) return true;
  if (outcome.status != 0 && (outcome.status < 200 || outcome.status > 299)) return false;
  switch (outcome.error) {
    case TransferError::kConnect:
    case TransferError::kTimeout:
    case TransferError::kTooSlow:
    case TransferError::kReset:
    case TransferError::kTruncated: return true;
    default: return false;
  }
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

  for (int attempt = 0;; ++attempt) {
    if (Aborted(options.abort)) return finished(SaveOutcome::kCancelled);
    // The file comes first, so a folder that cannot take it costs no download.
    AtomicFile file;
    const SaveStatus status = file.Begin(*target, name);
    if (!status.ok()) return finished(SaveOutcome::kFailed, SaveFailure(status));

    FileSink sink(file);
    TransferOutcome outcome;
    WebRequestCom(address, {.method = kMethodGet,
                            .timeoutSeconds = options.timeoutSeconds,
                            .bodySink = &sink,
                            .outcome = &outcome});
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
    if (attempt >= options.retries || !IsTransient(outcome)) {
      return finished(SaveOutcome::kFailed, TransferFailure(outcome));
    }
    if (!WaitBeforeRetry(RetryDelay(outcome, attempt, options.retryBaseMs), options.abort)) {
      return finished(SaveOutcome::kCancelled);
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
