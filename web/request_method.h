// Setting a request's method and body on a libcurl easy handle.
#ifndef QV_WEB_REQUEST_METHOD_H_
#define QV_WEB_REQUEST_METHOD_H_

#include <curl/curl.h>

#include <string>

#include "core/bytes_ops.h"

namespace qv::curlnet {

// Sets the method and the body on e: HEAD goes without a body; a body that
// is not empty, and any POST or PUT, goes with Content-Length; methods other
// than GET and POST by CURLOPT_CUSTOMREQUEST. The body must outlive the
// transfer. False when method is not an HTTP token.
bool SetMethod(CURL* e, const std::string& method, ByteView body);

}  // namespace qv::curlnet

#endif  // QV_WEB_REQUEST_METHOD_H_
