// The request header lines handed to libcurl: an owned curl_slist, and the
// building of one from name-value pairs so that only the caller's headers
// go out.
#ifndef QV_WEB_HEADER_LIST_H_
#define QV_WEB_HEADER_LIST_H_

#include <curl/curl.h>

#include <string>
#include <utility>
#include <vector>

namespace qv::curlnet {

// An owned curl_slist.
class HeaderList {
 public:
  HeaderList() = default;
  ~HeaderList() { curl_slist_free_all(list_); }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  // Adds one line in libcurl's syntax ("Name: value", "Name;" for an empty
  // value, "Name:" to suppress a header libcurl would add). False when out of
  // memory.
  bool Add(const std::string& line);
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// Fills *list with the headers in order ("Name: value", "Name;" for an
// empty value) and switches off libcurl's own Accept, Expect, form
// Content-Type and Proxy-Connection unless the headers give them. Unless
// they give Accept-Encoding, none is sent, yet a body that the server
// compresses anyway (gzip, deflate) is decoded on e, and one in another
// coding fails as kBadEncoding. False when out of memory.
bool BuildHeaderList(const std::vector<std::pair<std::string, std::string>>& headers,
                     HeaderList* list, CURL* e);

}  // namespace qv::curlnet

#endif  // QV_WEB_HEADER_LIST_H_
