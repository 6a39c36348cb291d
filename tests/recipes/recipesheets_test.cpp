// Recipe sheets: the full sheet (optionally with its photo) and the express sheet of one recipe,
// checked on their recorded pages; one sheet rendered to an image.
#include "recipereports_support.h"

#include "reports/pdf.h"
#include "support/bmp.h"

namespace {

using namespace rrtest;

// --- rules -------------------------------------------------------------------------------------------

TEST(RecipeSheetText, MemosBreakAtTheirLineBreaksAndAtWordsWithinNinetyCharacters) {
    const QString word89 = QString(89, 'a');
    // Each case pairs a memo's raw text with the lines memoLines must return: CR LF, LF and CR
    // alone each end a line, a break at the very end adds no empty line, an empty line between two
    // breaks is kept, an empty memo gives no lines, and trailing blanks are dropped while leading
    // ones stay.
    struct Case {
        QString text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"Una taza", {"Una taza"}},
        {"uno\r\ndos\ntres\rcuatro\r\n", {"uno", "dos", "tres", "cuatro"}},
        {"uno\r\n\r\ndos", {"uno", "", "dos"}},
        {" blanco delante   ", {" blanco delante"}},
        // 89 + blank + "bb": the blank is the 90th character, so the first line keeps the 89.
        {word89 + " bb", {word89, "bb"}},
        // 91 letters without blanks are cut at 90.
        {QString(91, 'c'), {QString(90, 'c'), "c"}},
        // Words: the break goes at the last blank that leaves at most 90 characters.
        {QString(60, 'd') + " " + QString(40, 'e') + " f", {QString(60, 'd'), QString(40, 'e') + " f"}},
    };
    // The memo text is streamed after the check, so a mismatch names the case that failed.
    for (const Case& c : cases) EXPECT_EQ(memoLines(c.text), c.lines) << c.text.toStdString();
}

