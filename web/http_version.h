// Which HTTP versions the program's requests offer.
//
// HTTPS requests offer HTTP/2 and HTTP/1.1 in the TLS handshake (ALPN) and
// the server chooses; plain http:// requests go as HTTP/1.1, as they would
// with HTTP/2 off. With it off, every request goes as HTTP/1.1.
//
// Process-wide: requests started after SetOfferHttp2 use the new setting.
#ifndef QV_WEB_HTTP_VERSION_H_
#define QV_WEB_HTTP_VERSION_H_

namespace qv {

// On at start.
void SetOfferHttp2(bool offer);
bool OfferHttp2();

}  // namespace qv

#endif  // QV_WEB_HTTP_VERSION_H_
