#pragma once
// Opening the tables of the data folder, and what the data store needs from whoever runs it.
//
// The program has one workspace (workspace()): every screen and utility opens its tables there, and
// "close all tables" is closeAll() on it. The rules here are plain functions over a workspace and a
// folder; they talk to the user only through Feedback, which the shell implements with its message
// dialogs and progress dialog, and tests with a recorder.
//
// Opening (openTable, openNoIndex, openAll): a missing file is told with kNotFound and its name; a file
// that cannot be opened is told by name with the reason in words (read-only, in use by another copy of
// the program, empty, cut short, damaged) and what to do (openFailureText); either closes every table
// and returns false, having said it once. A missing index, or one the engine refuses while its table
// reads well (damaged, or not matching its table), is repaired once (re-creation of the tables and
// rebuild of every index) with its reason noted for the closing message (takeRepairReasons), and the
// open tried again. File names are found whatever their letter case.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/schema.h"
#include "dbf/error.h"
#include "dbf/workarea.h"

namespace datastore {

// The message of a missing file (UTF-8, lines separated by CR LF); notFoundText puts the file's name in.
inline constexpr std::string_view kNotFound =
    "No se ha encontrado un archivo de datos.\r\n"
    "Por favor revise la configuración y reindexe los ficheros del programa.";

// How the data store talks to the user. Texts are UTF-8. The progress part drives the progress
// dialog of the long operations; every progress call may let pending window messages run.
class Feedback {
  public:
    virtual ~Feedback() = default;

    virtual void info(const std::string& text) = 0;
    virtual void stop(const std::string& text) = 0;
    virtual void alert(const std::string& text) = 0;
    // Said at once, also by a run that gathers what it tells for its closing message: what the questions
    // that follow rest on (the records dropped from a table cut short, before the question about their
    // cost-sheet lines).
    virtual void alertNow(const std::string& text) { alert(text); }
    virtual bool yesNo(const std::string& text) = 0;
    // A question whose yes deletes data: its default answer keeps the data.
    virtual bool confirmDataLoss(const std::string& text) { return yesNo(text); }
    // A question whose buttons say what they do (`buttons`, in order, with "&" before their key letter):
    // the index of the one chosen. `safe` is the default button and the answer of Escape and the close box.
    virtual size_t choose(const std::string& /*text*/, const std::vector<std::string>& /*buttons*/,
                          size_t safe) {
        return safe;
    }