TEST(RecipeSheetText, CostLineNamesWrapInPiecesOfEighteenAtTheirLastBlank) {
    // namePieces cuts at the last blank within the first 18 characters and drops that blank. In
    // "Aceite de oliva virgen extra" the 18th character falls inside "virgen", and the last blank
    // before it is the 16th, so the first piece is "Aceite de oliva". A name with no blank is cut
    // hard at 18. Blanks trailing after 18 letters leave no second piece.
    struct Case {
        QString name;
        QStringList pieces;
    } cases[] = {
        // 28 characters, the 16th a blank and the next blank after the 18th.
        {"Aceite de oliva virgen extra", {"Aceite de oliva", "virgen extra"}},
        // 19 characters without a blank.
        {"Pimentonahumadodulc", {"Pimentonahumadodul", "c"}},
        {"Sal", {"Sal"}},
        {"Exactamente dieciocho", {"Exactamente", "dieciocho"}},
        {QString(18, 'x') + "   ", {QString(18, 'x')}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(namePieces(c.name), c.pieces) << c.name.toStdString();
}

// --- sheets ---------------------------------------------------------------------------------------------

struct RecipeSheets : RecipeReports {
    // Builds one recipe that fills every field the full sheet prints, plus cost lines, and returns
    // the record number that the sheet calls take. Its plate, difficulty and calorie codes ("4", 2
    // and 3) print as the names seen in the expected rows of the full-sheet test.
    uint32_t fullRecipe() {
        const uint32_t recno = t.recipe(
            "R01", ansi("Arroz con leche"),
            {{"REPLATO", "4"},
             {"RETIPO", "Cremas"},
             {"RETIPOCOC", "Cazuela"},
             {"REFRTIPO", ansi("Postres lácteos")},
             {"REEPOCA", 1010.0},
             {"RETIEMPO", "45 min"},
             {"REDIFICU", 2.0},
             {"REPRECIO", 1234.5},
             {"RECALORI", 3.0},
             {"REVALORAC", "Buena"},
             {"REFCHPREP", day(2015, 1, 15)},
             {"RECOMENS", 4.0},
             {"REINGRED", ansi("1 l de leche\r\n200 g de arroz\r\n")},
             {"REPREPAR", ansi("Se cuece el arroz en la leche a fuego lento con la piel del limón y la "
                               "canela, removiendo a menudo para que no se pegue.\r\nSe sirve frío.")},
             {"REVINO", "Moscatel"},
             {"REPUBLICA", ansi("Cocina fácil")},
             {"RENUMERO", 12.0},
             {"REPAGINA", 34.0},
             {"REAUTOR", "Ana"},
             {"REEMAIL", "ana@ejemplo.es"},
             {"REPAIS", ansi("España")},
             {"REINCORP", 2.0},
             {"REFICHERO", "sopas.cvl"},
             {"REFCHINCO", day(2024, 3, 1)},
             {"RECOMESC", 0.0}});
        // The arguments are, in order: recipe code, line code, name, quantity, unit, price and
        // calories. The expected row for this line prints "L01 | Aceite de oliva | l | 1,000 |
        // 0,90 | 640,00".
        costLine("R01", "L01", "Aceite de oliva virgen extra", 1, "l", 0.9, 640);
        // The expected rows show this line off the sheet and the lower-case r01 line printed. A
        // code that only starts with R01 belongs to another recipe, so cost lines match on the
        // whole code regardless of case.
        costLine("R010", "X99", "De otra receta", 1, "kg", 50, 50);
        costLine("r01", "A01", "Arroz", 0.2, "kg", 0.3, 700);
        return recno;
    }
    // The sheet of `recno` with the labels (the subtitle font) and the values (the columns font) at the
    // sizes and style given.
    struct Fonts {
        const char *label, *labelStyle, *value;
    };
    // Stores a tune callback that sets the subtitle size and style and the columns size before the
    // sheet is built. The callback captures f by value, so it does not rest on the caller's Fonts
    // object.
    const Captured& sheetIn(const Fonts& f, uint32_t recno, int kind) {
        tune = [f](TInforme& inf) {
            inf.acSizes[1] = f.label;
            inf.acEstilo[1] = f.labelStyle;
            inf.acSizes[2] = f.value;
        };
        return sheet(recno, kind);
    }
    // Every field at its full width, long memo lines and cost lines.
    uint32_t longRecipe() {
        // Every value is long for its field, so labels and values compete for room on the line.
        // The second ingredient line is one word with no blank, so it can only be cut inside the
        // word.
        const uint32_t recno = t.recipe(
            "AR01234567", ansi("Arroz con leche cremoso de la abuela, canela, limón y miel"),
            {{"REPLATO", "2"},
             {"RETIPO", ansi("Arroces y cereales de cuchara")},
             {"RETIPOCOC", ansi("Cocción lenta en cazuela barro")},
             {"REFRTIPO", ansi("Postres lácteos y cremas frías")},
             {"REEPOCA", 1111.0},
             {"RETIEMPO", "2 h 30 min"},
             {"REDIFICU", 3.0},
             {"REPRECIO", 99999.99},
             {"RECALORI", 3.0},
             {"REVALORAC", "Excelente de domingo"},
             {"REFCHPREP", day(2015, 1, 15)},
             {"RECOMENS", 999.0},
             {"REINGRED",
              ansi("1 l de leche entera fresca de vacas que pastan en los prados de Asturias y Cantabria\r\n"
                   "Mantequillaclarificadaconhierbasaromaticasdelmonteyunpocodesaldemaldonparaterminar")},
             {"REPREPAR", ansi("Se cuece el arroz en la leche a fuego lento con la piel del limón y la "
                               "canela, removiendo")},
             {"RETRUCOS",
              ansi("Remover siempre en el mismo sentido con una cuchara de madera de olivo bien curada")},
             {"REVINO", ansi("Moscatel de Alejandría")},
             {"REPUBLICA", ansi("Revista de Cocina Tradicional y Moderna de España")},
             {"RENUMERO", 9999.0},
             {"REPAGINA", 9999.0},
             {"REAUTOR", ansi("María de los Ángeles Fernández-Castellanos Ruiz")},
             {"REEMAIL", "mariangeles.fernandez.castellanos@restaurante.es"},
             {"REPAIS", ansi("República Dominicana")},
             {"REINCORP", 2.0},
             {"REFICHERO", "abuela12.cvl"},
             {"REFCHINCO", day(2024, 3, 1)},
             {"REURL",
              "https://recetas.ejemplo.es/arroces/arroz-con-leche-cremoso-de-la-abuela-canela-limon-y-miel"},
             {"RECOMESC", 999.0}});
        // Both cost names pass 18 characters. This one breaks at the blank after "oliva". The next
        // one, 30 letters with no blank, is cut at 18. The figures carry the most digits used
        // anywhere in these tests.
        costLine("AR01234567", "ALI001", "Aceite oliva virgen extra Jaén", 99.999, "Botella 1l", 99999.99,
                 99999.99);
        costLine("AR01234567", "ALI002", "Pimentonahumadodulcedelavera30", 99.999, "Kilogramos", 99999.99,
                 99999.99);
        return recno;
    }
};

TEST_F(RecipeSheets, FullSheetPrintsEveryBlockInItsPlace) {
    const uint32_t recno = fullRecipe();
    // A 14-point title and bold labels let the font checks below tell the title and the labels
    // apart from the values.
    tune = [](TInforme& inf) {
        inf.acSizes[0] = "14";        // title
        inf.acEstilo[1] = "Negrita";  // subtitle: the labels
    };
    const Captured& c = sheet(recno);
    ASSERT_TRUE(c.ran);
    // All the fields and both matching cost lines fit on one page.
    ASSERT_EQ(c.doc.pages.size(), 1u);
    // The output name is the recipe's title with a .pdf ending.
    EXPECT_EQ(c.cargo, "Arroz con leche.pdf");
    const Strings lines = rtest::pageLines(c.doc.pages[0]);
    // The heading joins code and title with one blank. It is looked for among the page's lines
    // because the rows compared below start with two empty ones and do not hold it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "R01 Arroz con leche"), lines.end());
    // Each row joins the texts of one printed line with " | ". The price 1234.5 prints as
    // 1.234,50, with a point for thousands and a comma for decimals. The cost totals add prices
    // and calories as stored, not times the quantity: 0,90 + 0,30 = 1,20 and 640 + 700 = 1.340,00.
    // With 0 diners, the per-diner values print 0,00. The tricks heading prints even though its
    // memo is empty.
    const Strings expected = {
        "",
        "",
        QString::fromUtf8("Código: | R01 | Receta: | Arroz con leche"),
        "Tipo de Plato: | Postres / Cremas | Tipo Cocinado: | Cazuela",
        QString::fromUtf8("C. Francesa: | Postres lácteos | Epoca: | Pri/   /Oto/"),
        "Tiempo: | 45 min | Dificultad: | Medio",
        "Precio Estim.: | 1.234,50 | Calorias: | Alto",
        QString::fromUtf8("Valoración: | Buena | Fch. Preparac. | 15-01-2015"),
        "",
        "",
        "Comensales | 4",
        "",
        "Ingredientes",
        "1 l de leche",
        "200 g de arroz",
        "",
        "",
        "",
        QString::fromUtf8("Preparación"),
        QString::fromUtf8(
            "Se cuece el arroz en la leche a fuego lento con la piel del limón y la canela, removiendo"),
        "a menudo para que no se pegue.",
        QString::fromUtf8("Se sirve frío."),
        "",
        "",
        "",
        "Escandallo ( 0 comensales)",
        QString::fromUtf8("Código | Ingrediente | Unidad | Cantidad | Precio | Calorias"),
        "L01 | Aceite de oliva | l | 1,000 | 0,90 | 640,00",
        "virgen extra",
        "A01 | Arroz | kg | 0,200 | 0,30 | 700,00",
        "Total Escandallo ... | 1,20 | 1.340,00",
        "Valor por comensal... | 0,00 | 0,00",  // no diners on the cost sheet: 0
        "",
        "",
        "",
        "Trucos",
        "",
        "Vino",
        "Moscatel",
        "",
        "",
        "",
        QString::fromUtf8("Publicación | Cocina fácil | Número | 12 | Página | 34"),
        "Autor | Ana | E-mail | ana@ejemplo.es",
        QString::fromUtf8("Pais | España"),
        "",
        "Fecha Incorp. | 01-03-2024 | Fichero | sopas.cvl",
    };
    EXPECT_EQ(sheetRows(c), expected);

    // Where the texts stand and in which font: labels in the subtitle font, values in the columns
    // font after their blanks, figures ending at their column's left edge, the title in the title font.
    auto item = [&](const QString& text) -> const reports::TextItem* {
        for (const reports::Item& i : c.doc.pages[0].items)
            if (const auto* t = std::get_if<reports::TextItem>(&i); t && t->text == text) return t;
        ADD_FAILURE() << "no text " << text.toStdString();
        static const reports::TextItem none;
        return &none;
    };
    // Labels start at a column's left edge, c.cols[n]. Values carry their leading blanks from the
    // edge of their own column, so lookups must use the padded text.
    EXPECT_DOUBLE_EQ(item(QString::fromUtf8("Código:"))->at.x(), c.cols[0]);
    EXPECT_TRUE(item(QString::fromUtf8("Código:"))->font.bold());
    EXPECT_FALSE(item("      R01")->font.bold());
    // 14 points at the sheet's vertical resolution, taking 72 points to the inch.
    EXPECT_EQ(item("R01 Arroz con leche")->font.pixelSize(), 14 * c.dpiY / 72);
    EXPECT_DOUBLE_EQ(item("      R01")->at.x(), c.cols[1]);
    EXPECT_DOUBLE_EQ(item("          Receta:")->at.x(), c.cols[3]);
    EXPECT_DOUBLE_EQ(item(QString(18, ' ') + "Arroz con leche")->at.x(), c.cols[4]);
    // For a right-padded item, at.x is where the text ends, not where it starts.
    EXPECT_DOUBLE_EQ(item(" 1,000 ")->at.x(), c.cols[5]);
    EXPECT_EQ(item(" 1,000 ")->pad, reports::kPadRight);
    // The second piece of the wrapped cost name goes on the next row, under the name column,
    // padded with blanks like the first.
    EXPECT_DOUBLE_EQ(item("     virgen extra")->at.x(), c.cols[1]);
}

TEST_F(RecipeSheets, AnEmptyRecipeHoldsItsSixFieldLinesAndTheIncorporationLineOnly) {
    // Only the plate, difficulty and season codes are set, and each lies outside the values the
    // sheet names.
    const uint32_t recno =
        t.recipe("R09", ansi("Vacía"), {{"REPLATO", "8"}, {"REDIFICU", 5.0}, {"REEPOCA", 1020.0}});
    // Empty memos, absent cost lines and empty publication fields leave out their blocks entirely.
    // The price still prints 0,00, the plate row keeps its slash, and both dates print only their
    // separators.
    const Captured& c = sheet(recno);
    ASSERT_TRUE(c.ran);
    // A code outside its list prints blank.
    EXPECT_EQ(sheetRows(c),
              (Strings{"", "", QString::fromUtf8("Código: | R09 | Receta: | Vacía"),
                       "Tipo de Plato: | / | Tipo Cocinado:", "C. Francesa: | Epoca:",
                       "Tiempo: | Dificultad:", "Precio Estim.: | 0,00 | Calorias:",
                       QString::fromUtf8("Valoración: | Fch. Preparac. | -  -"), "Fecha Incorp. | -  -"}));
}

TEST_F(RecipeSheets, ExpressSheetHasTheTypeTimeMemosAndLink) {
    const uint32_t recno = fullRecipe();
    // goTo, put and commit in this order store the link on the record, so the sheet built next
    // reads it.
    t.area("RE").goTo(recno);
    t.area("RE").put("REURL", std::string("https://ejemplo.es/arroz"));
    t.area("RE").commit();
    const Captured& c = sheet(recno, kExpressSheet);
    ASSERT_TRUE(c.ran);
    const Strings rows = sheetRows(c);
    // The first four rows are two empty ones, the code line, and a type line. The type line keeps
    // only the plate name, without RETIPO, and shows the preparation time where the full sheet
    // shows the cooking type.
    const Strings head(rows.begin(), rows.begin() + 4);
    EXPECT_EQ(head, (Strings{"", "", QString::fromUtf8("Código: | R01 | Receta: | Arroz con leche"),
                             "Tipo de Plato: | Postres | Tiempo prep.: | 45 min"}));
    // The label is wider than its column and the blanks before its value: it stays whole, and the link,
    // which finds room after it, moves on rather than standing over it.
    EXPECT_EQ(rows.back(), "Enlace permanente: | https://ejemplo.es/arroz");
    // Two empty rows separate the last line of the preparation memo from the link.
    EXPECT_EQ(rows[rows.size() - 2], "");
    EXPECT_EQ(rows[rows.size() - 3], "");
    EXPECT_EQ(rows[rows.size() - 4], QString::fromUtf8("Se sirve frío."));
    // The express sheet leaves out the cost block and the wine block.
    for (const QString& r : rows) {
        EXPECT_FALSE(r.startsWith("Escandallo")) << r.toStdString();
        EXPECT_FALSE(r.startsWith("Vino")) << r.toStdString();
    }
}

TEST_F(RecipeSheets, ThePhotoIsDrawnUnderItsLabelShrunkToSixInchesWithItsPathBelow) {
    // A picture file of 3000 by 300 pixels.
    const QString wide = picturePath(3000, 300);
    const uint32_t recno = t.recipe("R07", "Con foto", {{"REIMAGEN", wide.toStdString()}});
    const Captured& c = sheet(recno, kFullSheet, true);
    ASSERT_TRUE(c.ran);
    ASSERT_EQ(c.dpiX, 600);
    const auto imgs = images(c);
    ASSERT_EQ(imgs.size(), 1u);
    // 3000 pixels at 600 per inch, times 3: 15 inches, then 0.9 nine times.
    const double inches = 15 * std::pow(0.9, 9);
    EXPECT_NEAR(imgs[0]->rect.width() / c.dpiX, inches, 1e-6);
    // The height shrinks by the same factor: 300 pixels is half an inch, and times 3 is 1.5.
    EXPECT_NEAR(imgs[0]->rect.height() / c.dpiY, 1.5 * std::pow(0.9, 9), 1e-6);
    EXPECT_NEAR(imgs[0]->rect.left() / c.dpiX, 1.35, 1e-9);
    const Strings rows = sheetRows(c);
    ASSERT_EQ(rows[0], "Imagen");
    EXPECT_NEAR(imgs[0]->rect.top(), c.titleRow + 2 * c.line, 1e-6);  // right under "Imagen"
    // The photo's lines, one more, an empty one, then the path; after it one empty line.
    const int lines = int(300 / c.line * 3 * std::pow(0.9, 9)) + 1;
    ASSERT_GT(rows.size(), size_t(lines + 4));
    // Row 0 is the label, so the path stands at lines + 2 and the code line, after one empty row,
    // at lines + 4.
    EXPECT_EQ(rows[lines + 2], wide);
    EXPECT_EQ(rows[lines + 3], "");
    EXPECT_EQ(rows[lines + 4], QString::fromUtf8("Código: | R07 | Receta: | Con foto"));
    EXPECT_LE(imgs[0]->rect.bottom(), c.titleRow + c.line * (lines + 2));
    // A photo that loads leaves no message.
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST_F(RecipeSheets, NoPhotoWithoutTheChoiceOrAFileAndAMissingFileIsSaid) {
    const QString path = picturePath(100, 80);
    const uint32_t with = t.recipe("R07", "Con foto", {{"REIMAGEN", path.toStdString()}});
    const uint32_t without = t.recipe("R08", "Sin foto");
    const uint32_t missing = t.recipe("R09", "Foto perdida", {{"REIMAGEN", std::string("/no/existe.jpg")}});

    // Without the photo choice (the last argument false), a file on the record still prints no
    // picture. With no photo block, the code line is the third row.
    EXPECT_TRUE(images(sheet(with, kFullSheet, false)).empty());
    EXPECT_EQ(sheetRows(out)[2], QString::fromUtf8("Código: | R07 | Receta: | Con foto"));

    EXPECT_TRUE(images(sheet(without, kFullSheet, true)).empty());
    EXPECT_EQ(sheetRows(out)[2], QString::fromUtf8("Código: | R08 | Receta: | Sin foto"));

    // A path to no file still prints the Imagen block with its path two rows below, but no
    // picture, and raises exactly one Stop message.
    EXPECT_TRUE(images(sheet(missing, kFullSheet, true)).empty());
    const Strings rows = sheetRows(out);
    EXPECT_EQ(rows[0], "Imagen");
    EXPECT_EQ(rows[3], "/no/existe.jpg");
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].kind, msg::Kind::Stop);

    // The record that printed no picture without the choice prints one with it, so the first check
    // was down to the choice, not the file.
    EXPECT_EQ(images(sheet(with, kFullSheet, true)).size(), 1u);
    EXPECT_TRUE(msg::takeMessages().empty());
}

// A photo whose file does not hold its picture whole (a BMP cut short, an RLE stream that jumps outside
// the picture) prints nothing, in the preview or in its PDF file, and is said; a whole one prints.
TEST_F(RecipeSheets, APhotoNotWholeInItsFilePrintsNothingAndIsSaid) {
    // A 120 by 90 BMP in one colour. Its first half is the cut-short case, and the whole file is
    // the case that prints.
    const QByteArray bmp = testdata::bmpBytes(120, 90, QColor(200, 60, 40));
    // An RLE8 picture of 16 x 8 pixels with the 124-byte header of editors: two rows, then a jump 200 rows
    // up, a run, the end.
    QByteArray rle;
    for (int r = 0; r < 2; ++r) rle.append(char(16)).append(char(1)).append("\0\0", 2);
    rle.append("\0\2", 2).append(char(0)).append(char(200)).append(char(4)).append(char(1)).append("\0\1", 2);
    const QByteArray jumping =
        bmptest::bmpFile(124, 16, 8, 8, 1, QByteArray("\0\0\0\0\x28\x3c\xc8\0", 8), rle);

    // The PDFs go in their own folder under home, one file per case.
    const QString pdfFolder = home.filePath("pdf");
    QDir().mkpath(pdfFolder);
    // Writes the bytes under home and returns the path. The QFile closes when f leaves scope,
    // before any sheet reads the file.
    auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = home.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    struct Case {
        QString path;
        bool prints;
    } cases[] = {{write("cortada.bmp", bmp.left(bmp.size() / 2)), false},
                 {write("salta.bmp", jumping), false},
                 {write("entera.bmp", bmp), true}};
    // i numbers both the recipe codes R1 to R3 and the files hoja1 to hoja3, so each case reads
    // only its own.
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const uint32_t recno =
            t.recipe(QString("R%1").arg(++i).toStdString(), "Con foto", {{"REIMAGEN", c.path.toStdString()}});
        // Cleared per case, so the count below holds only this sheet's messages.
        msg::clear();
        const Captured& sheetOut = sheet(recno, kFullSheet, true);
        ASSERT_TRUE(sheetOut.ran);
        EXPECT_EQ(images(sheetOut).size(), c.prints ? 1u : 0u);
        const auto said = msg::takeMessages();
        ASSERT_EQ(said.size(), c.prints ? 0u : 1u);
        if (!c.prints) {
            EXPECT_EQ(said[0].kind, msg::Kind::Stop);
            EXPECT_EQ(said[0].text,
                      QString::fromUtf8("No se puede leer la imagen del fichero:\r\n") + c.path);
        }
        // Its PDF file holds a picture only when the photo printed.
        const QString pdf = pdfFolder + QString("/hoja%1.pdf").arg(i);
        // The check takes an empty result from writePdf as success. The written file is then
        // searched for the image subtype that PDF uses for embedded pictures.
        ASSERT_TRUE(reports::writePdf(sheetOut.doc, pdf).isEmpty());
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().contains("/Subtype /Image"), c.prints);
    }
}

