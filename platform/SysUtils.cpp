#include "SysUtils.h"

#include <QLocale>

std::string LocaleDecimalSeparator() { return QLocale::system().decimalPoint().toStdString(); }
