/*
 * Checks the parsing of broker URLs, the telling of loopback hosts, the reading of credentials
 * from a file or the environment, and the warning about passwords sent unencrypted. Most tests
 * walk a table or list of inputs and name the failing one in the message. The credentials tests
 * write a real file in a temporary folder and change the process's own environment, so the order
 * of their steps matters.
 */
#include "BrokerUrl.h"

#include <gtest/gtest.h>

#include "Credentials.h"

#include <cstdlib>
#include <fstream>

#include "TempFolder.h"

TEST(BrokerUrl, ReadsHostPortAndPrefix) {
  struct TCase {
    const char* Text;
    bool Tls;
    const char* Host;
    uint16_t Port;
    const char* Prefix;
  };
  // Between them the rows cover both default ports (1883 without TLS, 8883 with it), a port given
  // outright, a prefix of several levels, a trailing slash dropped from the prefix, and IPv6
  // hosts, whose brackets are not part of Host.
  const TCase Cases[] = {
      {"mqtt://broker/plant", false, "broker", 1883, "plant"},
      {"mqtts://broker.example.org/plant/line1/", true, "broker.example.org", 8883, "plant/line1"},
      {"mqtt://10.0.0.5:1884/a", false, "10.0.0.5", 1884, "a"},
      {"mqtts://[fe80::1]:9000/a/b", true, "fe80::1", 9000, "a/b"},
      {"mqtt://[::1]/a", false, "::1", 1883, "a"},
  };
  for (const TCase& Case : Cases) {
    std::string Error;
    const auto Url = ParseBrokerUrl(Case.Text, Error);
    // ASSERT rather than EXPECT, since the lines below dereference Url.
    ASSERT_TRUE(Url) << Case.Text << ": " << Error;
    EXPECT_EQ(Url->Tls, Case.Tls) << Case.Text;
    EXPECT_EQ(Url->Host, Case.Host) << Case.Text;
    EXPECT_EQ(Url->Port, Case.Port) << Case.Text;
    EXPECT_EQ(Url->Prefix, Case.Prefix) << Case.Text;
  }
}

TEST(BrokerUrl, RefusesWhatIsNotOneWithAReason) {
  // Each entry breaks one rule: another scheme or its capitals, no prefix, no host, a port that is
  // empty, 0, past 65535 or not all digits, a login inside the URL, a space in the host, MQTT's
  // wildcards + and # in the prefix, an empty level, or brackets left open, followed by stray text
  // or holding no IPv6 address.
  const char* Cases[] = {
      "http://broker/plant",
      "mqtt://broker",
      "mqtt://broker/",
      "mqtt:///plant",
      "mqtt://broker:/plant",
      "mqtt://broker:0/plant",
      "mqtt://broker:65536/plant",
      "mqtt://broker:12x/plant",
      "mqtt://user:pw@broker/plant",
      "mqtt://bro ker/plant",
      "mqtt://broker/plant/+",
      "mqtt://broker/#",
      "mqtt://broker/a//b",
      "mqtt://[::1/plant",
      "mqtt://[::1]x/plant",
      "mqtt://[zz]/plant",
      "MQTT://broker/plant",
  };
  for (const char* Text : Cases) {
    std::string Error;
    EXPECT_FALSE(ParseBrokerUrl(Text, Error)) << Text;
    // Whatever the reason, the error must quote the URL as given and carry the same fixed words.
    EXPECT_NE(Error.find(Text), std::string::npos) << Error;
    EXPECT_NE(Error.find("not a broker URL: "), std::string::npos) << Error;
  }
}

TEST(BrokerUrl, LoopbackHosts) {
  for (const char* Host : {"localhost", "127.0.0.1", "127.1.2.3", "::1"})
    EXPECT_TRUE(IsLoopbackHost(Host)) << Host;
  // Names that merely begin like a loopback host must not match: 127.example.org is a name to look
  // up, not an address.
  for (const char* Host : {"127.example.org", "10.0.0.1", "localhost.example.org", "broker"})
    EXPECT_FALSE(IsLoopbackHost(Host)) << Host;
}

