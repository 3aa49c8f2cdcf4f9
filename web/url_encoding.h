// Turning a GBK address into the form libcurl takes.
#ifndef QV_WEB_URL_ENCODING_H_
#define QV_WEB_URL_ENCODING_H_

#include <string>
#include <string_view>

namespace qv::curlnet {

// A GBK address as libcurl takes it: converted to UTF-8, with bytes >= 0x80
// and blanks percent-encoded.
std::string EncodeUrl(std::string_view gbkUrl);

}  // namespace qv::curlnet

#endif  // QV_WEB_URL_ENCODING_H_
