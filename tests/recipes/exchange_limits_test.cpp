// The exchange file's memos as our own export cuts them and as people write them, read back byte for
// byte; and the limits of what an import takes in (memos the editors show at once, cost sheets they
// list at once, numbers their fields hold, the memory a load takes), each refused with its recipe.
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <random>

#include "dbf/workarea.h"
#include "recipes/exchange.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testdata::ansi;

using testdata::readBytes;
using testdata::writeBytes;

std::string padded(std::string line) {
    if (line.size() < 81) line.append(81 - line.size(), ' ');
    return line;
}

// An installation: the tables and the exchange file's scratch lines.
struct Installation {
    testdata::Tables t;
    dbf::WorkArea* md = nullptr;
    fs::path folder;

    Installation() {
        md = &t.ws.open(t.dir.filePath("intermed.dbf").toStdString(), "MD", false);
        t.ws.select("RE");
        folder = t.dir.path().toStdString();
    }
    // Loads and incorporates a file; why it was refused, empty when it was incorporated.
    std::string import(const fs::path& file, const exchange::LoadOptions& options = {}) {
        const std::string why = exchange::loadExchangeFile(file, *md, options);
        if (!why.empty()) return why;
        exchange::ImportOptions io;
        io.fileName = "vuelta.cvl";
        io.today = dbf::Date::today();
        exchange::importRecipes(t.ws, exchange::readExchangeRows(*md), io);
        return {};
    }
    void selectAll() {
        dbf::WorkArea& re = t.area("RE");
        re.setOrder(0u);
        for (re.goTop(); !re.eof(); re.skip()) re.put("RESELECC", std::string("X"));
        re.commit();
        re.setOrder(1u);
    }
    std::string memo(const std::string& code, const char* field) {
        dbf::WorkArea& re = t.area("RE");
        re.setOrder(2u);
        EXPECT_TRUE(re.seek(code)) << code;
        const std::string text = re.getString(field);
        re.setOrder(1u);
        return text;
    }
};

// Text as recipes are written: words, single and double blanks, line breaks, indents.
std::string recipeText(std::mt19937& rng, size_t length) {
    static const char* words[] = {"batir",
                                  "los",
                                  "huevos",
                                  "con",
                                  "az\xFA"
                                  "car",
                                  "hasta",
                                  "que",
                                  "blanqueen",
                                  "y",
                                  "hornear",
                                  "a",
                                  "180",
                                  "grados",
                                  "durante",
                                  "cuarenta",
                                  "minutos."};
    static const char* gaps[] = {" ", " ", " ", " ", " ", "  ", "\r\n", "\r\n  - ", ", "};
    std::string text;
    while (text.size() < length) {
        text += words[rng() % std::size(words)];
        text += gaps[rng() % std::size(gaps)];
    }
    return text;
}

