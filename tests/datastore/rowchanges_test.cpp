// Changes to rows of several tables made as one: killed (in a child process) or failing at every step,
// then a start; the record they leave read back as outside input.
#include "datastore/rowchanges.h"

#include "datastore/internal.h"
#include "datastore/journal.h"
#include "datastore/recovery.h"
#include "support.h"

using namespace dstest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

Row recipe(const std::string& code, const std::string& title) {
    return {{"RECODIGO", code},
            {"RETITULO", title},
            {"REPREPAR", "Preparación de " + title},
            {"REPLATO", std::string("1")},
            {"RETIPO", std::string("Sopas")},
            {"RESELECC", std::string("X")}};
}
Row line(const std::string& code, const std::string& ingredient) {
    return {{"ESRECETA", code}, {"ESINGRED", ingredient}};
}

// What the tests look at: every visible row of the three tables, deleted rows left out.
struct State {
    Rows recipes, lines, dishes;
    bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rows& rows) {
    for (const auto& r : rows) {
        os << "(";
        for (const auto& f : r) os << f << ";";
        os << ")";
    }
    return os;
}
std::ostream& operator<<(std::ostream& os, const State& s) {
    return os << "recetas " << s.recipes << " líneas " << s.lines << " platos " << s.dishes;
}

class RowChangesTest : public StoreTest {
  protected:
    void SetUp() override {
        makeTables(dir.path());
        addRows(dir.path(), "RECETAS",
                {recipe("R1", "Pisto"), recipe("R2", "Gazpacho"), recipe("R3", "Cocido")});
        addRows(dir.path(), "ESCANDA",
                {line("R1", "I1"), line("R2", "I2"), line("R1", "I3"), line("R3", "I4")});
        addRows(dir.path(), "PLATOS",
                {{{"PLPLATO", std::string("1")}, {"PLTIPO", std::string("Sopas")}, {"PLRECETAS", 3.0}}});
    }
    State state() const {
        return {readRows(dir.path(), "RECETAS", {"RECODIGO", "RESELECC"}),
                readRows(dir.path(), "ESCANDA", {"ESRECETA", "ESINGRED"}),
                readRows(dir.path(), "PLATOS", {"PLTIPO", "PLRECETAS"})};
    }
    // The changes of deleting R1 (record 1) with its lines (1 and 3) and one use less on its dish type,
    // its flag cleared; made in `w` with RE, ES and PL open.
    static void deleteR1(dbf::Workspace& w) {
        datastore::RowChanges changes(w, "El borrado de la receta R1 «Pisto»,");
        changes.setField("RE", 1, "RESELECC", std::string("X"), std::string(" "));
        changes.deleteRow("RE", 1);
        changes.deleteRow("ES", 1);
        changes.deleteRow("ES", 3);
        changes.setField("PL", 1, "PLRECETAS", 3.0, 2.0);
        changes.apply();
    }
    void openThree(dbf::Workspace& w, const fs::path& folder) const {
        w.open(folder / "recetas.dbf", "RE");
        w.open(folder / "escanda.dbf", "ES");
        w.open(folder / "platos.dbf", "PL");
    }
    datastore::Recovery start(const fs::path& folder) {
        const datastore::Recovery r = datastore::finishInterruptedWork(folder);
        for (const std::string& t : r.told) datastore::noteRepairReason(t);
        dbf::Workspace w;
        datastore::Context c{w, folder, said, {}};
        if (r.repair) datastore::detail::runRepair(c);
        EXPECT_TRUE(datastore::openAll(c));
        datastore::closeAll(c);
        return r;
    }
    bool workLeft() const { return dstest::workLeft(dir.path()); }
    // A record of row changes left in the folder (by a kill, or written by hand), then a start.
    datastore::Recovery startWith(const std::string& source, const std::vector<std::string>& changes,
                                  datastore::Phase phase = datastore::Phase::Placing) {
        datastore::WorkState s(datastore::Work::Deletion, phase, source);
        s.changes = changes;
        datastore::WorkRecord::begin(dir.path(), s);
        return start(dir.path());
    }
};

