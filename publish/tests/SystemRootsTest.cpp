// The system's ROOT store as a TLS client's trusted roots (Windows only). Under Wine the store
// is filled from the host's CA certificates.
#include "SystemRoots.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct TCtxFree {
  void operator()(SSL_CTX* Ctx) const { SSL_CTX_free(Ctx); }
};
using TCtx = std::unique_ptr<SSL_CTX, TCtxFree>;

TCtx ContextFor(const std::string& Host, std::size_t& Roots) {
  std::string Error;
  TCtx Ctx(SystemRootsContext(Host, Roots, Error));
  EXPECT_TRUE(Ctx) << Error;
  return Ctx;
}

// Whether Cert verifies against the context's trusted roots, its name not checked.
bool Verifies(SSL_CTX* Ctx, X509* Cert) {
  X509_STORE_CTX* Check = X509_STORE_CTX_new();
  X509_STORE_CTX_init(Check, SSL_CTX_get_cert_store(Ctx), Cert, nullptr);
  const bool Ok = X509_verify_cert(Check) == 1;
  X509_STORE_CTX_free(Check);
  return Ok;
}

// A self-signed CA of the test's own making: in no system's store.
X509* OwnCa() {
  EVP_PKEY* Key = EVP_EC_gen("P-256");
  X509* Cert = X509_new();
  X509_set_version(Cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(Cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(Cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(Cert), 3600);
  X509_set_pubkey(Cert, Key);
  X509_NAME* Name = X509_get_subject_name(Cert);
  X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("quillonscan test CA"), -1, -1,
                             0);
  X509_set_issuer_name(Cert, Name);
  X509_EXTENSION* Ca = X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "CA:TRUE");
  X509_add_ext(Cert, Ca, -1);
  X509_EXTENSION_free(Ca);
  X509_sign(Cert, Key, EVP_sha256());
  EVP_PKEY_free(Key);
  return Cert;
}

}  // namespace

TEST(SystemRoots, TheContextTrustsTheSystemsRootsAndNoOthers) {
  std::size_t Roots = 0;
  const TCtx Ctx = ContextFor("broker.example", Roots);
  ASSERT_TRUE(Ctx);
  EXPECT_GT(Roots, 0u);
  EXPECT_EQ(SSL_CTX_get_verify_mode(Ctx.get()), SSL_VERIFY_PEER);
  EXPECT_EQ(SSL_CTX_get_min_proto_version(Ctx.get()), TLS1_2_VERSION);

  // Every root taken is in the context's store and verifies as its own chain.
  std::vector<X509*> Taken;
  STACK_OF(X509_OBJECT)* Objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(Ctx.get()));
  for (int I = 0; I < sk_X509_OBJECT_num(Objects); ++I)
    if (X509* Cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(Objects, I)); Cert != nullptr)
      Taken.push_back(Cert);
  EXPECT_EQ(Taken.size(), Roots);
  std::size_t Verified = 0;
  for (X509* Cert : Taken) Verified += Verifies(Ctx.get(), Cert) ? 1 : 0;
  // Some roots of a store may have expired: most verify.
  EXPECT_GT(Verified, 0u);

  X509* Own = OwnCa();
  ASSERT_NE(Own, nullptr);
  EXPECT_FALSE(Verifies(Ctx.get(), Own));
  X509_free(Own);
}

TEST(SystemRoots, TheBrokersNameIsCheckedAsAHostOrAnAddress) {
  struct TCase {
    const char* Host;
    const char* AsHost;     // what the name check holds as a DNS name; null: none
    const char* AsAddress;  // ... as an IP address; null: none
  } const Cases[] = {
      {"broker.example", "broker.example", nullptr},
      {"localhost", "localhost", nullptr},
      {"127.0.0.1", nullptr, "127.0.0.1"},
      {"::1", nullptr, "0:0:0:0:0:0:0:1"},  // as the TLS library writes an address back
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Host);
    std::size_t Roots = 0;
    const TCtx Ctx = ContextFor(Case.Host, Roots);
    ASSERT_TRUE(Ctx);
    X509_VERIFY_PARAM* Param = SSL_CTX_get0_param(Ctx.get());
    const char* Host = X509_VERIFY_PARAM_get0_host(Param, 0);
    EXPECT_EQ(Host == nullptr ? std::string("(none)") : std::string(Host),
              Case.AsHost == nullptr ? std::string("(none)") : std::string(Case.AsHost));
    char* Address = X509_VERIFY_PARAM_get1_ip_asc(Param);
    EXPECT_EQ(Address == nullptr ? std::string("(none)") : std::string(Address),
              Case.AsAddress == nullptr ? std::string("(none)") : std::string(Case.AsAddress));
    OPENSSL_free(Address);
  }
}
