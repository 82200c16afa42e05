#pragma once
// A broker's user and password: from QUILLONSCAN_MQTT_USER and QUILLONSCAN_MQTT_PASSWORD, or
// from a file (the user on its first line, the password on its second), never from the command
// line, where every user of the machine could read them. Nothing here ever prints a password.

#include <optional>
#include <string>

#include "BrokerUrl.h"

struct TCredentials {
  std::string User;
  std::string Password;  // empty: none
};

// None when QUILLONSCAN_MQTT_USER is unset or empty.
std::optional<TCredentials> CredentialsFromEnvironment();
// False with Error (naming the file, never its contents) when it cannot be read or has no user.
// A CR before a line's LF is taken off.
bool ReadCredentialsFile(const std::string& Path, TCredentials& Out, std::string& Error);

// The warning for a password about to cross the network in the clear; empty when there is none
// to give (TLS, a loopback host, or no password).
std::string ClearPasswordWarning(const TBrokerUrl& Url, const std::optional<TCredentials>& Login);