TEST_F(RecipeSheets, ATallPhotoShrinksToStayOnItsPageWithItsPath) {
    const QString tall = picturePath(600, 6000);  // 3 by 30 inches at 600 pixels per inch
    const uint32_t recno = t.recipe("R07", "Alta", {{"REIMAGEN", tall.toStdString()}});
    const Captured& c = sheet(recno, kFullSheet, true);
    ASSERT_TRUE(c.ran);
    const auto imgs = images(c);
    ASSERT_EQ(imgs.size(), 1u);
    // The photo, 30 inches tall before shrinking, ends above the bottom of the page's body.
    EXPECT_LE(imgs[0]->rect.bottom(), c.bottom);
    // Width over height is 600 / 6000 = 0.1, so both sides shrink alike.
    EXPECT_NEAR(imgs[0]->rect.width() / imgs[0]->rect.height(), 0.1, 1e-9);  // proportions kept
    // Given a page index, sheetRows reads only that page, here the photo's.
    const Strings rows = sheetRows(c, 0);
    EXPECT_NE(std::find(rows.begin(), rows.end(), tall), rows.end());  // the path on the photo's page
}

TEST_F(RecipeSheets, ACostLineKeepsItsNameAcrossPageBreaks) {
    // Four diners divide the totals. 120 lines at price 1 and 10 calories add to 120 and 1200,
    // which per diner are 30,00 and 300,00, as checked on the last page.
    const uint32_t recno = t.recipe("R01", "Muchos ingredientes", {{"RECOMESC", 4.0}});
    // Codes run from C001 to C120, three digits padded with zeros, so every code has four
    // characters and its number reads back with mid(1).
    for (int i = 1; i <= 120; ++i)
        costLine("R01", QString("C%1").arg(i, 3, 10, QChar('0')).toStdString(),
                 QString("Nombre %1").arg(i).toUtf8().constData(), 0.1, "kg", 1, 10);
    const Captured& c = sheet(recno);
    ASSERT_TRUE(c.ran);
    // 120 lines need at least three pages, so some cost lines meet page breaks.
    ASSERT_GE(c.doc.pages.size(), 3u);
    int found = 0;
    for (const auto& page : c.doc.pages) {
        const auto codes = rtest::columnItems(page, c.cols[0]);
        const auto names = rtest::columnItems(page, c.cols[1]);
        for (const auto* code : codes) {
            // Skips the column title and any other text in the code column; only four-character
            // codes starting with C are cost lines.
            if (!code->text.startsWith("C") || code->text.size() != 4) continue;
            ++found;
            const QString name = QString("Nombre %1").arg(code->text.mid(1).toInt());
            const bool besideIt = std::any_of(names.begin(), names.end(), [&](auto* n) {
                // Texts less than half a unit apart in y count as the same printed line.
                return n->text == name && std::abs(n->at.y() - code->at.y()) < 0.5;
            });
            EXPECT_TRUE(besideIt) << code->text.toStdString();
        }
    }
    // A count of exactly 120 shows that no cost line was lost or printed twice across the breaks.
    EXPECT_EQ(found, 120);
    const Strings last = sheetRows(c, c.doc.pages.size() - 1);
    EXPECT_NE(std::find(last.begin(), last.end(), "Valor por comensal... | 30,00 | 300,00"), last.end());
}

