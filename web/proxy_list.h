// Choosing a proxy from a proxy list by the address's scheme.
#ifndef QV_WEB_PROXY_LIST_H_
#define QV_WEB_PROXY_LIST_H_

#include <string>
#include <string_view>

namespace qv::curlnet {

// The proxy for addresses of `scheme` ("http" or "https") in a proxy list of
// entries separated by ';' or blanks: "scheme=host:port" applies to that
// scheme only, a bare "host:port" to every scheme; the first that applies
// wins. Empty when none applies.
std::string ProxyForScheme(std::string_view list, std::string_view scheme);

}  // namespace qv::curlnet

#endif  // QV_WEB_PROXY_LIST_H_
