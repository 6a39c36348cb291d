// Work that changes several files, killed (SIGKILL, in a child process) or failing at every one of its
// steps, or meeting a failed rename at every one of its moves, then a start: the tables are all as before or
// all as after, every recipe, cost-sheet line and menu row is there, every index opens and holds its
// table's records, no work file is left, and the start said what it did.
#include <errno.h>
#include <unistd.h>

#include "datastore/backup.h"
#include "datastore/import.h"
#include "datastore/internal.h"
#include "datastore/journal.h"
#include "datastore/recovery.h"
#include "support.h"

using namespace dstest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// What must never be lost: recipes with a memo, cost-sheet lines, rows of the menus and weekly menus.
struct Content {
    Rows recipes, lines, menuRows, weekRows;
    bool operator==(const Content&) const = default;
};

Content content(const fs::path& folder) {
    auto sorted = [](Rows r) {
        std::sort(r.begin(), r.end());
        return r;
    };
    return {sorted(readRows(folder, "RECETAS", {"RECODIGO", "RETITULO", "REPREPAR"})),
            sorted(readRows(folder, "ESCANDA", {"ESRECETA", "ESINGRED"})),
            sorted(readRows(folder, "RECEMENU", {"RMMECODIGO", "RMRECODIGO"})),
            sorted(readRows(folder, "REMESEM", {"RSMSCODIGO", "RSRECODIGO"}))};
}

Row recipe(const std::string& code, const std::string& title, const std::string& memo) {
    return {{"RECODIGO", code},  {"RETITULO", title}, {"REPREPAR", memo}, {"REPLATO", std::string("1")},
            {"REEPOCA", 1111.0}, {"REDIFICU", 1.0},   {"RECALORI", 1.0},  {"REINCORP", 1.0}};
}
Row line(const std::string& code, const std::string& ingredient) {
    return {{"ESRECETA", code}, {"ESINGRED", ingredient}};
}

