#pragma once
// Where a station publishes and a recorder subscribes: mqtt://HOST[:PORT]/PREFIX, or mqtts://
// for TLS. The port defaults to 1883 (8883 with TLS); HOST may be a name, an IPv4 address or an
// IPv6 one in brackets; PREFIX is one or more topic levels, with no wildcard.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TBrokerUrl {
  bool Tls = false;
  std::string Host;  // brackets taken off an IPv6 address
  uint16_t Port = 1883;
  std::string Prefix;  // "plant/line1": no leading or trailing '/'
};

// None with Error telling what is wrong (one line, naming the URL).
std::optional<TBrokerUrl> ParseBrokerUrl(std::string_view Text, std::string& Error);

// "localhost", 127.x.x.x or ::1: a password sent in the clear there never leaves the machine.
bool IsLoopbackHost(std::string_view Host);
