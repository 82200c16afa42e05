#pragma once
// The machine's name, a station's name when none is given.

#include <string>

// Empty when the system gives none.
std::string HostName();