// Export, import elsewhere, export again: the same file, byte for byte. The memos' cuts fall on every
// kind of place: in a word, on one blank, two, three, inside an indent, across a line break, at the
// very end of a piece.
TEST(ExchangeRoundTrip, OurOwnExportReadsBackAndGoesOutAgainByteForByte) {
    Installation first;
    const std::string piece = std::string(74, 'a');
    const struct {
        const char* code;
        std::string memo;
    } chosen[] = {
        {"B1", piece + " " + "siguiente pieza tras un blanco en el corte"},
        {"B2", std::string(73, 'b') + "  " + "dos blancos en el corte"},
        {"B3", std::string(72, 'c') + "   " + "tres blancos en el corte"},
        {"B4", std::string(74, 'd') + "\r\n" + "salto de linea partido por el corte"},
        {"B5", std::string(75, 'e')},
        {"B6", std::string(150, 'f') + "x"},
        // four blanks at the first cut, in a memo whose other pieces are filled to the last character
        {"B7", "Ingredientes:\r\n" + std::string(51, 'g') + "    - indentado" + std::string(200, 'h')},
        {"B8", " blanco delante y detras  "},
    };
    for (const auto& c : chosen) first.t.recipe(c.code, c.code, {{"RESELECC", "X"}, {"REPREPAR", c.memo}});
    std::mt19937 rng(28);
    for (int i = 0; i < 300; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "A%03d", i);
        first.t.recipe(code, code,
                       {{"RESELECC", "X"},
                        {"REINGRED", recipeText(rng, rng() % 400)},
                        {"REPREPAR", recipeText(rng, rng() % 1500)},
                        {"RETRUCOS", recipeText(rng, rng() % 200)}});
    }
    const fs::path out = first.folder / "ida.cvl";
    exchange::exportRecipes(first.t.ws, *first.md, "Ida y vuelta", out);

    Installation second;
    ASSERT_EQ(second.import(out), "");
    for (const auto& c : chosen)
        EXPECT_EQ(second.memo(c.code, "REPREPAR"), catalogue::rtrim(c.memo)) << c.code;
    second.selectAll();
    const fs::path back = second.folder / "vuelta.cvl";
    exchange::exportRecipes(second.t.ws, *second.md, "Ida y vuelta", back);
    const std::string a = readBytes(out), b = readBytes(back);
    const auto differ = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    EXPECT_TRUE(differ.first == a.end() && differ.second == b.end())
        << "the second export differs from the first at byte " << (differ.first - a.begin()) << ":\n"
        << a.substr(std::max<long>(0, (differ.first - a.begin()) - 300), 600) << "\n-- against --\n"
        << b.substr(std::max<long>(0, (differ.second - b.begin()) - 300), 600);
}

// A memo of several lines in a person's file: each line kept whole, as a line of its own, whatever
// its length; only lines standing as our own export writes them are joined as pieces.
TEST(ExchangeMemoLines, APersonsLinesAreLinesAndOursArePieces) {
    const std::string l72 = std::string(71, 'a') + ".", l74 = std::string(73, 'b') + ".",
                      l75 = std::string(74, 'c') + ".", l77 = std::string(76, 'd') + ".";
    struct Case {
        const char* what;
        std::vector<std::string> lines;  // the memo's lines, as the file has them
        std::string memo;                // as stored
    } cases[] = {
        {"short lines padded to 81",
         {padded("[09]Pelar."), padded("[09]Freir."), padded("[09]Servir.")},
         "Pelar.\r\nFreir.\r\nServir."},
        {"unpadded lines of 72, 74 and 75",
         {"[09]" + l72, "[09]" + l74, "[09]" + l75, "[09]Fin."},
         l72 + "\r\n" + l74 + "\r\n" + l75 + "\r\nFin."},
        {"a line of 77 in a padded memo",
         {padded("[09]" + l75), "[09]" + l77, padded("[09]Fin.")},
         l75 + "\r\n" + l77 + "\r\nFin."},
        {"a line over 81", {"[09]" + std::string(130, 'x'), "[09]Fin."}, std::string(130, 'x') + "\r\nFin."},
        {"our pieces: full, one blank short, three short",
         {padded("[09]" + std::string(75, 'p')), padded("[09]" + std::string(74, 'q')),
          padded("[09]" + std::string(72, 'r')), padded("[09]fin")},
         std::string(75, 'p') + std::string(74, 'q') + " " + std::string(72, 'r') + "   fin"},
        {"our pieces with a long run of blanks at one cut",
         {padded("[09]" + std::string(75, 'p')), padded("[09]" + std::string(75, 'q')),
          padded("[09]" + std::string(60, 'r')), padded("[09]fin")},
         std::string(150, 'p').replace(75, 75, std::string(75, 'q')) + std::string(60, 'r') +
             std::string(15, ' ') + "fin"},
        {"padded short lines and one full",
         {padded("[09]" + l75), padded("[09]Dos."), padded("[09]Tres.")},
         l75 + "\r\nDos.\r\nTres."},
        // Where the two cannot be told apart: two pieces of ours whose cut fell after four blanks stand
        // as a person's two padded lines do, and are read as lines.
        {"our two pieces, four blanks at the cut",
         {padded("[09]" + std::string(71, 's')), padded("[09]fin")},
         std::string(71, 's') + "\r\nfin"},
    };
    for (const Case& c : cases) {
        Installation in;
        std::string file = "[00]Memos\r\n[01]M1\r\n[02]Memo\r\n";
        for (const std::string& l : c.lines) file += l + "\r\n";
        writeBytes(in.folder / "m.cvl", file);
        ASSERT_EQ(in.import(in.folder / "m.cvl"), "") << c.what;
        EXPECT_EQ(in.memo("M1", "REPREPAR"), c.memo) << c.what;
    }
}

