/*
 * Drives the report screen of one table alias. It keeps six parallel lists that describe the
 * columns (field, title, width, shown flag, picture, total flag), plus fonts, titles and a PDF
 * name. These are loaded from and saved to the ini file's Report section under keys that carry the
 * report kind. A four-page dialog edits them, and Report turns them into report columns and an
 * optional group. Changing the kind saves the settings of the kind being left before the new
 * kind's settings are loaded.
 */
#include "reports/informe.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

#include "datastore/store.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/gridarray.h"
#include "shell/gridlook.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "ui/bitmaps.h"

namespace reports {

namespace {

// All settings of every alias live in this ini section; their keys start with the alias (see
// key()).
const QString kSection = QStringLiteral("Report");

// Pads with blanks up to n characters and keeps a longer text whole: padded("abc", 5) is "abc  ".
QString padded(const QString& s, int n) {
    return s.size() >= n ? s : s + QString(n - s.size(), QLatin1Char(' '));
}

// Only blanks are removed, and only at the end; tabs and leading blanks stay.
QString rtrim(QString s) {
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}

// Text of a character field of the current record, without trailing blanks.
QString fieldText(dbf::WorkArea& area, const QString& field) {
    // The field name is trimmed first, and an unknown field gives an empty text instead of a read.
    const std::string name = field.trimmed().toStdString();
    if (area.fieldPos(name) < 0) return QString();
    return rtrim(codec::fromAnsi(area.getString(name)));
}

// A number field is returned as it is, a character field is parsed as a number, and an unknown
// field or any other kind of value gives 0.
double fieldNumber(dbf::WorkArea& area, const QString& field) {
    const std::string name = field.trimmed().toStdString();
    if (area.fieldPos(name) < 0) return 0;
    const dbf::Value v = area.get(name);
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const std::string* s = std::get_if<std::string>(&v)) return dbf::parseNumber(*s);
    return 0;
}

// A code "1".."n" (text or number) as the name in that place of the list; anything else prints blank.
QString named(const QString& code, const QStringList& names) {
    // The code is trimmed and read as an integer: with five names, "2" gives the second, while
    // "0", "6" or "2a" give an empty text.
    bool ok = false;
    const int n = code.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= names.size() ? names[n - 1] : QString();
}

// Rounds to the nearest integer before the lookup, so a stored 2.6 is looked up as "3".
QString numberCode(dbf::WorkArea& area, const QString& field) {
    return QString::number(std::llround(fieldNumber(area, field)));
}

// Dish categories in code order 1..5; PL01 appends a sixth name.
const QStringList kCategories = {QStringLiteral("Entradas"), QStringLiteral("1er plato"),
                                 QString::fromUtf8("2º plato"), QStringLiteral("Postre"),
                                 QStringLiteral("Dulce")};

// The number becomes four digits, one per season in the order of names: 1010 gives "1010" and so
// "Pri/   /Oto/   ", and 5 gives "0005". Negative numbers and numbers above 9999 give an empty
// text.
QString seasons(dbf::WorkArea& area, const QString& field) {
    const long long n = std::llround(fieldNumber(area, field));
    if (n < 0 || n > 9999) return QString();
    const QString digits = QString::number(n).rightJustified(4, QLatin1Char('0'));
    static const char* names[4] = {"Pri", "Ver", "Oto", "Inv"};
    QStringList slots;
    for (int i = 0; i < 4; ++i) {
        // Any digit other than 0 or 1 empties the whole text, so 2000 prints blank.
        if (digits[i] == QLatin1Char('1'))
            slots.append(QString::fromLatin1(names[i]));
        else if (digits[i] == QLatin1Char('0'))
            slots.append(QStringLiteral("   "));
        else
            return QString();
    }
    return slots.join(QLatin1Char('/'));
}

// The depth is the number of leading FRN1..FRN5 fields that round to a nonzero value; counting
// stops at the first zero.
QString classification(dbf::WorkArea& area, const QString& field) {
    int level = 0;
    for (const char* f : {"FRN1", "FRN2", "FRN3", "FRN4", "FRN5"}) {
        if (std::llround(fieldNumber(area, QString::fromLatin1(f))) == 0) break;
        ++level;
    }
    // Each level past the first adds ten blanks: FRN1=3, FRN2=1, FRN3=0 gives level 2 and ten
    // blanks before the name. Levels 0 and 1 give none.
    const int indent = std::max(0, level - 1) * 10;
    return QString(indent, QLatin1Char(' ')) + fieldText(area, field);
}

}  // namespace