TEST_F(RecipeSheets, TheEightColumnsFitAPortraitSheetAndASheetWithItsPhotoRendersToAnImage) {
    const uint32_t recno = fullRecipe();
    dbf::WorkArea& re = t.area("RE");
    re.goTo(recno);
    re.put("REIMAGEN", picturePath(400, 300).toStdString());
    re.commit();
    const Captured& c = sheet(recno, kFullSheet, true);
    ASSERT_TRUE(c.ran);
    EXPECT_EQ(images(c).size(), 1u);
    // The full sheet stays portrait, with eight columns of equal width and the last one ending
    // within the page width.
    EXPECT_FALSE(c.landscape);
    ASSERT_EQ(c.cols.size(), 8);
    EXPECT_LE(c.cols[7] + c.widths[7], c.pageWidth);
    for (int i = 1; i < 8; ++i) EXPECT_NEAR(c.widths[i], c.widths[0], 1e-9);

    const QImage img = reports::pageImage(c.doc.pages[0], 1240);
    ASSERT_FALSE(img.isNull());
    // Ink on the sheet: some pixels are dark.
    int dark = 0;
    // Every second pixel in both directions is sampled, a quarter of the page. A pixel counts as
    // dark when its grey level is under 128 of 255.
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500);
    // When COCOVAL_SHOTS_DIR is set, the rendered page is saved there as a PNG; otherwise nothing
    // is written.
    const QString dir = qEnvironmentVariable("COCOVAL_SHOTS_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(img.save(QDir(dir).filePath("recipe-sheet.png")));
    }
}