const State kAfter = {{{"R2", "X"}, {"R3", "X"}}, {{"R2", "I2"}, {"R3", "I4"}}, {{"Sopas", "2"}}};

}  // namespace

TEST_F(RowChangesTest, MadeTogetherAndTheRecordGoesOnceEveryTableIsCommitted) {
    const State before = state();
    ASSERT_NE(before, kAfter);
    {
        dbf::Workspace w;
        openThree(w, dir.path());
        deleteR1(w);
        EXPECT_FALSE(datastore::readWorkRecord(dir.path()).has_value());
    }
    EXPECT_EQ(state(), kAfter);
    EXPECT_FALSE(workLeft());
}

// Every step of the changes (the record written, each row changed, each table committed), killed there or
// failing there, then a start: the rows are all as before or all as after, and a record left behind was
// told and undone.
TEST_F(RowChangesTest, KilledOrFailingAtAnyStepTheRowsAreAllAsBeforeOrAllAsAfter) {
    const State before = state();
    const fs::path pristine = dir / "pristine";
    fs::create_directories(pristine);
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.is_regular_file()) fs::copy_file(e.path(), pristine / e.path().filename());
    auto reset = [&] {
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.is_regular_file()) fs::remove(e.path());
        for (const auto& e : fs::directory_iterator(pristine)) {
            fs::copy_file(e.path(), dir / e.path().filename().string());
            fs::last_write_time(dir / e.path().filename().string(), fs::last_write_time(e.path()));
        }
    };
    auto work = [&] {
        dbf::Workspace w;
        openThree(w, dir.path());
        try {
            deleteR1(w);
        } catch (const datastore::ChangeFailure& e) {
            // a failure undoes what was done before it says so
            if (!e.undone() || e.recordLeft()) _exit(4);
            if (readRows(dir.path(), "ESCANDA", {"ESRECETA"}).size() != 4) _exit(5);
        }
    };
    const std::vector<std::string> steps = runInChild(work);
    // the record, two fields set, three rows deleted, three tables committed
    EXPECT_EQ(steps,
              (std::vector<std::string>{"registro", "borrar:escanda.dbf", "borrar:escanda.dbf",
                                        "poner:platos.dbf", "poner:recetas.dbf", "borrar:recetas.dbf",
                                        "guardar:escanda.dbf", "guardar:platos.dbf", "guardar:recetas.dbf"}));
    for (const Stop how : {Stop::Kill, Stop::Fail})
        for (size_t k = 1; k <= steps.size(); ++k) {
            SCOPED_TRACE(std::string(how == Stop::Kill ? "killed" : "failed") + " at " + steps[k - 1]);
            reset();
            size_t count = 0;
            runInChild(
                work, [&](const std::string&) { return ++count == k; }, how);
            const bool left = workLeft();
            EXPECT_TRUE(how == Stop::Kill || !left);
            const bool written = state() != before;  // what the kill left on disk
            const datastore::Recovery r = start(dir.path());
            EXPECT_FALSE(r.stopped);
            if (left) {
                // it says it undid something only when something had been written
                ASSERT_EQ(r.told.size(), 1u);
                EXPECT_EQ(
                    r.told[0],
                    written ? "El borrado de la receta R1 «Pisto», no terminó (el programa se interrumpió): "
                              "se ha deshecho, y todo está como estaba antes de empezar."
                            : "El borrado de la receta R1 «Pisto», no terminó (el programa se interrumpió) "
                              "antes de cambiar nada: todo está como estaba antes de empezar.");
            }
            const State now = state();
            // killed: undone by the start; failed: undone at once
            EXPECT_EQ(now, before);
            EXPECT_FALSE(workLeft());
        }
}

