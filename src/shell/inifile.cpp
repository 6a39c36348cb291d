#include "shell/inifile.h"

#include "shell/helpers.h"
#include "shell/msg.h"

#include <SimpleIni.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The file's text without its damaged lines: a NUL byte is never in a settings file, so a line holding
// one was damaged (a power cut while the file was written leaves blocks of zeros). Such a line is left
// out, the others kept: the next write saves them and the damage is gone. A section header that survived
// inside a damaged line is kept, so that the keys after it stay in their section.
// Keys left before any section by damage that took the first section's header are read in [Config], the
// section whose keys (the folders above all) matter and whose names no other section uses.
std::string withoutDamagedLines(const QByteArray& bytes) {
    std::string out;
    out.reserve(static_cast<size_t>(bytes.size()));
    bool damaged = false, inSection = false;
    const auto keep = [&](const QByteArray& line) {
        const QByteArray text = line.trimmed();
        const bool header = text.startsWith('[');
        if (!header && !inSection && damaged && text.contains('=')) {
            out += "[Config]\n";
            inSection = true;
        }
        inSection = inSection || header;
        out.append(line.constData(), static_cast<size_t>(line.size()));
        out += '\n';
    };
    for (const QByteArray& line : bytes.split('\n')) {
        if (!line.contains('\0')) {
            keep(line);
            continue;
        }
        damaged = true;
        const QByteArray rest = QByteArray(line).replace('\0', QByteArray()).trimmed();
        if (rest.startsWith('[') && rest.endsWith(']') && !rest.contains('=')) keep(rest);
    }
    return out;
}

bool load(CSimpleIniA& ini, const QString& path) {
    ini.SetUnicode(true);
    ini.SetMultiKey(false);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    const std::string text = withoutDamagedLines(bytes);
    return ini.LoadData(text.data(), text.size()) >= 0;
}

// Through a temporary file that replaces the old one only when completely written, so a full disk
// reports the failure and leaves the settings as they were.
bool save(CSimpleIniA& ini, const QString& path, QString* error = nullptr) {
    std::string text;
    if (ini.Save(text, false) < 0) return false;
    return writeFileWhole(path, text, error);
}

// Leading blanks, then an optional sign and digits (and a decimal part for numbers). A number too large
// for a double reads as an infinity of its sign, for the caller to bound.
bool leadingNumber(const QString& text, double* out, bool allowDecimals) {
    const QByteArray s = text.trimmed().toLatin1();
    const auto digit = [&](qsizetype i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
    qsizetype i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    const qsizetype digitsStart = i;
    while (digit(i)) ++i;
    if (allowDecimals && i < s.size() && s[i] == '.') {
        ++i;
        while (digit(i)) ++i;
    }
    if (i == digitsStart) return false;
    const char* first = s.constData() + digitsStart;
    double v = 0;
    const auto r = std::from_chars(first, s.constData() + i, v);
    if (r.ec == std::errc::result_out_of_range)
        v = std::numeric_limits<double>::infinity();
    else if (r.ec != std::errc())
        return false;
    *out = negative ? -v : v;
    return true;
}

}  // namespace

void tellSettingsNotWritten(const QString& path, const QString& why) {
    static QStringList told;
    if (told.contains(path)) return;
    told << path;
    MSGSTOP(QStringLiteral("No se puede escribir el fichero de configuración ") + path +
            (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) +
            QStringLiteral(
                ".\r\nEl programa no podrá guardar su configuración, la posición de las ventanas ni la "
                "versión de sus ficheros. Dé permiso de escritura al fichero y a su carpeta."));
}

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::read(const QString& section, const QString& key, const QString& def) const {
    CSimpleIniA ini;
    if (!load(ini, path_)) return def;
    const char* v = ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    return v ? QString::fromUtf8(v) : def;
}

int IniFile::readInt(const QString& section, const QString& key, int def) const {
    return readInt(section, key, def, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

int IniFile::readInt(const QString& section, const QString& key, int def, int lowest, int highest) const {
    double v = 0;
    if (!leadingNumber(read(section, key), &v, false)) return def;
    // Compared as a double, so that a value past the range of int is never converted to one.
    if (v <= lowest) return lowest;
    if (v >= highest) return highest;
    return static_cast<int>(v);
}

double IniFile::readNumber(const QString& section, const QString& key, double def) const {
    double v = 0;
    if (!leadingNumber(read(section, key), &v, true) || !std::isfinite(v)) return def;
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
