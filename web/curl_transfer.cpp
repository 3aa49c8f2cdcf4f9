/*
 * Runs one libcurl easy transfer for a session and collects its results: the final response's
 * status and header lines, the body (into a sink or an in-memory buffer), and a TransferOutcome
 * that classifies any failure. The constructor applies the session's settings. Start attaches the
 * easy handle either to the thread's transfer engine or to a multi handle: the thread's reusable
 * one when it is free, otherwise a private one. Without an engine, each Step call advances that
 * multi handle by one round. The libcurl callbacks feed HeaderLine, the body buffer, the progress
 * timestamps and a per-hop address check. ShouldStop turns abort, stall and speed-floor limits
 * into a stop reason, which Finish records and outcome() maps.
 */
#include "web/curl_transfer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "web/curl_share.h"
#include "web/curl_trust.h"
#include "web/ip_address.h"
#include "web/request_common.h"
#include "web/retry_after.h"
#include "web/session.h"
#include "web/transfer_abort.h"
#include "web/transfer_engine.h"

namespace qv::curlnet {

CurlTransfer::CurlTransfer(const Session& session) : session_(session) {
  const SessionSettings& settings = session.settings();
  easy_ = curl_easy_init();
  // With no easy handle every later setter skips libcurl, and Start finishes at once with
  // CURLE_OUT_OF_MEMORY.
  if (easy_ == nullptr) return;
  curl_easy_setopt(easy_, CURLOPT_SHARE, session.share().get());
  // Stops libcurl from using signals, which it requires when it is driven from more than one
  // thread.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  // HTTP/2 is offered only over TLS; plain http stays on HTTP/1.1 either way.
  curl_easy_setopt(
      easy_, CURLOPT_HTTP_VERSION,
      static_cast<long>(settings.offerHttp2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1));
  // Limits both the first address and every redirect target to http and https.
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps a proxy's CONNECT response away from OnHeader, so lines_ only ever holds the origin's
  // header blocks.
  curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnWrite);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  // Without this, libcurl never calls OnProgress, and the idle limits, the speed floor and the
  // abort flag would go unchecked during transfers.
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::OnProgress);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  // Called once a connection is ready and before each request goes out, including each redirect
  // hop, with the connected IP.
  curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &CurlTransfer::OnPrereq);
  curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
  for (const std::string& entry : settings.connectOverrides) {
    curl_slist* next = curl_slist_append(overrides_, entry.c_str());
    // An entry that fails to append is skipped, and the list built so far is kept.
    if (next != nullptr) overrides_ = next;
  }
  if (overrides_ != nullptr) curl_easy_setopt(easy_, CURLOPT_CONNECT_TO, overrides_);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
  const TlsTrust& trust = settings.trust;
  // Turning checks off disables both peer and host verification; the extra authorities are added
  // only while checks stay on.
  if (!trust.checkCertificates) {
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 0L);
  } else if (!trust.extraAuthorities.empty()) {
    TrustExtraAuthorities(easy_, trust.extraAuthorities);
  }
  // A header name with nothing after the colon tells libcurl not to send that header to proxies.
  proxyHeaders_.Add("Proxy-Connection:");
  curl_easy_setopt(easy_, CURLOPT_PROXYHEADER, proxyHeaders_.get());
  // The default is to follow redirects, for at most 10 hops; follow_ must match this setting
  // because HeaderLine relies on it.
  SetFollowRedirects(true, 10);
  floor_ = settings.speedFloor;
}

namespace {

// The calling thread's multi handle, kept from one transfer to the next so
// that the connections it holds serve the thread's next requests. libcurl
// does not support sharing connections between threads that run at once,
// so each thread keeps its own, unless it is handed one (tSlot).
thread_local MultiSlot tThreadMulti;
// When set, this slot replaces tThreadMulti for the thread's transfers.
thread_local MultiSlot* tSlot = nullptr;

}  // namespace

void MultiSlot::Close() {
  if (multi != nullptr) curl_multi_cleanup(multi);
  // Nulling the pointer makes a second Close do nothing.
  multi = nullptr;
}