// A long title stays within the sheet: the "Receta:" value goes on under itself before the right
// margin, and a heading wider than the sheet (a large title font) takes further title lines.
TEST_F(RecipeSheets, ALongTitleWrapsWithinTheSheet) {
    const QString title = QString::fromUtf8("Arroz con leche cremoso de la abuela, canela, limón y miel");
    ASSERT_LE(title.size(), 60);
    const uint32_t recno = t.recipe("R07", codec::toAnsi(title), {{"REPLATO", "4"}});
    tune = [](TInforme& inf) { inf.acSizes[0] = "36"; };
    const Captured& c = sheet(recno);
    ASSERT_TRUE(c.ran);
    EXPECT_FALSE(c.landscape);
    ASSERT_EQ(c.cols.size(), 8);
    const qreal right = c.cols[7] + c.widths[7];
    const reports::Page& page = c.doc.pages.at(0);
    // The horizontal span of a text, where a centred item stands half its width on each side of
    // at.x.
    auto extent = [](const reports::TextItem* t) {
        const qreal w = QFontMetricsF(t->font).horizontalAdvance(t->text);
        return t->pad == reports::kPadCenter ? std::make_pair(t->at.x() - w / 2, t->at.x() + w / 2)
                                             : std::make_pair(t->at.x(), t->at.x() + w);
    };
    qreal from = -1, to = -1;
    // from is the row of the Receta: label, looked for in column 0 and then in column 3, and
    // column 3 wins when both hold it. to is the row of the plate label, which comes next.
    for (const auto* t : rtest::columnItems(page, c.cols[0])) {
        if (t->text == "Receta:" || t->text.trimmed() == "Receta:") from = t->at.y();
        if (t->text.startsWith("Tipo de Plato:")) to = t->at.y();
    }
    for (const auto* t : rtest::columnItems(page, c.cols[3]))
        if (t->text.trimmed() == "Receta:") from = t->at.y();
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    QStringList value;
    // The pieces of the value in column 4, between those two rows, must each end by the right
    // edge. Joined with single blanks, they must give back the title, so every break falls at a
    // blank.
    for (const auto* t : rtest::columnItems(page, c.cols[4])) {
        if (t->at.y() < from || t->at.y() >= to) continue;
        EXPECT_LE(extent(t).second, right) << t->text.toStdString();
        value << t->text.trimmed();
    }
    EXPECT_GT(value.size(), 1);
    EXPECT_EQ(value.join(' '), title);
    // The heading, centred, within the sheet.
    QStringList heading;
    for (const reports::Item& item : page.items) {
        const auto* t = std::get_if<reports::TextItem>(&item);
        // Centred non-blank items are the heading's lines. Each must lie between 0 and the page
        // width, and together they read "R07 " and then the title.
        if (!t || t->pad != reports::kPadCenter || t->text.trimmed().isEmpty()) continue;
        EXPECT_GE(extent(t).first, 0);
        EXPECT_LE(extent(t).second, c.pageWidth);
        heading << t->text;
    }
    EXPECT_GT(heading.size(), 1);
    EXPECT_EQ(heading.join(' '), "R07 " + title);
}

