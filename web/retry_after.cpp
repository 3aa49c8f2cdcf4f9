/*
 * Converts a Retry-After value to seconds, taking delta-seconds or an HTTP date parsed by
 * curl_getdate.
 */
#include "web/retry_after.h"

#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <string>

namespace qv::curlnet {

int RetryAfterSeconds(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return -1;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Ten or more digits could overflow stoi, so they saturate at INT_MAX; nine digits fit.
    if (value.size() > 9) return std::numeric_limits<int>::max();
    return std::stoi(std::string(value));
  }
  const time_t when = curl_getdate(std::string(value).c_str(), nullptr);
  if (when < 0) return -1;
  const time_t now = time(nullptr);
  // A past date gives 0; one further ahead is capped at 2^30 seconds.
  return when <= now ? 0 : static_cast<int>(std::min<time_t>(when - now, 1 << 30));
}

}  // namespace qv::curlnet