// A data folder with every table: recipes with memos, their cost-sheet lines, menus that name them.
void fill(const fs::path& folder, const std::string& tag) {
    fs::create_directories(folder);
    makeTables(folder);
    addRows(folder, "RECETAS",
            {recipe(tag + "1", "Pisto " + tag, "Picar y pochar " + tag),
             recipe(tag + "2", "Gazpacho " + tag, std::string(300, 'g') + tag),
             recipe(tag + "3", "Cocido " + tag, "")});
    addRows(folder, "ESCANDA", {line(tag + "1", "I1"), line(tag + "1", "I2"), line(tag + "2", "I3")});
    addRows(folder, "ALIMENTO", {{{"ALCODIGO", std::string("I1")}, {"ALALIMENTO", std::string("Tomate")}}});
    addRows(folder, "MENUS", {{{"MECODIGO", std::string("M1")}, {"MEDESCRIP", std::string("Boda")}}});
    addRows(folder, "RECEMENU",
            {{{"RMMECODIGO", std::string("M1")}, {"RMRECODIGO", tag + "1"}},
             {{"RMMECODIGO", std::string("M1")}, {"RMRECODIGO", tag + "2"}}});
    addRows(folder, "MENUSEM", {{{"MSCODIGO", std::string("S1")}, {"MSDESCRIP", std::string("Semana")}}});
    addRows(folder, "REMESEM", {{{"RSMSCODIGO", std::string("S1")}, {"RSRECODIGO", tag + "3"}}});
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// Whether the indexes of the tables `content` reads are theirs: every tag holds every record its
// condition takes, once, and a tag on one text field walks it in order.
void expectIndexesRight(const fs::path& folder) {
    for (const char* name : {"RECETAS", "ESCANDA", "RECEMENU", "REMESEM"}) {
        const schema::TableDef& t = *schema::find(name);
        dbf::Workspace ws;
        dbf::WorkArea& a = ws.open(folder / t.fileName(".dbf"), t.alias);
        std::vector<uint32_t> all;
        a.setOrder(0u);
        for (a.goTop(); !a.eof(); a.skip()) all.push_back(a.recNo());
        ASSERT_EQ(a.orderCount(), t.tags.size()) << name;
        for (const dbf::TagDef& tag : t.tags) {
            if (!tag.forExpr.empty()) continue;
            SCOPED_TRACE(std::string(name) + " " + tag.name);
            a.setOrder(tag.name);
            std::string upper = tag.keyExpr;
            for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // UPPER(FIELD): the field's text, whose order capitals do not change in these tables
            const std::string field = upper.starts_with("UPPER(") && upper.ends_with(")") &&
                                              upper.find_first_of("+( ", 6) == upper.size() - 1
                                          ? upper.substr(6, upper.size() - 7)
                                          : "";
            std::vector<uint32_t> walked;
            std::string last;
            for (a.goTop(); !a.eof(); a.skip()) {
                walked.push_back(a.recNo());
                if (field.empty()) continue;
                const std::string v = std::get<std::string>(a.get(field));
                EXPECT_LE(last, v);
                last = v;
            }
            std::sort(walked.begin(), walked.end());
            EXPECT_EQ(walked, all);
            EXPECT_EQ(a.keyCount(), all.size());
        }
    }
}

// A start as the program makes it: interrupted work first, then the repair it asks for (the re-creation
// and the index rebuild), then every table opened with its index.
struct Started {
    datastore::Recovery recovery;
    std::vector<Said> said;
    bool opened = false;
};

Started start(const fs::path& folder) {
    Started s;
    datastore::takeRepairReasons();
    s.recovery = datastore::finishInterruptedWork(folder);
    Recorder said;
    dbf::Workspace ws;
    datastore::Context c{ws, folder, said, {}};
    if (!s.recovery.stopped) {
        for (const std::string& t : s.recovery.told) datastore::noteRepairReason(t);
        if (s.recovery.repair) datastore::detail::runRepair(c);
        s.opened = datastore::openAll(c);
        datastore::closeAll(c);
    }
    s.said = said.said;
    return s;
}

// For the steps of `work` (run on a copy of `before`) that `picked` picks, each way of stopping: stopped
// there, then a start. The tables hold `expectBefore` or `expectAfter`, and the start said something
// whenever the stop left work behind. Returns the steps the work goes through.
std::vector<std::string> stopAtEveryStep(const fs::path& before, const fs::path& scratch,
                                         const std::function<void()>& work, const Content& expectBefore,
                                         const Content& expectAfter,
                                         const std::function<bool(const std::string&)>& picked = {}) {
    copyFolder(before, scratch);
    const std::vector<std::string> steps = runInChild(work);
    EXPECT_GT(steps.size(), 2u);
    size_t sawBefore = 0, sawAfter = 0;
    for (const Stop how : {Stop::Kill, Stop::Fail})
        for (size_t k = 1; k <= steps.size(); ++k) {
            if (picked && !picked(steps[k - 1])) continue;
            SCOPED_TRACE(std::string(how == Stop::Kill ? "killed" : "failed") + " at step " +
                         std::to_string(k) + " (" + steps[k - 1] + ") of " + std::to_string(steps.size()));
            copyFolder(before, scratch);
            size_t count = 0;
            runInChild(
                work, [&](const std::string&) { return ++count == k; }, how);
            const bool left = workLeft(scratch);
            const Started s = start(scratch);
            EXPECT_FALSE(s.recovery.stopped) << joined(s.recovery.told);
            EXPECT_TRUE(s.opened);
            const Content now = content(scratch);
            expectIndexesRight(scratch);
            if (now == expectBefore)
                ++sawBefore;
            else if (now == expectAfter)
                ++sawAfter;
            else
                ADD_FAILURE() << "neither as before nor as after; told:\n" << joined(s.recovery.told);
            EXPECT_FALSE(workLeft(scratch));
            if (left) {
                EXPECT_FALSE(s.recovery.told.empty()) << "the start said nothing of the work it found";
            }
            // the start says what it did with the message that ends its repair, and asks nothing
            for (const Said& said : s.said) EXPECT_NE(said.kind, 'Q') << said.text;
        }
    if (expectBefore != expectAfter) {
        EXPECT_GT(sawBefore, 0u);
        EXPECT_GT(sawAfter, 0u);
    }
    return steps;
}

// `work` on `folder` as a command runs it, with a workspace of its own; what it says is not looked at.
std::function<void()> onFolder(const fs::path& folder, const std::function<void(datastore::Context&)>& work) {
    return [folder, work] {
        Recorder said;
        dbf::Workspace ws;
        datastore::Context c{ws, folder, said, {}};
        work(c);
    };
}

bool startsWith(const std::string& s, std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes)
        if (s.starts_with(p)) return true;
    return false;
}

