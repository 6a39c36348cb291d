/*
 * Turns addresses typed by users into http, https or mailto URLs, refuses any other scheme, and
 * hands the accepted URLs to the desktop helpers. It also derives the help file's path from the
 * program file and opens that file. webUrl and mailUrl build and check each URL, returning an
 * empty QUrl on refusal. GOWEB and GOMAIL turn that empty result into a message.
 */
#include "shell/weblinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrlQuery>

#include "shell/helpers.h"
#include "shell/inifile.h"
#include "shell/msg.h"

namespace weblinks {

QUrl webUrl(const QString& address) {
    QString text = address.trimmed();
    if (text.isEmpty()) return {};
    // "name:" at the start is a scheme unless digits follow the colon (a host with a port).
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d)"));
    const QRegularExpressionMatch m = scheme.match(text);
    if (m.hasMatch()) {
        const QString s = m.captured(1).toLower();
        if (s != QLatin1String("http") && s != QLatin1String("https")) return {};
    } else {
        text.prepend(QStringLiteral("http://"));
    }
    QUrl url(text, QUrl::TolerantMode);
    // The scheme is checked again after parsing, and an address that yields no host is refused.
    if (!url.isValid() || url.host().isEmpty()) return {};
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return {};
    return url;
}

QUrl mailUrl(const QString& address, const QString& subject) {
    QString to = address.trimmed();
    // A leading "mailto:", in any letter case, is dropped so that the scheme is not doubled.
    if (to.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) to = to.mid(7).trimmed();
    if (to.isEmpty()) return {};
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(to, QUrl::DecodedMode);  // "?" and "&" in the address stay part of the address
    if (!subject.isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("subject"), subject);
        // QUrlQuery encodes the subject, so characters such as "&" stay part of the subject.
        url.setQuery(query);
    }
    return url.isValid() ? url : QUrl();
}

// Keys missing from the file fall back to the defaults given here.
MakerLinks makerLinks(const QString& iniFile) {
    IniFile ini(iniFile);
    MakerLinks links;
    links.web = ini.read("Config", "WebQuenor", QStringLiteral("https://www.quenor.es/"));
    links.support = ini.read("Config", "WebSoporte", QStringLiteral("https://www.quenor.es/foro/cocoval/"));
    links.cooking = ini.read("Config", "WebCocina", QStringLiteral("https://www.quenor.es/foro/cocina/"));
    links.email = ini.read("Config", "EmailQuenor", QStringLiteral("cocoval@quenor.es"));
    return links;
}

}  // namespace weblinks

void GOWEB(const QString& address) {
    // A blank address gets its own message, distinct from the one for a refused scheme.
    if (address.trimmed().isEmpty()) {
        MSGSTOP(QStringLiteral("La dirección web está vacia."));
        return;
    }
    const QUrl url = weblinks::webUrl(address);
    if (url.isEmpty()) {
        MSGSTOP(
            QStringLiteral("Sólo se pueden abrir direcciones web que empiecen por http:// o https://.\r\n") +
            address.trimmed());
        return;
    }
    openAddress(url);
}

void GOMAIL(const QString& address, const QString& subject) {
    const QUrl url = weblinks::mailUrl(address, subject);
    if (url.isEmpty()) {
        MSGSTOP(QStringLiteral("La dirección de e-mail está vacia."));
        return;
    }
    openAddress(url);
}

QString TAKEOFFEXT(const QString& path) {
    // The last separator of either kind starts the file name, so a dot in a folder name is not
    // taken as an extension: "a.b\prog" stays unchanged, while "dir/prog.exe" gives "dir/prog".
    const qsizetype slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const qsizetype dot = path.lastIndexOf('.');
    // Also covers a path with no dot and no separator, where both values are -1.
    if (dot <= slash) return path;
    return path.left(dot);
}

QString helpFilePath() {
    return TAKEOFFEXT(QCoreApplication::applicationFilePath()) + QStringLiteral(".chm");
}

void openHelpFile() {
    const QString path = helpFilePath();
    if (!QFileInfo(path).isFile()) {
        MSGSTOP(QStringLiteral("No se encuentra el fichero de ayuda:\r\n") + path);
        return;
    }
    // A missing file and a file the desktop cannot open get separate messages.
    if (!desktop::open(QUrl::fromLocalFile(path)))
        MSGSTOP(
            QString::fromUtf8("No hay ningún programa en el escritorio que abra el fichero de ayuda:\r\n") +
            QDir::toNativeSeparators(path));
}
