/*
 * Serves the client library's functions through a table filled on first use, so loading cannot
 * fail here and the error string is left untouched.
 */
#include "ClientLibrary.h"

// Linked statically (scripts/windows/build-mosquitto.sh): the table is the linked functions.
namespace {

const TClientLibrary& Linked() {
  // A static's initializer runs once, even with several threads, so LibInit precedes any use of
  // the table.
  static const TClientLibrary Table = [] {
    TClientLibrary Each;
#define QSCAN_CLIENT_LIBRARY_LINK(Field, Function) Each.Field = Function;
    QSCAN_CLIENT_LIBRARY_FUNCTIONS(QSCAN_CLIENT_LIBRARY_LINK)
#undef QSCAN_CLIENT_LIBRARY_LINK
    Each.LibInit();
    return Each;
  }();
  return Table;
}

}  // namespace

const TClientLibrary* LoadClientLibrary(std::string&) { return &Linked(); }

const TClientLibrary& ClientLibrary() { return Linked(); }
