// Redirection of host names to other addresses, for every request of a
// session (SessionSettings::connectOverrides): what qvpics-cli's and the
// window's --connect-to options give, and how the tests lead the shop's host
// names to the local test shop.
//
// Entries have libcurl's CURLOPT_CONNECT_TO form "host:port:addr:addrPort"
// (an empty host or port matches any), e.g.
// "img.quorvel.example:80:127.0.0.1:8081": a request for that host and port
// connects to addr:addrPort instead while keeping its Host header and TLS
// name. They apply to every request of both HTTP interfaces. Through a
// proxy, a request that an entry matches goes in a CONNECT tunnel to
// addr:addrPort (libcurl's rule). Malformed entries make
// the requests they would apply to fail; IsConnectToEntry tells them apart
// beforehand.
#ifndef QV_WEB_CONNECT_OVERRIDE_H_
#define QV_WEB_CONNECT_OVERRIDE_H_

#include <string_view>

namespace qv {

// Whether entry has the form of curl's --connect-to: HOST:PORT:ADDR:PORT,
// where HOST and either PORT may be empty, a PORT is a number from 1 to
// 65535, ADDR may be an IPv6 address in brackets, and no blank, control
// character or comma occurs.
bool IsConnectToEntry(std::string_view entry);
}  // namespace qv

#endif  // QV_WEB_CONNECT_OVERRIDE_H_
