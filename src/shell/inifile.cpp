#include "shell/inifile.h"

#include "shell/helpers.h"

#include <SimpleIni.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <string>

namespace {

bool load(CSimpleIniA& ini, const QString& path) {
    ini.SetUnicode(true);
    ini.SetMultiKey(false);
    const QByteArray name = QFile::encodeName(path);
    return ini.LoadFile(name.constData()) >= 0;
}

// Through a temporary file that replaces the old one only when completely written, so a full disk
// reports the failure and leaves the settings as they were.
bool save(CSimpleIniA& ini, const QString& path, QString* error = nullptr) {
    std::string text;
    if (ini.Save(text, false) < 0) return false;
    return writeFileWhole(path, text, error);
}

// Leading blanks, then an optional sign and digits (and a decimal part for numbers).
bool leadingNumber(const QString& text, double* out, bool allowDecimals) {
    QString s = text.trimmed();
    int i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    int digitsStart = i;
    while (i < s.size() && s[i].isDigit()) ++i;
    if (allowDecimals && i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i].isDigit()) ++i;
    }
    if (i == digitsStart) return false;
    bool ok = false;
    double v = s.left(i).toDouble(&ok);
    if (ok) *out = v;
    return ok;
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::read(const QString& section, const QString& key, const QString& def) const {
    CSimpleIniA ini;
    if (!load(ini, path_)) return def;
    const char* v = ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    return v ? QString::fromUtf8(v) : def;
}

int IniFile::readInt(const QString& section, const QString& key, int def) const {
    double v = 0;
    if (!leadingNumber(read(section, key), &v, false)) return def;
    return static_cast<int>(v);
}

double IniFile::readNumber(const QString& section, const QString& key, double def) const {
    double v = 0;
    if (!leadingNumber(read(section, key), &v, true)) return def;
    return v;
}

bool IniFile::write(const QString& section, const QString& key, const QString& value, QString* error) const {
    CSimpleIniA ini;
    if (QFileInfo::exists(path_) && !load(ini, path_)) {
        if (error) *error = QStringLiteral("no se puede leer");
        return false;
    }
    ini.SetUnicode(true);
    ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(), value.toUtf8().constData());
    return save(ini, path_, error);
}

bool IniFile::write(const QString& section, const QString& key, int value) const {
    return write(section, key, QString::number(value));
}

bool IniFile::deleteSection(const QString& section) const {
    CSimpleIniA ini;
    if (!load(ini, path_)) return true;
    ini.Delete(section.toUtf8().constData(), nullptr);
    return save(ini, path_);
}
