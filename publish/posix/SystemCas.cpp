#include <mosquitto.h>

#include "ClientSetup.h"

namespace {
// Where the system keeps its trusted CAs, one certificate a file under hashed names.
constexpr const char* CaFolder = "/etc/ssl/certs";
}  // namespace

bool TrustSystemCas(mosquitto* Client, const std::string&, std::string& Error) {
  const int Rc = mosquitto_tls_set(Client, nullptr, CaFolder, nullptr, nullptr, nullptr);
  if (Rc != MOSQ_ERR_SUCCESS) {
    Error = std::string("cannot set up TLS with the system's CAs in ") + CaFolder + ": " +
            mosquitto_strerror(Rc);
    return false;
  }
  return true;
}
