/*
 * Answers each query afresh from Qt's locale, clock, argument list and file system, keeping no
 * state of its own.
 */
#include "SysUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QStringList>

std::string LocaleDecimalSeparator() { return QLocale::system().decimalPoint().toStdString(); }

// Qt gives seconds, daylight saving included: 7200 becomes 120.
int LocalUtcOffsetMinutes() { return QDateTime::currentDateTime().offsetFromUtc() / 60; }

// The list's first entry is the program itself.
int ParamCount() { return static_cast<int>(QCoreApplication::arguments().size()) - 1; }

std::string ParamStr(int Index) {
  const QStringList Arguments = QCoreApplication::arguments();
  return Index >= 0 && Index < Arguments.size() ? Arguments.at(Index).toStdString() : std::string();
}

bool ForceDirectories(const std::string& Dir) {
  return !Dir.empty() && QDir().mkpath(QString::fromStdString(Dir));
}
