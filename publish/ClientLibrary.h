#pragma once
// The broker's client library as a table of the functions the clients here call. On Linux the
// programs do not link it: it is loaded when the first client is made, so a session that never
// publishes nor watches a station pays nothing for it or for the TLS libraries it brings in.
// On Windows it is linked statically and the table points at its functions. Private to the
// folder; mosquitto.h still gives the types and the constants.

#include <mosquitto.h>

#include <string>

// Each function the clients call, as the table names it and as the library does: one list
// for the table, the loader and the static link.
#define QSCAN_CLIENT_LIBRARY_FUNCTIONS(X)                     \
  X(LibInit, mosquitto_lib_init)                              \
  X(New, mosquitto_new)                                       \
  X(Destroy, mosquitto_destroy)                               \
  X(UsernamePwSet, mosquitto_username_pw_set)                 \
  X(TlsSet, mosquitto_tls_set)                                \
  X(IntOption, mosquitto_int_option)                          \
  X(VoidOption, mosquitto_void_option)                        \
  X(WillSet, mosquitto_will_set)                              \
  X(ConnectCallbackSet, mosquitto_connect_callback_set)       \
  X(DisconnectCallbackSet, mosquitto_disconnect_callback_set) \
  X(PublishCallbackSet, mosquitto_publish_callback_set)       \
  X(MessageCallbackSet, mosquitto_message_callback_set)       \
  X(Connect, mosquitto_connect)                               \
  X(Disconnect, mosquitto_disconnect)                         \
  X(Loop, mosquitto_loop)                                     \
  X(Publish, mosquitto_publish)                               \
  X(Subscribe, mosquitto_subscribe)                           \
  X(StrError, mosquitto_strerror)                             \
  X(ConnAckString, mosquitto_connack_string)

struct TClientLibrary {
#define QSCAN_CLIENT_LIBRARY_FIELD(Field, Function) decltype(&Function) Field = nullptr;
  QSCAN_CLIENT_LIBRARY_FUNCTIONS(QSCAN_CLIENT_LIBRARY_FIELD)
#undef QSCAN_CLIENT_LIBRARY_FIELD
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
