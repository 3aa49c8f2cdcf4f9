// How every HTTPS request of both HTTP interfaces checks the server's
// certificate.
//
// By default the chain must lead to an authority of the system's store (on
// Linux the CA bundle and folder libcurl was built with, Debian's
// ca-certificates; on Windows the system's root store through Schannel),
// and the certificate must name the host asked for and be in its validity
// period. A redirect to HTTPS is checked the same way. A failed check ends
// the transfer with TransferError::kCertificate.
//
// Each session has its own (session.h).
#ifndef QV_WEB_TLS_TRUST_H_
#define QV_WEB_TLS_TRUST_H_

#include <string>

namespace qv {

struct TlsTrust {
  // False gives up every check: an unknown issuer, a wrong host name and an
  // expired certificate are all accepted (curl's --insecure).
  bool checkCertificates = true;
  // A PEM file of authorities trusted besides the system's (a file-system
  // path, UTF-8); empty for none.
  std::string extraAuthorities;
};

}  // namespace qv

#endif  // QV_WEB_TLS_TRUST_H_