// Returns the previous slot so that the caller can put it back.
MultiSlot* SetThreadMultiSlot(MultiSlot* slot) { return std::exchange(tSlot, slot); }

// On the engine path an unfinished transfer is cancelled there. Otherwise the easy handle leaves
// the multi before it is cleaned up, and a borrowed slot is only marked free so that its multi and
// its connections serve the thread's next transfer.
CurlTransfer::~CurlTransfer() {
  if (engine_ != nullptr) {
    if (!done_) engine_->Cancel(this);
  } else if (multi_ != nullptr) {
    if (attached_) curl_multi_remove_handle(multi_, easy_);
    if (slot_ != nullptr) {
      slot_->inUse = false;
    } else {
      curl_multi_cleanup(multi_);
    }
  }
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  curl_slist_free_all(overrides_);
}

// In ms, 0 for no limit; ShouldStop uses the send limit while an upload is in progress and the
// receive limit otherwise.
void CurlTransfer::SetProgressLimits(int sendMs, int receiveMs) {
  sendLimitMs_ = sendMs;
  receiveLimitMs_ = receiveMs;
}

void CurlTransfer::AddProxyHeader(const std::string& line) {
  proxyHeaders_.Add(line);
  if (easy_ != nullptr) curl_easy_setopt(easy_, CURLOPT_PROXYHEADER, proxyHeaders_.get());
}

void CurlTransfer::SetFollowRedirects(bool follow, long maxRedirects) {
  follow_ = follow;
  if (easy_ == nullptr) return;
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, maxRedirects);
}

// Returns false after Finish has run, so done_ and outcome() are valid even when the start fails.
bool CurlTransfer::Start() {
  if (easy_ == nullptr) {
    Finish(CURLE_OUT_OF_MEMORY);
    return false;
  }
  if (useThreadMulti_ && ThreadTransferEngine() != nullptr) {
    engine_ = ThreadTransferEngine();
    // The abort flag is read here on the starting thread, because AbortRequested on the engine
    // path checks only this captured pointer.
    abortFlag_ = ThreadAbortFlag();
    // A second transfer to a host waits for the first one's connection
    // rather than opening its own, so that it can join it over HTTP/2.
    if (session_.settings().offerHttp2) curl_easy_setopt(easy_, CURLOPT_PIPEWAIT, 1L);
    // Starts the no-progress clock before any byte moves.
    Progress();
    if (!engine_->Add(this)) {
      engine_ = nullptr;
      Finish(CURLE_OUT_OF_MEMORY);
      return false;
    }
    return true;
  }
  MultiSlot& slot = tSlot != nullptr ? *tSlot : tThreadMulti;
  // inUse stops two transfers on one thread from sharing a multi; a transfer that finds it busy
  // gets a private multi, which the destructor cleans up.
  if (useThreadMulti_ && !slot.inUse) {
    if (slot.multi == nullptr) {
      slot.multi = curl_multi_init();
      // At the limit, libcurl closes the oldest idle connection before it
      // opens a new one.
      if (slot.multi != nullptr && slot.maxConnections > 0) {
        curl_multi_setopt(slot.multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, slot.maxConnections);
      }
    }
    if (slot.multi != nullptr) {
      slot.inUse = true;
      slot_ = &slot;
      multi_ = slot.multi;
    }
  }
  if (multi_ == nullptr) multi_ = curl_multi_init();
  if (multi_ == nullptr || curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
    Finish(CURLE_OUT_OF_MEMORY);
    return false;
  }
  // Marked before Progress so that Step and Finish know the handle must be removed from the multi.
  attached_ = true;
  Progress();
  return true;
}

