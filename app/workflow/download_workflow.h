// The download of one product: product page, main pictures, description page,
// description pictures.
//
// Plain C++ on the web, regex and file layers. It shows nothing: it tells a
// DownloadObserver what happens while it runs and returns a DownloadSummary,
// which each front end words in its own language. OnDownloadClicked blocks
// until the download is over, so a window runs it off its own thread.
//
// Pictures go to <base folder>/imgs/<product name>/主图/ and /详情/. The
// base folder is used as the bytes it is; the product name keeps only
// letters, digits, '_' and CJK ideographs (cut to the longest name the file
// system takes), so the product folder never leaves <base folder>/imgs/ (an
// empty name gives that folder itself). No folder below the base folder is
// followed when it is a symbolic link. A picture is saved under the last "/"
// field of its address without query or fragment.
//
// Outcomes are told as they are:
// - the product page failed (no answer, a status outside 200-299, nothing
//   in it), even when tried again, or it is no product page (none of the
//   product fields is in it): nothing is written;
// - the description page named by the product page could not be had, even
//   when tried again: the download counts as failed; a product page without
//   a description field has none;
// - each picture not saved counts as failed, with its reason. Pictures
//   download several at once (jobs), with exactly the files and counts of
//   downloading them one after another, also from a shop that refuses
//   more than a few requests at once (request_throttle.h); the description
//   page is fetched while the main pictures download. A picture is saved
//   whole or not at all (save_picture.h); an older file of its name
//   survives any failure.
//
// Uses PageRegex (regex/page_regex.h), which must exist, so one download runs
// at a time.
#ifndef QV_APP_WORKFLOW_DOWNLOAD_WORKFLOW_H_
#define QV_APP_WORKFLOW_DOWNLOAD_WORKFLOW_H_

#include <atomic>
#include <string>
#include <vector>

#include "app/workflow/download_observer.h"
#include "app/workflow/failure.h"
#include "app/workflow/shop_hosts.h"
#include "core/types.h"
#include "fileio/save_calls.h"

namespace qv {

class Session;

// What became of the product page.
enum class PageOutcome {
  kNotTried,        // no download ran: stopped before it began
  kNoAddress,       // the address was empty (or only blanks)
  kBadAddress,      // the address is no http(s) address (page_address.h)
  kRead,            // a product page was read
  kNotFetched,      // no usable answer: pageFailure says why
  kNotProductPage,  // an answer without any product field
};

struct DownloadSummary {
  PageOutcome page = PageOutcome::kNotTried;
  bool pageFetched = false;  // page == kRead
  std::string address;       // the product page's address, trimmed (UTF-8)
  Failure pageFailure;       // why the product page failed, when kNotFetched
  bool cancelled = false;    // the abort flag stopped the download
  // The description page named by the product page could not be had.
  bool descriptionPageFailed = false;
  std::string descriptionAddress;  // UTF-8, when the product page names one
  Failure descriptionFailure;      // when descriptionPageFailed
  // The product folder could not be made or written: no picture was
  // requested, and no description page; every main picture counts as
  // failed (none is listed in failures).
  bool folderFailed = false;
  Failure folderFailure;
  int mainSaved = 0;
  int mainExisting = 0;  // left as they were (DownloadSettings::skipExisting)
  int mainFailed = 0;
  int descriptionSaved = 0;
  int descriptionExisting = 0;
  int descriptionFailed = 0;
  // A dry run: the pictures it would save (DownloadSettings::dryRun).
  bool dryRun = false;
  int mainPlanned = 0;
  int descriptionPlanned = 0;
  std::vector<PictureFailure> failures;  // every picture not saved, in order
  // The product's name as its folder has it (UTF-8), and the product folder
  // as a file-system path (UTF-8, '/'); both empty until a product page was
  // read (the name also when the page names none).
  std::string productName;
  std::string productFolder;
  // When cancelled: the pictures that were downloading (UTF-8, "主图/a.jpg",
  // in list order). None of them was saved; older files of their names are
  // unchanged.
  std::vector<std::string> interruptedPictures;