const SpecialColumn* specialColumn(const QString& picture) {
    // Each picture code is paired with the column's fixed title and the function that turns the
    // record's field into text. The table is static, so the returned pointer stays valid.
    static const std::vector<std::pair<QString, SpecialColumn>> table = {
        {QStringLiteral("RE01"),
         {QStringLiteral("Categoria"),
          [](dbf::WorkArea& a, const QString& f) { return named(fieldText(a, f), kCategories); }}},
        {QStringLiteral("RE02"), {QStringLiteral("Epoca"), seasons}},
        {QStringLiteral("RE03"),
         {QStringLiteral("Dificultad"),
          [](dbf::WorkArea& a, const QString& f) {
              // The rounded number picks the name, so 1 is "Sencillo" and 3 "Difícil"; any other
              // value prints blank.
              return named(numberCode(a, f), {QStringLiteral("Sencillo"), QStringLiteral("Medio"),
                                              QString::fromUtf8("Difícil")});
          }}},
        {QStringLiteral("RE04"),
         {QStringLiteral("Calorias"),
          [](dbf::WorkArea& a, const QString& f) {
              return named(numberCode(a, f),
                           {QStringLiteral("Bajo"), QStringLiteral("Medio"), QStringLiteral("Alto")});
          }}},
        {QStringLiteral("PL01"),
         {QStringLiteral("Categoria"),
          [](dbf::WorkArea& a, const QString& f) {
              // The same categories plus a sixth one, so code 6 is valid only for this picture.
              return named(fieldText(a, f), kCategories + QStringList{QStringLiteral("Tipo de cocinado")});
          }}},
        {QString::fromUtf8("FR01"), {QString::fromUtf8("Denominación"), classification}},
    };
    // The picture is matched trimmed and upper-cased, so " re01" finds RE01. No match returns
    // nullptr, and Report then prints the column as an ordinary field.
    const QString p = picture.trimmed().toUpper();
    for (const auto& [code, column] : table)
        if (code == p) return &column;
    return nullptr;
}

QString reportTitle(const QString& alias) {
    static const std::vector<std::pair<QString, QString>> titles = {
        {QStringLiteral("RE"), QStringLiteral("Informes de recetas")},
        {QStringLiteral("PL"), QStringLiteral("Informes de tipos de plato")},
        {QStringLiteral("FR"), QString::fromUtf8("Informes de clasificación francesa")},
        {QStringLiteral("VA"), QStringLiteral("Informes de valoraciones de recetas")},
        {QStringLiteral("AL"), QStringLiteral("Informes de ingredientes")},
        {QStringLiteral("PR"), QStringLiteral("Informes de proveedores")},
        {QStringLiteral("GR"), QStringLiteral("Informes de familias de ingredientes")},
        {QStringLiteral("AU"), QStringLiteral("Informes de autores de recetas")},
        {QStringLiteral("PU"), QStringLiteral("Informes de publicaciones de recetas")},
        {QStringLiteral("ME"), QString::fromUtf8("Informes de menús de eventos")},
        {QStringLiteral("MS"), QString::fromUtf8("Informes de menús semanales")},
        {QStringLiteral("DI"), QStringLiteral("Informes de dietas")},
        {QStringLiteral("UB"), QStringLiteral("Informes de ubicaciones")},
        {QStringLiteral("AC"), QStringLiteral("Informes de acciones")},
    };
    // The alias is matched trimmed and upper-cased. An unknown alias gives an empty title, for
    // which Dialog falls back to "Informes".
    const QString a = alias.trimmed().toUpper();
    for (const auto& [code, title] : titles)
        if (code == a) return title;
    return QString();
}

QString pdfNameWithExtension(const QString& cFile) {
    const QString name = cFile.trimmed();
    // The extension check ignores case: "lista.PDF" is kept as it is, and "lista" becomes
    // "lista.pdf".
    return name.toLower().endsWith(QStringLiteral(".pdf")) ? name : name + QStringLiteral(".pdf");
}

// Prints an empty line, then the text followed by the report's counter in the picture "@E
// 999,999".
void printCountLine(TReport& r, const QString& text) {
    r.StartLine();
    r.EndLine();
    r.StartLine();
    r.Say(1, text + picture::format(double(r.nCounter), QStringLiteral("@E 999,999")));
    r.EndLine();
}

}  // namespace reports

using namespace reports;

// Always accepts the name and only adds a missing extension; it writes into the edit only when
// that changed the trimmed text.
bool PDFFILEVALID(const QString& cFile, QLineEdit* oGet) {
    const QString name = pdfNameWithExtension(cFile);
    if (oGet && name != cFile.trimmed()) oGet->setText(name);
    return true;
}

// --- TInforme ------------------------------------------------------------------------------------------

TInforme::TInforme(QStringList campos, QStringList titulos, QList<int> width, QList<bool> show,
                   QStringList pictures, QList<bool> total, const QString& alias)
    : aCampos(std::move(campos)),
      aTitulos(std::move(titulos)),
      aWidth(std::move(width)),
      aShow(std::move(show)),
      aPicture(std::move(pictures)),
      aTotal(std::move(total)),
      cAlias(alias.trimmed().toUpper()) {
    // The six lists are parallel: a short one is filled with the column's defaults.
    const int n = int(aCampos.size());
    while (aTitulos.size() < n) aTitulos.append(QString());
    while (aWidth.size() < n) aWidth.append(10);
    while (aShow.size() < n) aShow.append(true);
    while (aPicture.size() < n) aPicture.append(QStringLiteral("NO"));
    while (aTotal.size() < n) aTotal.append(false);
    // Report takes its columns and groups from the current area of this workspace.
    oWorkspace = &datastore::workspace();
    const QString ini = OAPP() ? OAPP()->cInifile : QString();
    // The kind chosen last is stored per alias, for example "RERadio", and is 1 when absent or
    // below 1. It must be read before Load, whose keys carry the kind.
    nRadio = IniFile(ini).readInt(kSection, cAlias + QStringLiteral("Radio"), 1);
    if (nRadio < 1) nRadio = 1;
    // nPrevRadio names the kind whose settings are loaded; Save writes the layout back under it.
    nPrevRadio = nRadio;
    Load();
    cDlgTitle = reportTitle(cAlias);
}

TInforme::~TInforme() = default;

