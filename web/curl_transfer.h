// CurlTransfer: one HTTP transfer on libcurl, the plumbing under both HTTP
// interfaces (HttpRequest and the handle layer). It runs one easy handle on
// a multi handle (its own, or its thread's) with no-progress time-outs and
// the thread's abort flag (transfer_abort.h), and with what its session
// (session.h) gives: the share, the speed floor, the connect overrides, the
// certificate checks, the HTTP versions to offer and the request logger. It
// keeps a record of the final response.
//
// Connections are kept per thread: a transfer that runs on its thread's
// multi handle (SetUseThreadMulti) reuses an idle connection that an
// earlier request of the same thread left open. The thread's multi handle
// may be one a caller hands it (connection_cache.h), or the thread's
// transfers may run on a TransferEngine (transfer_engine.h), whose one
// multi handle serves the transfers of many threads.
//
// HTTPS requests offer HTTP/2 unless the session says not to; plain HTTP
// ones go as HTTP/1.1.
//
// A followed redirect may not lead to an address of the machine or a local
// network (ip_address.h) unless the first request went to one itself: a
// redirect whose host is such an address is refused unless the first
// request's host was one too, and one whose host name leads there (by the
// name lookup or a connect override) is refused unless the first request's
// host led there as well. The request is not sent; the transfer ends as
// kPrivateRedirect.
//
// libcurl takes a response's header lines up to CURL_MAX_HTTP_HEADER
// (100 KB) each and kHeaderBlockLimit in all, redirects and interim
// responses included; an answer over either ends as kHeaderTooLarge.
//
// One CurlTransfer belongs to one thread at a time.
#ifndef QV_WEB_CURL_TRANSFER_H_
#define QV_WEB_CURL_TRANSFER_H_

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes_ops.h"
#include "core/types.h"
#include "web/header_list.h"
#include "web/transfer_limits.h"
#include "web/transfer_outcome.h"

namespace qv {
class Session;
class TransferEngine;
}  // namespace qv

namespace qv::curlnet {

// A multi handle kept from one transfer to the next, so that the
// connections it holds serve the next transfers that run on it; made on
// first use. One transfer at a time runs on it (inUse).
struct MultiSlot {
  CURLM* multi = nullptr;
  bool inUse = false;
  long maxConnections = 0;  // CURLMOPT_MAX_TOTAL_CONNECTIONS when above 0

  MultiSlot() = default;
  ~MultiSlot() { Close(); }
  MultiSlot(const MultiSlot&) = delete;
  MultiSlot& operator=(const MultiSlot&) = delete;
  // Closes the handle and its connections. REQUIRES: !inUse.
  void Close();
};

// Makes slot (null: the thread's own) the calling thread's multi handle for
// the transfers that use it; returns the one it replaces (null for the
// thread's own).
MultiSlot* SetThreadMultiSlot(MultiSlot* slot);

// The most header bytes libcurl takes for one transfer.
inline constexpr long kHeaderBlockLimit = 300 * 1024;

// One transfer. Construct, set options on easy() (the common ones are set
// already), Start(), then Run() until the wanted point.
class CurlTransfer {
 public:
  using Clock = std::chrono::steady_clock;

  // REQUIRES: session outlives the transfer.
  explicit CurlTransfer(const Session& session);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Null when libcurl could not make a handle; then Start fails.
  CURL* easy() const { return easy_; }

  // No-progress limits in ms once connected (<= 0: none). The send limit
  // applies while the request body is going out, the receive limit after.
  void SetProgressLimits(int sendMs, int receiveMs);
  // Whether libcurl follows redirects (sets CURLOPT_FOLLOWLOCATION too);
  // a followed redirect's response is not the final one.
  void SetFollowRedirects(bool follow, long maxRedirects);
  // Body bytes beyond this many buffered pause the transfer until
  // ResumeIfPaused (0: never pause).
  void SetPauseAbove(std::size_t bytes) { pauseAbove_ = bytes; }
  // Adds a header line for the proxy only (in a CONNECT request). The list
  // already switches libcurl's own Proxy-Connection off.
  void AddProxyHeader(const std::string& line);
  // Reserve the body buffer from Content-Length (up to 256 MB).
  void SetReserveBody(bool reserve) { reserveBody_ = reserve; }
  // Runs on the calling thread's engine (transfer_engine.h) when it has
  // one, else on its own multi handle, whose connections the thread's later
  // transfers reuse, when no other transfer of this thread holds it.
  // REQUIRES: the transfer starts, runs and ends on one thread; on an
  // engine, it does not pause (SetPauseAbove).
  void SetUseThreadMulti(bool use) { useThreadMulti_ = use; }
  // Hands the final response's body to sink as it arrives instead of
  // keeping it in body(); sink must outlive the transfer.
  void SetBodySink(BodySink* sink) { sink_ = sink; }