// Each limit the file check states, just within and just past it.
TEST(ExchangeLimits, AFilePastALimitIsRefusedWithItsRecipeAndSize) {
    const size_t most = exchange::kMaxMemoBytes;
    auto memoFile = [](size_t chars, bool onLines) {
        std::string file = "[00]Grande\r\n[01]G1\r\n[02]Texto enorme\r\n";
        if (onLines) {
            for (size_t done = 0; done < chars; done += 75)
                file += padded("[09]" + std::string(std::min<size_t>(75, chars - done), 'x')) + "\r\n";
        } else {
            file += "[09]" + std::string(chars, 'x') + "\r\n";
        }
        return file + "[01]G2\r\n[02]Otra\r\n";
    };
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "g.cvl";
    for (const bool onLines : {false, true}) {
        writeBytes(file, memoFile(most, onLines));
        EXPECT_EQ(exchange::checkExchangeFile(file), "")
            << "a memo of the most characters, on lines " << onLines;
        writeBytes(file, memoFile(most + 1, onLines));
        EXPECT_EQ(exchange::checkExchangeFile(file),
                  "La receta G1 «Texto enorme» trae desde la línea 4 un texto [09] de 131.073 caracteres; un "
                  "texto de una receta puede tener 131.072 como mucho.")
            << "on lines " << onLines;
    }

    // A line of 50 MB: counted, not held, and refused with its size.
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "[00]Grande\r\n[01]G1\r\n[02]Una linea\r\n[08]";
        const std::string chunk(1 << 20, 'y');
        for (int i = 0; i < 50; ++i) out << chunk;
        out << "\r\n";
    }
    EXPECT_EQ(exchange::checkExchangeFile(file),
              "La receta G1 «Una linea» trae desde la línea 4 un texto [08] de 52.428.800 caracteres; un "
              "texto de una receta puede tener 131.072 como mucho.");

    // The cost-sheet lines of a recipe.
    auto linesFile = [](size_t lines) {
        std::string file = "[00]Muchas\r\n[01]E1\r\n";
        for (size_t i = 0; i < lines; ++i) file += "[30]E1\r\n[32]I" + std::to_string(i % 50) + "\r\n";
        return file + "[02]Escandallo largo\r\n";
    };
    writeBytes(file, linesFile(exchange::kMaxRecipeLines));
    EXPECT_EQ(exchange::checkExchangeFile(file), "");
    writeBytes(file, linesFile(exchange::kMaxRecipeLines + 1));
    EXPECT_EQ(exchange::checkExchangeFile(file),
              "La receta E1 «Escandallo largo» trae más de 10.000 líneas de escandallo (la que pasa de ellas "
              "empieza en la línea 20003); una receta puede tener 10.000 como mucho.");

    // A number its field cannot hold, in a cost-sheet line: the line of the file and the recipe.
    writeBytes(file, "[00]N\r\n[01]Q1\r\n[02]Cantidades\r\n[30]Q1\r\n[33]123456789.5\r\n[33]\r\n");
    EXPECT_NE(exchange::checkExchangeFile(file).find("La receta Q1 «Cantidades» trae en la línea 5 el valor "
                                                     "123456789.5, que no cabe en el campo ESCANTIDAD"),
              std::string::npos)
        << exchange::checkExchangeFile(file) << " (said before the damage found after it)";
}

