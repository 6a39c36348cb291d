/*
 * Exercises the error handler. It appends dated entries to a log file, and its fail path logs,
 * shows a stop message and calls the end action. It also handles fatal signals and uncaught
 * exceptions. The end action is replaced by a lambda so that a failure records its exit code
 * instead of ending the run. After each in-process test, the terminate handler and five signals go
 * back to their defaults, so that what install set up here does not catch failures in later tests.
 */
#include <QDate>
#include <QFile>
#include <csignal>
#include <exception>
#include <stdexcept>
#include <thread>

#include "shell/dates.h"
#include "shell/errorhandler.h"
#include "shell_support.h"

using namespace shelltest;

namespace {
// Gives an empty string when the file cannot be opened, so the checks below then fail on the
// contents instead of stopping.
QString readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}
}  // namespace

TEST(ErrorHandler, LogEntriesAreAppendedWithDateProgramAndWhatHappened) {
    QTemporaryDir dir;
    const QString path = dir.filePath("error.log");
    ASSERT_TRUE(errorhandler::writeErrorLog(path, "primer fallo"));
    ASSERT_TRUE(errorhandler::writeErrorLog(path, "segundo fallo"));
    const QString log = readAll(path);
    EXPECT_TRUE(log.contains(dates::toText(QDate::currentDate())));
    EXPECT_TRUE(log.contains("el Cocoval 6.00.c"));
    // The second entry comes after the first, so writing appends rather than replaces.
    EXPECT_LT(log.indexOf("primer fallo"), log.indexOf("segundo fallo"));
    // A log in a folder that does not exist cannot be written, and the call reports false.
    EXPECT_FALSE(errorhandler::writeErrorLog(dir.filePath("no/such/folder/error.log"), "x"));
}

TEST(ErrorHandler, FailLogsTellsTheUserAndEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("error.log");
    errorhandler::install(path);
    int endedWith = -1;
    errorhandler::setEndAction([&](int code) { endedWith = code; });
    msg::clear();
    errorhandler::fail("std::bad_alloc");
    errorhandler::setEndAction(nullptr);
    std::set_terminate(nullptr);
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) std::signal(sig, SIG_DFL);

    // The end action receives 1 as its exit code.
    EXPECT_EQ(endedWith, 1);
    EXPECT_TRUE(readAll(path).contains("std::bad_alloc"));
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
    EXPECT_TRUE(messages[0].text.contains("std::bad_alloc"));
    // The stop message carries both the failure text and the log's path.
    EXPECT_TRUE(messages[0].text.contains(path));
}

TEST(ErrorHandlerDeathTest, AFatalSignalIsLoggedBeforeTheProgramDies) {
    QTemporaryDir dir;
    const QString path = dir.filePath("error.log");
    // EXPECT_EXIT runs the block in a child process, and the log that child writes is read back
    // here after it has died.
    EXPECT_EXIT(
        {
            errorhandler::install(path);
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const QString log = readAll(path);
    EXPECT_TRUE(log.contains("SIGSEGV")) << log.toStdString();
    EXPECT_TRUE(log.contains(QString::number(QDate::currentDate().year())));
    // Written with its accents, in UTF-8 as the rest of the log.
    EXPECT_TRUE(log.contains(QString::fromUtf8("Señal fatal: SIGSEGV (acceso a memoria no válido)")))
        << log.toStdString();
}

// An exception of the library reaches the user in Spanish; its own English words stay in the log,
// marked as such, for whoever mends the program.
TEST(ErrorHandler, TheUserReadsALibraryFailureInSpanish) {
    QTemporaryDir dir;
    const QString path = dir.filePath("error.log");
    errorhandler::install(path);
    errorhandler::setEndAction([](int) {});
    msg::clear();
    errorhandler::fail(std::out_of_range("vector::_M_range_check: __n (which is 5) >= this->size()"));
    errorhandler::fail(std::runtime_error("No se ha podido leer la receta."));
    errorhandler::setEndAction(nullptr);
    std::set_terminate(nullptr);
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) std::signal(sig, SIG_DFL);

    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].text.contains(QString::fromUtf8(
        "Excepción no controlada: error interno del programa (un índice fuera de su rango)")));
    EXPECT_FALSE(messages[0].text.contains("range_check"));
    EXPECT_TRUE(messages[1].text.contains(QString::fromUtf8("No se ha podido leer la receta.")));
    const QString log = readAll(path);
    EXPECT_TRUE(log.contains(QString::fromUtf8("error interno del programa (un índice fuera de su rango)")));
    // Installed twice in this run: a Qt warning still comes back.
    qWarning("aviso de prueba");
    EXPECT_TRUE(log.contains(QString::fromUtf8("Detalle técnico, sin traducir: vector::_M_range_check")));
    EXPECT_EQ(log.count(QString::fromUtf8("Detalle técnico")), 1);  // nothing to add to a Spanish text
}

TEST(ErrorHandlerDeathTest, AnUncaughtExceptionIsLoggedAndEndsTheProgram) {
    QTemporaryDir dir;
    const QString path = dir.filePath("error.log");
    EXPECT_EXIT(
        {
            errorhandler::install(path);
            std::thread([] { throw std::runtime_error("fallo de prueba"); }).join();
        },
        ::testing::ExitedWithCode(1), "");
    const QString log = readAll(path);
    EXPECT_TRUE(log.contains("fallo de prueba")) << log.toStdString();
    // Ended by exit code 1 rather than by the abort that the default terminate would raise.
    EXPECT_FALSE(log.contains("SIGABRT"));
}
