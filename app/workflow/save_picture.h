// Fetching one picture and saving it under the last field of its address.
//
// Every picture is streamed into a temporary file in its folder and renamed
// over its final name only once every byte has arrived and been written
// (fileio/atomic_file.h), so a failed or interrupted save leaves an older
// file of that name as it was, and no file ever carries a picture's name
// half written. The folders are walked without following symbolic links
// (fileio/safe_folder.h). Nothing here throws or shows anything.
#ifndef QV_APP_WORKFLOW_SAVE_PICTURE_H_
#define QV_APP_WORKFLOW_SAVE_PICTURE_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/workflow/failure.h"
#include "app/workflow/request_throttle.h"
#include "core/types.h"
#include "fileio/atomic_file.h"
#include "fileio/safe_folder.h"
#include "fileio/save_calls.h"
#include "fileio/save_error.h"
#include "web/transfer_outcome.h"

namespace qv {

class Session;

// The longest name, in bytes, a picture or product folder gets on disk.
inline constexpr std::size_t kMaxNameBytes = 255;

// The last field of address split at "/" once its query ("?...") and
// fragment ("#...") are cut off (SplitText's rule: an empty piece after the
// last "/" is dropped, so ".../n12/" gives "n12"). Empty for an empty
// address. The request itself keeps the whole address.
Text PictureFileName(std::string_view address);

// name (UTF-8) cut at a character boundary to at most maxBytes bytes. With
// keepExtension, a final ".ext" of up to 16 bytes stays at the end.
std::string ShortenName(std::string_view name, std::size_t maxBytes, bool keepExtension);

// The name a picture named name (GBK) gets on disk: UTF-8, shortened to
// kMaxNameBytes with its extension kept. Empty when it cannot stay inside
// its folder: empty, "." or "..", a '/' or '\' (a 0x5C trail byte inside a
// two-byte GBK character is no separator), a character the file layer
// refuses (" * < > ? | and control bytes, as on Windows), or the name of a
// temporary file.
std::string NativePictureName(std::string_view name);

// Whether NativePictureName(name) is not empty.
bool IsUsableFileName(std::string_view name);

// The folder one phase's pictures go to: a trusted base folder (a
// file-system path, UTF-8, used as the bytes it is) and the names below it,
// opened and made on first use, with `calls` (which must outlive it). Once
// opening has failed, every later Get fails the same way without trying
// again.
class PictureFolder {
 public:
  PictureFolder(std::string base, std::vector<std::string> names,
                const SaveCalls& calls = SystemSaveCalls());

  // The open folder, or null with the reason in *failure. Thread-safe. The base folder
  // and the names are made when missing. The first successful open also
  // removes the temporary files that killed runs left there.
  const SafeFolder* Get(Failure* failure);

  // Syncs the folder once its pictures are in place, if it was opened.
  void Sync();

  const std::string& base() const { return base_; }
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::mutex mu_;
  std::string base_;
  std::vector<std::string> names_;
  const SaveCalls& calls_;
  SafeFolder folder_;
  std::optional<Failure> failure_;
};

enum class SaveOutcome {
  kSaved,      // the file now holds exactly the response body
  kExisting,   // a file of that name was there and nothing was requested
  kFailed,     // nothing changed on disk; reason says why
  kCancelled,  // the abort flag stopped it; nothing changed on disk
  kPlanned,    // a dry run: it would be saved; nothing was requested
};

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::kFailed;
  Failure reason;          // when failed
  std::int64_t bytes = 0;  // the body's bytes, when saved
};

struct SaveOptions {
  // Read before each try and before the file is renamed into place; the
  // transfer also stops when the thread's abort flag is set
  // (web/transfer_abort.h). May be null.
  const std::atomic<bool>* abort = nullptr;
  // The request's per-phase time-out as WebRequestCom takes it (0: 15 s).
  int timeoutSeconds = 0;
  // More tries after a transient failure (IsTransient), and the first wait
  // before one (request_tries.h).
  int retries = 0;
  int retryBaseMs = 1000;
  // Where each try waits for room (request_throttle.h); null: none waits.
  RequestThrottle* throttle = nullptr;
  // A regular file of the picture's name with at least one byte is kept as
  // it is, unrequested; an empty one is downloaded again.
  bool skipExisting = false;
  // Nothing is requested nor written: a picture with a usable name is
  // kPlanned.
  bool dryRun = false;
  // The session the request runs on (null: DefaultSession()).
  Session* session = nullptr;
};

// Fetches address with a GET and saves the body into folder under
// NativePictureName(PictureFileName(address)).
//
// Fails without a request when the name is not usable, the folder cannot be
// opened or made, or no file can be created in it. Fails with nothing
// changed when the request failed, timed out, was too slow, came back empty
// or with a status outside 200-299, or the disk could not take the bytes;
// transient failures are tried again first (SaveOptions::retries), and the
// reason is that of the last try.
//
// A stop (the abort flag) gives kCancelled with nothing changed, also when
// the last byte had arrived: no file is renamed into place after a stop.
SaveResult SavePicture(std::string_view address, PictureFolder& folder, const SaveOptions& options);

// A picture downloaded into its temporary file, not yet in place.
struct FetchedPicture {
  // kSaved when file holds the whole body, waiting for its Commit; any
  // other outcome is final, and file holds nothing.
  SaveResult result;
  AtomicFile file;
};

// SavePicture up to, not including, the commit: the caller puts the file
// in place (or hands it to a CommitQueue), so the next download need not
// wait for the disk.
FetchedPicture FetchPicture(std::string_view address, PictureFolder& folder,
                            const SaveOptions& options);

}  // namespace qv

#endif  // QV_APP_WORKFLOW_SAVE_PICTURE_H_