// A photo of 16 bits a channel prints on the sheet like any other.
TEST_F(RecipeSheets, APhotoOfSixteenBitsAChannelPrints) {
    const uint32_t recno = fullRecipe();
    dbf::WorkArea& re = t.area("RE");
    re.goTo(recno);
    re.put("REIMAGEN", (QString(COCOVAL_FIXTURES) + "/images/rgba64.png").toStdString());
    re.commit();
    msg::clear();
    const Captured& c = sheet(recno, kFullSheet, true);
    ASSERT_TRUE(c.ran);
    // A file with 16 bits a channel raises no message, like any other readable picture.
    EXPECT_TRUE(msg::takeMessages().empty());
    const auto shown = images(c);
    ASSERT_EQ(shown.size(), 1u);
    // The printed picture keeps the file's 40 by 30 pixels, and the sampled pixel reads pure red.
    EXPECT_EQ(shown[0]->image.size(), QSize(40, 30));
    EXPECT_EQ(shown[0]->image.pixelColor(5, 20), QColor(255, 0, 0));
}

TEST_F(RecipeSheets, NoRecipeUnderTheCursorPrintsNoSheet) {
    // Record number 0 names no recipe: the sheet does not run and no message is shown.
    const Captured& c = sheet(0);
    EXPECT_FALSE(c.ran);
    EXPECT_TRUE(msg::takeMessages().empty());
}

// The texts of a page's body (under the column titles, above the footer's room) that are not blank.
std::vector<const reports::TextItem*> bodyTexts(const Captured& c, const reports::Page& page) {
    // A text at half a unit above c.top still counts, and one at c.bottom does not.
    std::vector<const reports::TextItem*> out;
    for (const reports::Item& item : page.items)
        if (const auto* t = std::get_if<reports::TextItem>(&item);
            t && !t->text.trimmed().isEmpty() && t->at.y() >= c.top - 0.5 && t->at.y() < c.bottom)
            out.push_back(t);
    return out;
}

// Every page holds something under its column titles: a text or the photo.
void expectNoPageWithoutRows(const Captured& c) {
    for (size_t p = 0; p < c.doc.pages.size(); ++p) {
        // A page holding the photo counts even with no text on it.
        const bool photo =
            std::any_of(c.doc.pages[p].items.begin(), c.doc.pages[p].items.end(),
                        [](const reports::Item& i) { return std::holds_alternative<reports::ImageItem>(i); });
        EXPECT_TRUE(photo || !bodyTexts(c, c.doc.pages[p]).empty())
            << "page " << p + 1 << " of " << c.doc.pages.size();
    }
}

