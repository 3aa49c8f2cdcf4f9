// Trusting the authorities of a PEM file besides the system's, on one easy
// handle, the way the platform's TLS library allows.
#ifndef QV_WEB_CURL_TRUST_H_
#define QV_WEB_CURL_TRUST_H_

#include <curl/curl.h>

#include <string>

namespace qv::curlnet {

// pemFile: a file-system path (UTF-8). A file that cannot be read leaves
// the handle trusting nothing more, and with Schannel nothing at all, so
// the check fails rather than passes.
void TrustExtraAuthorities(CURL* easy, const std::string& pemFile);

}  // namespace qv::curlnet

#endif  // QV_WEB_CURL_TRUST_H_
