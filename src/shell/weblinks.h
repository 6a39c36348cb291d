#pragma once
// Web pages, e-mail and the help file, opened with the desktop's own programs. Only http and https
// addresses, new e-mails (mailto) and local files are handed over, always through the desktop
// helpers (helpers.h), never through a shell or a command line; when nothing opens them, a message
// says so.

#include <QString>
#include <QUrl>

// Opens a web address. Blank: says so. An address without a scheme is taken as http; any scheme other
// than http or https is refused with a message.
void GOWEB(const QString& address);

// Opens a new e-mail to the address, with the subject when one is given. Blank: says so.
void GOMAIL(const QString& address, const QString& subject = QString());

// cPath without the extension of its file name; unchanged when the file name has no ".".
QString TAKEOFFEXT(const QString& path);

// The help file: the program file's path with ".chm" in place of its extension.
QString helpFilePath();
// Opens the help file; says so when it does not exist.
void openHelpFile();

namespace weblinks {

// The URL GOWEB / GOMAIL would open; an empty QUrl when the address is refused.
QUrl webUrl(const QString& address);
QUrl mailUrl(const QString& address, const QString& subject);

// The maker's addresses, section Config of the settings file, with their defaults.
struct MakerLinks {
    QString web;      // key WebQuenor
    QString support;  // key WebSoporte
    QString cooking;  // key WebCocina
    QString email;    // key EmailQuenor
};
MakerLinks makerLinks(const QString& iniFile);

}  // namespace weblinks
