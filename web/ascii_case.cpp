/*
 * Compares ASCII text without case via curl_strnequal, after checking that the lengths match.
 */
#include "web/ascii_case.h"

#include <curl/curl.h>

namespace qv::curlnet {

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && curl_strnequal(a.data(), b.data(), a.size()) != 0;
}

}  // namespace qv::curlnet