QString TInforme::key(const QString& name, int kind) const {
    // The key is the alias, the kind in two digits and the name: alias "RE", kind 2 and "Report"
    // give "RE02Report".
    return cAlias + QString::number(kind).rightJustified(2, QLatin1Char('0')) + name;
}

void TInforme::Load() {
    const IniFile ini(OAPP() ? OAPP()->cInifile : QString());
    // The saved layout holds one entry per column, separated by ";", each
    // "field:title:width:S|N:picture:S|N".
    cReport = ini.read(kSection, key(QStringLiteral("Report"), nRadio));
    cRptFont = ini.read(kSection, key(QStringLiteral("RptFont"), nRadio));
    // Missing titles default to fifty blanks, and the PDF name defaults to "listado.pdf".
    cTitulo1 = ini.read(kSection, key(QStringLiteral("Titulo1"), nRadio), QString(50, QLatin1Char(' ')));
    cTitulo2 = ini.read(kSection, key(QStringLiteral("Titulo2"), nRadio), QString(50, QLatin1Char(' ')));
    cPdfFile = ini.read(kSection, key(QStringLiteral("PdfFile"), nRadio), QStringLiteral("listado.pdf"));
    cTitulo3.clear();

    // Defaults for the title, subtitle and column fonts, replaced below when the kind has a saved
    // font entry.
    acFont = {QStringLiteral("Trebuchet MS"), QStringLiteral("Trebuchet MS"), QStringLiteral("Trebuchet MS")};
    acSizes = {QStringLiteral("10"), QStringLiteral("10"), QStringLiteral("10")};
    acEstilo = {QStringLiteral("Normal"), QStringLiteral("Normal"), QStringLiteral("Normal")};
    aSizes = {QStringLiteral("08"), QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14"),
              QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("22"),
              QStringLiteral("24"), QStringLiteral("26"), QStringLiteral("28"), QStringLiteral("36"),
              QStringLiteral("48"), QStringLiteral("72")};
    aEstilo = {QStringLiteral("Cursiva"), QStringLiteral("Negrita"), QStringLiteral("Negrita Cursiva"),
               QStringLiteral("Normal")};
    // No output is chosen until a preview or print button sets it.
    nDevice = 0;

    cTitulo1 = padded(cTitulo1.trimmed(), 50);
    cTitulo2 = padded(cTitulo2.trimmed(), 50);
    cPdfFile = padded(cPdfFile, 50);

    // Without a saved layout, the lists given to the constructor stay. Each saved entry overwrites
    // the column at its position; a missing entry or part reads as empty, so a shorter saved
    // layout leaves the remaining columns with no field, width 0 and hidden.
    if (!cReport.isEmpty()) {
        const QStringList entries = cReport.split(QLatin1Char(';'));
        for (int i = 0; i < aCampos.size(); ++i) {
            const QStringList parts = entries.value(i).split(QLatin1Char(':'));
            aCampos[i] = parts.value(0);
            aTitulos[i] = parts.value(1);
            aWidth[i] = parts.value(2).trimmed().toInt();  // "**" (a width of 100 or more) reads as 0
            aShow[i] = parts.value(3).trimmed() == QLatin1String("S");
            aPicture[i] = parts.value(4);
            aTotal[i] = parts.value(5).trimmed() == QLatin1String("S");
        }
    }
    // aArray must follow every change to the lists, because the column table shows it.
    rebuildRows();
    if (!cRptFont.isEmpty()) {
        const QStringList entries = cRptFont.split(QLatin1Char(';'));
        // Three entries, for title, subtitle and columns, each "font:size:style"; missing parts
        // become empty.
        for (int i = 0; i < 3; ++i) {
            const QStringList parts = entries.value(i).split(QLatin1Char(':'));
            acFont[i] = parts.value(0);
            acSizes[i] = parts.value(1);
            acEstilo[i] = parts.value(2);
        }
    }
    aFont = AGETFONT();
}

void TInforme::Save() {
    const IniFile ini(OAPP() ? OAPP()->cInifile : QString());
    QString layout;
    // A width of 0..99 is written right-justified in two characters (5 as " 5"); anything else is
    // written as "**".
    for (int i = 0; i < aCampos.size(); ++i) {
        const int w = aWidth.value(i);
        const QString width =
            w >= 0 && w <= 99 ? QString::number(w).rightJustified(2, QLatin1Char(' ')) : QStringLiteral("**");
        layout += aCampos[i] + QLatin1Char(':') + aTitulos.value(i) + QLatin1Char(':') + width +
                  QLatin1Char(':') + (aShow.value(i) ? QLatin1Char('S') : QLatin1Char('N')) +
                  QLatin1Char(':') + aPicture.value(i) + QLatin1Char(':') +
                  (aTotal.value(i) ? QLatin1Char('S') : QLatin1Char('N')) + QLatin1Char(';');
    }
    QString fonts;
    for (int i = 0; i < 3; ++i)
        fonts += acFont.value(i) + QLatin1Char(':') + acSizes.value(i) + QLatin1Char(':') +
                 acEstilo.value(i) + QLatin1Char(';');
    cReport = layout;
    cRptFont = fonts;
    // Layout, fonts, titles and PDF name go under the kind that was loaded, while the Radio key
    // records the kind chosen now. Every write runs even after one fails, and a single message
    // reports any failure.
    bool ok = ini.write(kSection, key(QStringLiteral("Report"), nPrevRadio), layout);
    ok = ini.write(kSection, key(QStringLiteral("RptFont"), nPrevRadio), fonts) && ok;
    ok = ini.write(kSection, cAlias + QStringLiteral("Radio"), nRadio) && ok;
    ok = ini.write(kSection, key(QStringLiteral("Titulo1"), nPrevRadio), cTitulo1) && ok;
    ok = ini.write(kSection, key(QStringLiteral("Titulo2"), nPrevRadio), cTitulo2) && ok;
    ok = ini.write(kSection, key(QStringLiteral("PdfFile"), nPrevRadio), cPdfFile) && ok;
    if (!ok) tellSettingsNotWritten(ini.path());
}

