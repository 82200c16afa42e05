#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include "ClientLibrary.h"
#include "ClientSetup.h"
#include "SystemRoots.h"

SSL_CTX* SystemRootsContext(const std::string& Host, std::size_t& Roots, std::string& Error) {
  Roots = 0;
  HCERTSTORE Store = ::CertOpenSystemStoreW(0, L"ROOT");
  if (Store == nullptr) {
    Error = "cannot open the system's ROOT certificate store (error " +
            std::to_string(::GetLastError()) + ")";
    return nullptr;
  }
  SSL_CTX* Ctx = SSL_CTX_new(TLS_client_method());
  if (Ctx == nullptr) {
    ::CertCloseStore(Store, 0);
    Error = "cannot make a TLS context";
    return nullptr;
  }
  X509_STORE* Trusted = SSL_CTX_get_cert_store(Ctx);
  for (PCCERT_CONTEXT Cert = nullptr;
       (Cert = ::CertEnumCertificatesInStore(Store, Cert)) != nullptr;) {
    const unsigned char* Der = Cert->pbCertEncoded;
    X509* Root = d2i_X509(nullptr, &Der, static_cast<long>(Cert->cbCertEncoded));
    // One the TLS library cannot read can verify nothing for it: passed over.
    if (Root == nullptr) continue;
    if (X509_STORE_add_cert(Trusted, Root) == 1) ++Roots;
    X509_free(Root);
  }
  ::CertCloseStore(Store, 0);
  if (Roots == 0) {
    SSL_CTX_free(Ctx);
    Error = "the system's ROOT certificate store holds no certificate";
    return nullptr;
  }
  // As the client library sets up its own context: no SSL 3, TLS 1.0 or 1.1, no compression.
  SSL_CTX_set_min_proto_version(Ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(Ctx, SSL_OP_NO_COMPRESSION);
  SSL_CTX_set_verify(Ctx, SSL_VERIFY_PEER, nullptr);
  // The client library checks the name only on a context of its own: this one checks it itself.
  X509_VERIFY_PARAM* Param = SSL_CTX_get0_param(Ctx);
  X509_VERIFY_PARAM_set_hostflags(Param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (X509_VERIFY_PARAM_set1_ip_asc(Param, Host.c_str()) != 1 &&
      X509_VERIFY_PARAM_set1_host(Param, Host.c_str(), Host.size()) != 1) {
    SSL_CTX_free(Ctx);
    Error = "cannot check the broker's name " + Host + " against its certificate";
    return nullptr;
  }
  return Ctx;
}

bool TrustSystemCas(mosquitto* Client, const std::string& Host, std::string& Error) {
  std::size_t Roots = 0;
  SSL_CTX* Ctx = SystemRootsContext(Host, Roots, Error);
  if (Ctx == nullptr) return false;
  // Taken as it is: the library's own defaults would want a CA file or folder to load.
  const TClientLibrary& Library = ClientLibrary();
  int Rc = Library.IntOption(Client, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
  if (Rc == MOSQ_ERR_SUCCESS) Rc = Library.VoidOption(Client, MOSQ_OPT_SSL_CTX, Ctx);
  SSL_CTX_free(Ctx);  // the client keeps a reference of its own
  if (Rc != MOSQ_ERR_SUCCESS) {
    Error = std::string("cannot set up TLS with the system's CAs: ") + Library.StrError(Rc);
    return false;
  }
  return true;
}