// A sheet with its photo and memos long enough to end anywhere near a page's foot: the last page
// always holds the end of the sheet, never only its header and footer.
TEST_F(RecipeSheets, ASheetWithItsPhotoAndLongMemosHasNoPageWithoutRows) {
    const uint32_t recno = fullRecipe();
    dbf::WorkArea& re = t.area("RE");
    re.goTo(recno);
    re.put("REIMAGEN", picturePath(400, 300).toStdString());
    re.commit();
    auto sheetWith = [&](int steps) -> const Captured& {
        QString preparation;
        for (int i = 1; i <= steps; ++i)
            preparation += QString::fromUtf8("Paso %1: se remueve la mezcla con cuidado.\r\n").arg(i);
        re.goTo(recno);
        re.put("REPREPAR", codec::toAnsi(preparation));
        re.commit();
        return sheet(recno, kFullSheet, true);
    };
    const Captured& first = sheetWith(40);
    ASSERT_TRUE(first.ran);
    ASSERT_GE(first.doc.pages.size(), 2u);
    expectNoPageWithoutRows(first);
    // How many more lines the last page takes after the last text on it.
    qreal last = 0;
    for (const auto* t : bodyTexts(first, first.doc.pages.back())) last = std::max(last, t->at.y());
    // free is the number of whole lines that fit between the last text and the body's bottom, less
    // one. Worked: with the last text 300 units above the bottom and c.line at 50, free is 6 - 1 =
    // 5.
    const int free = int((first.bottom - last) / first.line) - 1;
    // Adding free + shift steps moves the end of the sheet from three lines before the page's foot
    // to one line past it.
    for (int shift = -3; shift <= 1; ++shift) {
        SCOPED_TRACE(shift);
        const Captured& c = sheetWith(40 + free + shift);
        ASSERT_TRUE(c.ran);
        expectNoPageWithoutRows(c);
        const Strings rows = sheetRows(c, c.doc.pages.size() - 1);
        // The incorporation line, the last row of the sheet, must stand on the last page.
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                [](const QString& r) { return r.startsWith("Fecha Incorp."); }));
    }
}

// Every field at its full width, long memo lines and cost lines, large labels or large values: no
// text stands over another on its line, and none leaves the sheet.
TEST_F(RecipeSheets, LabelsNeverStandOverValuesAndNothingLeavesTheSheet) {
    const uint32_t recno = longRecipe();
    // Two font mixes, large labels with small values and the reverse, each tried on both kinds of
    // sheet.
    const Fonts fonts[] = {{"14", "Negrita", "10"}, {"10", "Normal", "14"}};
    for (const Fonts& f : fonts) {
        for (int kind : {kFullSheet, kExpressSheet}) {
            SCOPED_TRACE(std::string(f.label) + "/" + f.value + " kind " + std::to_string(kind));
            const Captured& c = sheetIn(f, recno, kind);
            ASSERT_TRUE(c.ran);
            const qreal right = c.cols[7] + c.widths[7];
            for (const reports::Page& page : c.doc.pages) {
                std::map<long, std::vector<std::pair<qreal, qreal>>> inkByLine;
                std::map<long, QString> texts;
                for (const auto* t : bodyTexts(c, page)) {
                    // The ink: the text without its blanks, where its alignment puts it.
                    const QFontMetricsF fm(t->font);
                    const qreal w = fm.horizontalAdvance(t->text);
                    // bodyTexts keeps only texts with a non-blank character, so both scans stop
                    // inside the text.
                    qsizetype lead = 0, trail = 0;
                    while (t->text[lead] == ' ') ++lead;
                    while (t->text[t->text.size() - 1 - trail] == ' ') ++trail;
                    // at.x is the right end for right-padded items and the left end otherwise.
                    const qreal x = t->pad == reports::kPadRight ? t->at.x() - w : t->at.x();
                    const qreal from = x + fm.horizontalAdvance(t->text.left(lead));
                    const qreal to = x + w - fm.horizontalAdvance(t->text.right(trail));
                    EXPECT_GE(from, -0.5) << t->text.toStdString();
                    EXPECT_LE(to, right + 0.5) << t->text.toStdString();
                    // Texts are grouped by their y rounded to whole units, so the items of one
                    // printed line share a key.
                    inkByLine[std::lround(t->at.y())].emplace_back(from, to);
                    texts[std::lround(t->at.y())] += " [" + t->text + "]";
                }
                for (auto& [y, inks] : inkByLine) {
                    // Sorted by where they start, each ink must end no more than half a unit past
                    // where the next begins.
                    std::sort(inks.begin(), inks.end());
                    for (size_t i = 1; i < inks.size(); ++i)
                        EXPECT_LE(inks[i - 1].second, inks[i].first + 0.5) << texts[y].toStdString();
                }
            }
            // Every letter of the long values is there, in order, from its column on (a value moves on
            // after a label wider than its room, never into the next column).
            auto column = [&](int col) {
                // col is one-based: column n runs from cols[n-1] to cols[n], and the last column
                // runs to the right edge. Both ends are taken half a unit early.
                const qreal from = c.cols[col - 1] - 0.5, to = col < 8 ? c.cols[col] - 0.5 : right;
                QString read;
                for (const reports::Page& page : c.doc.pages) {
                    std::vector<const reports::TextItem*> items;
                    for (const reports::Item& item : page.items)
                        if (const auto* t = std::get_if<reports::TextItem>(&item);
                            t && t->pad == reports::kPadLeft && t->at.x() >= from && t->at.x() < to &&
                            t->at.y() >= c.top - 0.5 && t->at.y() < c.bottom)
                            items.push_back(t);
                    // The sort orders by y only and keeps equal elements in place, so texts on one
                    // line keep their page order.
                    std::stable_sort(items.begin(), items.end(),
                                     [](auto* a, auto* b) { return a->at.y() < b->at.y(); });
                    for (const auto* t : items) read += t->text;
                }
                // Blanks are removed from both the text read and the value (see holds), so where a
                // value wrapped does not matter, only that its letters come in order within its
                // column.
                return read.remove(' ');
            };
            auto holds = [](const QString& read, const char* value) {
                return read.contains(QString::fromUtf8(value).remove(' '));
            };
            EXPECT_TRUE(holds(column(5), "Arroz con leche cremoso de la abuela, canela, limón y miel"));
            EXPECT_TRUE(holds(column(2),
                              "Se cuece el arroz en la leche a fuego lento con la piel del limón y la "
                              "canela, removiendo"));
            // Only the full sheet prints the author, publication, e-mail and tricks blocks.
            if (kind == kFullSheet) {
                EXPECT_TRUE(holds(column(2), "María de los Ángeles Fernández-Castellanos Ruiz"));
                EXPECT_TRUE(holds(column(2), "Revista de Cocina Tradicional y Moderna de España"));
                EXPECT_TRUE(holds(column(6), "mariangeles.fernandez.castellanos@restaurante.es"));
                EXPECT_TRUE(holds(column(2),
                                  "Remover siempre en el mismo sentido con una cuchara de madera de "
                                  "olivo bien curada"));
            }
        }
    }
}

