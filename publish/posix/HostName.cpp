/*
 * The machine's name from gethostname, or an empty string if that fails.
 */
#include "HostName.h"

#include <unistd.h>

std::string HostName() {
  // The last byte stays zero, so a name cut short still ends.
  char Name[256] = {};
  if (::gethostname(Name, sizeof Name - 1) != 0) return {};
  return Name;
}