// May be called with the handle still attached (a stop, or a stop found by Step) or after libcurl
// reported completion; in both cases done_ and result_ are set before logging, so the record
// carries the final outcome.
void CurlTransfer::Finish(CURLcode code) {
  done_ = true;
  result_ = code;
  if (attached_) {
    // Removing an unfinished transfer closes its connection.
    curl_multi_remove_handle(multi_, easy_);
    attached_ = false;
  }
  const RequestLogger& logger = session_.settings().logger;
  // logged_ keeps the logger call to at most one per transfer, even if Finish runs again.
  if (!logged_ && easy_ != nullptr && logger) {
    logged_ = true;
    RequestRecord record;
    const char* method = nullptr;
    const char* url = nullptr;
    curl_off_t bytes = 0, micros = 0;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_METHOD, &method);
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
    curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
    curl_easy_getinfo(easy_, CURLINFO_TOTAL_TIME_T, &micros);
    record.method = method != nullptr ? method : "";
    record.url = url != nullptr ? url : "";
    record.status = status_;
    record.bytes = bytes;
    // TOTAL_TIME_T is in microseconds: 1,500,000 becomes 1.5 s.
    record.seconds = static_cast<double>(micros) / 1e6;
    record.outcome = outcome();
    logger(record);
  }
}

void CurlTransfer::Step() {
  if (!attached_) {
    // Reached after a failed start or after Finish; only a transfer not yet done is finished here,
    // with CURLE_FAILED_INIT.
    if (!done_) Finish(CURLE_FAILED_INIT);
    return;
  }
  int running = 0;
  curl_multi_perform(multi_, &running);
  int queued = 0;
  // Reads completion messages until this easy handle's one appears; its result becomes the
  // transfer's.
  while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
      Finish(msg->data.result);
      return;
    }
  }
  if (ShouldStop()) {
    // Only an abort is reported as ABORTED; stalls and a too-slow floor become TIMEDOUT here,
    // while outcome() tells them apart through stopReason_.
    Finish(AbortRequested() ? CURLE_ABORTED_BY_CALLBACK : CURLE_OPERATION_TIMEDOUT);
    return;
  }
  // Short waits so that the abort flag and the limits are seen promptly.
  if (!paused_) curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
}

void CurlTransfer::RunOnEngine(const std::function<bool()>& stop) { engine_->Wait(this, stop); }

// Without an engine the thread's own flag is consulted on each call; on the engine path the flag
// captured at Start is used.
bool CurlTransfer::AbortRequested() const {
  if (engine_ == nullptr) return ThreadAbortRequested();
  return abortFlag_ != nullptr && abortFlag_->load();
}

// A recorded reason stays in force. An abort counts at any time, but the time limits apply only
// once connected and not while paused, so time spent connecting or waiting for the reader is not
// counted.
bool CurlTransfer::ShouldStop() {
  if (stopReason_ != StopReason::kNone) return true;
  if (AbortRequested()) {
    stopReason_ = StopReason::kAbort;
    return true;
  }
  if (!connected_ || paused_) return false;
  const Clock::time_point now = Clock::now();
  const int limit = sending_ ? sendLimitMs_ : receiveLimitMs_;
  if (limit > 0 && now - lastProgress_ > std::chrono::milliseconds(limit)) {
    stopReason_ = StopReason::kStalled;
    return true;
  }
  if (floor_.bytesPerSecond > 0 && floor_.windowMs > 0 &&
      now - floorStart_ >= std::chrono::milliseconds(floor_.windowMs)) {
    const curl_off_t moved = BytesMoved() - floorBytes_;
    // With 10,000 bytes/s and a 4,000 ms window, 40,000 bytes are wanted: 40,000 or more restarts
    // the window, while 25,000 with progress in the last 2,000 ms stops as too slow.
    const curl_off_t wanted =
        static_cast<curl_off_t>(floor_.bytesPerSecond) * floor_.windowMs / 1000;
    if (moved >= wanted) {
      RestartFloorWindow();
    } else if (moved > 0 && now - lastProgress_ < std::chrono::milliseconds(floor_.windowMs / 2)) {
      stopReason_ = StopReason::kTooSlow;
      return true;
    }
    // Else nothing has moved for a while: a stall, which the no-progress
    // limit reports; the window stays open until then.
  }
  return false;
}

curl_off_t CurlTransfer::BytesMoved() const {
  // Progress counts start at 0 but are clamped in case libcurl reports them as negative; header
  // bytes are added because OnProgress does not include them.
  return std::max<curl_off_t>(lastDown_, 0) + std::max<curl_off_t>(lastUp_, 0) + headerBytes_;
}

