/*
 * Turns each way the program can die into one log entry, a message to the user where one can still
 * be shown, and an end through a replaceable end action. Those ways are an exception escaping
 * event delivery, std::terminate, a fatal Qt message and a fatal signal. install must run first.
 * It keeps the log path both as a QString for normal writes and as a C string the signal handler
 * can use without allocating. gFailing and gSignalSeen keep one failure from being reported twice.
 */
#include "shell/errorhandler.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "dbf/error.h"
#include "shell/application.h"
#include "shell/dates.h"
#include "shell/msg.h"

namespace errorhandler {
namespace {

QString gLogFile;
std::function<void(int)> gEnd;
bool gFailing = false;
QtMessageHandler gPreviousQtHandler = nullptr;

// What the signal handler needs, prepared beforehand: it may only call async-signal-safe functions.
char gLogPathC[4096] = {0};
// The terminate and fatal-Qt-message handlers set this before the abort that follows, so the
// signal handler that SIGABRT then reaches writes no second entry.
volatile std::sig_atomic_t gSignalSeen = 0;

QString programLine() {
    if (TApplication* app = OAPP()) return app->cAppName + app->cVersion;
    return TApplication::kAppName + TApplication::kVersion;
}

// Loops because write may take only part of the text, and gives up quietly on an error or a
// zero-byte write.
void writeRaw(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Date and time (UTC) as "dd-mm-yyyy hh:mm:ss", with integer arithmetic only.
void formatUtc(std::time_t t, char* out) {
    long long secs = static_cast<long long>(t);
    long long days = secs / 86400;
    int rest = static_cast<int>(secs % 86400);
    // civil date from days since 1970-01-01
    days += 719468;
    // Worked for t = 0: days 719468, era 4, doe 135080, yoe 369, year 1969, doy 306 and mp 10.
    // That gives day 1 and month 1, and since the month is at most 2 the year becomes 1970:
    // "01-01-1970 00:00:00".
    const long long era = days / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    if (month <= 2) ++year;
    const int fields[] = {day, month, static_cast<int>(year), rest / 3600, rest % 3600 / 60, rest % 60};
    const int widths[] = {2, 2, 4, 2, 2, 2};
    const char seps[] = {'-', '-', ' ', ':', ':', '\0'};
    // Writes 14 digits and 6 separators, the last of which is the terminating zero, so out needs
    // 20 bytes.
    char* p = out;
    for (int i = 0; i < 6; ++i) {
        int v = fields[i];
        for (int w = widths[i] - 1; w >= 0; --w) {
            p[w] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        p += widths[i];
        *p++ = seps[i];
    }
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV (acceso a memoria no válido)";
        case SIGABRT:
            return "SIGABRT (fin anormal)";
        case SIGFPE:
            return "SIGFPE (error aritmético)";
        case SIGILL:
            return "SIGILL (instrucción no válida)";
        case SIGBUS:
            return "SIGBUS (error de bus)";
        default:
            return "desconocida";
    }
}

// What a library said in its own words (English), kept in the log for whoever mends the program.
QString technicalDetail(const QString& text) {
    return QStringLiteral("Detalle técnico, sin traducir: ") + text;
}

extern "C" void onFatalSignal(int sig) {
    if (!gSignalSeen && gLogPathC[0]) {
        gSignalSeen = 1;
        const int fd = ::open(gLogPathC, O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (fd >= 0) {
            char when[32] = {0};
            formatUtc(std::time(nullptr), when);
            writeRaw(fd, "---- ");
            writeRaw(fd, when);
            writeRaw(fd, " UTC\nSeñal fatal: ");
            writeRaw(fd, signalName(sig));
            writeRaw(fd, "\n\n");
            ::close(fd);
        }
    }
    // The handler is reset to the default action and the signal raised again, so the process still
    // ends as the signal would have ended it.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void onTerminate() {
    gSignalSeen = 1;  // the abort below is already logged
    bool told = false;
    // Rethrown only to learn whether it is a std::exception, whose text fail can translate.
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            told = true;
            fail(ex);
        } catch (...) {
        }
    }
    if (!told) fail(QStringLiteral("Excepción no controlada."));
    std::abort();
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        gSignalSeen = 1;
        writeErrorLog(gLogFile, QStringLiteral("Error fatal de la biblioteca de la interfaz (Qt).\n") +
                                    technicalDetail(text));
    }
    // Every message, fatal or not, is still handed on to the handler installed before this one.
    if (gPreviousQtHandler) gPreviousQtHandler(type, context, text);
}

}  // namespace

void install(const QString& logFile) {
    gLogFile = logFile;
    const QByteArray path = QFile::encodeName(logFile);
    // At most the buffer size minus one byte is copied, so the last byte stays zero and the path
    // stays terminated.
    std::strncpy(gLogPathC, path.constData(), sizeof gLogPathC - 1);
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) std::signal(sig, onFatalSignal);
    std::set_terminate(onTerminate);
    // Installed again (a second log file), the handler must not take itself for the one before it: every
    // Qt message would then go round for ever.
    const QtMessageHandler previous = qInstallMessageHandler(onQtMessage);
    if (previous != onQtMessage) gPreviousQtHandler = previous;
}

QString logFile() {
    return gLogFile;
}

bool writeErrorLog(const QString& path, const QString& what) {
    if (path.isEmpty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return false;
    const QDateTime now = QDateTime::currentDateTime();
    QTextStream out(&file);
    out << "---- " << dates::toText(now.date()) << ' ' << now.time().toString(QStringLiteral("hh:mm:ss"))
        << " · " << programLine().trimmed() << '\n'
        << what << "\n\n";
    out.flush();
    // True only when both the file and the stream report no error after the flush.
    return file.error() == QFileDevice::NoError && out.status() == QTextStream::Ok;
}

void fail(const std::exception& e) {
    const QString said = QString::fromStdString(dbf::errorText(e));
    const QString own = QString::fromUtf8(e.what());
    // The library's own text goes to the log only when it differs from the translated one, so the
    // log does not hold it twice.
    fail(QStringLiteral("Excepción no controlada: ") + said, own == said ? QString() : technicalDetail(own));
}

void fail(const QString& what, const QString& detail) {
    // first is false when fail runs again before an earlier call has ended; that later call only
    // logs.
    const bool first = !gFailing;
    gFailing = true;
    const bool logged = writeErrorLog(gLogFile, detail.isEmpty() ? what : what + '\n' + detail);
    if (first) {  // a failure while telling the user about a failure is only logged
        QString text =
            QStringLiteral("Se ha producido un error inesperado y el programa se cerrará.\r\n\r\n") + what;
        // The log path is offered to the user only when the entry was actually written.
        if (logged) text += QStringLiteral("\r\n\r\nLos detalles están en ") + gLogFile;
        MSGSTOP(text);
    }
    if (gEnd) {
        gEnd(EXIT_FAILURE);
    } else {
        std::_Exit(EXIT_FAILURE);
    }
    // Reached only when the end action returns, as one set by setEndAction may; the next failure
    // is then told to the user again.
    gFailing = false;
}

void setEndAction(std::function<void(int)> end) {
    gEnd = std::move(end);
}

}  // namespace errorhandler

CocovalApplication::CocovalApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// An exception escaping event delivery goes to fail; false is returned only if the end action lets
// control come back.
bool CocovalApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        errorhandler::fail(e);
    } catch (...) {
        errorhandler::fail(QStringLiteral("Excepción desconocida."));
    }
    return false;
}