void TInforme::rebuildRows() {
    aArray.clear();
    // Each table row holds the shown flag, title and width, in the order of the model's three
    // columns.
    for (int i = 0; i < aCampos.size(); ++i) aArray.append(QVariantList{aShow[i], aTitulos[i], aWidth[i]});
    // Before Folders there is no model; the rows wait in aArray.
    if (model_) model_->setRows(aArray);
}

void TInforme::Dialog() {
    QWidget* parent = OAPP() ? static_cast<QWidget*>(OAPP()->oWndMain.data()) : nullptr;
    // dlg_ owns the dialog, and oDlg is a plain pointer to it. Every widget and connection built
    // later has the dialog as parent, so they go away with it.
    dlg_ = std::make_unique<QDialog>(parent);
    oDlg = dlg_.get();
    oDlg->setObjectName(QStringLiteral("INFORME"));
    oDlg->setWindowTitle(cDlgTitle.isEmpty() ? QStringLiteral("Informes") : cDlgTitle);
    if (OAPP()) oDlg->setFont(OAPP()->oFont);
    // Four tab pages; only the first page's object name carries the alias.
    oFld = new QTabWidget(oDlg);
    oFld->setObjectName(QStringLiteral("100"));
    oFld->setUsesScrollButtons(false);  // the four page tabs stay in sight
    const char* captions[4] = {" &Tipo de informe ", " &Selección de campos ", " &Encabezado y tipografía ",
                               " PDF "};
    const char* names[4] = {"INFORME1", "INFORME2", "INFORME3", "INFORME4"};
    for (int i = 0; i < 4; ++i) {
        auto* page = new QWidget(oFld);
        page->setObjectName(QString::fromLatin1(names[i]) + (i == 0 ? cAlias : QString()));
        oFld->addTab(page, QString::fromUtf8(captions[i]));
    }
    auto* first = oFld->widget(0);
    auto* outer = new QVBoxLayout(first);
    // AddRadio fills this grid with the report kinds, one per row, above a stretch.
    kindLayout_ = new QGridLayout;
    outer->addLayout(kindLayout_);
    outer->addStretch();
    // Folders appends its button row to this layout and casts it back to QVBoxLayout, so it must
    // stay a vertical box.
    auto* layout = new QVBoxLayout(oDlg);
    layout->addWidget(oFld);
    oFld->setCurrentIndex(0);
}

QButtonGroup* TInforme::AddRadio(const QStringList& captions, const QList<int>& controls, bool change) {
    // The dialog is built when needed, because the buttons go on its first page.
    if (!oDlg) Dialog();
    oRadio = new QButtonGroup(oDlg);
    QWidget* page = oFld->widget(0);
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], page);
        // A button's object name comes from controls, or is 300 plus its index when controls is
        // shorter than captions.
        b->setObjectName(QString::number(controls.value(i, 300 + i)));
        // Button ids start at 1 so that they equal nRadio.
        oRadio->addButton(b, i + 1);
        kindLayout_->addWidget(b, i, 0);
    }
    if (nRadio > captions.size()) nRadio = 1;  // a kind the screen no longer has
    if (QAbstractButton* b = oRadio->button(nRadio)) b->setChecked(true);
    // Selecting another kind updates nRadio. Only with change set and the column model built does
    // Change save the kind being left and load the new one.
    QObject::connect(oRadio, &QButtonGroup::idToggled, oDlg, [this, change](int id, bool on) {
        if (!on || id == nRadio) return;
        nRadio = id;
        if (change && model_) Change();
    });
    return oRadio;
}