// A text as printed: where its ink stands across the line, and the whole height of its font down the page.
struct Box {
    QRectF area;
    QString text;
};

// Unlike bodyTexts, this boxes every non-blank text on the page, heading and footer included. Each
// box starts at at.y and goes down one font height.
std::vector<Box> textBoxes(const reports::Page& page) {
    std::vector<Box> out;
    for (const reports::Item& item : page.items) {
        const auto* t = std::get_if<reports::TextItem>(&item);
        if (!t || t->text.trimmed().isEmpty()) continue;
        const QFontMetricsF fm(t->font);
        const qreal w = fm.horizontalAdvance(t->text);
        qsizetype lead = 0, trail = 0;
        while (t->text[lead] == ' ') ++lead;
        while (t->text[t->text.size() - 1 - trail] == ' ') ++trail;
        qreal x = t->at.x();
        if (t->pad == reports::kPadRight) x -= w;
        if (t->pad == reports::kPadCenter) x -= w / 2;
        const qreal from = x + fm.horizontalAdvance(t->text.left(lead));
        const qreal to = x + w - fm.horizontalAdvance(t->text.right(trail));
        out.push_back({QRectF(QPointF(from, t->at.y()), QPointF(to, t->at.y() + fm.height())), t->text});
    }
    return out;
}

// Labels larger than the values, values larger than the labels, bold and italic: on every page of both
// sheets no text's box reaches into another's, on its line or on the lines above and below, no label is
// cut inside a word and nothing leaves the sheet.
TEST_F(RecipeSheets, NoTextStandsOverAnotherWhateverTheFonts) {
    const uint32_t recno = longRecipe();
    // Six mixes: larger labels, larger values, equal sizes, and bold and bold italic labels.
    const Fonts fonts[] = {{"14", "Negrita", "10"}, {"24", "Normal", "8"},           {"8", "Normal", "24"},
                           {"10", "Normal", "14"},  {"20", "Negrita Cursiva", "12"}, {"10", "Normal", "10"}};
    const QStringList labels = {QString::fromUtf8("Código:"),
                                "Receta:",
                                "Tipo de Plato:",
                                "Tipo Cocinado:",
                                "C. Francesa:",
                                "Epoca:",
                                "Tiempo:",
                                "Dificultad:",
                                "Precio Estim.:",
                                "Calorias:",
                                QString::fromUtf8("Valoración:"),
                                "Fch. Preparac.",
                                "Comensales",
                                "Ingredientes"};
    for (const Fonts& f : fonts) {
        for (int kind : {kFullSheet, kExpressSheet}) {
            SCOPED_TRACE(std::string(f.label) + " " + f.labelStyle + "/" + f.value + " kind " +
                         std::to_string(kind));
            const Captured& c = sheetIn(f, recno, kind);
            ASSERT_TRUE(c.ran);
            const qreal right = c.cols[7] + c.widths[7];
            QStringList labelWords;  // the words printed
            for (const reports::Page& page : c.doc.pages) {
                const std::vector<Box> boxes = textBoxes(page);
                for (size_t i = 0; i < boxes.size(); ++i) {
                    EXPECT_GE(boxes[i].area.left(), -0.5) << boxes[i].text.toStdString();
                    // Every box stays within the page width, and boxes in the body must also end
                    // by the right edge of the last column.
                    EXPECT_LE(boxes[i].area.right(), c.pageWidth + 0.5) << boxes[i].text.toStdString();
                    if (boxes[i].area.top() >= c.top - 0.5 && boxes[i].area.top() < c.bottom) {
                        EXPECT_LE(boxes[i].area.right(), right + 0.5) << boxes[i].text.toStdString();
                    }
                    for (size_t j = i + 1; j < boxes.size(); ++j) {
                        const QRectF common = boxes[i].area.intersected(boxes[j].area);
                        // Two boxes may share less than half a unit in one direction; sharing more
                        // in both directions counts as an overlap.
                        EXPECT_TRUE(common.width() < 0.5 || common.height() < 0.5)
                            << "[" << boxes[i].text.toStdString() << "] over [" << boxes[j].text.toStdString()
                            << "]";
                    }
                }
                // The words of every text on every page, split at blanks, are gathered for the
                // label check below.
                for (const reports::Item& item : page.items)
                    if (const auto* t = std::get_if<reports::TextItem>(&item))
                        labelWords << t->text.split(' ', Qt::SkipEmptyParts);
            }
            // Every word of the labels printed whole.
            for (const QString& label : labels) {
                // On the express sheet, only these five labels are looked for.
                if (kind == kExpressSheet && label != QString::fromUtf8("Código:") && label != "Receta:" &&
                    label != "Tipo de Plato:" && label != "Comensales" && label != "Ingredientes")
                    continue;
                // A label cut inside a word would leave pieces that match no word of the label.
                for (const QString& word : label.split(' ', Qt::SkipEmptyParts))
                    EXPECT_TRUE(labelWords.contains(word)) << word.toStdString();
            }
        }
    }
}

}  // namespace
