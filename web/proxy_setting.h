// The proxy of every request that follows the system's proxy settings
// (qvpics-cli --proxy). Unset, such requests follow the proxy variables
// (http_proxy, https_proxy, all_proxy, no_proxy and their upper-case
// forms), as libcurl reads them; set, the given proxy replaces them, and
// no_proxy still exempts its hosts. Requests that name a proxy of their own
// or are told to go direct are not affected. Thread-safe.
#ifndef QV_WEB_PROXY_SETTING_H_
#define QV_WEB_PROXY_SETTING_H_

#include <string>

namespace qv {

// proxy as curl takes it ("host:port", "http://host:port"); empty: the
// proxy variables decide again.
void SetSystemProxy(std::string proxy);
std::string SystemProxy();

}  // namespace qv

#endif  // QV_WEB_PROXY_SETTING_H_