void TInforme::Folders() {
    if (!oDlg) Dialog();
    // --- page 2: the columns
    QWidget* p2 = oFld->widget(1);
    // This icon marks the shown columns in the table's first column.
    const QIcon check(QPixmap::fromImage(ui::resourceImage(QStringLiteral("16_CHECK"))));
    QVector<ArrayColumn> columns(3);
    columns[0].header = QStringLiteral("Mostrar");
    columns[0].field = 0;
    columns[0].image = [check](const QVariantList& row) { return row.value(0).toBool() ? check : QIcon(); };
    columns[1].header = QStringLiteral("Columna");
    columns[1].field = 1;
    columns[2].header = QStringLiteral("Ancho");
    columns[2].field = 2;
    model_ = new ArrayModel(columns, oDlg);
    model_->setRows(aArray);
    oLbx = new QTableView(p2);
    oLbx->setObjectName(QStringLiteral("200"));
    oLbx->setModel(model_);
    UT_BRWROWCONFIG(oLbx);
    // The columns' widths, or their headers' when those need more ("Mostrar").
    QHeaderView* header = oLbx->horizontalHeader();
    int total = 0;
    // Each column gets its fixed width or its header's size hint, whichever is larger: if
    // "Mostrar" needs 52 pixels, column 0 gets 52 instead of 44. The table's minimum width is the
    // sum plus 40.
    for (const auto& [column, width] : {std::pair{0, 44}, std::pair{1, 134}, std::pair{2, 70}}) {
        const int w = std::max(width, header->sectionSizeHint(column));
        oLbx->setColumnWidth(column, w);
        total += w;
    }
    oLbx->setMinimumWidth(total + 40);
    oBtnUp = new QPushButton(QStringLiteral("&Subir"), p2);
    oBtnDown = new QPushButton(QStringLiteral("&Bajar"), p2);
    oBtnShow = new QPushButton(QStringLiteral("Mos&trar"), p2);
    oBtnHide = new QPushButton(QStringLiteral("&Ocultar"), p2);
    oBtnUp->setObjectName(QStringLiteral("201"));
    oBtnDown->setObjectName(QStringLiteral("202"));
    oBtnShow->setObjectName(QStringLiteral("203"));
    oBtnHide->setObjectName(QStringLiteral("204"));
    // These buttons never become the default on focus, so Enter keeps pressing the preview button.
    for (QPushButton* b : {oBtnUp, oBtnDown, oBtnShow, oBtnHide}) b->setAutoDefault(false);
    oSay = new QLabel(QStringLiteral("Anchura de la columna"), p2);
    oSay->setObjectName(QStringLiteral("210"));
    oGet = new QSpinBox(p2);
    oGet->setObjectName(QStringLiteral("211"));
    // Widths edited here stay within 1..99, which Save writes as two digits.
    oGet->setRange(1, 99);
    oSay->setBuddy(oGet);
    oCheck = new QCheckBox(QStringLiteral("Totalizar la columna"), p2);
    oCheck->setObjectName(QStringLiteral("212"));
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {oBtnUp, oBtnDown, oBtnShow, oBtnHide}) buttons->addWidget(b);
    buttons->addSpacing(12);
    buttons->addWidget(oSay);
    buttons->addWidget(oGet);
    buttons->addWidget(oCheck);
    buttons->addStretch();
    auto* row2 = new QHBoxLayout(p2);
    row2->addWidget(oLbx, 1);
    row2->addLayout(buttons);

    // Moving the current row refreshes the width, the total check and the button states for the
    // new column.
    QObject::connect(oLbx->selectionModel(), &QItemSelectionModel::currentRowChanged, oDlg,
                     [this] { refreshColumnPage(); });
    // A double click hides a shown column and shows a hidden one, under the same rules as the
    // buttons.
    QObject::connect(oLbx, &QTableView::doubleClicked, oDlg, [this] {
        const int r = currentColumn();
        if (r < 0) return;
        if (aShow[r])
            HideColumn();
        else
            ShowColumn();
    });
    QObject::connect(oBtnUp, &QPushButton::clicked, oDlg, [this] { MoveUp(); });
    QObject::connect(oBtnDown, &QPushButton::clicked, oDlg, [this] { MoveDown(); });
    QObject::connect(oBtnShow, &QPushButton::clicked, oDlg, [this] { ShowColumn(); });
    QObject::connect(oBtnHide, &QPushButton::clicked, oDlg, [this] { HideColumn(); });
    // refreshColumnPage blocks this signal, so it only runs on the user's edits. It stores the
    // width and redraws that row.
    QObject::connect(oGet, &QSpinBox::valueChanged, oDlg, [this](int v) {
        const int r = currentColumn();
        if (r < 0 || v <= 0) return;
        aWidth[r] = v;
        updateRow(r);
    });
    QObject::connect(oCheck, &QCheckBox::toggled, oDlg, [this](bool on) {
        const int r = currentColumn();
        if (r >= 0) aTotal[r] = on;
    });

    // --- page 3: titles and fonts
    QWidget* p3 = oFld->widget(2);
    auto* g3 = new QGridLayout(p3);
    auto* head = new QLabel(QStringLiteral("Encabezado del informe:"), p3);
    head->setObjectName(QStringLiteral("100"));
    g3->addWidget(head, 0, 0, 1, 4);
    auto* l1 = new QLabel(QString::fromUtf8("Título"), p3);
    auto* l2 = new QLabel(QString::fromUtf8("Subtítulo"), p3);
    l1->setObjectName(QStringLiteral("101"));
    l2->setObjectName(QStringLiteral("102"));
    oGet1 = new QLineEdit(p3);
    oGet2 = new QLineEdit(p3);
    oGet1->setObjectName(QStringLiteral("200"));
    oGet2->setObjectName(QStringLiteral("201"));
    l1->setBuddy(oGet1);
    l2->setBuddy(oGet2);
    g3->addWidget(l1, 1, 0);
    g3->addWidget(oGet1, 1, 1, 1, 3);
    g3->addWidget(l2, 2, 0);
    g3->addWidget(oGet2, 2, 1, 1, 3);
    auto* fontsLabel = new QLabel(QStringLiteral("Tipos de letra:"), p3);
    fontsLabel->setObjectName(QStringLiteral("211"));
    g3->addWidget(fontsLabel, 3, 0, 1, 4);
    // The three rows are title, subtitle and columns, matching indexes 0..2 of acFont, acSizes and
    // acEstilo.
    const char* rows[3] = {"Título", "Subtítulo", "Columnas"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromUtf8(rows[i]), p3);
        // Object names count in fours from 212: label, face, size and style for each row.
        label->setObjectName(QString::number(212 + 4 * i));
        aoFont[i] = new QComboBox(p3);
        aoSizes[i] = new QComboBox(p3);
        aoEstilo[i] = new QComboBox(p3);
        aoFont[i]->setObjectName(QString::number(213 + 4 * i));
        aoSizes[i]->setObjectName(QString::number(214 + 4 * i));
        aoEstilo[i]->setObjectName(QString::number(215 + 4 * i));
        g3->addWidget(label, 4 + i, 0);
        g3->addWidget(aoFont[i], 4 + i, 1);
        g3->addWidget(aoSizes[i], 4 + i, 2);
        g3->addWidget(aoEstilo[i], 4 + i, 3);
        // An empty text, as from a cleared box, leaves the setting unchanged.
        QObject::connect(aoFont[i], &QComboBox::currentTextChanged, oDlg, [this, i](const QString& t) {
            if (!t.isEmpty()) acFont[i] = t;
        });
        QObject::connect(aoSizes[i], &QComboBox::currentTextChanged, oDlg, [this, i](const QString& t) {
            if (!t.isEmpty()) acSizes[i] = t;
        });
        QObject::connect(aoEstilo[i], &QComboBox::currentTextChanged, oDlg, [this, i](const QString& t) {
            if (!t.isEmpty()) acEstilo[i] = t;
        });
    }
    g3->setRowStretch(7, 1);
    // Edited titles are kept padded to fifty characters, as Load keeps them.
    QObject::connect(oGet1, &QLineEdit::textEdited, oDlg,
                     [this](const QString& t) { cTitulo1 = padded(t, 50); });
    QObject::connect(oGet2, &QLineEdit::textEdited, oDlg,
                     [this](const QString& t) { cTitulo2 = padded(t, 50); });

    // --- page 4: the PDF file
    QWidget* p4 = oFld->widget(3);
    auto* g4 = new QGridLayout(p4);
    auto* pdfLabel = new QLabel(QStringLiteral("Nombre del fichero PDF a generar:"), p4);
    pdfLabel->setObjectName(QStringLiteral("100"));
    auto* fileLabel = new QLabel(QStringLiteral("Fichero"), p4);
    fileLabel->setObjectName(QStringLiteral("101"));
    oGet3 = new QLineEdit(p4);
    oGet3->setObjectName(QStringLiteral("200"));
    fileLabel->setBuddy(oGet3);
    auto* folderLabel = new QLabel(QString::fromUtf8("El fichero se guardará en la carpeta "), p4);
    folderLabel->setObjectName(QStringLiteral("211"));
    // Shows the application's PDF folder, or nothing without an application.
    auto* folder = new QLabel(OAPP() ? OAPP()->cPdfPath : QString(), p4);
    folder->setObjectName(QStringLiteral("212"));
    g4->addWidget(pdfLabel, 0, 0, 1, 2);
    g4->addWidget(fileLabel, 1, 0);
    g4->addWidget(oGet3, 1, 1);
    g4->addWidget(folderLabel, 2, 0, 1, 2);
    g4->addWidget(folder, 3, 0, 1, 2);
    g4->setRowStretch(4, 1);
    QObject::connect(oGet3, &QLineEdit::textEdited, oDlg,
                     [this](const QString& t) { cPdfFile = padded(t, 50); });
    // When editing ends, the extension is added if missing and the name is stored.
    QObject::connect(oGet3, &QLineEdit::editingFinished, oDlg, [this] {
        PDFFILEVALID(oGet3->text(), oGet3);
        cPdfFile = padded(oGet3->text(), 50);
    });

    // --- the buttons
    auto* preview = new QPushButton(QStringLiteral("&Previsualizar"), oDlg);
    auto* print = new QPushButton(QStringLiteral("&Imprimir"), oDlg);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), oDlg);
    preview->setObjectName(QStringLiteral("101"));
    print->setObjectName(QStringLiteral("102"));
    cancel->setObjectName(QStringLiteral("103"));
    preview->setDefault(true);
    // Preview sets device 1 and Print sets device 2, and both close with result 1; Cancel closes
    // with 2, so Activate returns false.
    auto finish = [this](int device) {
        // The PDF name field may still hold the focus: its check runs before the dialog closes.
        PDFFILEVALID(oGet3->text(), oGet3);
        cPdfFile = padded(oGet3->text(), 50);
        nDevice = device;
        oDlg->done(1);
    };
    QObject::connect(preview, &QPushButton::clicked, oDlg, [finish] { finish(1); });
    QObject::connect(print, &QPushButton::clicked, oDlg, [finish] { finish(2); });
    QObject::connect(cancel, &QPushButton::clicked, oDlg, [this] { oDlg->done(2); });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(preview);
    row->addWidget(print);
    row->addWidget(cancel);
    static_cast<QVBoxLayout*>(oDlg->layout())->addLayout(row);

    // Fills every page from the settings loaded so far.
    refreshControls();
}

