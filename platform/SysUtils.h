// Number formatting settings of the user's locale.
#pragma once

#include <string>

// The decimal separator of the user's locale (UTF-8), read from the desktop's settings.
std::string LocaleDecimalSeparator();
