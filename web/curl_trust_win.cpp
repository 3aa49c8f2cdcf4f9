#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "text/wide_text_win.h"
#include "web/curl_trust.h"

namespace qv::curlnet {
namespace {

// Every certificate of the system's root store, as PEM.
std::string SystemRootsPem() {
  std::string pem;
  HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) return pem;
  for (PCCERT_CONTEXT cert = ::CertEnumCertificatesInStore(store, nullptr); cert != nullptr;
       cert = ::CertEnumCertificatesInStore(store, cert)) {
    DWORD size = 0;
    const DWORD flags = CRYPT_STRING_BASE64HEADER | CRYPT_STRING_NOCR;
    if (!::CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, flags, nullptr, &size)) {
      continue;
    }
    std::string text(size, '\0');
    if (!::CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, flags, text.data(),
                                &size)) {
      continue;
    }
    text.resize(size);
    pem += text;
  }
  ::CertCloseStore(store, 0);
  return pem;
}

}  // namespace

void TrustExtraAuthorities(CURL* easy, const std::string& pemFile) {
  // Schannel checks against the given authorities instead of the system's
  // store, so the store goes in with the file.
  std::ifstream in(std::filesystem::path(Wide(pemFile)), std::ios::binary);
  const std::string extra((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string blob = in ? SystemRootsPem() + "\n" + extra : std::string();
  curl_blob b{const_cast<char*>(blob.data()), blob.size(), CURL_BLOB_COPY};
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &b);
}

}  // namespace qv::curlnet