    virtual void step(const std::string& /*text*/) {}
    virtual void setRange(uint32_t /*max*/) {}
    virtual void resetMeter() {}                   // counter and bar back to 0
    virtual void advance() {}                      // one more record copied
    virtual void setPosition(uint32_t /*pos*/) {}  // the bar at pos
    virtual void pump() {}                         // let pending messages run
    // Whether the user asked the work to stop (work that offers a stop asks between its steps).
    virtual bool stopRequested() { return false; }
    // The opening of every table has opened `done` of `total` (the start-up shows it when it takes long).
    virtual void opened(uint32_t /*done*/, uint32_t /*total*/) {}
};

// Says nothing and answers no (benchmarks; callers that do not want to be asked).
class SilentFeedback : public Feedback {
  public:
    void info(const std::string&) override {}
    void stop(const std::string&) override {}
    void alert(const std::string&) override {}
    bool yesNo(const std::string&) override { return false; }
};

// The program's one workspace.
dbf::Workspace& workspace();

// What the opening, the re-creation and the index rebuild work on.
struct Context {
    dbf::Workspace& ws;
    std::filesystem::path folder;  // the data folder
    Feedback& feedback;
    // Re-creates every table and rebuilds every index (the shell runs both in their progress dialogs).
    // Empty: recreateTables then rebuildIndexes (maintenance.h) on this context.
    std::function<void()> repair;
};

// The file name.ext of the data folder as it exists (any letter case), or nothing.
std::optional<std::filesystem::path> findTableFile(const std::filesystem::path& folder, std::string_view name,
                                                   std::string_view ext);

// DB_OPEN: the table with its index under `alias`, made current, first tag as its order.
bool openTable(Context& c, std::string_view name, std::string_view alias);
// DB_OPENNOINDEX: the table without its index; the alias is the table name when none is given.
bool openNoIndex(Context& c, std::string_view name, std::string_view alias = {});
// DB_OPENALL: the nineteen regular tables in their order under their aliases. A repair on the way
// closes the tables opened so far, so the sequence starts again from the first table (once).
bool openAll(Context& c);

// The start-up's opening: every table opened once (a repair on the way starts the sequence again, so all
// are in place at its end), `load` run over them (the completion lists), every table closed. False when
// either opening fails; `load` has not run then. An engine error of `load` is told with stop().
bool openAllAndLoad(Context& c, const std::function<void()>& load);

// kNotFound naming the file.
std::string notFoundText(const std::filesystem::path& file);
// What is wrong with a file of the data folder, looked at from outside without opening it for use: not
// there, not a regular file, unreadable, read-only, in use elsewhere, empty, cut short. The whole message
// (file, reason, what to do); nothing when none of these holds.
std::optional<std::string> fileProblem(const std::filesystem::path& file);
// The message of a file the engine could not open: fileProblem when it finds one, else the engine's
// reason in words with what to do.
std::string openFailureText(const std::filesystem::path& file, const dbf::Error& e);
// Bytes missing at the end of a table whose header counts more records than the file holds (a write
// cut short); 0 when none are missing or the file is no plausible table.
uint64_t missingBytes(const std::filesystem::path& dbfFile);
// Why an index is rebuilt, as the closing message of the repair says it: damaged, or not belonging to
// its table as it is now (the table changed by a program that keeps no index, or other tags); `e` is the
// engine's refusal, none when the index opened but its tags are not the table's.
std::string indexRepairReason(const std::filesystem::path& cdxFile, const dbf::Error* e);
// Why the re-creation and the index rebuild cannot work on the folder (missing, read-only, files in use by
// another copy of the program or read-only), as one message; nothing when they can.
std::optional<std::string> folderProblem(const std::filesystem::path& folder);
// Whether another copy of the program (or another program) is working on the folder's data now: its
// tables open, or work on several of its files under way. The message naming them; nothing when free.
std::optional<std::string> inUseElsewhere(const std::filesystem::path& folder);
// True when every table of the folder exists with the structure it has now (nothing to re-create).
bool tablesCurrent(const std::filesystem::path& folder);

// Why repairs ran since the last call (an index missing, damaged or not matching its table), each said
// once, for the message that ends the repair.
std::vector<std::string> takeRepairReasons();
// Notes why a repair is about to run (said once however often it is noted).
void noteRepairReason(const std::string& why);
// Notes that what was said already explains why the index of `table` (a DBF path) is rebuilt (the start
// mended that table): the index's own reason, which would say the table changed, is not said again (and
// one noted already is taken back).
void noteIndexExplained(const std::filesystem::path& table);
// Notes that the repair running could not convert `table` (a DBF path) from another program's format, and
// said why: the opening after it fails without a word of its own.
void noteNotConverted(const std::filesystem::path& table);
// Notes, before a repair, why each index of the folder needs it (missing, damaged, written by another
// program, not matching its table), so that the repair's message names every one with its own cause and
// not only the one that asked for the repair. The tables c has open are left alone.
void noteIndexProblems(Context& c);

// Closes every table; a write error on the way is told with stop() and the rest are closed anyway.
void closeAll(Context& c);

// True while a re-creation or an index rebuild runs: a second one is refused, not nested.
bool maintenanceRunning();

// Windows-1252 bytes (the tables' text) as UTF-8, for messages.
std::string ansiToUtf8(std::string_view text);

}  // namespace datastore
