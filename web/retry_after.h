// Reading a response's Retry-After value.
#ifndef QV_WEB_RETRY_AFTER_H_
#define QV_WEB_RETRY_AFTER_H_

#include <string_view>

namespace qv::curlnet {

// Seconds of a Retry-After value: delta-seconds, or an HTTP date from now;
// -1 when it is neither.
int RetryAfterSeconds(std::string_view value);

}  // namespace qv::curlnet

#endif  // QV_WEB_RETRY_AFTER_H_
