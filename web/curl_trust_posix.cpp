#include "web/curl_trust.h"

namespace qv::curlnet {

void TrustExtraAuthorities(CURL* easy, const std::string& pemFile) {
  // OpenSSL reads the file as well as the CA folder libcurl was built with
  // (Debian's /etc/ssl/certs), which stays in force.
  curl_easy_setopt(easy, CURLOPT_CAINFO, pemFile.c_str());
}

}  // namespace qv::curlnet