void CurlTransfer::RestartFloorWindow() {
  floorStart_ = Clock::now();
  floorBytes_ = BytesMoved();
}

// Stamps progress and restarts the floor window so that the time spent paused is counted neither
// as a stall nor as slowness.
void CurlTransfer::ResumeIfPaused() {
  if (!paused_ || !attached_) return;
  paused_ = false;
  Progress();
  RestartFloorWindow();
  curl_easy_pause(easy_, CURLPAUSE_CONT);
}

TransferOutcome CurlTransfer::outcome() const {
  TransferOutcome o;
  // The status stays 0 until a final header block is complete, so an interim or followed redirect
  // status is never reported.
  o.status = headersComplete_ ? status_ : 0;
  o.http2 = overHttp2_;
  if (headersComplete_) {
    // Index 0 is the status line. The name match ignores case, and when several Retry-After lines
    // are present the last one wins.
    for (std::size_t i = 1; i < lines_.size(); ++i) {
      if (lines_[i].size() >= 12 && curl_strnequal(lines_[i].c_str(), "retry-after:", 12)) {
        o.retryAfterSeconds = RetryAfterSeconds(std::string_view(lines_[i]).substr(12));
      }
    }
  }
  // An unfinished transfer reports kOther, even when its headers have already arrived.
  if (!done_) {
    o.error = TransferError::kOther;
    return o;
  }
  // Precedence: the stop reason, then the private redirect, then sink refusal and sink failure,
  // then the header limit, and only then libcurl's code, since callback aborts all surface as
  // generic libcurl errors.
  switch (stopReason_) {
    case StopReason::kAbort: o.error = TransferError::kAborted; return o;
    case StopReason::kStalled: o.error = TransferError::kTimeout; return o;
    case StopReason::kTooSlow: o.error = TransferError::kTooSlow; return o;
    case StopReason::kNone: break;
  }
  if (privateRedirect_) {
    o.error = TransferError::kPrivateRedirect;
    return o;
  }
  if (sinkRefused_) {
    o.error = TransferError::kBodyRefused;
    return o;
  }
  if (sinkFailed_) {
    o.error = TransferError::kWriteFailed;
    return o;
  }
  if (HeaderLimitPassed()) {
    o.error = TransferError::kHeaderTooLarge;
    return o;
  }
  switch (result_) {
    case CURLE_OK: o.error = TransferError::kNone; break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: o.error = TransferError::kBadAddress; break;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: o.error = TransferError::kResolve; break;
    case CURLE_COULDNT_CONNECT: o.error = TransferError::kConnect; break;
    case CURLE_OPERATION_TIMEDOUT: o.error = TransferError::kTimeout; break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    // An HTTP/2 stream the server reset, or its connection's framing broken.
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: o.error = TransferError::kReset; break;
    case CURLE_PARTIAL_FILE: o.error = TransferError::kTruncated; break;
    case CURLE_PEER_FAILED_VERIFICATION:
      o.error = TransferError::kCertificate;
      o.detail = errorText_;
      break;
    case CURLE_SSL_CONNECT_ERROR:
      // A TLS error caused by the connection being cut during the handshake is reported as a reset
      // rather than a TLS failure.
      o.error = HandshakeCutShort() ? TransferError::kReset : TransferError::kTls;
      break;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: o.error = TransferError::kTls; break;
    case CURLE_BAD_CONTENT_ENCODING: o.error = TransferError::kBadEncoding; break;
    case CURLE_TOO_MANY_REDIRECTS: o.error = TransferError::kTooManyRedirects; break;
    case CURLE_ABORTED_BY_CALLBACK: o.error = TransferError::kAborted; break;
    default: o.error = TransferError::kOther; break;
  }
  return o;
}

bool CurlTransfer::HandshakeCutShort() const {
  long osError = 0;
  curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osError);
#ifdef _WIN32
  if (osError == WSAECONNRESET || osError == WSAECONNABORTED) return true;
#else
  if (osError == ECONNRESET || osError == ECONNABORTED || osError == EPIPE) return true;
