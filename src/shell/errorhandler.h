#pragma once
// The last line of defence: an exception that escapes an event handler, an uncaught exception, a
// fatal Qt message or a fatal signal is written to the error log beside the settings file, the user is
// told (where a dialog can still be shown) and the program ends.

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

namespace errorhandler {

// Sets the log file and installs the handlers for fatal signals, std::terminate and fatal Qt
// messages. Call once, early.
void install(const QString& logFile);
QString logFile();

// Appends an entry (date and time, program and version, what happened) to the log. False when the
// file could not be written.
bool writeErrorLog(const QString& path, const QString& what);

// Logs what happened, tells the user and ends the program through the end action. `detail`, what a
// library said in its own words, goes to the log only.
void fail(const QString& what, const QString& detail = {});
// The same for an exception: the user reads it in Spanish (dbf::errorText), the log keeps its own text too.
void fail(const std::exception& e);

// What ends the program after a failure; std::_Exit by default. Tests put their own here.
void setEndAction(std::function<void(int)> end);

}  // namespace errorhandler

// The program's QApplication: exceptions escaping an event handler go to errorhandler::fail.
class CocovalApplication : public QApplication {
  public:
    CocovalApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