void TInforme::refreshControls() {
    if (!model_) return;
    model_->setRows(aArray);
    // The first column becomes current whenever there is one, so the column page always starts
    // with a column selected.
    if (!aArray.isEmpty()) setCurrentColumn(0);
    refreshColumnPage();
    oGet1->setText(cTitulo1.trimmed());
    oGet2->setText(cTitulo2.trimmed());
    // The limit is never below the saved title's length, so a longer saved title is not cut.
    oGet1->setMaxLength(std::max(50, int(cTitulo1.size())));
    oGet2->setMaxLength(std::max(50, int(cTitulo2.size())));
    oGet3->setText(rtrim(cPdfFile));
    for (int i = 0; i < 3; ++i) {
        // Signals are blocked so that clearing and refilling the box does not overwrite the
        // setting through the currentTextChanged handlers. An empty saved value shows the first
        // item while the setting stays empty.
        auto fill = [](QComboBox* box, QStringList items, const QString& current) {
            const QSignalBlocker block(box);
            // A saved face that is not installed stays a choice, so the setting survives.
            if (!current.isEmpty() && !items.contains(current)) items.prepend(current);
            box->clear();
            box->addItems(items);
            box->setCurrentIndex(std::max(0, int(items.indexOf(current))));
        };
        fill(aoFont[i], aFont, acFont[i]);
        fill(aoSizes[i], aSizes, acSizes[i]);
        fill(aoEstilo[i], aEstilo, acEstilo[i]);
    }
}