// An import of the older installation `old` into `into`, its question answered "replace"; true when it
// said it was done.
bool importReplacing(const fs::path& into, const fs::path& old, Recorder& said) {
    said.choices = {datastore::kImportReplace};
    dbf::Workspace ws;
    datastore::Context c{ws, into, said, {}};
    return datastore::importOlder(c, old).complete;
}

bool importReplacing(const fs::path& into, const fs::path& old) {
    Recorder said;
    return importReplacing(into, old, said);
}

class InterruptedTest : public ::testing::Test {
  protected:
    TempFolder root{fastTemp()};
    fs::path current = root / "actual";
    fs::path scratch = root / "datos";
};

}  // namespace

// An archive of the tables that matter here (a restore puts in place what an archive holds and leaves
// the rest): every rename of its placing, each file stepping aside and each new one put in place.
TEST_F(InterruptedTest, ARestoreKilledAtAnyStepIsFinishedOrUndoneAtTheNextStart) {
    fill(root / "a", "A");
    const fs::path archive = root / "a.zip";
    {
        std::vector<fs::path> files;
        for (const char* f : {"recetas.dbf", "recetas.fpt", "recetas.cdx", "escanda.dbf", "escanda.cdx",
                              "recemenu.dbf", "recemenu.cdx", "remesem.dbf", "remesem.cdx"})
            files.push_back(root / "a" / f);
        datastore::SilentFeedback silent;
        dbf::Workspace ws;
        datastore::Context c{ws, root / "a", silent, {}};
        ASSERT_TRUE(datastore::makeBackup(c, archive, files));
    }
    fill(current, "B");
    const Content a = content(root / "a"), b = content(current);
    ASSERT_NE(a, b);
    // The restore alone: the re-creation and rebuild that follow it take its record over (the test below).
    const auto steps = stopAtEveryStep(
        current, scratch,
        onFolder(scratch, [&](datastore::Context& c) { datastore::restoreBackup(c, archive); }), b, a);
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                            [](const std::string& s) { return s.starts_with("mover:"); }),
              18);
}

TEST_F(InterruptedTest, AnImportKilledAtAnyStepLeavesTheTablesAllAsBeforeOrAllAsAfter) {
    // An older installation with recipes and cost-sheet lines only: emptying the current tables first
    // makes new empty tables of the other eight.
    fill(root / "antiguo", "A");
    for (const auto& e : fs::directory_iterator(root / "antiguo"))
        if (!startsWith(e.path().filename().string(), {"recetas.", "escanda."})) fs::remove(e.path());
    fill(current, "B");
    copyFolder(current, root / "esperado");
    ASSERT_TRUE(importReplacing(root / "esperado", root / "antiguo"));
    const Content before = content(current), after = content(root / "esperado");
    ASSERT_NE(before, after);
    stopAtEveryStep(
        current, scratch, [&] { importReplacing(scratch, root / "antiguo"); }, before, after,
        // the moves of the emptied tables are the same steps again
        [](const std::string& s) {
            return !s.starts_with("mover:") || startsWith(s, {"mover:recetas.", "mover:escanda."});
        });
}

// Every step of the re-creation and of the rebuild for the recipes (with their memo file) and the
// cost-sheet lines, and the steps between tables; the other tables take the same steps. Both ways a table
// is re-created: left in place, as the tables the program writes are (their records are already what a
// copy would hold), and copied beside it and put in its place, as a table with a deleted record is.
TEST_F(InterruptedTest, ARecreationAndRebuildKilledAtAnyStepAreDoneAgainAtTheNextStart) {
    for (const bool withDeleted : {false, true}) {
        SCOPED_TRACE(withDeleted ? "a recipe and a line deleted: both tables copied"
                                 : "tables left in place");
        fill(current, "B");
        if (withDeleted) {
            addRows(current, "RECETAS", {recipe("B9", "Borrada", "se va")});
            addRows(current, "ESCANDA", {line("B9", "I9")});
            dbf::Workspace ws;
            for (const char* table : {"recetas.dbf", "escanda.dbf"}) {
                dbf::WorkArea& a = ws.open(current / table, "T");
                a.goTo(a.recCount());
                a.deleteRecord();
                a.commit();
                ws.closeAll();
            }
        }
        const Content b = content(current);
        const auto steps =
            stopAtEveryStep(current, scratch,
                            onFolder(scratch, [](datastore::Context& c) { datastore::detail::runRepair(c); }),
                            b, b, [](const std::string& s) {
                                return s.find(':') == std::string::npos || s.ends_with(":RECETAS") ||
                                       s.ends_with(":ESCANDA") || s.starts_with("integridad:");
                            });
        for (const char* table : {"RECETAS", "ESCANDA"}) {
            EXPECT_EQ(std::count(steps.begin(), steps.end(), std::string("renombrar:") + table),
                      withDeleted ? 1 : 0)
                << table;
            EXPECT_EQ(std::count(steps.begin(), steps.end(), std::string("revisado:") + table),
                      withDeleted ? 0 : 1)
                << table;
        }
        fs::remove_all(current);
    }
}

