/*
 * Cuts a broker URL into its TLS flag, host, port and topic prefix by narrowing string views, and
 * copies out only the pieces it keeps. The text is taken apart from the left: scheme, then the
 * first slash, then host and port, then the prefix. The first check to fail ends the parse, so a
 * caller gets one reason and no half-filled result. The loopback test stands apart and expects a
 * host without brackets, as the parser leaves it.
 */
#include "BrokerUrl.h"

#include <charconv>

namespace {

std::optional<TBrokerUrl> Refuse(std::string_view Text, std::string& Error, const char* Why) {
  Error = "'" + std::string(Text) + "': not a broker URL: " + Why;
  return std::nullopt;
}

bool HostCharacter(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '-' ||
         C == '.' || C == '_';
}

}  // namespace

std::optional<TBrokerUrl> ParseBrokerUrl(std::string_view Text, std::string& Error) {
  TBrokerUrl Url;
  std::string_view Rest = Text;
  if (Rest.substr(0, 7) == "mqtt://") {
    Rest.remove_prefix(7);
  } else if (Rest.substr(0, 8) == "mqtts://") {
    Rest.remove_prefix(8);
    Url.Tls = true;
    // Set before the port is parsed, so that a port written in the URL still overrides it.
    Url.Port = 8883;
  } else {
    return Refuse(Text, Error, "it must begin with mqtt:// or mqtts://");
  }
  const std::size_t Slash = Rest.find('/');
  if (Slash == std::string_view::npos) return Refuse(Text, Error, "no topic prefix after the host");
  std::string_view Authority = Rest.substr(0, Slash);
  std::string_view Prefix = Rest.substr(Slash + 1);
  if (Authority.find('@') != std::string_view::npos)
    return Refuse(Text, Error, "credentials do not go in the URL");

  std::string_view PortText;
  if (!Authority.empty() && Authority.front() == '[') {
    const std::size_t Close = Authority.find(']');
    if (Close == std::string_view::npos) return Refuse(Text, Error, "an unclosed '['");
    // Close is at least 1 because '[' sits at 0, so the length cannot wrap. "[]" gives an empty
    // host, refused further down.
    Url.Host = std::string(Authority.substr(1, Close - 1));
    for (const char C : Url.Host)
      if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F') ||
            C == ':' || C == '.'))
        return Refuse(Text, Error, "not an IPv6 address in the brackets");
    std::string_view After = Authority.substr(Close + 1);
    if (!After.empty()) {
      if (After.front() != ':') return Refuse(Text, Error, "text after the ']'");
      PortText = After.substr(1);
      if (PortText.empty()) return Refuse(Text, Error, "an empty port");
    }
  } else {
    const std::size_t Colon = Authority.find(':');
    // Without a colon, Colon is npos and substr takes the whole text as the host.
    Url.Host = std::string(Authority.substr(0, Colon));
    if (Colon != std::string_view::npos) {
      PortText = Authority.substr(Colon + 1);
      if (PortText.empty()) return Refuse(Text, Error, "an empty port");
    }
    for (const char C : Url.Host)
      if (!HostCharacter(C)) return Refuse(Text, Error, "a character a host name cannot hold");
  }
  if (Url.Host.empty()) return Refuse(Text, Error, "no host");
  if (!PortText.empty()) {
    unsigned Port = 0;
    const auto [End, Ec] =
        std::from_chars(PortText.data(), PortText.data() + PortText.size(), Port);
    // from_chars stops at the first non-digit without an error, so End must also reach the end of
    // the text: "80x" parses as 80 but is refused. A number too big for unsigned sets Ec.
    if (Ec != std::errc() || End != PortText.data() + PortText.size() || Port == 0 || Port > 65535)
      return Refuse(Text, Error, "the port is not a number from 1 to 65535");
    Url.Port = static_cast<uint16_t>(Port);
  }

  if (Prefix.empty()) return Refuse(Text, Error, "no topic prefix after the host");
  if (Prefix.back() == '/') Prefix.remove_suffix(1);
  if (Prefix.empty() || Prefix.front() == '/' || Prefix.find("//") != std::string_view::npos)
    return Refuse(Text, Error, "an empty topic level");
  for (const char C : Prefix)
    if (C == '+' || C == '#' || C == '\0')
      return Refuse(Text, Error, "a wildcard or NUL in the topic prefix");
  Url.Prefix = std::string(Prefix);
  return Url;
}

bool IsLoopbackHost(std::string_view Host) {
  if (Host == "localhost" || Host == "::1") return true;
  if (Host.substr(0, 4) != "127.") return false;
  // The prefix alone is not enough: "127.example.org" is a name that could resolve to another
  // machine.
  for (const char C : Host)
    if (!((C >= '0' && C <= '9') || C == '.')) return false;
  return true;
}