int TInforme::currentColumn() const {
    if (!oLbx) return -1;
    const int r = oLbx->currentIndex().row();
    // Returns -1 when the table is not built yet or no valid row is current.
    return r >= 0 && r < aCampos.size() ? r : -1;
}

void TInforme::setCurrentColumn(int row) {
    if (!oLbx || row < 0 || row >= model_->rowCount()) return;
    // The title cell of the row becomes current.
    oLbx->setCurrentIndex(model_->index(row, 1));
    refreshColumnPage();
}

void TInforme::updateRow(int row) {
    if (row < 0 || row >= aArray.size()) return;
    aArray[row] = QVariantList{aShow[row], aTitulos[row], aWidth[row]};
    if (model_) model_->setRow(row, aArray[row]);
}

void TInforme::refreshColumnPage() {
    if (!oLbx) return;
    const int r = currentColumn();
    const int n = int(aCampos.size());
    // Counts the columns that are shown.
    const int shown = ASCANN(aShow, true);
    const bool any = r >= 0;
    {
        // Signals are blocked so that showing the values does not write them back: a width of 0
        // read from "**" would otherwise be stored as the spin box's 1.
        const QSignalBlocker b1(oGet), b2(oCheck);
        oGet->setValue(any ? std::clamp(aWidth[r], 1, 99) : 1);
        oCheck->setChecked(any && aTotal[r]);
    }
    oGet->setEnabled(any);
    // Only a column with a picture other than "NO" can be totalled.
    oCheck->setEnabled(any && aPicture[r].trimmed() != QLatin1String("NO"));
    oBtnUp->setEnabled(any && r > 0);
    oBtnDown->setEnabled(any && r < n - 1);
    oBtnShow->setEnabled(any && !aShow[r]);
    // Hide needs at least two shown columns, so the last shown column cannot be hidden.
    oBtnHide->setEnabled(any && aShow[r] && shown >= 2);
}

void TInforme::MoveUp() {
    const int r = currentColumn();
    if (r < 0) return;
    if (r == 0) {
        MSGSTOP(QStringLiteral("No se puede desplazar la columna."));
        return;
    }
    const int n = r + 1;  // 1-based, as the array helpers count
    // All seven lists swap the same position so they stay parallel, and the model swaps its rows
    // to match without a reload.
    SWAPUPARRAY(aShow, n);
    SWAPUPARRAY(aTitulos, n);
    SWAPUPARRAY(aCampos, n);
    SWAPUPARRAY(aWidth, n);
    SWAPUPARRAY(aPicture, n);
    SWAPUPARRAY(aTotal, n);
    SWAPUPARRAY(aArray, n);
    model_->swapRows(r, r - 1);
    setCurrentColumn(r - 1);
}

void TInforme::MoveDown() {
    const int r = currentColumn();
    if (r < 0) return;
    // The last column cannot move down.
    if (r >= aCampos.size() - 1) {
        MSGSTOP(QStringLiteral("No se puede desplazar la columna."));
        return;
    }
    const int n = r + 1;
    SWAPDWARRAY(aShow, n);
    SWAPDWARRAY(aTitulos, n);
    SWAPDWARRAY(aCampos, n);
    SWAPDWARRAY(aWidth, n);
    SWAPDWARRAY(aPicture, n);
    SWAPDWARRAY(aTotal, n);
    SWAPDWARRAY(aArray, n);
    model_->swapRows(r, r + 1);
    setCurrentColumn(r + 1);
}

void TInforme::ShowColumn() {
    const int r = currentColumn();
    if (r < 0 || aShow[r]) return;
    aShow[r] = true;
    updateRow(r);
    refreshColumnPage();
    // Focus returns to the table, away from the Show button, which is now disabled.
    oLbx->setFocus();
}

void TInforme::HideColumn() {
    const int r = currentColumn();
    // The same guard as the Hide button: at least one shown column must remain.
    if (r < 0 || !aShow[r] || ASCANN(aShow, true) < 2) return;
    aShow[r] = false;
    updateRow(r);
    refreshColumnPage();
}

void TInforme::Change() {
    // The order matters: Save writes under the kind being left, then nPrevRadio moves to the new
    // kind so that Load reads its keys and later saves write there.
    Save();
    nPrevRadio = nRadio;
    Load();
    refreshControls();
}

bool TInforme::Activate() {
    if (!oDlg) {
        Dialog();
        Folders();
    }
    DLGCENTER(oDlg);
    // Reset so that a choice from an earlier run of the dialog does not count.
    nDevice = 0;
    const int result = oDlg->exec();
    // True only when Preview or Print closed the dialog.
    return result == 1 && nDevice > 0;
}

