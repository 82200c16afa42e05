#pragma once
// The system's trusted roots for the TLS library, which reads no certificate store of the
// system by itself: a client context that trusts the certificates of the ROOT store.

#include <cstddef>
#include <string>

struct ssl_ctx_st;

// A client context trusting exactly the certificates of the system's ROOT store, verifying the
// broker's certificate and its name against Host (a DNS name or an IP address); TLS 1.2 at
// least. Roots: the certificates it took. Null with Error when the store cannot be opened or
// holds none. The caller frees it (SSL_CTX_free).
ssl_ctx_st* SystemRootsContext(const std::string& Host, std::size_t& Roots, std::string& Error);
