/*
 * Checks that a method name is an HTTP token, then maps it onto libcurl's NOBODY, POSTFIELDS and
 * CUSTOMREQUEST options.
 */
#include "web/request_method.h"

#include <string_view>

#include "web/ascii_case.h"

namespace qv::curlnet {

bool SetMethod(CURL* e, const std::string& method, ByteView body) {
  if (method.empty()) return false;
  for (unsigned char c : method) {
    // Control bytes, space, DEL, non-ASCII bytes and separators reject the method before any
    // option is set.
    if (c <= 0x20 || c >= 0x7F ||
        std::string_view("\"(),/:;<=>?@[\\]{}").find(static_cast<char>(c)) !=
            std::string_view::npos) {
      return false;
    }
  }
  // Gives POSTFIELDS a pointer that stays valid for the transfer when the body is empty.
  static const char kEmpty[] = "";
  const bool isHead = EqualNoCase(method, "HEAD");
  if (isHead) {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    // A lower-case "head" still gets NOBODY but goes out under its own spelling.
    if (method != "HEAD") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (!body.empty() || EqualNoCase(method, "POST") || EqualNoCase(method, "PUT")) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS,
                     body.empty() ? kEmpty : reinterpret_cast<const char*>(body.data()));
    // "DELETE" with a 3-byte body gets size 3, the body and CUSTOMREQUEST "DELETE".
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  return true;
}

}  // namespace qv::curlnet
