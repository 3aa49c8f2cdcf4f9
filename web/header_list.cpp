#include "web/header_list.h"

#include <string_view>

#include "web/ascii_case.h"

namespace qv::curlnet {

bool BuildHeaderList(const std::vector<std::pair<std::string, std::string>>& headers,
                     HeaderList* list, CURL* e) {
  for (const auto& [name, value] : headers) {
    if (!list->Add(value.empty() ? name + ";" : name + ": " + value)) return false;
  }
  for (std::string_view own :
       {"Accept", "Expect", "Content-Type", "Proxy-Connection", "Accept-Encoding"}) {
    bool given = false;
    for (const auto& h : headers) given = given || EqualNoCase(h.first, own);
    if (given) continue;
    if (!list->Add(std::string(own) + ":")) return false;
    // "Accept-Encoding:" above keeps libcurl's own header off the wire; the
    // option makes it decode what a server compresses unasked.
    if (own == "Accept-Encoding") curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  }
  return true;
}

bool HeaderList::Add(const std::string& line) {
  curl_slist* next = curl_slist_append(list_, line.c_str());
  if (next == nullptr) return false;
  list_ = next;
  return true;
}

}  // namespace qv::curlnet
