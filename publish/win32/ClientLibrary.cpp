#include "ClientLibrary.h"

// Linked statically (scripts/windows/build-mosquitto.sh): the table is the linked functions.
namespace {

const TClientLibrary& Linked() {
  static const TClientLibrary Table = [] {
    TClientLibrary Each;
    Each.LibInit = mosquitto_lib_init;
    Each.New = mosquitto_new;
    Each.Destroy = mosquitto_destroy;
    Each.UsernamePwSet = mosquitto_username_pw_set;
    Each.TlsSet = mosquitto_tls_set;
    Each.IntOption = mosquitto_int_option;
    Each.VoidOption = mosquitto_void_option;
    Each.WillSet = mosquitto_will_set;
    Each.ConnectCallbackSet = mosquitto_connect_callback_set;
    Each.DisconnectCallbackSet = mosquitto_disconnect_callback_set;
    Each.PublishCallbackSet = mosquitto_publish_callback_set;
    Each.MessageCallbackSet = mosquitto_message_callback_set;
    Each.Connect = mosquitto_connect;
    Each.Disconnect = mosquitto_disconnect;
    Each.Loop = mosquitto_loop;
    Each.Publish = mosquitto_publish;
    Each.Subscribe = mosquitto_subscribe;
    Each.StrError = mosquitto_strerror;
    Each.ConnAckString = mosquitto_connack_string;
    Each.LibInit();
    return Each;
  }();
  return Table;
}

}  // namespace

const TClientLibrary* LoadClientLibrary(std::string&) { return &Linked(); }

const TClientLibrary& ClientLibrary() { return Linked(); }
