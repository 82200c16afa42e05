#pragma once
// What every broker client here sets up alike (the station's publisher, the central recorder,
// a viewer): the login, TLS against the CA file given or else the system's CAs, and what a
// refusal means and says. Private to the folder: it speaks the client library's terms.

#include <optional>
#include <string>

#include "BrokerUrl.h"
#include "Credentials.h"
#include "Publisher.h"

struct mosquitto;

// The login and, for mqtts:, TLS on a client not yet connected. False with Error when TLS
// cannot be set up (a CA file that cannot be read, no system CAs to be had).
bool SetUpClient(mosquitto* Client, const TBrokerUrl& Url, const std::optional<TCredentials>& Login,
                 const std::string& CaFile, std::string& Error);

// The system's CAs as the client's trusted roots, the broker's name checked against its
// certificate; one per system (posix/, win32/).
bool TrustSystemCas(mosquitto* Client, const std::string& Host, std::string& Error);

// A CONNACK's fault: a refused user or password, or none for acceptance and other refusals.
TPublishFault ConnAckFault(int ConnAck);
// "the broker refused the login: ..." for a refused login, "... the connection: ..." else.
std::string ConnAckText(int ConnAck);
// A certificate that did not verify, against what it was checked with.
std::string CertificateRefusedText(const std::string& CaFile);
