#include "ClientLibrary.h"
#include "ClientSetup.h"

namespace {
// Where the system keeps its trusted CAs, one certificate a file under hashed names.
constexpr const char* CaFolder = "/etc/ssl/certs";
}  // namespace

bool TrustSystemCas(mosquitto* Client, const std::string&, std::string& Error) {
  const TClientLibrary& Library = ClientLibrary();
  const int Rc = Library.TlsSet(Client, nullptr, CaFolder, nullptr, nullptr, nullptr);
  if (Rc != MOSQ_ERR_SUCCESS) {
    Error = std::string("cannot set up TLS with the system's CAs in ") + CaFolder + ": " +
            Library.StrError(Rc);
    return false;
  }
  return true;
}