// The memory a load takes: about twice the file, refused before reading when the system has less; a
// file of tiny values, which take more room read than written, is refused once counted.
TEST(ExchangeLimits, AFileWhoseLoadNeedsMoreMemoryThanThereIsIsRefused) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "m.cvl";
    std::string bytes = "[00]Memoria\r\n";
    for (int i = 0; i < 2000; ++i) bytes += "[01]C" + std::to_string(i) + "\n[11]1\n[14]1\n";
    writeBytes(file, bytes);
    exchange::LoadOptions options;
    options.memoryBytes = bytes.size() * 2 - 1;
    EXPECT_EQ(exchange::checkExchangeFile(file, options).rfind("El archivo ocupa ", 0), 0u)
        << exchange::checkExchangeFile(file, options);
    options.memoryBytes = bytes.size() * 4;
    const std::string why = exchange::checkExchangeFile(file, options);
    EXPECT_NE(why.find("necesita unos"), std::string::npos) << why;
    EXPECT_NE(why.find("el equipo solo tiene"), std::string::npos) << why;
    options.memoryBytes = bytes.size() * 400;
    EXPECT_EQ(exchange::checkExchangeFile(file, options), "");
}

// The clipboard text is held to the same limits; the message names the recipe.
TEST(ExchangeLimits, APastedRecipePastALimitIsRefused) {
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {"X\r\n***\r\n[01]P1\r\n***\r\n[02]Paella\r\n***\r\n[07]99999***\r\n***\r\n",
         "El texto del portapapeles no se puede incorporar: la receta P1 «Paella» trae en [07] el valor "
         "99999, "
         "que no cabe en el campo RECOMENS (3 posiciones)."},
        {"X\r\n***\r\n[01]P2\r\n***\r\n[09]" + std::string(exchange::kMaxMemoBytes + 1, 'x') +
             "***\r\n***\r\n",
         "El texto del portapapeles no se puede incorporar: la receta P2 trae un texto [09] de 131.073 "
         "caracteres; un texto de una receta puede tener 131.072 como mucho."},
    };
    for (const auto& c : cases) {
        try {
            exchange::readClipboardText(c.text);
            ADD_FAILURE() << "taken: " << c.why;
        } catch (const exchange::ExchangeError& e) {
            EXPECT_EQ(std::string(e.what()), c.why);
        }
    }
}

// Values longer than their fields keep what the field holds and are named before anything is stored;
// an image path longer than a line holds is kept whole as far as its field goes.
TEST(ExchangeLimits, ValuesLongerThanTheirFieldsAreNamedAndKeptAsFarAsTheFieldGoes) {
    Installation in;
    const std::string path = "/fotos/" + std::string(113, 'p');  // 120: the field's width
    const std::string longer = path + "-130-caracteres";
    std::string file = "[00]Largos\r\n[01]ABCDEFGHIJK\r\n[60]" + longer + "\r\n[02]" + std::string(70, 't') +
                       "\r\n[01]V2\r\n[60]" + path + "\r\n[02]Corta\r\n";
    writeBytes(in.folder / "l.cvl", file);
    std::vector<exchange::CutValue> cuts;
    exchange::LoadOptions options;
    options.cuts = &cuts;
    ASSERT_EQ(in.import(in.folder / "l.cvl", options), "");
    std::vector<std::string> named;
    for (const exchange::CutValue& c : cuts) named.push_back(exchange::cutValueText(c));
    const std::string title = std::string(60, 't');
    EXPECT_EQ(
        named,
        (std::vector<std::string>{
            "línea 2, receta ABCDEFGHIJK «" + title + "»: [01] de 11 caracteres en RECODIGO, que guarda 10",
            "línea 3, receta ABCDEFGHIJK «" + title + "»: [60] de 135 caracteres en REIMAGEN, que guarda 120",
            "línea 4, receta ABCDEFGHIJK «" + title + "»: [02] de 70 caracteres en RETITULO, que guarda 60",
        }));
    EXPECT_EQ(catalogue::rtrim(in.memo("ABCDEFGHIJ", "REIMAGEN")), path);
    EXPECT_EQ(catalogue::rtrim(in.memo("V2", "REIMAGEN")), path);
}

}  // namespace
