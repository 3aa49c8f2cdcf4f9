/*
 * Implements the raw client. Every read goes through ReadOnce, one wait and one recv appended to
 * buffer_, and ReadWhile repeats it under one deadline until a predicate over buffer_ holds.
 * ReadAtLeast, ReadUntil and ReadToEnd supply those predicates; ReadResponse uses them to cut one
 * HTTP response off the front of buffer_, choosing the body framing from HEAD and the status, then
 * Transfer-Encoding, then Content-Length, then the close. Bytes past that response stay in buffer_
 * for the next call. Socket errors are kept in error_, never thrown.
 */
#include "testing/raw_client.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "testing/net.h"

namespace qv::testing {
namespace {

// Folds ASCII letters only.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// A trailing '\r' is dropped too.
std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

using Clock = std::chrono::steady_clock;

// Clamps a passed deadline to 0, so the next wait polls without blocking instead of passing poll a
// negative, endless time-out.
int MsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Decodes a complete chunked body that starts at data[0]; returns the number
// of bytes it took, or 0 when it is not complete yet, -1 when malformed.
long long DecodeChunked(std::string_view data, std::string* out) {
  // Each call parses again from data[0] and clears out, so a retry after more bytes arrive
  // rebuilds the whole body. Example: "5\r\nhello\r\n0\r\n\r\n" gives "hello" and returns 15.
  std::size_t pos = 0;
  out->clear();
  for (;;) {
    const std::size_t eol = data.find("\r\n", pos);
    if (eol == std::string_view::npos) return 0;
    const std::string size_text(data.substr(pos, eol - pos));
    char* end = nullptr;
    // strtoull stops at ';', so chunk extensions are ignored; a size line without a number is
    // malformed.
    const unsigned long long size = std::strtoull(size_text.c_str(), &end, 16);
    if (end == size_text.c_str()) return -1;
    pos = eol + 2;
    if (size == 0) {
      // Trailer lines, then the blank line.
      for (;;) {
        const std::size_t t = data.find("\r\n", pos);
        if (t == std::string_view::npos) return 0;
        const bool blank = t == pos;
        pos = t + 2;
        if (blank) return static_cast<long long>(pos);
      }
    }
    // The chunk counts only when its data and the two bytes after it have arrived; those two are
    // skipped unread.
    if (data.size() < pos + size + 2) return 0;
    out->append(data.substr(pos, size));
    pos += size + 2;
  }
}

}  // namespace

const char* ReadEndName(ReadEnd end) {
  switch (end) {
    case ReadEnd::kDone: return "done";
    case ReadEnd::kEof: return "eof";
    case ReadEnd::kReset: return "reset";
    case ReadEnd::kTimeout: return "timeout";
    case ReadEnd::kError: return "error";
  }
  return "?";
}

std::string RawResponse::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (SameNoCase(n, name)) return v;
  }
  return {};
}

std::vector<std::string> RawResponse::Headers(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : headers) {
    if (SameNoCase(n, name)) values.push_back(v);
  }
  return values;
}

RawClient::RawClient(int port) {
  fd_ = OpenTcpSocket();
  if (fd_ == kNoSocket) {
    error_ = LastSocketError();
    return;
  }
  // Nagle is off so that each small Send goes out at once.
  SetNoDelay(fd_);
  // On failure fd_ returns to kNoSocket, so connected() is false and the destructor closes
  // nothing.
  if (const int err = ConnectLoopback(fd_, port); err != 0) {
    error_ = err;
    CloseSocket(fd_);
    fd_ = kNoSocket;
  }
}

RawClient::~RawClient() { CloseSocket(fd_); }

