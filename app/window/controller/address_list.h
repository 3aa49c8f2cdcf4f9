// The addresses of the window's address box: the pieces of its text
// between blanks, and the check of all of them before any download.
// Plain C++, UTF-8.
#ifndef QV_APP_WINDOW_CONTROLLER_ADDRESS_LIST_H_
#define QV_APP_WINDOW_CONTROLLER_ADDRESS_LIST_H_

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The pieces of text between blanks, in order. A blank is any Unicode
// White_Space character (spaces, tabs, line breaks, NBSP, U+3000, ...).
// Bytes that are no UTF-8 belong to the piece they stand in.
std::vector<std::string> SplitAddresses(std::string_view text);

// What the window says of addresses that cannot be downloaded, or "" when
// every one can: "请输入qv网址" for none, else a line "网址无效：<address>"
// for each one that is not an http(s) address and the hint
// "请输入以 http:// 或 https:// 开头的商品网址。".
std::string AddressProblems(const std::vector<std::string>& addresses);

}  // namespace qv

#endif  // QV_APP_WINDOW_CONTROLLER_ADDRESS_LIST_H_