#endif
  // What the TLS libraries say when the connection ended under them: a
  // system call that failed or met the end of the stream (OpenSSL), a
  // handshake answer that never came (Schannel).
  const std::string_view text(errorText_);
  for (const char* cut :
       {"SSL_ERROR_SYSCALL", "unexpected eof", "Connection reset", "failed to receive handshake"}) {
    if (text.find(cut) != std::string_view::npos) return true;
  }
  return false;
}

bool CurlTransfer::HeaderLimitPassed() const {
  // A completed final block means the header limit was not the cause, whatever libcurl reported.
  if (headersComplete_) return false;
#if LIBCURL_VERSION_NUM >= 0x080600
  if (result_ == CURLE_TOO_LARGE) return true;
#endif
  // Older libcurl reports a line over its buffer as running out of memory,
  // and a block over the limit as a receive error once the lines it passed
  // on come near the limit.
  if (result_ == CURLE_OUT_OF_MEMORY) return headerBytes_ > 0;
  // Counts as the limit when the bytes already passed on, plus one line of libcurl's largest size,
  // would exceed kHeaderBlockLimit.
  return result_ == CURLE_RECV_ERROR &&
         headerBytes_ + CURL_MAX_HTTP_HEADER > curl_off_t{kHeaderBlockLimit};
}

namespace {

// "set-cookie: a=1" -> "Set-Cookie: a=1": the first letter of the name and
// each one after a '-' in upper case.
void CapitalizeName(std::string& line) {
  bool start = true;
  for (char& c : line) {
    if (c == ':') break;
    if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // start is true only right after a '-', so "x-forwarded-for: a-b" becomes "X-Forwarded-For:
    // a-b"; the loop stops at the colon and leaves the value untouched.
    start = c == '-';
  }
}

}  // namespace

void CurlTransfer::HeaderLine(std::string_view line) {
  Progress();
  // Counts every header byte, including interim blocks, redirect blocks and trailers, for
  // BytesMoved and the header-limit check.
  headerBytes_ += static_cast<curl_off_t>(line.size());
  if (headersComplete_) return;  // trailers after a chunked body
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (!line.empty()) {
    if (line.starts_with("HTTP/")) {
      // A status line starts a new block, dropping any lines kept from an earlier one.
      lines_.clear();
      status_ = StatusOfStatusLine(line);
      if (line.starts_with("HTTP/2")) overHttp2_ = true;
      lines_.emplace_back(line);
    } else {
      lines_.emplace_back(line);
      // HTTP/2 sends header names in lower case: they are given as an
      // HTTP/1.1 server writes them ("Set-Cookie"), for readers that match
      // names exactly.
      if (overHttp2_) CapitalizeName(lines_.back());
    }
    return;
  }
  // The blank line ends a header block: an interim (1xx) response or a
  // redirect libcurl follows is not the final one.
  if (lines_.empty()) return;
  // An interim response, such as 100 Continue before 200, is dropped, and the next block replaces
  // it.
  if (status_ >= 100 && status_ < 200) {
    lines_.clear();
    return;
  }
  // Only a redirect that libcurl will follow is dropped: a 302 without a Location line, or any
  // redirect while following is off, stays the final response.
  if (follow_ &&
      (status_ == 301 || status_ == 302 || status_ == 303 || status_ == 307 || status_ == 308)) {
    for (std::size_t i = 1; i < lines_.size(); ++i) {
      if (lines_[i].size() >= 9 && curl_strnequal(lines_[i].c_str(), "location:", 9)) {
        lines_.clear();
        return;
      }
    }
  }
  headersComplete_ = true;
  // A refusing sink sets sinkRefused_, which makes OnHeader return 0 and end the transfer.
  if (sink_ != nullptr && !sink_->Begin(status_)) sinkRefused_ = true;
  if (reserveBody_ && sink_ == nullptr) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0) {
      constexpr curl_off_t kMaxReserve = curl_off_t{256} << 20;
      // Capped at 256 MiB: a Content-Length of 3,000,000 reserves 3,000,000 bytes, while a larger
      // announced length reserves only the cap.
      body_.reserve(static_cast<std::size_t>(std::min(length, kMaxReserve)));
    }
  }
}

