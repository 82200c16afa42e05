#include "IniFiles.h"

#include "QtSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <charconv>
#include <cstdio>

std::string TIniFile::UserFileName(const std::string& Application) {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' +
          ToQString(Application) + ".ini")
      .toStdString();
}

TIniFile::TIniFile(const std::string& FileName) : FFileName(FileName) {
  const QString Path = ToQString(FileName);
  FSettings = std::make_unique<QSettings>(Path, QSettings::IniFormat);
  FSettings->allKeys();  // the file is read on first use: read it now, to know its state
  const QFileInfo Info(Path);
  if (FSettings->status() != QSettings::NoError || (Info.exists() && !Info.isReadable())) {
    FDamaged = true;
    Note("cannot be read; the defaults are used");
  }
}

TIniFile::~TIniFile() = default;

void TIniFile::Note(const std::string& What) const {
  if (FNoted) return;
  FNoted = true;
  std::fprintf(stderr, "settings %s %s\n", FFileName.c_str(), What.c_str());
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  if (FDamaged) return Default;
  const QVariant Value = FSettings->value(ToQString(Section + '/' + Ident));
  if (!Value.isValid()) return Default;
  // An unquoted value with commas, as a person writes one, reads as a list: its text is wanted.
  if (Value.metaType().id() == QMetaType::QStringList)
    return Value.toStringList().join(QLatin1Char(',')).toStdString();
  return Value.toString().toStdString();
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const {
  const std::string Text = ReadString(Section, Ident, "");
  if (Text.empty()) return Default;
  int Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Error != std::errc() || End != Text.data() + Text.size()) {
    Note("holds a damaged value (" + Section + '/' + Ident + "); its default is used");
    return Default;
  }
  return Value;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident,
                           const std::string& Value) {
  FWrites[Section + '/' + Ident] = Value;
  FSettings->setValue(ToQString(Section + '/' + Ident), ToQString(Value));
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

bool TIniFile::UpdateFile() {
  if (FDamaged) {
    // Qt writes no file it could not read: the damaged one gives way to what was written since.
    FSettings.reset();
    QFile::remove(ToQString(FFileName));
    FSettings = std::make_unique<QSettings>(ToQString(FFileName), QSettings::IniFormat);
    for (const auto& [Key, Value] : FWrites) FSettings->setValue(ToQString(Key), ToQString(Value));
    FDamaged = false;
  }
  FSettings->sync();
  if (FSettings->status() == QSettings::NoError) return true;
  FNoted = false;  // a failed write is news even after a note on reading
  Note("cannot be written");
  return false;
}
