// Whether the desktop knows a program for a file's type, as the desktop's opener finds one: the
// associations of the user and of the system (mimeapps.list, in the configuration folders and beside the
// programs' entries) and the programs' own entries (the cache of applications/ folders, or the entries
// themselves where no cache was made), for the file's type by its name and by its content and for the
// types these are kinds of. The opener hands over a file whatever its type (it cannot tell whether a
// program took it), so the program asks this first.
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <optional>

#include "shell/desktopapps.h"
#include "shell/helpers.h"

namespace desktop {

namespace {

QStringList envDirs(const char* variable, const QString& fallback) {
    QString value = qEnvironmentVariable(variable);
    if (value.isEmpty()) value = fallback;
    QStringList out;
    for (const QString& d : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) out << d;
    return out;
}

QString home(const char* variable, const QString& underHome) {
    const QString value = qEnvironmentVariable(variable);
    return !value.isEmpty() ? value : QDir::homePath() + QLatin1Char('/') + underHome;
}

// The lines "key=value" of the sections `sections` of an INI-like file.
QList<std::pair<QString, QString>> entries(const QString& file, const QStringList& sections) {
    QList<std::pair<QString, QString>> out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    QTextStream in(&f);
    bool inside = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inside = sections.contains(line.mid(1, line.size() - 2));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inside && eq > 0) out.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return out;
}

// A program's entry (a desktop file id such as "libreoffice-writer.desktop") that exists in one of the
// applications folders; an id with dashes may name a file in a subfolder ("kde4-foo" -> "kde4/foo").
bool entryExists(const QStringList& appDirs, const QString& id) {
    if (!id.endsWith(QLatin1String(".desktop"))) return false;
    for (const QString& dir : appDirs) {
        if (QFile::exists(dir + QLatin1Char('/') + id)) return true;
        QString nested = id;
        for (qsizetype dash = nested.indexOf(QLatin1Char('-')); dash >= 0;
             dash = nested.indexOf(QLatin1Char('-'), dash + 1)) {
            nested[dash] = QLatin1Char('/');
            if (QFile::exists(dir + QLatin1Char('/') + nested)) return true;
        }
    }
    return false;
}

QSet<QString> typesOf(const QString& file) {
    const QMimeDatabase db;
    QSet<QString> types;
    for (const QMimeType& t : {db.mimeTypeForFile(file, QMimeDatabase::MatchExtension),
                               db.mimeTypeForFile(file, QMimeDatabase::MatchContent)}) {
        if (!t.isValid() || t.isDefault()) continue;
        types << t.name();
        for (const QString& a : t.aliases()) types << a;
        for (const QString& a : t.allAncestors()) types << a;
    }
    // Anything is a stream of bytes; a program only for those opens nothing in particular.
    types.remove(QStringLiteral("application/octet-stream"));
    return types;
}

std::optional<ProgramFolders>& testFolders() {
    static std::optional<ProgramFolders> folders;
    return folders;
}

}  // namespace

ProgramFolders programFolders() {
    if (testFolders()) return *testFolders();
    return {QStringList{home("XDG_DATA_HOME", QStringLiteral(".local/share"))} +
                envDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")),
            QStringList{home("XDG_CONFIG_HOME", QStringLiteral(".config"))} +
                envDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"))};
}

void setProgramFolders(std::optional<ProgramFolders> folders) {
    testFolders() = std::move(folders);
}

bool hasProgramFor(const QString& file) {
    const QSet<QString> types = typesOf(file);
    if (types.isEmpty()) return false;
    const ProgramFolders folders = programFolders();
    QStringList appDirs;
    for (const QString& d : folders.data) appDirs << d + QStringLiteral("/applications");
    QStringList lists;
    for (const QString& d : folders.config) lists << d + QStringLiteral("/mimeapps.list");
    for (const QString& d : appDirs) lists << d + QStringLiteral("/mimeapps.list");

    auto anyExists = [&](const QString& ids) {
        for (const QString& id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (entryExists(appDirs, id.trimmed())) return true;
        return false;
    };
    for (const QString& list : lists)
        for (const auto& [type, ids] :
             entries(list, {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}))
            if (types.contains(type) && anyExists(ids)) return true;
    for (const QString& dir : appDirs) {
        const QString cache = dir + QStringLiteral("/mimeinfo.cache");
        if (QFile::exists(cache)) {
            for (const auto& [type, ids] : entries(cache, {QStringLiteral("MIME Cache")}))
                if (types.contains(type) && anyExists(ids)) return true;
            continue;
        }
        // No cache made for this folder: the entries say what they open.
        for (const QString& name : QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
            for (const auto& [key, value] :
                 entries(dir + QLatin1Char('/') + name, {QStringLiteral("Desktop Entry")})) {
                if (key != QLatin1String("MimeType")) continue;
                for (const QString& t : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                    if (types.contains(t.trimmed())) return true;
            }
        }
    }
    return false;
}

}  // namespace desktop