bool RawClient::Send(std::string_view data) {
  if (fd_ == kNoSocket) return false;
  while (!data.empty()) {
    const long n = SendSome(fd_, data.data(), data.size());
    // A return of 0 also ends the loop, which could otherwise spin without progress.
    if (n <= 0) {
      error_ = LastSocketError();
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

ReadEnd RawClient::ReadOnce(int timeout_ms) {
  if (fd_ == kNoSocket) return ReadEnd::kError;
  // Only a time-out returns here; a wait error falls through to recv, which reports its own error.
  if (WaitReadable(fd_, timeout_ms) == 0) return ReadEnd::kTimeout;
  char buf[65536];
  const long n = ReceiveSome(fd_, buf, sizeof buf);
  if (n > 0) {
    buffer_.append(buf, static_cast<std::size_t>(n));
    return ReadEnd::kDone;
  }
  if (n == 0) return ReadEnd::kEof;
  error_ = LastSocketError();
  return IsConnectionReset(error_) ? ReadEnd::kReset : ReadEnd::kError;
}

// The deadline is fixed once, so timeout_ms bounds the whole loop, not each recv; the predicate is
// checked first, so bytes already buffered return kDone without reading.
template <typename Enough>
ReadEnd RawClient::ReadWhile(Enough enough, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!enough()) {
    const ReadEnd end = ReadOnce(MsLeft(deadline));
    if (end != ReadEnd::kDone) return end;
  }
  return ReadEnd::kDone;
}

ReadEnd RawClient::ReadAtLeast(std::size_t n, int timeout_ms) {
  return ReadWhile([&] { return buffer_.size() >= n; }, timeout_ms);
}

ReadEnd RawClient::ReadUntil(std::string_view marker, int timeout_ms) {
  return ReadWhile([&] { return buffer_.find(marker) != std::string::npos; }, timeout_ms);
}

ReadEnd RawClient::ReadToEnd(int timeout_ms) {
  // Never satisfied: it returns kEof, kReset, kTimeout or kError, never kDone.
  return ReadWhile([] { return false; }, timeout_ms);
}

// A close, reset or socket error also counts as activity.
bool RawClient::ActivityWithin(int timeout_ms) { return ReadOnce(timeout_ms) != ReadEnd::kTimeout; }

RawResponse RawClient::ReadResponse(int timeout_ms, bool head_request) {
  // One budget for the whole response: the later reads get only what MsLeft(deadline) leaves.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  RawResponse r;
  r.end = ReadUntil("\r\n\r\n", timeout_ms);
  const std::size_t head_end = buffer_.find("\r\n\r\n");
  // Without the blank line the whole buffer becomes head, and status stays 0.
  if (head_end == std::string::npos) {
    r.head = buffer_;
    buffer_.clear();
    return r;
  }
  r.head = buffer_.substr(0, head_end + 4);
  buffer_.erase(0, head_end + 4);

  // Status line, then "Name: value" lines.
  std::size_t line_end = r.head.find("\r\n");
  const std::string status_line = r.head.substr(0, line_end);
  // "HTTP/1.1 200 OK" puts the code at offset 9; twelve characters make sure its three digits are
  // present.
  if (status_line.size() >= 12 && status_line.compare(0, 7, "HTTP/1.") == 0) {
    r.status = std::atoi(status_line.c_str() + 9);
  }
  // The bound head_end + 2 stops before the blank line; lines without a colon are skipped.
  for (std::size_t pos = line_end + 2; pos < head_end + 2;) {
    const std::size_t eol = r.head.find("\r\n", pos);
    const std::string line = r.head.substr(pos, eol - pos);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      r.headers.emplace_back(line.substr(0, colon), Trim(std::string_view(line).substr(colon + 1)));
    }
    pos = eol + 2;
  }
  const std::string length = r.Header("Content-Length");
  // An empty header leaves announced at -1; text without digits gives 0.
  if (!length.empty()) r.announced = std::atoll(length.c_str());

  // These responses never carry a body, so nothing more is read and they count as complete.
  if (head_request || r.status == 204 || r.status == 304 || (r.status >= 100 && r.status < 200)) {
    r.end = ReadEnd::kDone;
    return r;
  }
  if (r.Header("Transfer-Encoding").find("chunked") != std::string::npos) {
    long long used = 0;
    r.end = ReadWhile(
        [&] {
          used = DecodeChunked(buffer_, &r.body);
          return used != 0;
        },
        MsLeft(deadline));
    if (used > 0) buffer_.erase(0, static_cast<std::size_t>(used));
    if (used < 0) r.end = ReadEnd::kError;
    // When the chunked body is incomplete or malformed, body holds the raw bytes after the head
    // instead, and the buffer is emptied.
    if (used <= 0) {
      r.body = buffer_;
      buffer_.clear();
    }
    return r;
  }
  if (r.announced >= 0) {
    const auto want = static_cast<std::size_t>(r.announced);
    r.end = ReadAtLeast(want, MsLeft(deadline));
    // A body cut short gives what arrived, and end tells why it stopped.
    const std::size_t take = buffer_.size() < want ? buffer_.size() : want;
    r.body = buffer_.substr(0, take);
    buffer_.erase(0, take);
    return r;
  }
  r.end = ReadToEnd(MsLeft(deadline));
  // Without a length, the close is the expected end.
  if (r.end == ReadEnd::kEof) r.end = ReadEnd::kDone;
  r.body = buffer_;
  buffer_.clear();
  return r;
}

std::string ShopPattern(std::size_t n) {
  std::string s(n, '\0');
  // Example: bytes 0, 1 and 9 are 7, 38 and 30 (286 & 0xFF).
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return s;
}

}  // namespace qv::testing
