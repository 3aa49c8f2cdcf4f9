// Comparing ASCII names (header names, methods) without letter case.
#ifndef QV_WEB_ASCII_CASE_H_
#define QV_WEB_ASCII_CASE_H_

#include <string_view>

namespace qv::curlnet {

// ASCII comparison without letter case.
bool EqualNoCase(std::string_view a, std::string_view b);

}  // namespace qv::curlnet

#endif  // QV_WEB_ASCII_CASE_H_
