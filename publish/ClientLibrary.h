#pragma once
// The broker's client library as a table of the functions the clients here call. On Linux the
// programs do not link it: it is loaded when the first client is made, so a session that never
// publishes nor watches a station pays nothing for it or for the TLS libraries it brings in.
// On Windows it is linked statically and the table points at its functions. Private to the
// folder; mosquitto.h still gives the types and the constants.

#include <mosquitto.h>

#include <string>

struct TClientLibrary {
  decltype(&mosquitto_lib_init) LibInit = nullptr;
  decltype(&mosquitto_new) New = nullptr;
  decltype(&mosquitto_destroy) Destroy = nullptr;
  decltype(&mosquitto_username_pw_set) UsernamePwSet = nullptr;
  decltype(&mosquitto_tls_set) TlsSet = nullptr;
  decltype(&mosquitto_int_option) IntOption = nullptr;
  decltype(&mosquitto_void_option) VoidOption = nullptr;
  decltype(&mosquitto_will_set) WillSet = nullptr;
  decltype(&mosquitto_connect_callback_set) ConnectCallbackSet = nullptr;
  decltype(&mosquitto_disconnect_callback_set) DisconnectCallbackSet = nullptr;
  decltype(&mosquitto_publish_callback_set) PublishCallbackSet = nullptr;
  decltype(&mosquitto_message_callback_set) MessageCallbackSet = nullptr;
  decltype(&mosquitto_connect) Connect = nullptr;
  decltype(&mosquitto_disconnect) Disconnect = nullptr;
  decltype(&mosquitto_loop) Loop = nullptr;
  decltype(&mosquitto_publish) Publish = nullptr;
  decltype(&mosquitto_subscribe) Subscribe = nullptr;
  decltype(&mosquitto_strerror) StrError = nullptr;
  decltype(&mosquitto_connack_string) ConnAckString = nullptr;
};

// The table, filled and the library initialised on the first call, once for the process; null
// with Error, one line naming the library and the loader's reason, when the library or one of
// its functions cannot be had (every later call says the same).
const TClientLibrary* LoadClientLibrary(std::string& Error);

// The table for code that runs only on a client already made, so after LoadClientLibrary
// succeeded.
const TClientLibrary& ClientLibrary();

#if !defined(_WIN32)
// The library's file name, as the system's loader looks it up.
inline constexpr const char* ClientLibraryFile = "libmosquitto.so.1";

// Tests only: the file loaded in place of ClientLibraryFile, set before the first
// LoadClientLibrary.
void SetClientLibraryFileForTests(std::string File);

// Tests only: File opened and its functions looked up into Table now, uncached and without
// initialising it; false with LoadClientLibrary's Error.
bool OpenClientLibrary(const std::string& File, TClientLibrary& Table, std::string& Error);
#endif