  // The product page was read, its description page (if any) fetched, and
  // every picture saved.
  bool Succeeded() const;
};

struct ProductPage;

// Pictures at once over HTTP/1.1 when the settings name no number: as many
// connections as a browser opens to one host.
inline constexpr int kDefaultJobs = 6;
// The most pictures at once; when the settings name no number, as many go
// over HTTP/2, as streams of one connection.
inline constexpr int kMaxJobs = 64;
inline constexpr int kDefaultRetries = 2;

struct DownloadSettings {
  // The folder under which imgs/ is made: a file-system path (UTF-8, '/'),
  // used as the bytes it is, whatever characters it holds. Empty: the
  // program's own folder when it is writable, else the user's pictures
  // folder ($XDG_PICTURES_DIR, the XDG_PICTURES_DIR line of user-dirs.dirs,
  // else ~/Pictures).
  std::string baseFolder;
  // When set and true, the download stops: the current transfer is abandoned
  // (the flag is the thread's abort flag, web/transfer_abort.h, while
  // OnDownloadClicked runs) and no more files are written.
  const std::atomic<bool>* abort = nullptr;
  // Time-out of each phase of every request (connecting, then no progress
  // while sending or receiving), in seconds; 0 or less: 15 s. A transfer
  // must also keep the speed floor (web/transfer_limits.h).
  int timeoutSeconds = 0;
  // The most pictures downloading at once (1 to kMaxJobs), fewer while the
  // shop answers that it is overloaded (request_throttle.h); 1 saves them
  // one after another and fetches the description page only after the main
  // pictures, in strict list order. 0 or less: as many as the connection
  // takes, kDefaultJobs over HTTP/1.1 and up to kMaxJobs once the shop has
  // answered over HTTP/2. There are never more connections than pictures
  // in flight.
  int jobs = 0;
  // More tries of a picture or a page after a transient failure
  // (request_tries.h), and the first wait before one.
  int retries = kDefaultRetries;
  int retryBaseMs = 1000;
  // A picture whose file exists already is not requested; it counts as
  // "已存在". Off: it is downloaded again and replaces the file.
  bool skipExisting = false;
  // Fetches the pages and lists the pictures (OnPicturePlanned) without
  // requesting or writing any: no folder is made.
  bool dryRun = false;
  // The file operations the pictures are saved with; they must outlive the
  // workflow.
  const SaveCalls* saveCalls = &SystemSaveCalls();
  // The session every request runs on (web/session.h): one for all the
  // products of a run; it must outlive the workflow. Null: DefaultSession().
  Session* session = nullptr;
};

class DownloadWorkflow {
 public:
  // observer must outlive the workflow; null shows nothing.
  DownloadWorkflow(DownloadObserver* observer, DownloadSettings settings);

  // The download of the product page at pageAddress (UTF-8); the blanks
  // around it are trimmed. An empty address (kNoAddress) or one that is not
  // an http(s) address (kBadAddress) is not requested. Otherwise the
  // observer hears of each picture as it starts and ends, and of each
  // phase's end. Returns what was done.
  //
  // Cancelling: once the abort flag is seen set, the workflow writes nothing
  // more and calls nothing more on the observer. It returns with cancelled
  // true. A flag already set at the call makes the call return at once,
  // calling nothing.
  DownloadSummary OnDownloadClicked(const std::string& pageAddress);

 private:
  // The main and description pictures of a product page that was read
  // (with pageOutcome), into summary.
  void SavePictures(const ProductPage& page, const TransferOutcome& pageOutcome, int timeoutSeconds,
                    DownloadObserver& observer, DownloadSummary& summary);

  // The session of every request.
  Session& session() const;

  DownloadObserver* observer_;
  DownloadSettings settings_;
};

}  // namespace qv

#endif  // QV_APP_WORKFLOW_DOWNLOAD_WORKFLOW_H_