// The start undoes what the record lists and nothing else: rows that hold neither the value before nor
// the one after are someone else's change, a table whose record count changed is another program's.
TEST_F(RowChangesTest, TheStartUndoesOnlyWhatTheRecordSaysAndTellsWhatItLeft) {
    std::vector<std::string> lines;
    {
        dbf::Workspace w;
        openThree(w, dir.path());
        datastore::RowChanges changes(w, "El borrado de la receta R1 «Pisto»,");
        changes.setField("PL", 1, "PLRECETAS", 3.0, 2.0);
        changes.setField("RE", 1, "RESELECC", std::string("X"), std::string(" "));
        changes.deleteRow("ES", 1);
        changes.deleteRow("ES", 3);
        changes.deleteRow("RE", 1);
        lines = changes.lines();
        EXPECT_EQ(lines, (std::vector<std::string>{"tabla escanda.dbf 4", "borrar escanda.dbf 1,3",
                                                   "tabla platos.dbf 1", "poner platos.dbf 1 PLRECETAS N3 N2",
                                                   "tabla recetas.dbf 3", "borrar recetas.dbf 1",
                                                   "poner recetas.dbf 1 RESELECC T58 T20"}));
        changes.apply();
    }
    // As a kill leaves it, with the counter changed since by hand and one more line in ES.
    {
        dbf::Workspace w;
        auto& pl = w.open(dir / "platos.dbf", "PL");
        pl.goTo(1);
        pl.put("PLRECETAS", 7.0);
        pl.commit();
    }
    const datastore::Recovery r = startWith("El borrado de la receta R1,", lines);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(
        r.told[0],
        "El borrado de la receta R1, no terminó (el programa se interrumpió), y no se ha podido deshacer "
        "todo:\r\n- en la tabla platos.dbf, 1 valor había cambiado después y se ha dejado como está.");
    EXPECT_EQ(state().recipes, (Rows{{"R1", "X"}, {"R2", "X"}, {"R3", "X"}}));
    EXPECT_EQ(state().lines.size(), 4u);
    // the repair that follows recounts the counter: the three recipes name it
    EXPECT_EQ(state().dishes, (Rows{{"Sopas", "3"}}));

    // Undone already: the same record again changes nothing and says the same.
    const State undone = state();
    startWith("El borrado de la receta R1,", lines);
    EXPECT_EQ(state(), undone);

    // A table with another record count: not touched.
    addRows(dir.path(), "ESCANDA", {line("R3", "I9")});  // a line of a recipe that is there
    {
        dbf::Workspace w;
        auto& es = w.open(dir / "escanda.dbf", "ES");
        es.goTo(1);
        es.deleteRecord();
        es.commit();
    }
    const datastore::Recovery other = startWith("El borrado de la receta R1,", lines);
    ASSERT_EQ(other.told.size(), 1u);
    EXPECT_NE(
        other.told[0].find("- la tabla escanda.dbf tiene 5 registros y no 4 (otro programa la ha cambiado): "
                           "no se ha tocado."),
        std::string::npos)
        << other.told[0];
    EXPECT_EQ(readRows(dir.path(), "ESCANDA", {"ESINGRED"}), (Rows{{"I2"}, {"I3"}, {"I4"}, {"I9"}}));
}

