/*
 * Builds and runs one synchronous request on a request object that is either the caller's or a
 * fresh one from the given or default session. The steps keep a fixed order: time-outs, proxy,
 * Open, the redirect switch, then the proxy credentials, the Cookie header and the header lines,
 * then the send. After it come the body, header block and status reads, in that order, then the
 * outcome only when asked, and the response cookies last. The tests compare this call sequence
 * exactly, so moving a step changes what they see.
 */
#include "web/web_request_com.h"

#include <climits>
#include <memory>

#include "core/bytes_ops.h"
#include "core/text_ops.h"
#include "text/text_between.h"
#include "web/base64.h"
#include "web/cookies.h"
#include "web/headers.h"
#include "web/request_common.h"
#include "web/session.h"

namespace qv {
namespace {

constexpr int kDefaultTimeoutMs = 15000;

// Milliseconds per phase: 15 s unless seconds is 1 or more; a value too
// large for int milliseconds saturates instead of overflowing.
int TimeoutMs(int seconds) {
  // Zero or negative seconds give the default, so 0 and -5 both become 15000 ms; -1 never reaches
  // here because the caller skips the call for it.
  if (seconds < 1) return kDefaultTimeoutMs;
  // INT_MAX / 1000 is 2147483, so 2147484 seconds or more would overflow the multiply; INT_MAX
  // (2147483647 ms) is returned instead.
  if (seconds > INT_MAX / 1000) return INT_MAX;
  return seconds * 1000;
}

// Sends the header text: one line as it is, or every non-empty line of a
// multi-line text except "Connection: keep-alive" (exact letter case).
void SendHeaderLines(HttpRequest& request, std::string_view headers) {
  // A text without CRLF is sent as one header even when empty, giving one SetRequestHeader call
  // with empty name and value; the keep-alive skip applies only on the multi-line path.
  if (FindText(headers, kCrlf) == -1) {
    request.SetRequestHeader(HeaderName(headers), HeaderValue(headers));
    return;
  }
  for (const Text& line : SplitText(headers, kCrlf)) {
    // Empty pieces left by a leading, doubled or trailing CRLF are skipped.
    if (line.empty()) continue;
    const Text name = HeaderName(line);
    const Text value = HeaderValue(line);
    if (CompareText(name, "Connection") == 0 && CompareText(value, "keep-alive") == 0) continue;
    request.SetRequestHeader(name, value);
  }
}

}  // namespace

Bytes WebRequestCom(std::string_view url, const WebRequestComOptions& options) {
  // Left out, the credentials go to the proxy, and cookie merging, default headers and header-case
  // fixing are all on.
  const int credentialTarget = options.credentialTarget.value_or(kCredentialsForProxy);
  const bool autoMergeCookies = options.autoMergeCookies.value_or(true);
  const bool addDefaultHeaders = options.addDefaultHeaders.value_or(true);
  const bool fixHeaderCase = options.fixHeaderCase.value_or(true);

  // A method outside the verb table becomes GET, as the tests check with -1, 8 and INT_MIN.
  const RequestMethod method = ClampMethod(options.method);

  // A caller's object is borrowed; one made here is released on return.
  std::unique_ptr<HttpRequest> created;
  HttpRequest* request = options.requestObject;
  if (request == nullptr) {
    created = (options.session != nullptr ? *options.session : DefaultSession()).NewRequest();
    // Only outcome is written then, as kOther with status 0; body, header block, status and cookie
    // out parameters keep their earlier values.
    if (created == nullptr) {
      if (options.outcome != nullptr) *options.outcome = {TransferError::kOther, 0};
      return {};
    }
    request = created.get();
  }

  // -1 leaves the object's own time-outs; any other value sets all four phases to the same
  // milliseconds.
  if (options.timeoutSeconds != -1) {
    const int ms = TimeoutMs(options.timeoutSeconds);
    request->SetTimeouts(ms, ms, ms, ms);
  }
  if (!options.proxy.empty()) request->SetProxy(kProxySettingNamed, options.proxy);
  request->Open(MethodVerb(method), url, false);
  if (options.noRedirect) request->SetOption(kOptionEnableRedirects, 0);

  Text headers = options.extraHeaders;
  // Each default line is added only when its label is not already in the text, in any letter case,
  // so a caller's X-Accept line keeps the Accept default out; per the tests, Content-Type is added
  // for POST only.
  if (addDefaultHeaders) {
    AppendDefaultHeaders(&headers,
                         {{"Accept:", "Accept: */*"},
                          {"Referer:", "Referer: " + Text(url)},
                          {"Accept-Language:", "Accept-Language: zh-cn"},
                          {"User-Agent:", "User-Agent: " + Text(kDefaultAgent)}},
                         method);
  }
  // Runs after the defaults so their lines are normalized too: each dashed word of a name is
  // capitalized (x-my-head becomes X-My-Head) and lines without a colon are dropped.
  if (fixHeaderCase) headers = NormalizeHeaders(headers);

  // Credentials need both a proxy and a user; an empty password still sends them.
  if (!options.proxy.empty() && !options.proxyUser.empty()) {
    request->SetCredentials(options.proxyUser, options.proxyPassword, credentialTarget);
    // The proxy target also gets a Basic header of user:password, so user u with an empty password
    // encodes u followed by a colon.
    if (credentialTarget == kCredentialsForProxy) {
      const Text pair = options.proxyUser + ":" + options.proxyPassword;
      request->SetRequestHeader("Proxy-Authorization", "Basic " + Base64Encode(AsBytes(pair)));
    }
  }

  // Only the label is removed, not the blank after it, so Cookie: a=1 is sent and left in the
  // caller's text as " a=1" unless merging trims it later.
  if (options.cookies != nullptr) {
    Text& cookies = *options.cookies;
    if (!cookies.empty() && FindText(cookies, "Cookie:", std::nullopt, true) != -1) {
      cookies = ReplaceSubtext(cookies, "Cookie:", "", std::nullopt, std::nullopt, false);
    }
    request->SetRequestHeader("Cookie", cookies);
  }

  // Lines go after Proxy-Authorization and Cookie, which keeps the header order the tests expect.
  SendHeaderLines(*request, headers);
  // SetBodySink may refuse; the whole body is then handed to the sink after Send instead.
  const bool streamed = options.bodySink != nullptr && request->SetBodySink(options.bodySink);

  // An empty postBytes counts as left out, and postText is sent whatever the method, GET included.
  if (options.postBytes != nullptr && !options.postBytes->empty()) {
    request->SendBytes(*options.postBytes);
  } else {
    request->Send(options.postText);
  }

  // A failed Send leaves these reads empty and the status 0, which are then passed on as they are.
  Bytes body = request->ResponseBody();
  const Text responseHeaders = request->GetAllResponseHeaders();
  if (options.responseHeaders != nullptr) *options.responseHeaders = responseHeaders;
  const int status = request->Status();
  if (options.statusCode != nullptr) *options.statusCode = status;
  // Asked only by callers that want it, so the object sees no extra call.
  TransferOutcome outcome;
  if (options.outcome != nullptr || options.bodySink != nullptr) outcome = request->Outcome();
  // When the object could not stream and the transfer succeeded, the sink gets Begin and, for a
  // non-empty body, one Write of all of it; the body is then cleared so the caller gets an empty
  // result as with streaming.
  if (options.bodySink != nullptr && !streamed && outcome.error == TransferError::kNone) {
    if (!options.bodySink->Begin(status)) {
      outcome.error = TransferError::kBodyRefused;
    } else if (!body.empty() && !options.bodySink->Write(body)) {
      outcome.error = TransferError::kWriteFailed;
    }
    body = Bytes();
  }
  if (options.outcome != nullptr) *options.outcome = outcome;

  // Response cookies are collected even when not asked for; MergeCookies is given the caller's
  // text, which the tests show ends as the merged text as well.
  Text responseCookies = CollectResponseCookies(responseHeaders);
  if (autoMergeCookies && options.cookies != nullptr) {
    responseCookies = MergeCookies(options.cookies, responseCookies);
  }
  if (options.responseCookies != nullptr) *options.responseCookies = std::move(responseCookies);
  return body;
}

}  // namespace qv
