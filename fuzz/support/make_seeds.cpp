// Writes the fuzz seeds of the table files as the program writes them: a recipe table with its memo
// file and its thirteen tags, from the data store's own definitions, through the same engine calls as
// the index rebuild (records appended, every tag built in one pass) and then as the editors (records
// added and changed one by one, each change committed). Small collections, so that the files stay
// within the fuzzers' input length.
//
//   make_fuzz_seeds <folder>   writes <folder>/cdx/recetas.cdx and <folder>/dbf/recetas (the fuzz/dbf.cpp
//                              input: 2 bytes of table length, the table, the memo file)
//
// And the two halves of an index the program writes over a table another program has changed
// (foreign_seeds.sh runs the other programs' edits between them):
//   make_fuzz_seeds --table <work> <recipes>   a collection of that many recipes in <work>
//   make_fuzz_seeds --reopen <work>            what the program does with the table in <work> after
//       another program changed it without its index: a table saved as dBase with its texts in a DBT
//       file is copied into the program's format as the start copies it, the index is built anew as
//       the rebuild builds it, and then the editors add, change and delete a few recipes
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>

#include "datastore/schema.h"
#include "dbf/workarea.h"

namespace fs = std::filesystem;

namespace {

const char* const kDishes[] = {"Sopa",     "Tarta",    "Arroz",   "Pollo",    "Crema", "Ensalada",
                               "Gazpacho", "Lentejas", "Merluza", "Tortilla", "Flan",  "\xD1oquis"};
const char* const kWords[] = {"de ajo",   "de la abuela", "con tomate", "al horno",    "de verduras",
                              "marinera", "con patatas",  "de queso",   "de lim\xF3n", "a la sart\xE9n"};
const char* const kAuthors[] = {
    "Mar\xED"
    "a Garc\xED"
    "a",
    "Juan P\xE9rez", "Ana L\xF3pez", ""};

void fill(dbf::WorkArea& re, std::mt19937& rng, int n) {
    std::string title = kDishes[rng() % std::size(kDishes)];
    title.append(" ").append(kWords[rng() % std::size(kWords)]);
    if (rng() % 3 == 0) title.append(" ").append(std::to_string(rng() % 100));
    re.put("RECODIGO", std::string("R") + std::to_string(1000 + n));
    re.put("RETITULO", title);
    re.put("REPLATO", std::to_string(1 + rng() % 5));
    re.put("RETIPO", std::string(rng() % 2 ? "GUISOS" : "POSTRES"));
    re.put("RETIPOCOC", std::string(rng() % 2 ? "Horno" : "Cazuela"));
    re.put("REINGPRI", std::string(rng() % 2 ? "Patata" : "Huevo"));
    re.put("REAUTOR", std::string(kAuthors[rng() % std::size(kAuthors)]));
    re.put("REVALORAC", std::string(rng() % 2 ? "Buena" : "Excelente"));
    re.put("REVAORDEN", static_cast<double>(1 + rng() % 5));
    re.put("RESELECC", std::string(rng() % 4 == 0 ? "X" : " "));
    re.put("REPRECIO", static_cast<double>(rng() % 10000) / 100);
    re.put("REFCHPREP", dbf::Date::fromJulian(2451545 + rng() % 9000));
    re.put("REEXPRES", rng() % 2 == 0);
    if (rng() % 2) re.put("REPREPAR", std::string("Cocer a fuego lento.\r\nServir caliente."));
}

void copyFile(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The editors' changes: `added` recipes, three titles changed and one recipe deleted, each committed
// on its own.
void edit(dbf::WorkArea& re, std::mt19937& rng, int added) {
    const auto count = static_cast<int>(re.recCount());
    for (int i = count; i < count + added; ++i) {
        re.appendBlank();
        fill(re, rng, i);
        re.commit();
    }
    for (uint32_t r : {3u, 9u, 17u}) {
        re.goTo(r);
        re.put("RETITULO", std::string("Bacalao al pil pil ") + std::to_string(r));
        re.commit();
    }
    re.goTo(5);
    re.deleteRecord();
    re.commit();
}

// A recipe table of `built` recipes with its index built in one pass, then edited.
void writeCollection(const fs::path& work, int built, int edited) {
    const schema::TableDef& def = *schema::find("RECETAS");
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path table = work / def.fileName(".dbf");
    std::mt19937 rng(2024);
    {
        dbf::createTable(table, def.fields);
        dbf::Workspace ws;
        dbf::WorkArea& re = ws.open(table, def.alias, false);
        for (int i = 0; i < built; ++i) {
            re.appendBlank();
            fill(re, rng, i);
        }
        re.commit();
        re.createIndex(def.tags);  // as the rebuild does
    }
    dbf::Workspace ws;
    edit(ws.open(table, def.alias), rng, edited);
}

// The table in `work` as another program left it: in the program's format again when it was saved as
// dBase with a DBT file, its index built anew, then edited.
void reopen(const fs::path& work) {
    const schema::TableDef& def = *schema::find("RECETAS");
    const fs::path table = work / def.fileName(".dbf");
    const fs::path dbt = work / def.fileName(".dbt");
    if (fs::exists(dbt)) {
        const fs::path copy = work / "copia.dbf";
        dbf::createTable(copy, def.fields);
        {
            dbf::Workspace ws;
            dbf::WorkArea& c = ws.open(copy, "COPIA", false);
            c.appendFrom(table);
            c.commit();
        }
        fs::remove(table);
        fs::remove(dbt);
        fs::rename(work / "copia.fpt", work / def.fileName(".fpt"));
        fs::rename(copy, table);
    }
    fs::remove(work / def.fileName(".cdx"));  // made for the table as it was
    {
        dbf::Workspace ws;
        ws.open(table, def.alias, false).createIndex(def.tags);
    }
    std::mt19937 rng(7);
    dbf::Workspace ws;
    edit(ws.open(table, def.alias), rng, 6);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--table" && std::atoi(argv[3]) > 8) {
        writeCollection(argv[2], std::atoi(argv[3]) - 8, 8);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--reopen") {
        reopen(argv[2]);
        return 0;
    }
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds <folder> | --table <work> <recipes> | --reopen <work>\n";
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path work = fs::temp_directory_path() / "cocoval-seeds";
    // Enough recipes that the tags with long keys have three levels (the index fuzzer reads up to 64 KiB).
    writeCollection(work, 110, 8);
    copyFile(work / "recetas.cdx", out / "cdx" / "recetas.cdx");
    // Fewer for the table fuzzer, whose table part is at most 65,535 bytes.
    writeCollection(work, 24, 8);
    std::ifstream dbfIn(work / "recetas.dbf", std::ios::binary),
        fptIn(work / "recetas.fpt", std::ios::binary);
    const std::string dbfBytes((std::istreambuf_iterator<char>(dbfIn)), {});
    const std::string fptBytes((std::istreambuf_iterator<char>(fptIn)), {});
    if (dbfBytes.size() > 0xFFFF) {
        std::cerr << "the table is too long for the dbf target's input\n";
        return 1;
    }
    fs::create_directories(out / "dbf");
    std::ofstream seed(out / "dbf" / "recetas", std::ios::binary | std::ios::trunc);
    seed.put(static_cast<char>(dbfBytes.size() & 0xFF)).put(static_cast<char>(dbfBytes.size() >> 8));
    seed << dbfBytes << fptBytes;
    fs::remove_all(work);
    return 0;
}