// The record is outside input: written by hand, or come with a data folder copied from elsewhere, a record
// whose changes do not read as the work writes them is not acted on. Nothing is undone on its word (a row a
// user deleted on purpose stays deleted, another file of the folder is not touched), the start says the
// record was not this folder's and removes it; and while a record of ours waits for a start nothing else
// takes its place.
TEST_F(RowChangesTest, AForgedRecordIsNotActedOnAndAPendingOneStopsOtherWork) {
    // A cost-sheet line of R1 deleted on purpose, and a table of someone else's in the folder with a deleted
    // row: what a forged record would like to bring back.
    {
        dbf::Workspace w;
        auto& es = w.open(dir / "escanda.dbf", "ES");
        es.goTo(3);
        es.deleteRecord();
        es.commit();
    }
    dbf::createTable(dir / "notas.dbf", {{"NOTA", dbf::FieldType::Character, 10, 0}});
    {
        dbf::Workspace w;
        auto& n = w.open(dir / "notas.dbf", "N", false);
        n.appendBlank();
        n.put("NOTA", std::string("privada"));
        n.deleteRecord();
        n.commit();
    }
    fs::create_symlink(dir / "notas.dbf", dir / "enlace.dbf");
    const State before = state();
    auto notesDeleted = [&] {
        dbf::Workspace w;
        auto& n = w.open(dir / "notas.dbf", "N", false);
        n.goTo(1);
        return n.deleted();
    };
    const std::string ok = "El borrado de la receta R1,";
    struct Case {
        std::string source;
        datastore::Phase phase;
        std::vector<std::string> changes;
        std::string problem;  // what the start says of it
    };
    const std::vector<Case> cases = {
        {ok, datastore::Phase::Placing, {"borrar ../fuera.dbf 1"}, "el cambio 1 no se entiende"},
        {ok,
         datastore::Phase::Placing,
         {"tabla recetas.dbf 3", "borrar recetas.dbf 0"},
         "el cambio 2 no se entiende"},
        {ok,
         datastore::Phase::Placing,
         {"tabla recetas.dbf 3", "borrar recetas.dbf 3-1"},
         "el cambio 2 no se entiende"},
        {ok,
         datastore::Phase::Placing,
         {"tabla recetas.dbf 3", "borrar recetas.dbf 2-4"},
         "el cambio 2 no se entiende"},
        {ok,
         datastore::Phase::Placing,
         {"tabla recetas.dbf 3", "borrar recetas.dbf 2,"},
         "el cambio 2 no se entiende"},
        {ok,
         datastore::Phase::Placing,
         {"borrar recetas.dbf 2", "tabla recetas.dbf 3"},
         "el cambio 1 no se entiende"},
        {ok,
         datastore::Phase::Placing,
         {"tabla recetas.dbf 3", "tabla recetas.dbf 3"},
         "el cambio 2 no se entiende"},
        {ok,
         datastore::Phase::Placing,
         {"tabla platos.dbf 1", "poner platos.dbf 1 PLRECETAS N3 X2"},
         "el cambio 2 no se entiende"},
        {ok,
         datastore::Phase::Placing,
         {"tabla platos.dbf 1", "poner platos.dbf 1 PLRECETAS N3 T20"},
         "el cambio 2 no se entiende"},
        {ok,
         datastore::Phase::Placing,
         {"tabla platos.dbf 1", "poner platos.dbf 2 PLRECETAS N3 N2"},
         "el cambio 2 no se entiende"},
        {ok, datastore::Phase::Placing, {"tabla escanda.dbf"}, "el cambio 1 no se entiende"},
        {ok,
         datastore::Phase::Placing,
         {"tabla escanda.dbf 4", "quitar escanda.dbf 1"},
         "el cambio 2 no se entiende"},
        {ok,
         datastore::Phase::Placing,
         {"tabla notas.dbf 1", "borrar notas.dbf 1"},
         "nombra un fichero que no es una tabla de los datos"},
        {ok,
         datastore::Phase::Placing,
         {"tabla enlace.dbf 1", "borrar enlace.dbf 1"},
         "nombra un fichero que no es una tabla de los datos"},
        {ok,
         datastore::Phase::Placing,
         {"tabla recetas.dbf 3", "poner recetas.dbf 2 REPREPAR T58 T20"},
         "nombra un campo que no es de la tabla recetas.dbf, o un valor que no es de su tipo"},
        {ok,
         datastore::Phase::Placing,
         {"tabla recetas.dbf 3", "poner recetas.dbf 2 RESELECC N1 N2"},
         "nombra un campo que no es de la tabla recetas.dbf, o un valor que no es de su tipo"},
        {ok,
         datastore::Phase::Placing,
         {"tabla recetas.dbf 3", "poner recetas.dbf 2 NOCAMPO T58 T20"},
         "nombra un campo que no es de la tabla recetas.dbf, o un valor que no es de su tipo"},
        {ok,
         datastore::Phase::Preparing,
         {"tabla escanda.dbf 4", "borrar escanda.dbf 3"},
         "no está en la fase en que se hacen los cambios"},
        {ok, datastore::Phase::Placing, {}, "no dice qué cambios deshacer"},
        {"El borrado\x1b[2J de R2,",
         datastore::Phase::Placing,
         {"tabla escanda.dbf 4", "borrar escanda.dbf 3"},
         "no dice qué se estaba borrando en una línea de texto"},
        {"El borrado de \xC3\x28R2,",
         datastore::Phase::Placing,
         {"tabla escanda.dbf 4", "borrar escanda.dbf 3"},
         "no dice qué se estaba borrando en una línea de texto"},
        {std::string(700, 'x'),
         datastore::Phase::Placing,
         {"tabla escanda.dbf 4", "borrar escanda.dbf 3"},
         "no dice qué se estaba borrando en una línea de texto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changes.empty() ? c.problem : c.changes.back());
        const datastore::Recovery r = startWith(c.source, c.changes, c.phase);
        ASSERT_EQ(r.told.size(), 1u);
        EXPECT_TRUE(
            r.told[0].starts_with("En la carpeta de datos había un registro de trabajo interrumpido ("))
            << r.told[0];
        EXPECT_NE(r.told[0].find(") que no corresponde a esta carpeta: " + c.problem), std::string::npos)
            << r.told[0];
        EXPECT_EQ(r.told[0].find('\x1b'), std::string::npos);
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(state(), before);
        EXPECT_TRUE(notesDeleted());
        EXPECT_FALSE(workLeft());
    }

    // Every other kind of work refuses the row changes it does not make.
    for (const datastore::Work w : {datastore::Work::Rebuild, datastore::Work::Recreation}) {
        datastore::WorkState s(w);
        s.changes = {"tabla recetas.dbf 3", "borrar recetas.dbf 2"};
        EXPECT_EQ(datastore::recordProblem(dir.path(), s), "nombra cambios de filas que ese trabajo no hace");
    }

    // A run of four thousand million rows is read as a run, never spelt out, and a count that is not the
    // table's leaves the table untouched.
    {
        const datastore::Recovery r =
            startWith(ok, {"tabla recetas.dbf 4000000000", "borrar recetas.dbf 1-4000000000"});
        ASSERT_EQ(r.told.size(), 1u);
        EXPECT_NE(r.told[0].find("la tabla recetas.dbf tiene 3 registros y no 4000000000"), std::string::npos)
            << r.told[0];
        EXPECT_EQ(state(), before);
        EXPECT_FALSE(workLeft());
    }

    // A record that reads as ours but whose changes were never made: nothing to undo, and the start says so
    // rather than that it undid something.
    {
        const datastore::Recovery r = startWith("El borrado de la receta R3,",
                                                {"tabla recetas.dbf 3", "borrar recetas.dbf 3",
                                                 "tabla platos.dbf 1", "poner platos.dbf 1 PLRECETAS N3 N2"});
        ASSERT_EQ(r.told.size(), 1u);
        EXPECT_EQ(
            r.told[0],
            "El borrado de la receta R3, no terminó (el programa se interrumpió) antes de cambiar nada: "
            "todo está como estaba antes de empezar.");
        EXPECT_EQ(state(), before);
        EXPECT_FALSE(workLeft());
    }

    datastore::WorkState pending(datastore::Work::Deletion, datastore::Phase::Placing, "El borrado,");
    pending.changes = {"tabla escanda.dbf 4", "borrar escanda.dbf 1"};
    datastore::WorkRecord::begin(dir.path(), pending);
    EXPECT_THROW(datastore::WorkRecord::begin(dir.path(), datastore::WorkState(datastore::Work::Rebuild)),
                 datastore::WorkFailure);
    dbf::Workspace w;
    openThree(w, dir.path());
    try {
        deleteR1(w);
        ADD_FAILURE() << "made while another record waits";
    } catch (const datastore::ChangeFailure& e) {
        EXPECT_TRUE(e.undone());
        EXPECT_TRUE(e.recordLeft());
        EXPECT_TRUE(std::string(e.what()).starts_with("Hay un trabajo sin terminar")) << e.what();
    }
    w.closeAll();
    EXPECT_EQ(datastore::readWorkRecord(dir.path())->changes, pending.changes);
    EXPECT_EQ(state(), before);
}