TEST(Credentials, FileHoldsUserThenPassword) {
  TTempFolder Folder;
  const std::string Path = (Folder.Path() / "login").string();
  // Binary mode writes the \r\n as it stands on either system, so the reader has to strip both
  // characters while keeping the space inside the password. The unnamed stream closes at the end
  // of the statement, before the file is read.
  std::ofstream(Path, std::ios::binary) << "station\r\ns3cret pass\r\n";
  TCredentials Login;
  std::string Error;
  ASSERT_TRUE(ReadCredentialsFile(Path, Login, Error)) << Error;
  EXPECT_EQ(Login.User, "station");
  EXPECT_EQ(Login.Password, "s3cret pass");

  // A file with no user, or none at all, is named in the error and its contents are not.
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << "\nhunter2\n";
  // The first line is empty, so there is no user, although a password follows.
  EXPECT_FALSE(ReadCredentialsFile(Path, Login, Error));
  EXPECT_NE(Error.find(Path), std::string::npos);
  EXPECT_EQ(Error.find("hunter2"), std::string::npos);
  EXPECT_FALSE(ReadCredentialsFile(Path + ".none", Login, Error));
  EXPECT_NE(Error.find(Path + ".none"), std::string::npos);
}

// The environment as the program reads it, set and cleared on either system.
void SetVariable(const char* Name, const char* Value) {
#ifdef _WIN32
  _putenv_s(Name, Value == nullptr ? "" : Value);  // "" removes it
#else
  // setenv takes no null value, so clearing needs unsetenv; the 1 replaces a value already set.
  if (Value == nullptr)
    ::unsetenv(Name);
  else
    ::setenv(Name, Value, 1);
#endif
}

TEST(Credentials, FromTheEnvironment) {
  SetVariable("QUILLONSCAN_MQTT_USER", "u");
  SetVariable("QUILLONSCAN_MQTT_PASSWORD", "p");
  auto Login = CredentialsFromEnvironment();
  ASSERT_TRUE(Login);
  EXPECT_EQ(Login->User, "u");
  EXPECT_EQ(Login->Password, "p");
  // A user alone is still a login, with an empty password; without the user, as checked last,
  // there is none. Both variables end up cleared for the tests that follow.
  SetVariable("QUILLONSCAN_MQTT_PASSWORD", nullptr);
  Login = CredentialsFromEnvironment();
  ASSERT_TRUE(Login);
  EXPECT_EQ(Login->Password, "");
  SetVariable("QUILLONSCAN_MQTT_USER", nullptr);
  EXPECT_FALSE(CredentialsFromEnvironment());
}

TEST(Credentials, WarnsOfAPasswordInTheClearToAnotherMachineOnly) {
  std::string Error;
  const TCredentials WithPassword{"u", "hunter2"};
  const TCredentials NoPassword{"u", ""};
  struct TCase {
    const char* Url;
    std::optional<TCredentials> Login;
    bool Warns;
  };
  // A warning needs all three: no TLS, a host that is not loopback, and a password that is not
  // empty. The first row has them; each of the others lacks one.
  const TCase Cases[] = {
      {"mqtt://broker/p", WithPassword, true},     {"mqtts://broker/p", WithPassword, false},
      {"mqtt://127.0.0.1/p", WithPassword, false}, {"mqtt://broker/p", NoPassword, false},
      {"mqtt://broker/p", std::nullopt, false},
  };
  for (const TCase& Case : Cases) {
    const auto Url = ParseBrokerUrl(Case.Url, Error);
    ASSERT_TRUE(Url);
    const std::string Warning = ClearPasswordWarning(*Url, Case.Login);
    EXPECT_EQ(!Warning.empty(), Case.Warns) << Case.Url;
    // The warning may tell of the password but never show it.
    EXPECT_EQ(Warning.find("hunter2"), std::string::npos);
  }
}