TEST_F(InterruptedTest, APackKilledAtAnyStepLeavesNoCopyAndLosesNoLine) {
    fill(current, "B");
    addRows(current, "ESCANDA", {line("B3", "I9")});
    {
        dbf::Workspace ws;
        auto& es = ws.open(current / "escanda.dbf", "ES");
        es.goTo(es.recCount());
        es.deleteRecord();  // what the pack removes
        es.commit();
    }
    const Content b = content(current);
    const auto steps = stopAtEveryStep(
        current, scratch,
        [&] {
            dbf::Workspace ws;
            ws.open(scratch / "escanda.dbf", "ES").pack();
        },
        b, b);
    EXPECT_EQ(steps.size(), 4u);
}

// A rename that fails (EIO) at each move of a restore and of an import: the work says it failed, never
// that it was done, and once the next start has run the tables are all as before or all as after.
TEST_F(InterruptedTest, AFailedMoveAtAnyStepOfARestoreOrAnImportLeavesEverythingAsBeforeOrAsAfter) {
    fill(root / "a", "A");
    const fs::path archive = root / "a.zip";
    {
        datastore::SilentFeedback silent;
        dbf::Workspace ws;
        datastore::Context c{ws, root / "a", silent, {}};
        ASSERT_TRUE(datastore::makeBackup(c, archive, datastore::listDataFiles(root / "a").paths));
    }
    fill(current, "B");
    copyFolder(current, root / "importado");
    ASSERT_TRUE(importReplacing(root / "importado", root / "a"));
    struct Case {
        const char* name;
        std::function<bool(Recorder&)> work;  // true when it said it was done
        Content after;
    };
    const std::vector<Case> cases = {
        {"restauración",
         [&](Recorder& said) {
             dbf::Workspace ws;
             datastore::Context c{ws, scratch, said, {}};
             return datastore::restoreBackup(c, archive);
         },
         content(root / "a")},
        {"incorporación", [&](Recorder& said) { return importReplacing(scratch, root / "a", said); },
         content(root / "importado")},
    };
    const Content before = content(current);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NE(before, k.after);
        size_t moves = 0;
        copyFolder(current, scratch);
        datastore::detail::renameFault = [&](const fs::path&, const fs::path&) { return ++moves, 0; };
        Recorder whole;
        EXPECT_TRUE(k.work(whole));
        EXPECT_GT(moves, 2u);
        size_t sawBefore = 0;
        for (size_t failAt = 1; failAt <= moves; ++failAt) {
            SCOPED_TRACE("the move " + std::to_string(failAt) + " of " + std::to_string(moves) + " fails");
            copyFolder(current, scratch);
            size_t count = 0;
            datastore::detail::renameFault = [&](const fs::path&, const fs::path&) {
                return ++count == failAt ? EIO : 0;
            };
            Recorder said;
            EXPECT_FALSE(k.work(said));
            datastore::detail::renameFault = {};
            bool toldFailure = false;
            for (const Said& m : said.said) {
                EXPECT_NE(m.kind, 'I') << m.text;  // nothing said as done
                toldFailure = toldFailure || m.kind == 'S';
            }
            EXPECT_TRUE(toldFailure);
            const Started s = start(scratch);
            EXPECT_FALSE(s.recovery.stopped) << joined(s.recovery.told);
            EXPECT_TRUE(s.opened);
            const Content now = content(scratch);
            if (now == before)
                ++sawBefore;
            else if (now != k.after)
                ADD_FAILURE() << "neither as before nor as after; told:\n" << joined(s.recovery.told);
            EXPECT_FALSE(workLeft(scratch));
        }
        EXPECT_GT(sawBefore, 0u);
    }
    datastore::detail::renameFault = {};
}
