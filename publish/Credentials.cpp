/*
 * Gets a login from the environment or a two-line file, and words the warning for a password that
 * would travel unencrypted.
 */
#include "Credentials.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

std::optional<TCredentials> CredentialsFromEnvironment() {
  const char* User = std::getenv("QUILLONSCAN_MQTT_USER");
  if (User == nullptr || *User == '\0') return std::nullopt;
  const char* Password = std::getenv("QUILLONSCAN_MQTT_PASSWORD");
  // A missing password becomes an empty one, which still makes a login.
  return TCredentials{User, Password != nullptr ? Password : ""};
}

bool ReadCredentialsFile(const std::string& Path, TCredentials& Out, std::string& Error) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    Error = Path + ": cannot read the credentials";
    return false;
  }
  std::string User, Password;
  std::getline(In, User);
  std::getline(In, Password);
  // Only a real read error counts here: a file with no second line sets the end and fail bits, not
  // bad, and leaves the password empty.
  if (In.bad()) {
    Error = Path + ": cannot read the credentials";
    return false;
  }
  for (std::string* Line : {&User, &Password})
    if (!Line->empty() && Line->back() == '\r') Line->pop_back();
  if (User.empty()) {
    Error = Path + ": no user on the first line";
    return false;
  }
  // Written only on success, so a failed read leaves the caller's value as it was.
  Out = TCredentials{User, Password};
  return true;
}

std::string ClearPasswordWarning(const TBrokerUrl& Url, const std::optional<TCredentials>& Login) {
  if (Url.Tls || !Login || Login->Password.empty() || IsLoopbackHost(Url.Host)) return {};
  return "warning: the password goes to " + Url.Host +
         " unencrypted; use mqtts:// for a broker on another machine";
}
