/*
 * Applies login and TLS settings to a client, and turns a broker's refusal into a fault and a
 * message. It calls through the shared function table, so the library must be loaded first. The
 * refusal text is chosen through the fault, which keeps the two in agreement.
 */
#include "ClientSetup.h"

#include "ClientLibrary.h"

bool SetUpClient(mosquitto* Client, const TBrokerUrl& Url, const std::optional<TCredentials>& Login,
                 const std::string& CaFile, std::string& Error) {
  const TClientLibrary& Library = ClientLibrary();
  // An empty password goes as null, so the client sends the user name alone.
  if (Login)
    Library.UsernamePwSet(Client, Login->User.c_str(),
                          Login->Password.empty() ? nullptr : Login->Password.c_str());
  if (!Url.Tls) return true;
  if (CaFile.empty()) return TrustSystemCas(Client, Url.Host, Error);
  // The nulls are the CA directory, client certificate, key and key-password callback: only the
  // broker proves itself by certificate.
  const int Rc = Library.TlsSet(Client, CaFile.c_str(), nullptr, nullptr, nullptr, nullptr);
  if (Rc != MOSQ_ERR_SUCCESS) {
    Error = "cannot set up TLS with " + CaFile + ": " + Library.StrError(Rc);
    return false;
  }
  return true;
}

TPublishFault ConnAckFault(int ConnAck) {
  // 4: a bad user or password; 5: not authorised.
  return ConnAck == 4 || ConnAck == 5 ? TPublishFault::LoginRefused : TPublishFault::None;
}

std::string ConnAckText(int ConnAck) {
  return std::string(ConnAckFault(ConnAck) == TPublishFault::LoginRefused
                         ? "the broker refused the login: "
                         : "the broker refused the connection: ") +
         ClientLibrary().ConnAckString(ConnAck);
}

std::string CertificateRefusedText(const std::string& CaFile) {
  return "the broker's certificate did not verify against " +
         (CaFile.empty() ? std::string("the system's CAs") : CaFile);
}