  // Attaches the easy handle to a new multi handle. False on failure (the
  // transfer is then done with an error).
  bool Start();
  // Drives the transfer until it ends or stop() returns true (checked after
  // each step). Honours the limits and the thread's abort flag. On an
  // engine, a transfer that stop() leaves unfinished is ended as aborted.
  template <typename Stop>
  void Run(Stop stop) {
    if (engine_ != nullptr) {
      RunOnEngine(stop);
      return;
    }
    while (!done_ && !stop()) Step();
  }
  // Unpauses a paused transfer.
  void ResumeIfPaused();

  bool done() const { return done_; }
  // CURLE_OK when the transfer ended normally.
  CURLcode result() const { return result_; }
  // The header block of the final response has arrived.
  bool headersComplete() const { return headersComplete_; }
  int status() const { return status_; }
  // The lines of the final response's header block, status line first,
  // without line ends.
  const std::vector<std::string>& headerLines() const { return lines_; }
  // Body bytes of the final response received so far; the owner may take
  // or clear them (a cleared buffer lets a paused transfer go on).
  Bytes& body() { return body_; }
  bool paused() const { return paused_; }
  // Why the ended transfer gave no whole answer (kNone when it did), and
  // the final status once its header block arrived.
  TransferOutcome outcome() const;

 private:
  friend class qv::TransferEngine;

  const Session& session_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  TransferEngine* engine_ = nullptr;  // runs it, when set
  bool cancelRequested_ = false;      // on an engine: end it unfinished
  // On an engine: told under the engine's lock once the transfer is done.
  std::condition_variable engineDone_;
  bool overHttp2_ = false;  // a status line of HTTP/2 arrived
  // The abort flag of the thread that started it (transfer_abort.h).
  const std::atomic<bool>* abortFlag_ = nullptr;
  bool useThreadMulti_ = false;
  MultiSlot* slot_ = nullptr;  // the thread's multi handle, when multi_ is it
  bool attached_ = false;
  bool done_ = false;
  bool logged_ = false;  // reported to the request logger (request_log.h)
  CURLcode result_ = CURLE_OK;

  int sendLimitMs_ = 0;
  int receiveLimitMs_ = 0;
  bool follow_ = true;
  std::size_t pauseAbove_ = 0;
  bool reserveBody_ = false;
  bool paused_ = false;
  BodySink* sink_ = nullptr;
  bool sinkRefused_ = false;
  bool sinkFailed_ = false;

  // Why ShouldStop ended the transfer.
  enum class StopReason { kNone, kAbort, kStalled, kTooSlow };
  StopReason stopReason_ = StopReason::kNone;
  SpeedFloor floor_;
  Clock::time_point floorStart_;
  curl_off_t floorBytes_ = 0;

  // What the first request's host was and where it led (private or not).
  bool firstNamedPrivate_ = false;
  bool firstLedPrivate_ = false;
  bool privateRedirect_ = false;  // a redirect was refused

  bool connected_ = false;
  bool sending_ = false;
  curl_off_t lastDown_ = -1;
  curl_off_t lastUp_ = -1;
  Clock::time_point lastProgress_;

  std::vector<std::string> lines_;
  curl_off_t headerBytes_ = 0;  // of every header block so far
  bool headersComplete_ = false;
  int status_ = 0;
  Bytes body_;
  std::string overridesText_;
  curl_slist* overrides_ = nullptr;
  char errorText_[CURL_ERROR_SIZE] = {};
  HeaderList proxyHeaders_;

  void Step();
  void RunOnEngine(const std::function<bool()>& stop);
  // The starting thread's abort flag on an engine, else the running one's.
  bool AbortRequested() const;
  // True (and ends the transfer's right to go on) when the abort flag is
  // set or a no-progress limit has passed.
  bool ShouldStop();
  void Finish(CURLcode code);
  void Progress() { lastProgress_ = Clock::now(); }
  // Body bytes sent and received and header bytes received so far: what
  // the speed floor counts, so that a header block dripping in is held to
  // it too.
  curl_off_t BytesMoved() const;
  // Starts a new speed-floor window at the bytes moved so far.
  void RestartFloorWindow();
  void HeaderLine(std::string_view line);
  // Whether a failed TLS handshake failed because the connection was reset
  // or closed under it, not because the two sides could not agree.
  bool HandshakeCutShort() const;
  // Whether the request about to go out over a connection to primaryIp may
  // go; notes the first request's host and address.
  bool MayRequest(const char* primaryIp);
  // Whether the transfer ended because a header block passed libcurl's
  // limits.
  bool HeaderLimitPassed() const;

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* self);
  static std::size_t OnWrite(char* data, std::size_t size, std::size_t n, void* self);
  static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow);
  static int OnPrereq(void* self, char* primary, char* local, int primaryPort, int localPort);
};

}  // namespace qv::curlnet

#endif  // QV_WEB_CURL_TRANSFER_H_