void TInforme::Report() {
    // The fonts of title, subtitle and columns, in that order.
    oFont1 = reportFont(acFont.value(0), acSizes.value(0), acEstilo.value(0));
    oFont2 = reportFont(acFont.value(1), acSizes.value(1), acEstilo.value(1));
    oFont3 = reportFont(acFont.value(2), acSizes.value(2), acEstilo.value(2));
    cTitulo1 = cTitulo1.trimmed();
    cTitulo2 = cTitulo2.trimmed();
    // Trimmed copies are captured by value, so the title blocks do not read this object while
    // printing.
    const QString t1 = cTitulo1, t2 = cTitulo2;

    ReportArgs args;
    // Four title lines: a blank, the title, the subtitle and another blank.
    args.aTitle = {[] { return QStringLiteral(" "); }, [t1] { return t1; }, [t2] { return t2; },
                   [] { return QStringLiteral(" "); }};
    args.aHead = standardHeader();
    // The page number is read when each footer is printed, from oReport, which is only set after
    // RptEnd; before that it is 0.
    args.aFoot = standardFooter([this] { return oReport ? oReport->nPage : 0; });
    // Report fonts are numbered from 1: font 1 is the column font, 2 the subtitle font and 3 the
    // title font. The columns use 1, the country group uses 2, and the title lines are set below.
    args.aFont = {oFont3, oFont2, oFont1};
    args.lScreen = nDevice == 1;
    args.cName =
        OAPP() ? OAPP()->cAppName + OAPP()->cVersion : TApplication::kAppName + TApplication::kVersion;
    args.cTitleFmt = QStringLiteral("CENTERED");
    TReport& report = RptBegin(args);

    dbf::Workspace* ws = oWorkspace;
    // The current area is looked up each time a cell is printed, not fixed now; without a current
    // area, cells print empty.
    auto current = [ws]() -> dbf::WorkArea* { return ws && ws->hasCurrent() ? &ws->current() : nullptr; };
    for (int i = 0; i < aCampos.size(); ++i) {
        if (!aShow[i]) continue;
        const QString pic = aPicture[i].trimmed();
        ColumnArgs c;
        c.nSize = aWidth[i];
        c.bFont = [] { return 1; };
        // A special column gets its fixed title and its decoded text, with no picture and no
        // total.
        if (const SpecialColumn* special = specialColumn(pic)) {
            const QString title = special->title;
            const QString field = aCampos[i];
            auto decode = special->text;
            c.aTitle = {[title] { return title; }};
            c.aData = {[current, field, decode]() -> QVariant {
                dbf::WorkArea* a = current();
                return a ? decode(*a, field) : QString();
            }};
        } else {
            // BTITULO and BCAMPO take the column's index counted from 1.
            c.aTitle = {BTITULO(aTitulos, i + 1)};
            // Without a workspace or a usable field block, the column prints empty cells.
            FieldBlock field = ws ? BCAMPO(*ws, aCampos, i + 1) : FieldBlock();
            if (field)
                c.aData = {[field] { return field(nullptr); }};
            else
                c.aData = {[] { return QVariant(QString()); }};
            // With picture "NO", the raw value prints without a picture, and the column is never
            // totalled.
            if (pic.toUpper() != QLatin1String("NO")) {
                c.aPicture = {aPicture[i]};
                c.lTotal = aTotal[i];
            }
        }
        RptAddColumn(c);
    }

    // Kind 2 of the author and publication reports groups the rows by the country field.
    const bool byCountry = nRadio == 2 && (cAlias == QLatin1String("AU") || cAlias == QLatin1String("PU"));
    if (byCountry) {
        const QString field =
            cAlias == QLatin1String("AU") ? QStringLiteral("AUPAIS") : QStringLiteral("PUPAIS");
        GroupArgs g;
        // The group is compared on the upper-cased country, while the header shows the country as
        // stored.
        g.bGroup = [current, field]() -> QVariant {
            dbf::WorkArea* a = current();
            return a ? picture::upper(codec::fromAnsi(a->getString(field.toStdString()))) : QString();
        };
        g.bHeader = [current, field]() -> QString {
            dbf::WorkArea* a = current();
            return QStringLiteral("Pais: ") +
                   (a ? codec::fromAnsi(a->getString(field.toStdString())) : QString());
        };
        g.bFont = [] { return 2; };
        RptAddGroup(g);
    }
    // The PDF name, still padded to fifty characters, travels in the report's Cargo.
    report.Cargo = cPdfFile;
    oReport = RptEnd();
    if (oReport && ws && ws->hasCurrent()) oReport->oArea = &ws->current();
    if (oReport && oReport->lCreated) {
        oReport->nTitleUpLine = 1;
        oReport->nTitleDnLine = 1;
        if (oReport->oTitle->aFont.size() >= 3) {
            oReport->oTitle->aFont[1] = 3;
            oReport->oTitle->aFont[2] = 2;
        }
        oReport->nLeftMargin = oReport->nRightMargin = oReport->nTopMargin = oReport->nDnMargin = 0.1;
        // With lPrvModal set, the preview hides the main window and returns only when it closes.
        oReport->oDevice->lPrvModal = true;
    }
}

// Closing the screen only saves the settings; the argument is not used.
void TInforme::End(bool) {
    Save();
}