std::size_t CurlTransfer::OnHeader(char* data, std::size_t size, std::size_t n, void* self) {
  auto* t = static_cast<CurlTransfer*>(self);
  t->HeaderLine(std::string_view(data, size * n));
  return t->sinkRefused_ ? 0 : size * n;  // 0 ends the transfer
}

std::size_t CurlTransfer::OnWrite(char* data, std::size_t size, std::size_t n, void* self) {
  auto* t = static_cast<CurlTransfer*>(self);
  const std::size_t bytes = size * n;
  t->Progress();
  if (!t->headersComplete_) return bytes;  // body of a response that is not the final one
  if (t->sink_ != nullptr) {
    if (t->sinkRefused_) return 0;
    if (!t->sink_->Write(ByteView(reinterpret_cast<const std::uint8_t*>(data), bytes))) {
      t->sinkFailed_ = true;
      return 0;
    }
    return bytes;
  }
  // The check runs before the insert, so the buffer can exceed pauseAbove_ by up to one chunk. A
  // paused chunk is not stored; libcurl delivers it again after the transfer is resumed.
  if (t->pauseAbove_ != 0 && t->body_.size() >= t->pauseAbove_) {
    t->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  const auto* p = reinterpret_cast<const std::uint8_t*>(data);
  t->body_.insert(t->body_.end(), p, p + bytes);
  return bytes;
}

int CurlTransfer::OnProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t ultotal,
                             curl_off_t ulnow) {
  auto* t = static_cast<CurlTransfer*>(self);
  // Only a change in either count counts as progress; repeated calls with the same counts leave
  // the idle clock running.
  if (dlnow != t->lastDown_ || ulnow != t->lastUp_) {
    t->lastDown_ = dlnow;
    t->lastUp_ = ulnow;
    t->Progress();
  }
  // True while an upload still has bytes left, which switches ShouldStop to the send limit.
  t->sending_ = ultotal > 0 && ulnow < ultotal;
  // A non-zero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
  return t->ShouldStop() ? 1 : 0;
}

namespace {

// The host of the address the transfer is at now ("" when it has none),
// IPv6 addresses in brackets.
std::string CurrentHost(CURL* easy) {
  const char* url = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr) {
    return {};
  }
  CURLU* u = curl_url();
  if (u == nullptr) return {};
  std::string host;
  char* part = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    host = part;
  }
  curl_free(part);
  curl_url_cleanup(u);
  return host;
}

}  // namespace

// Decides per hop whether the request may go out. The first hop is always allowed and records
// whether its host was a private IP literal and whether its connection reached a private address.
// On later hops, if the first host was a private literal anything goes. A literal host is allowed
// only when it is not private. A host name is refused only when it led to a private address while
// the first hop did not.
bool CurlTransfer::MayRequest(const char* primaryIp) {
  long redirects = 0;
  curl_easy_getinfo(easy_, CURLINFO_REDIRECT_COUNT, &redirects);
  const std::optional<IpAddress> named = ParseIpAddress(CurrentHost(easy_));
  const bool namedPrivate = named.has_value() && IsPrivateAddress(*named);
  const bool ledPrivate = primaryIp != nullptr && IsPrivateAddressText(primaryIp);
  if (redirects == 0) {
    firstNamedPrivate_ = namedPrivate;
    firstLedPrivate_ = ledPrivate;
    return true;
  }
  if (firstNamedPrivate_) return true;
  if (named.has_value()) return !namedPrivate;
  return !ledPrivate || firstLedPrivate_;
}

int CurlTransfer::OnPrereq(void* self, char* primaryIp, char*, int, int) {
  auto* t = static_cast<CurlTransfer*>(self);
  // A refused hop sets privateRedirect_, which outcome() reports ahead of libcurl's own abort
  // code.
  if (!t->MayRequest(primaryIp)) {
    t->privateRedirect_ = true;
    return CURL_PREREQFUNC_ABORT;
  }
  // The floor window restarts on the first connection, so connect time does not count against the
  // speed floor; connected_ then turns the time limits on.
  if (!t->connected_) t->RestartFloorWindow();
  t->connected_ = true;
  t->Progress();
  return CURL_PREREQFUNC_OK;
}

}  // namespace qv::curlnet
